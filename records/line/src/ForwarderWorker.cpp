#include "ForwarderWorker.h"

#include <QDateTime>
#include <QSqlError>

#include <algorithm>

#include "ServerSide.h"
#include "StationSide.h"
#include "records/LineSchema.h"

namespace records {

LineForwarder::Worker::Worker(const LineForwarderOptions& options, std::shared_ptr<Shared> shared, LineConnInfo line,
                              QString tag)
    : m_options(options),
      m_shared(std::move(shared)),
      m_line(std::move(line)),
      m_stationName(QStringLiteral("records_line_station_") + tag),
      m_lineName(QStringLiteral("records_line_server_") + tag) {}

void LineForwarder::Worker::Run() {
  for (;;) {
    if (Stopping()) break;
    const Step step = Once();
    if (step == Step::End) break;
    if (step == Step::Failed) Wait(m_options.retry);
    if (step == Step::Idle) Wait(m_options.poll);
  }
  CloseAll();
}

LineForwarder::Worker::Step LineForwarder::Worker::Once() {
  if (!m_stationDb.isOpen()) {
    const Step opened = OpenStationSide();
    if (opened != Step::Busy) return opened;
  }
  if (!m_lineReady && !OpenLineSide()) return Step::Failed;
  if (!m_resumed && !Resume()) return Step::Failed;
  return Forward();
}

// Idle, without a word, while the store has not made the file or written its id yet.
LineForwarder::Worker::Step LineForwarder::Worker::OpenStationSide() {
  m_fileIdentity = FileIdentity(m_options.recordsFile);
  if (m_fileIdentity == 0) return Step::Idle;
  QString error;
  if (!OpenStation(m_stationDb, m_options.recordsFile, m_stationName, &error)) return Failed(error), Step::Failed;
  m_fileId = StationFileId(m_stationDb, &error);
  const qint64 mark = m_fileId.isEmpty() ? -1 : ReadMark(m_stationDb, &error);
  if (mark < 0) {
    CloseStationSide();
    return error.isEmpty() ? Step::Idle : (Failed(error), Step::Failed);
  }
  m_upto = mark;
  m_resumed = false;
  return Step::Busy;
}

bool LineForwarder::Worker::OpenLineSide() {
  if (!m_lineDb.isValid()) {
    m_lineDb = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_lineName);
    m_lineDb.setConnectOptions(m_line.connectOptions);
  }
  QString error;
  if (!m_lineDb.open()) {
    error = QStringLiteral("[RECORDS] cannot reach the line's database (%1): %2")
                .arg(m_line.shown, m_lineDb.lastError().text().trimmed());
  } else if (PrepareLineSchema(m_lineDb, &error)) {
    m_lineReady = true;
    m_resumed = false;
    return true;
  }
  CloseLineSide();
  Failed(error);
  return false;
}

// After an outage, a restart or a commit whose answer was lost: on from the server's newest run of the file.
bool LineForwarder::Worker::Resume() {
  QString error;
  const std::optional<qint64> server = ServerUpto(m_lineDb, m_fileId, &error);
  if (!server) {
    CloseLineSide();
    return Failed(error), false;
  }
  m_upto = std::max(m_upto, *server);
  m_resumed = true;
  return true;
}

// A batch read ahead belongs to the file and the connection it was read for.
void LineForwarder::Worker::CloseStationSide() {
  m_next.reset();
  m_stationDb.close();
}

void LineForwarder::Worker::CloseLineSide() {
  m_next.reset();
  m_lineReady = false;
  m_lineDb.close();
}

void LineForwarder::Worker::CloseAll() {
  m_stationDb.close();
  m_lineDb.close();
  m_stationDb = QSqlDatabase();
  m_lineDb = QSqlDatabase();
  QSqlDatabase::removeDatabase(m_stationName);
  QSqlDatabase::removeDatabase(m_lineName);
}

