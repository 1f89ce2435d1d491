#include "records/LineForwarder.h"

#include "ForwarderWorker.h"

namespace records {

LineForwarder::LineForwarder(LineForwarderOptions options)
    : m_options(std::move(options)), m_shared(std::make_shared<Shared>()) {}

LineForwarder::~LineForwarder() { Stop(); }

bool LineForwarder::Start(QString* error) {
  if (m_thread.joinable()) return true;
  if (m_options.batchRuns < 1 || m_options.batchRuns > kMaxBatchRuns) {
    *error = QStringLiteral("[RECORDS] a batch of %1 runs is outside 1 to %2").arg(m_options.batchRuns).arg(kMaxBatchRuns);
    return false;
  }
  std::optional<LineConnInfo> line = ParseLineConnInfo(m_options.conninfo, error);
  if (!line) return false;
  if (line->passwordDropped && m_options.log) m_options.log(PasswordDroppedMessage());
  {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->stop = false;
  }
  const QString tag = QString::number(reinterpret_cast<quintptr>(this), 16);
  m_thread = std::thread([this, info = std::move(*line), tag] {
    Worker(m_options, m_shared, info, tag).Run();
  });
  return true;
}

void LineForwarder::Stop() {
  if (!m_thread.joinable()) return;
  {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->stop = true;
  }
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
