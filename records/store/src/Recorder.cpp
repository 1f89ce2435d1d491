#include "records/Recorder.h"

#include <chrono>
#include <vector>

#include "records/Store.h"

namespace records {
namespace {
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

Recorder::Recorder(QString folder, Report report, std::int64_t retryMs)
    : m_folder(std::move(folder)), m_report(std::move(report)), m_retryMs(retryMs) {
  m_thread = std::thread([this] { Loop(); });
}

Recorder::~Recorder() {
  {
    const std::lock_guard lock(m_lock);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

bool Recorder::Record(RunRecord run) {
  auto pending = std::make_shared<Pending>();
  pending->run = std::move(run);
  std::unique_lock lock(m_lock);
  if (m_stop) return false;
  m_queue.push_back(pending);
  m_wake.notify_one();
  m_doneCv.wait(lock, [&] { return pending->done; });
  return pending->stored;
}

QString Recorder::Problem() const {
  const std::lock_guard lock(m_lock);
  return m_problem;
}

QString Recorder::StationId() const {
  const std::lock_guard lock(m_lock);
  return m_stationId;
}

void Recorder::Loop() {
  m_store = std::make_unique<Store>();
  EnsureOpen();
  for (;;) {
    std::deque<std::shared_ptr<Pending>> batch;
    {
      std::unique_lock lock(m_lock);
      m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
      if (m_queue.empty()) break;
      batch.swap(m_queue);
    }
    WriteBatch(batch);
  }
  m_store.reset();
}

// The runs that wait together go in one transaction: each still commits before its site counts it.
void Recorder::WriteBatch(std::deque<std::shared_ptr<Pending>>& batch) {
  bool stored = false;
  if (EnsureOpen()) {
    std::vector<const RunRecord*> runs;
    runs.reserve(batch.size());
    for (const auto& pending : batch) runs.push_back(&pending->run);
    const QString movedBefore = m_store->MovedAside();
    stored = m_store->Write(runs);
    if (m_store->MovedAside() != movedBefore && !m_store->MovedAside().isEmpty())
      m_report(QStringLiteral("Records: the damaged file was moved aside to %1; a new one was started")
                   .arg(m_store->MovedAside()));
    if (!stored) {
      Failed(m_store->Error());
      m_store->Close();
    }
  }
  {
    const std::lock_guard lock(m_lock);
    for (const auto& pending : batch) {
      pending->done = true;
      pending->stored = stored;
    }
  }
  m_doneCv.notify_all();
}

bool Recorder::EnsureOpen() {
  if (m_store->IsOpen()) return true;
  if (NowMs() < m_nextTryMs) return false;
  const Store::OpenResult result = m_store->Open(m_folder);
  if (!m_store->MovedAside().isEmpty())
    m_report(QStringLiteral("Records: the damaged file was moved aside to %1; a new one was started")
                 .arg(m_store->MovedAside()));
  if (result == Store::OpenResult::TooNew) {
    Failed(QStringLiteral("%1; this program does not write to it").arg(m_store->Error()));
    return false;
  }
  if (result != Store::OpenResult::Ok) {
    Failed(m_store->Error());
    return false;
  }
  bool wasFailing = false;
  {
    const std::lock_guard lock(m_lock);
    wasFailing = !m_problem.isEmpty();
    m_problem.clear();
    m_stationId = m_store->StationId();
  }
  if (wasFailing) m_report(QStringLiteral("Records: recording again in %1").arg(m_store->Path()));
  return true;
}

// Said once for a failure that lasts: the runs go on unrecorded and the writer tries again later.
void Recorder::Failed(const QString& problem) {
  m_nextTryMs = NowMs() + m_retryMs;
  bool first = false;
  {
    const std::lock_guard lock(m_lock);
    first = m_problem.isEmpty();
    m_problem = problem;
  }
  if (first) m_report(QStringLiteral("Records: not recording runs (%1); the station tests on").arg(problem));
}

}  // namespace records