// The batch read while the server worked on the previous one, when it still starts at m_upto; else read now.
std::optional<Batch> LineForwarder::Worker::NextBatch(QString* error) {
  std::optional<Batch> next = std::move(m_next);
  m_next.reset();
  if (next && m_nextAfter == m_upto && next->runs > 0) return next;
  return ReadBatch(m_stationDb, m_fileId, m_upto, m_options.batchRuns, error);
}

LineForwarder::Worker::Step LineForwarder::Worker::Forward() {
  QString error;
  const std::optional<Batch> batch = NextBatch(&error);
  if (!batch) return Failed(error), Step::Failed;
  if (batch->runs == 0) {
    // A damaged file moved aside leaves a new one, with its own id, at the path: read that one from now on.
    if (FileIdentity(m_options.recordsFile) != m_fileIdentity) return CloseStationSide(), Step::Busy;
    return Working(0), Step::Idle;
  }
  qint64 inserted = 0;
  if (BeginBatch(m_lineDb, *batch, &error)) {
    // The station's file is read for the next batch while the server adds this one.
    QString ignored;
    m_next = ReadBatch(m_stationDb, m_fileId, batch->lastRunNo, m_options.batchRuns, &ignored);
    m_nextAfter = batch->lastRunNo;
  }
  if (!error.isEmpty() || !FinishBatch(m_lineDb, &inserted, &error)) {
    // Whether a commit whose answer was lost went through is read back from the server when it answers again.
    CloseLineSide();
    return Failed(error), Step::Failed;
  }
  {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->counters.offered += batch->runs;
    m_shared->counters.inserted += inserted;
  }
  if (m_options.afterServerCommit && !m_options.afterServerCommit(batch->lastRunNo)) return Step::End;
  m_upto = batch->lastRunNo;
  const qint64 waiting = WriteMark(m_stationDb, m_upto, &error) ? CountAfter(m_stationDb, m_upto, &error) : -1;
  if (waiting < 0) return Failed(error), Step::Failed;
  Working(waiting);
  return batch->runs == m_options.batchRuns || waiting > 0 ? Step::Busy : Step::Idle;
}

// An outage begins with its first failure and is said once; later failures only update what is shown.
void LineForwarder::Worker::Failed(const QString& error) {
  QString ignored;
  const qint64 waiting = m_stationDb.isOpen() ? CountAfter(m_stationDb, m_upto, &ignored) : -1;
  bool say = false;
  {
    const std::lock_guard lock(m_shared->mutex);
    LineState& state = m_shared->state;
    state.connected = m_lineReady;
    if (waiting >= 0) state.waiting = waiting;
    if (state.lastError.isEmpty()) state.errorSinceUtcMs = QDateTime::currentMSecsSinceEpoch();
    state.lastError = error;
    ++m_shared->counters.failures;
    say = !m_outageSaid;
  }
  m_outageSaid = true;
  if (say && m_options.log) m_options.log(error + QStringLiteral(" (runs wait on the station and are sent later)"));
}

void LineForwarder::Worker::Working(qint64 waiting) {
  bool recovered = false;
  {
    const std::lock_guard lock(m_shared->mutex);
    LineState& state = m_shared->state;
    recovered = !state.lastError.isEmpty();
    state = LineState{true, waiting, QString(), 0};
  }
  if (recovered && m_outageSaid && m_options.log)
    m_options.log(QStringLiteral("[RECORDS] the line's database (%1) takes runs again").arg(m_line.shown));
  m_outageSaid = false;
}

bool LineForwarder::Worker::Stopping() const {
  const std::lock_guard lock(m_shared->mutex);
  return m_shared->stop;
}

void LineForwarder::Worker::Wait(std::chrono::milliseconds period) const {
  std::unique_lock lock(m_shared->mutex);
  m_shared->wake.wait_for(lock, period, [this] { return m_shared->stop; });
}

}  // namespace records
