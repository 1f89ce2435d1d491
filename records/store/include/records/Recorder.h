#pragma once
// The station's writer: a thread of its own owns the store, and a site thread hands it a run and waits for
// the commit. Recording never stops the line: a file that cannot be opened or written is said once through
// `report`, the runs meanwhile go unrecorded, and the writer tries again after `retryMs` until it can.

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "records/RunRecord.h"

namespace records {

class Store;

class Recorder {
 public:
  using Report = std::function<void(const QString& line)>;

  // Starts the writer, which opens <folder>/records.sqlite at once.
  Recorder(QString folder, Report report, std::int64_t retryMs = 10000);
  ~Recorder();  // writes what was handed over, then closes the file
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Blocks until the run is committed (true) or given up for now (false; said once through report).
  bool Record(RunRecord run);

  // For the screen: empty while recording works, else the last failure.
  QString Problem() const;
  QString StationId() const;

 private:
  struct Pending {
    RunRecord run;
    bool done = false, stored = false;
  };
  void Loop();
  void WriteBatch(std::deque<std::shared_ptr<Pending>>& batch);
  bool EnsureOpen();
  void Failed(const QString& problem);

  const QString m_folder;
  const Report m_report;
  const std::int64_t m_retryMs;
  std::unique_ptr<Store> m_store;  // the writer thread's only
  std::int64_t m_nextTryMs = 0;    // the writer thread's only

  mutable std::mutex m_lock;
  std::condition_variable m_wake, m_doneCv;
  std::deque<std::shared_ptr<Pending>> m_queue;
  bool m_stop = false;
  QString m_problem, m_stationId;
  std::thread m_thread;
};

}  // namespace records
