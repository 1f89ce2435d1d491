#pragma once
// The station's records file: opened (made at the first start, upgraded in place, a corrupt one moved aside)
// and written a batch of runs per transaction. One connection; use it from one thread only.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "records/RunRecord.h"
#include "records/StationMachine.h"

namespace records {

inline constexpr char kRecordsFileName[] = "records.sqlite";
inline constexpr char kStationIdFileName[] = "station.id";
// The new file a carry builds beside the live one, until it takes the live one's place whole.
inline constexpr char kCarryFileName[] = "records-carry.sqlite";

// What a damaged file moved aside left to the new one.
struct CarryCount {
  qint64 carried = 0;      // runs now in the new file
  qint64 lost = 0;         // runs the damaged file had numbered that could not be read, and no earlier damage had
  qint64 lostUnsent = -1;  // of them, after the last run the line confirmed; -1 when the file had no mark
  qint64 withoutItems = 0;  // of the runs carried, those whose items did not read (they count with their result)
  QString error;           // what could not be carried, or why the carry did not end
  bool done = false;       // false: the close stopped it, or the new file failed a write; it goes on later
};

// A station id the file took in place of the one its records were made under on another machine.
struct StationIdTaken {
  QString oldId, newId;
  QString oldMachine, newMachine;  // the machine names of the old id's last run and of the new id's first
};

class Store {
 public:
  // Stopped: the close came while a damaged file's runs were carried; the carry goes on at the next open.
  enum class OpenResult { Ok, TooNew, Failed, Stopped };

  Store();
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // A carry asks `stopping` between ranges of runs, and says through `carrying` when it begins and ends.
  void SetCarryHooks(std::function<bool()> stopping, std::function<void(bool)> carrying);

  // Opens <folder>/records.sqlite, making the folder and the file as needed. A file that is not a database
  // or is damaged is renamed with the time in its name and a new one started with the runs of it that still
  // read (MovedAside() names it, Carried() counts them). The new one is built beside it and takes its place
  // whole, over a file another program left there that holds no run; one that holds runs is kept beside it
  // (TakeFoundAside() names it). A carry a close or a kill broke off goes on here first.
  OpenResult Open(const QString& folder);
  // Leaves every run in the file itself, so that the file alone is whole (as long as no reader is in the middle
  // of a read).
  void Close();
  bool IsOpen() const;

  // Every run in one transaction, committed durably before it returns, with the runs that have no record
  // (each kept unless the file has its run or its row already; `added`, when given, says for each whether it was).
  // Damage that any statement meets moves the file aside, once, and the runs go into a new one.
  bool Write(const std::vector<const RunRecord*>& runs, const std::vector<UnrecordedRun>& unrecorded = {},
             std::vector<bool>* added = nullptr);

  // Moves the open file aside as damaged (another connection's check found the damage) and starts a new one
  // with every run of it that still reads.
  OpenResult StartAnew();

  QString Error() const { return m_error; }
  QString MovedAside() const { return m_movedAside; }
  // The file that sat at the live file's place when a carry took it and held runs, or could not be read to tell,
  // under the name it is kept as; an empty path when there was none. Given once.
  struct FoundAside {
    QString path;
    bool unread = false;  // it could not be read: it may hold runs
  };
  FoundAside TakeFoundAside() { return std::exchange(m_foundAside, FoundAside()); }
  // The station id the last write took because the file's records were made elsewhere under another machine
  // name (a copied station folder): the runs before keep the old one. Given once.
  std::optional<StationIdTaken> TakeStationIdTaken() { return std::exchange(m_idTaken, std::nullopt); }
  // What the last move aside carried into the new file, and what it could not.
  const CarryCount& Carried() const { return m_carried; }
  QString StationId() const { return m_stationId; }
  QString FileId() const { return m_fileId; }
  QString Path() const;

 private:
  QString CarryPath() const;
  void FoldJournal();
  void Disconnect();
  OpenResult OpenOnce(const QString& path, bool* corrupt);
  OpenResult OpenLive();
  OpenResult SetDamagedCarryAside();
  OpenResult FinishCarry();
  OpenResult CarryOn();
  OpenResult TakePlace();
  bool ClearPlace();
  bool Prepare();
  bool EnsureStationRow();
  bool SettleStationId(const QString& machineName, bool* corrupt);
  bool WriteOnce(const std::vector<const RunRecord*>& runs, const std::vector<UnrecordedRun>& unrecorded,
                 std::vector<bool>* added, bool* corrupt);
  bool WriteRun(const RunRecord& run, QSqlError* error);
  bool WriteUnrecorded(const UnrecordedRun& run, QSqlError* error, bool* added);
  QString AsideName(QLatin1String prefix) const;
  bool MoveAside(const QString& name);
  bool Fail(const QString& what, const QSqlError& error, bool* corrupt = nullptr);

  QString m_folder;
  QString m_connection;
  QString m_stationId, m_fileId;
  QString m_error, m_movedAside;
  FoundAside m_foundAside;
  CarryCount m_carried;
  std::optional<StationMachine> m_machine;  // read at the first write after an open
  std::optional<StationIdTaken> m_idTaken;
  std::function<bool()> m_stopping;
  std::function<void(bool)> m_carrying;
  struct Statements;
  Statements* m_statements = nullptr;
};

}  // namespace records
