#include "ForwarderWorker.h"

#include <QDateTime>

#include "ServerSide.h"
#include "records/LineSchema.h"
#include "records/Schema.h"

namespace records {

LineForwarder::Worker::Worker(const LineForwarderOptions& options, std::shared_ptr<Shared> shared, LineConnInfo line,
                              QString tag)
    : m_options(options),
      m_shared(std::move(shared)),
      m_line(std::move(line)),
      m_stationName(QStringLiteral("records_line_station_") + tag),
      m_link(m_shared->stopFd) {}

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
  // A damaged file moved aside leaves a new one, with its own id and the old one's readable runs, at the path:
  // read that one from now on, whether the old one still reads or fails.
  if (m_stationDb.isOpen() && FileIdentity(m_options.recordsFile) != m_fileIdentity) CloseStationSide();
  if (!m_stationDb.isOpen()) {
    const Step opened = OpenStationSide();
    if (opened != Step::Busy) return opened;
  }
  if (!m_lineReady && !OpenLineSide()) return Step::Failed;
  return Forward();
}

// Idle, without a word, while the store has not made the file or brought it to this build's version yet (a
// newer file the store refuses, and says so).
LineForwarder::Worker::Step LineForwarder::Worker::OpenStationSide() {
  m_fileIdentity = FileIdentity(m_options.recordsFile);
  if (m_fileIdentity == 0) return Step::Idle;
  QString error;
  if (!OpenStation(m_stationDb, m_options.recordsFile, m_stationName, &error)) return Failed(error), Step::Failed;
  const int version = FileVersion(m_stationDb, &error);
  const qint64 mark = version == kSchemaVersion ? ReadMark(m_stationDb, &error) : -1;
  if (mark < 0) {
    CloseStationSide();
    if (version < 0 || !error.isEmpty())
      return Failed(QStringLiteral("[RECORDS] station's records file: %1").arg(error.trimmed())), Step::Failed;
    return Step::Idle;
  }
  // Every run after the mark is offered: one the server has already is kept once there and checked.
  m_upto = mark;
  return Step::Busy;
}

bool LineForwarder::Worker::OpenLineSide() {
  QString error;
  if (!m_link.Connect(m_line, &error)) {
    error = QStringLiteral("[RECORDS] cannot reach the line's database (%1): %2").arg(m_line.shown, error);
  } else if (PrepareLineSchema(m_link, &error)) {
    m_lineReady = true;
    return true;
  }
  CloseLineSide();
  Failed(error);
  return false;
}

// A batch read ahead belongs to the file and the connection it was read for.
void LineForwarder::Worker::CloseStationSide() {
  m_next.reset();
  m_stationDb.close();
}

void LineForwarder::Worker::CloseLineSide() {
  m_next.reset();
  m_lineReady = false;
  m_link.Close();
}

void LineForwarder::Worker::CloseAll() {
  m_link.Close();
  m_stationDb.close();
  m_stationDb = QSqlDatabase();
  QSqlDatabase::removeDatabase(m_stationName);
}

// The batch read while the server worked on the previous one, when it still starts at m_upto; else read now.
std::optional<Batch> LineForwarder::Worker::NextBatch(QString* error) {
  std::optional<Batch> next = std::move(m_next);
  m_next.reset();
  if (next && m_nextAfter == m_upto && next->runs > 0) return next;
  return ReadBatch(m_stationDb, m_upto, m_options.batchRuns, error);
}

LineForwarder::Worker::Step LineForwarder::Worker::Forward() {
  QString error;
  const std::optional<Batch> batch = NextBatch(&error);
  if (!batch) return Failed(error), Step::Failed;
  if (batch->runs == 0) return Working(0), Step::Idle;
  std::optional<BatchAnswer> answer;
  if (BeginBatch(m_link, *batch, &error)) {
    // The station's file is read for the next batch while the server adds this one.
    QString ignored;
    m_next = ReadBatch(m_stationDb, batch->lastRunNo, m_options.batchRuns, &ignored);
    m_nextAfter = batch->lastRunNo;
    answer = FinishBatch(m_link, *batch, &error);
  }
  // Said before the commit: a commit whose answer is lost is sent again, and said again, rather than never.
  if (answer && !answer->otherContent.empty()) SayOtherContent(*batch, answer->otherContent);
  if (!answer || !CommitBatch(m_link, &error)) {
    // Whether a commit whose answer was lost went through, the batch sent again finds out.
    CloseLineSide();
    return Failed(error), Step::Failed;
  }
  {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->counters.offered += batch->runs;
    m_shared->counters.inserted += answer->inserted;
  }
  if (m_options.afterServerCommit && !m_options.afterServerCommit(batch->lastRunNo)) return Step::End;
  m_upto = batch->lastRunNo;
  const qint64 waiting = WriteMark(m_stationDb, m_upto, &error) ? CountAfter(m_stationDb, m_upto, &error) : -1;
  if (waiting < 0) return Failed(error), Step::Failed;
  Working(waiting);
  return batch->runs == m_options.batchRuns || waiting > 0 ? Step::Busy : Step::Idle;
}

// Another run under one of this file's keys is the server's to keep; the station's run stays in its file.
void LineForwarder::Worker::SayOtherContent(const Batch& batch, const std::vector<qint64>& runs) {
  {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->counters.otherContent += static_cast<qint64>(runs.size());
  }
  if (!m_options.log) return;
  m_options.log(QStringLiteral("[RECORDS] the line's database already holds %1 run(s) numbered %2 to %3 of this "
                               "station's file %4 with other content: the station's own are not on the line")
                    .arg(runs.size())
                    .arg(runs.front())
                    .arg(runs.back())
                    .arg(batch.fileId));
}

// An outage begins with its first failure and is said once; later failures only update what is shown. A
// failure of the station's own close (its stop ends every wait on the server) is no outage.
void LineForwarder::Worker::Failed(const QString& error) {
  if (Stopping()) return;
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
