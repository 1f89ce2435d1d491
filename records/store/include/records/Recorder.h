#pragma once
// The station's writer: a thread of its own owns the store, and a site thread hands it a run and waits for
// the commit, kSiteWait at most, and not at all while the file is known to fail. Recording never stops the
// line: a run the file does not take (locked, full, failing) waits in order, up to kWaitingRunLimit runs, and
// goes in as soon as the file takes writes again; a failure that lasts is said once through `report`, and its
// end once a write has committed. A run its site stopped waiting for is noted beside the file, so that one the
// station could not write before it ended is kept at the next start as a run without record, as is one the
// full queue had no room for. Each file it opens is checked whole on a thread of its own, and again when a
// reader of the file asks (AskCheck): a damaged one is moved aside with the runs of it that still read.

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "records/RunRecord.h"

namespace records {

class FileCheck;
class Store;
class WaitingRuns;

// The longest a site's run waits on the records file before the site goes on without its commit.
inline constexpr std::chrono::milliseconds kSiteWait{500};
// The most runs that wait for the file; a run beyond them is kept as a run without record.
inline constexpr std::size_t kWaitingRunLimit = 4096;
// After a failed write, the writer tries again this much later.
inline constexpr std::int64_t kRetryMs = 1000;

class Recorder {
 public:
  using Report = std::function<void(const QString& line)>;

  // Told on the writer thread each time it has a records file open anew, among them the one a carry of a damaged
  // file's runs made, once it has taken the damaged file's place: what could not be read before may read now.
  using Opened = std::function<void()>;

  // Starts the writer, which opens <folder>/records.sqlite at once.
  Recorder(QString folder, Report report, std::int64_t retryMs = kRetryMs, Opened opened = {});
  ~Recorder();  // tries once more to write what waits, then closes the file
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // True once the run is committed; false when it still waits after kSiteWait, or has no room to wait.
  bool Record(RunRecord run);

  // For the screen: empty while recording works, else the last failure.
  QString Problem() const;
  QString StationId() const;

 private:
  struct Pending {
    RunRecord run;
    bool done = false;
  };
  struct Damage {
    quint64 identity = 0;
    QString finding;
  };
  void Loop();
  bool HasWork() const;        // under m_lock
  bool HasCheckWork() const;   // under m_lock
  void CheckWork();
  void MoveDamagedAside(const Damage& damage);
  void WriteWaiting();
  bool EnsureOpen();
  void Committed(std::size_t runs, std::size_t unrecorded);
  void Failed(const QString& problem);
  void Say(const QString& line) const;
  void SayOpened() const;
  void SayMovedAside(const QString& finding = QString());
  void SayFoundAside();
  void SayStationIdTaken();

  const QString m_folder;
  const Report m_report;
  const std::int64_t m_retryMs;
  const Opened m_opened;
  const std::unique_ptr<WaitingRuns> m_notes;
  std::unique_ptr<Store> m_store;      // the writer thread's only
  std::unique_ptr<FileCheck> m_check;  // the writer thread's only
  quint64 m_checkedIdentity = 0;       // the file the check was last started on; the writer thread's only
  std::int64_t m_nextTryMs = 0;    // the writer thread's only

  mutable std::mutex m_lock;
  std::condition_variable m_wake, m_doneCv;
  std::deque<std::shared_ptr<Pending>> m_queue;  // oldest first; a run leaves it once committed
  std::vector<UnrecordedRun> m_unrecorded;       // not yet in the file: the last start's notes, then overflow
  bool m_stop = false;
  bool m_overflowSaid = false;  // once an outage
  bool m_checkAsked = false;
  bool m_movingAside = false;  // no site waits while a damaged file's runs are carried
  std::optional<Damage> m_damage;
  QString m_problem, m_stationId;
  std::thread m_thread;
};

}  // namespace records
