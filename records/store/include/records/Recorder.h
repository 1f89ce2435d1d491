#pragma once
// The station's writer: a thread of its own owns the store, and a site thread hands it a run and waits for
// the commit, kSiteWait at most, and not at all while the file is known to fail. Recording never stops the
// line: a run the file does not take (locked, full, failing) waits in order, up to kWaitingRunLimit runs, and
// goes in as soon as the file takes writes again; a failure that lasts is said once through `report`, and its
// end once a write has committed. A run its site stopped waiting for is not noted here: the site keeps its
// start with its count, in the same write, until the run's commit flag says it is in the file, and the next
// start hands what the counts still hold back as runs without record (Keep), as one the full queue had no room
// for is kept. Notes of waiting runs that an earlier build left beside the file are kept so too. Each file it
// opens is checked whole on a thread of its own, and again when a reader of the file asks (AskCheck): a
// damaged one is moved aside with the runs of it that still read.

#include <QString>

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "records/RecordWait.h"
#include "records/RunRecord.h"

namespace records {

class FileCheck;
class Store;
class WaitingRuns;

// The longest a site's run waits on the records file before the site goes on without its commit.
inline constexpr std::chrono::milliseconds kSiteWait{500};
// The most runs that wait for the file; a run beyond them is kept as a run without record.
inline constexpr std::size_t kWaitingRunLimit = 4096;
// The most runs without record that wait for the file; a run beyond them goes without word here, and its site's
// counts, which still hold it, hand it over at the next start.
inline constexpr std::size_t kUnrecordedLimit = 100000;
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
  // `committed`, when given, is set once the run, or its row as a run without record, has committed.
  bool Record(RunRecord run, CommitFlag* committed = nullptr);
  // Runs a station counted before their record was written: each kept as a run without record unless the file
  // has its run, said once for those really added. A flag a run, set once its write has committed.
  std::vector<CommitFlag> Keep(const std::vector<UnrecordedRun>& runs);

  // For the screen: empty while recording works, else the last failure.
  QString Problem() const;
  QString StationId() const;

 private:
  using Flag = std::shared_ptr<std::atomic<bool>>;
  struct Pending {
    RunRecord run;
    Flag committed = std::make_shared<std::atomic<bool>>(false);
  };
  struct Unrecorded {
    UnrecordedRun run;
    Flag committed = std::make_shared<std::atomic<bool>>(false);
    bool counted = true;  // counted before its record was written, said once added; not a run the queue refused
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
  void SayKept(const std::vector<Unrecorded>& written, const std::vector<bool>& added) const;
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
  std::vector<Unrecorded> m_unrecorded;  // not yet in the file: the counts' and notes' of earlier starts, overflow
  bool m_stop = false;
  bool m_overflowSaid = false;  // once an outage
  bool m_checkAsked = false;
  bool m_movingAside = false;  // no site waits while a damaged file's runs are carried
  std::optional<Damage> m_damage;
  QString m_problem, m_stationId;
  std::thread m_thread;
};

}  // namespace records
