#pragma once
// The station's records of its counted runs: where each start came from, what the run did, handed to the
// records' writer as the run ends. Any thread; a site's calls come from its own runner, a start's from the
// thread that takes it.
#include <QString>

#include <functional>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SiteModel.h"
#include "records/RecordWait.h"
#include "records/RunRecord.h"

namespace records {
class Recorder;
}

class StationRecords {
 public:
  // What the station is when a run begins.
  struct RunPlace {
    std::string lineName, machineName, model, version, lot;
    int usb = 0, para = 0;
    // The run's start: the handler's server and the number its link gave the start (0: none).
    int server = 0;
    std::uint64_t linkStart = 0;
    qint64 startUtcMs = 0;  // the run's start, which names it; 0 for now
  };
  struct RunEnd {
    int siteCode = 0;     // the site's own result code
    // The result code that went to the handler (a pair's for a dual half), before RET; none when no result of the
    // run reached the handler.
    std::optional<int> handlerCode;
    bool pass = false, stopped = false;
    std::string message;  // the message that went with it
    std::vector<ItemRow> rows;  // the site's rows as the run left them
    qint64 endUtcMs = 0;        // when the run ended; 0 for now
  };

  // Records into <program folder>/Log/Records; report gets the lines for the platform error log, opened is told
  // on the writer's thread each time it has the file open anew (a carried one among them).
  StationRecords(const std::string& folder, int sites, std::function<void(const QString&)> report,
                 std::function<void()> opened = {});
  ~StationRecords();  // every run handed over is written first
  StationRecords(const StationRecords&) = delete;
  StationRecords& operator=(const StationRecords&) = delete;

  // Off with QRV_Config.ini [RECORDS] ENABLE=0 or the environment's QRV_RECORDS=0.
  static bool Enabled(const std::string& stationConfig);

  // A handler's start packet from `server`, before the station takes the start for the site.
  void NoteHandlerFields(int site, int server, std::string_view data);
  // A start that names its board and server was taken: the handler's when its fields came just before from that
  // server, else an exported call's. A start its server's link numbered (`linkStart`, 0: none) is the note of that
  // start's own run, whatever the site runs first (a start kept for after the run); an unnumbered one is the next
  // run's.
  void NoteIdentityStart(int site, int server, std::optional<int> port, std::uint64_t linkStart = 0);
  // The numbered start was dropped unrun: no run takes its note.
  void ForgetStart(int site, int server, std::uint64_t linkStart);
  // A start from the keypad; any other start without identity is the operator's.
  void NoteKeypadStart(int site);

  void BeginRun(int site, const RunPlace& place);
  void NoteItem(int site, int row, int attempts, const ItemRow& item);
  // The test log's end: the run's para, and the barcode of the handler's TEST_DATA when its start had none.
  void NoteLogEnd(int site, int para, const std::string& barcode);
  // Returns once the run is committed, or given up for now: then the run's wait is the site's until its count
  // takes it (TakeWait).
  void EndRun(int site, const RunEnd& end);
  // The wait of the site's last run, when its record had not committed; once.
  std::optional<records::RecordWait> TakeWait(int site);
  // Runs of the site counted before their record was written, by their starts: kept as runs without record of the
  // lot unless the records have them. A wait each, in order, whose flag the commit sets.
  std::vector<records::RecordWait> KeepCounted(int site, const std::vector<std::int64_t>& starts,
                                               const std::string& lot, const std::string& machineName);

  QString Problem() const;

 private:
  struct Origin {
    QString source = QStringLiteral("start");
    std::optional<int> server, port;
    std::optional<QByteArray> barcode;
    QString fields = QStringLiteral("{}");
    std::optional<qint64> dualPair;
  };
  struct NumberedOrigin {
    int server = 0;
    std::uint64_t linkStart = 0;
    Origin origin;
  };
  struct Site {
    std::map<int, Origin> handlerFields;   // by server: noted, not yet taken by a start
    Origin pending;                        // the next unnumbered run's
    std::deque<NumberedOrigin> numbered;   // each numbered start's, until its run takes it
    Origin current;
    records::RunRecord run;
    std::vector<std::optional<records::ItemRecord>> items;
    std::map<int, qint64> dualPairs;  // by server: made by its last dual start with this site as its left site
    std::optional<records::RecordWait> wait;  // the last run's, until its count takes it
  };
  // A site runs one start and keeps one more: past these notes the oldest were of starts that never ran.
  static constexpr std::size_t kMaxNumberedNotes = 8;
  // The run's note becomes the site's current one.
  void TakeOrigin(Site& site, const RunPlace& place);
  bool Valid(int site) const { return site >= 0 && site < static_cast<int>(m_sites.size()); }
  static void AddItems(Site& site, const std::vector<ItemRow>& rows);

  mutable std::mutex m_lock;
  std::vector<Site> m_sites;
  qint64 m_dualPairs = 0;
  std::unique_ptr<records::Recorder> m_recorder;
};
