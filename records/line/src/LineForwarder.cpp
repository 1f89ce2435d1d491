/*
 * Starts and stops the single thread that forwards to the line's server, and shares with it a
 * Shared block: the stop flag, state and counters under one mutex, a condition to wake it, and an
 * event descriptor that stays readable from a Stop until the next Start. Start checks the options
 * and parses the connection text before any thread exists, so a bad setting fails at once with
 * `error` set. Stop raises the flag, writes the descriptor, wakes and joins, in that order. State
 * and Counters copy what the thread last stored.
 */
#include "records/LineForwarder.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "ForwarderWorker.h"

namespace records {

// Non-blocking, so the read in Start returns at once on a zero counter; a failed eventfd leaves
// -1, which Start refuses.
LineForwarder::Shared::Shared() : stopFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LineForwarder::Shared::~Shared() {
  if (stopFd >= 0) close(stopFd);
}

LineForwarder::LineForwarder(LineForwarderOptions options)
    : m_options(std::move(options)), m_shared(std::make_shared<Shared>()) {}

LineForwarder::~LineForwarder() { Stop(); }

bool LineForwarder::Start(QString* error) {
  // While the thread runs, a second Start succeeds without checking the options again.
  if (m_thread.joinable()) return true;
  if (m_shared->stopFd < 0) {
    *error = QStringLiteral("[RECORDS] the line's forwarder cannot be set up: the system gives it no event descriptor");
    return false;
  }
  if (m_options.batchRuns < 1 || m_options.batchRuns > kMaxBatchRuns) {
    *error = QStringLiteral("[RECORDS] a batch of %1 runs is outside 1 to %2").arg(m_options.batchRuns).arg(kMaxBatchRuns);
    return false;
  }
  if (m_options.statementTimeout <= std::chrono::milliseconds::zero() ||
      m_options.statementTimeout > kMaxStatementTimeout) {
    *error = QStringLiteral("[RECORDS] a statement time-out of %1 ms is outside 1 ms to %2 ms")
                 .arg(m_options.statementTimeout.count())
                 .arg(kMaxStatementTimeout.count());
    return false;
  }
  std::optional<LineConnInfo> line = ParseLineConnInfo(m_options.conninfo, error);
  if (!line) return false;
  if (line->passwordDropped && m_options.log) m_options.log(PasswordDroppedMessage());
  {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->stop = false;
    // A stop before this start is spent: reading the counter empties it.
    std::uint64_t count = 0;
    // On a zero counter the read fails with EAGAIN instead of blocking; either way the counter
    // ends at 0.
    [[maybe_unused]] const ssize_t spent = read(m_shared->stopFd, &count, sizeof count);
  }
  // The tag is this object's address in hexadecimal.
  const QString tag = QString::number(reinterpret_cast<quintptr>(this), 16);
  // The thread owns its copy of the parsed settings; the options stay this object's, held by the
  // thread by reference, which the destructor's Stop keeps alive until the join.
  m_thread = std::thread([this, info = std::move(*line), tag] {
    Worker(m_options, m_shared, info, tag).Run();
  });
  return true;
}

void LineForwarder::Stop() {
  // Without a running thread there is nothing to stop, so the destructor after a failed Start does
  // nothing.
  if (!m_thread.joinable()) return;
  {
    const std::lock_guard lock(m_shared->mutex);
    // Set under the mutex before the notify, so a waiter that checks the flag under it cannot miss
    // the wake.
    m_shared->stop = true;
  }
  // The counter is 0 or 1 here, so the write is never refused.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t told = write(m_shared->stopFd, &one, sizeof one);
  m_shared->wake.notify_all();
  m_thread.join();
}

LineState LineForwarder::State() const {
  const std::lock_guard lock(m_shared->mutex);
  return m_shared->state;
}

LineCounters LineForwarder::Counters() const {
  const std::lock_guard lock(m_shared->mutex);
  return m_shared->counters;
}

}  // namespace records
