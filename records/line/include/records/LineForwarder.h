#pragma once
// Sends the station's committed runs to the line's database on a thread of its own, in batches, each run
// exactly once: it reads the records file on its own connection (a site's commit never waits for the
// server), and after an outage, a lost connection or a restart it goes on after the last run the server
// confirmed. A run the server has is never changed; where the server holds one of the file's keys with other
// content, the file takes a new id from that run on and its runs go under it. Its stop never waits on the server.
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "records/LineState.h"

namespace records {

struct LineForwarderOptions {
  QString recordsFile;  // the station's records.sqlite
  QString conninfo;     // LINE_DB as written
  // One line of the platform error log, from the forwarder's thread: a dropped password, and each outage once.
  std::function<void(const QString&)> log;
  std::chrono::milliseconds poll{250};    // how often a quiet file is looked at for new runs
  std::chrono::milliseconds retry{3000};  // how long after a failure the server is tried again
  // A statement the server has not finished within this is given up and its batch sent again: a lock held on
  // the server stalls no station for longer. Far above what a batch of kMaxBatchRuns takes on a busy server.
  std::chrono::milliseconds statementTimeout{30000};
  qint64 batchRuns = 500;
  // Test seam: called after the server committed a batch ending at `upto` and before the mark is written;
  // false ends the thread there, as a station killed at that moment would.
  std::function<bool(qint64 upto)> afterServerCommit;
};

// The most runs one batch may carry: beyond it a batch's statements grow past what a server takes at ease.
inline constexpr qint64 kMaxBatchRuns = 10000;
// The longest statement time-out: the server's setting holds a 32-bit count of milliseconds.
inline constexpr std::chrono::milliseconds kMaxStatementTimeout{std::chrono::hours(24)};

class LineForwarder {
 public:
  explicit LineForwarder(LineForwarderOptions options);
  ~LineForwarder();
  LineForwarder(const LineForwarder&) = delete;
  LineForwarder& operator=(const LineForwarder&) = delete;

  // Checks the settings and starts the thread; false with `error` set when LINE_DB, the batch size or the
  // statement time-out is unusable (nothing runs then).
  bool Start(QString* error);
  // Ends the thread at once, whatever the server does: a batch whose commit is not confirmed goes again at
  // the next start, and the server keeps each run once.
  void Stop();

  LineState State() const;        // any thread
  LineCounters Counters() const;  // any thread

 private:
  class Worker;
  struct Shared {
    Shared();
    ~Shared();
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    const int stopFd;  // readable once `stop` is set: every wait on the server ends
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    LineState state;
    LineCounters counters;
  };

  LineForwarderOptions m_options;
  std::shared_ptr<Shared> m_shared;
  std::thread m_thread;
};

}  // namespace records
