#include "ForwarderWorker.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <utility>

#include "ServerSide.h"
#include "records/Connections.h"
#include "records/FileIdentity.h"
#include "records/FileIds.h"
#include "records/LineSchema.h"
#include "records/Schema.h"

namespace records {
namespace {

// A statement unanswered for longer than this is said: the server is reached but does not take runs now.
constexpr std::chrono::seconds kSlowAnswer{1};
// Past the server's own bound for a statement, how long its cancellation may take to come back before the
// station gives up on the connection itself.
constexpr std::chrono::seconds kCancelGrace{5};
// The server's code for a statement its user lacks the right to, a row its policies refuse among them.
constexpr char kInsufficientPrivilege[] = "42501";

}  // namespace

LineForwarder::Worker::Worker(const LineForwarderOptions& options, std::shared_ptr<Shared> shared, LineConnInfo line,
                              QString tag)
    : m_options(options),
      m_shared(std::move(shared)),
      m_line(std::move(line)),
      m_stationName(QStringLiteral("records_line_station_") + tag),
      m_home(FileHome(QFileInfo(options.recordsFile).absolutePath())),
      m_link(m_shared->stopFd) {}

void LineForwarder::Worker::Run() {
  m_link.OnTick(m_options.poll, [this] { WhileWaiting(); });
  for (;;) {
    if (Stopping()) break;
    const Step step = Once();
    if (step == Step::End) break;
    if (step == Step::Failed) Pause(m_options.retry);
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
  if (version < 0)
    error = QStringLiteral("[RECORDS] station's records file: reading its version: %1").arg(error.trimmed());
  // The mark's reading says its own failure whole.
  const qint64 mark = version == kSchemaVersion ? ReadMark(m_stationDb, &error) : -1;
  if (mark < 0) {
    CloseStationSide();
    if (!error.isEmpty()) return Failed(error), Step::Failed;
    return Step::Idle;
  }
  const qint64 unrecordedMark = ReadUnrecordedMark(m_stationDb, &error);
  if (unrecordedMark < 0) {
    CloseStationSide();
    return Failed(error), Step::Failed;
  }
  // Every run after the mark is offered: one the server has already is kept once there and checked.
  m_upto = mark;
  m_unrecordedUpto = unrecordedMark;
  return Step::Busy;
}

bool LineForwarder::Worker::OpenLineSide() {
  QString error;
  if (!m_link.Connect(m_line, &error)) {
    error = QStringLiteral("[RECORDS] cannot reach the line's database (%1): %2")
                .arg(m_line.shown, ConnectFailureShown(m_line, error));
  } else if (PrepareLineSchema(m_link, &error) && BoundStatements(m_link, m_options.statementTimeout, &error)) {
    // The schema's step is not bound: on a large line it may take its time, once.
    m_link.LimitAnswers(m_options.statementTimeout + kCancelGrace);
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
  m_waiting = {};
  m_stationDb.close();
}

void LineForwarder::Worker::CloseLineSide() {
  m_next.reset();
  m_ownedId.clear();
  m_ownedStations.clear();
  m_lineReady = false;
  m_link.Close();
}

void LineForwarder::Worker::CloseAll() {
  m_link.Close();
  m_stationDb.close();
  m_stationDb = QSqlDatabase();
  RemoveConnection(m_stationName);
}

// The batch read while the server worked on the previous one, when it still starts at m_upto; else read now.
std::optional<Batch> LineForwarder::Worker::NextBatch(QString* error) {
  std::optional<Batch> next = std::move(m_next);
  m_next.reset();
  if (next && m_nextAfter == m_upto && (next->runs > 0 || next->lost > 0)) return next;
  return ReadBatch(m_stationDb, m_upto, m_options.batchRuns, error);
}

LineForwarder::Worker::Step LineForwarder::Worker::Forward() {
  if (const std::optional<Step> unrecorded = ForwardUnrecorded()) return *unrecorded;
  QString error;
  const std::optional<NextRuns> next = ReadNextRuns(m_stationDb, m_upto, m_home, &error);
  if (!next) return Failed(error), Step::Failed;
  if (next->origin == Origin::Other) return PassOver(*next);
  if (next->origin == Origin::Undecided) return AwaitRunHere(*next);
  m_awaitSaid = false;
  const std::optional<Batch> batch = NextBatch(&error);
  if (!batch) return Failed(error), Step::Failed;
  if (batch->runs == 0 && batch->lost == 0) return Working(0), Step::Idle;
  const std::optional<bool> owned = Owned(batch->fileId, &error);
  if (!owned) return LineFailed(error);
  if (!*owned)
    return TakeNewId(*batch, batch->firstRunNo,
                     QStringLiteral("the line's file id %1 is another database user's").arg(batch->fileId));
  if (const std::optional<Step> refused = StationIdsHeld(batch->stationIds)) return *refused;
  return Send(*batch);
}

LineForwarder::Worker::Step LineForwarder::Worker::Send(const Batch& batch) {
  QString error;
  std::optional<BatchAnswer> answer;
  if (BeginBatch(m_link, batch, &error)) {
    // The station's file is read for the next batch while the server adds this one.
    QString ignored;
    m_next = ReadBatch(m_stationDb, batch.lastRunNo, m_options.batchRuns, &ignored);
    m_nextAfter = batch.lastRunNo;
    answer = FinishBatch(m_link, batch, &error);
  }
  if (!answer) return m_link.FailureState() == kInsufficientPrivilege ? Refused(batch, error) : LineFailed(error);
  if (!answer->otherContent.empty()) {
    // Taken back whole: the runs before the first one the line holds otherwise go again under their id, the
    // others under a new one.
    const qint64 first = answer->otherContent.front();
    if (!RollBackBatch(m_link, &error)) return LineFailed(error);
    return TakeNewId(batch, first,
                     QStringLiteral("the line's database already holds run %1 of the file id %2 with other content "
                                    "(a records file put back from a backup, or a cloned PC)")
                         .arg(first)
                         .arg(batch.fileId));
  }
  if (!CommitBatch(m_link, &error)) return LineFailed(error);
  SaySharedIds(answer->sharedIds);
  {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->counters.offered += batch.runs;
    m_shared->counters.inserted += answer->inserted;
  }
  if (m_options.afterServerCommit && !m_options.afterServerCommit(batch.lastRunNo)) return Step::End;
  m_upto = batch.lastRunNo;
  const qint64 waiting = WriteMark(m_stationDb, m_upto, &error) ? CountAfter(m_stationDb, m_upto, &error) : -1;
  if (waiting < 0) return Failed(error), Step::Failed;
  Working(waiting);
  return batch.runs == m_options.batchRuns || waiting > 0 ? Step::Busy : Step::Idle;
}

// The runs without record go under the file's newest id, before the runs that follow them, so that the line says
// them as the station's own file does; a right they lack holds the station's sending up as one its runs lack does.
// A copy's rows of the station it was copied from are left to that station. Nothing when none is to go now.
std::optional<LineForwarder::Worker::Step> LineForwarder::Worker::ForwardUnrecorded() {
  QString error;
  const std::optional<UnrecordedBatch> batch =
      ReadUnrecorded(m_stationDb, m_unrecordedUpto, m_options.batchRuns, m_home, &error);
  if (!batch) return Failed(error), Step::Failed;
  if (batch->last == m_unrecordedUpto) return std::nullopt;
  if (batch->rows > 0) {
    const std::optional<bool> owned = Owned(batch->fileId, &error);
    if (!owned) return LineFailed(error);
    if (!*owned)
      return LineFailed(QStringLiteral("[RECORDS] the line's file id %1 is another database user's: the station's runs "
                                       "without record wait for its next run, which takes a file id of its own")
                            .arg(batch->fileId),
                        Failure::Refused);
    if (const std::optional<Step> refused = StationIdsHeld({batch->stationId})) return *refused;
    if (const Step sent = SendUnrecorded(*batch); sent != Step::Busy) return sent;
  }
  if (!WriteUnrecordedMark(m_stationDb, batch->last, &error)) return Failed(error), Step::Failed;
  m_unrecordedUpto = batch->last;
  {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->counters.unrecordedOffered += batch->rows;
    m_shared->counters.passedOver += batch->passedOver;
  }
  if (batch->passedOver > 0 && m_options.log)
    m_options.log(QStringLiteral("[RECORDS] %1 runs without record of the station's records file were counted under "
                                 "another station id before its folder was copied here: they are that station's, "
                                 "which sends them to the line")
                      .arg(batch->passedOver));
  return Step::Busy;
}

LineForwarder::Worker::Step LineForwarder::Worker::SendUnrecorded(const UnrecordedBatch& batch) {
  QString error;
  if (AddUnrecorded(m_link, batch.json, &error) && CommitBatch(m_link, &error)) return Step::Busy;
  if (m_link.FailureState() != kInsufficientPrivilege) return LineFailed(error);
  Batch refused;
  refused.fileId = batch.fileId;
  refused.runs = batch.rows;
  refused.runsJson = batch.json;
  return Refused(refused, error);
}

// One station id sending from two machine names is a PC cloned from a station and started before its own name was
// given (or a machine renamed): the line merges their figures until the owner parts them. Said once a forwarder's
// life, and shown for as long as the line says so.
void LineForwarder::Worker::SaySharedIds(const QString& shared) {
  const QString text =
      shared.isEmpty()
          ? QString()
          : QStringLiteral("[RECORDS] the line's database has runs of more than one machine name under this station's "
                           "id (%1): a PC cloned from a station and started before its MachineName was changed sends "
                           "under that station's id, or a machine was renamed; the README's records line says how to "
                           "part a clone's runs from the station's")
                .arg(shared);
  {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->state.notice = text;
  }
  if (text.isEmpty() || !m_options.log || m_sharedSaid.contains(shared)) return;
  m_sharedSaid.insert(shared);
  m_options.log(text);
}

// A copy's runs of the station it was copied from are that station's to send, under its own role: this station's
// role would be refused them, and its own runs would wait behind them. The mark goes past them, said once.
LineForwarder::Worker::Step LineForwarder::Worker::PassOver(const NextRuns& next) {
  QString error;
  if (!WriteMark(m_stationDb, next.last, &error)) return Failed(error), Step::Failed;
  m_upto = next.last;
  {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->counters.passedOver += next.last - next.first + 1;
  }
  if (m_options.log)
    m_options.log(QStringLiteral("[RECORDS] runs %1 to %2 of the station's records file were made under the station id "
                                 "%3 before its folder was copied here: they are that station's, which sends them to "
                                 "the line, and this station sends only its own")
                      .arg(next.first)
                      .arg(next.last)
                      .arg(next.stationId));
  return Step::Busy;
}

// Runs made elsewhere under the station id the file still has: the same station moved sends them, a copy under
// another machine name takes an id of its own at its first run and leaves them. Until that run they wait, said once.
LineForwarder::Worker::Step LineForwarder::Worker::AwaitRunHere(const NextRuns& next) {
  QString error;
  const qint64 waiting = CountAfter(m_stationDb, m_upto, &error);
  if (waiting < 0) return Failed(error), Step::Failed;
  Working(waiting);
  if (m_options.log && !std::exchange(m_awaitSaid, true))
    m_options.log(QStringLiteral("[RECORDS] the station's records file was moved or copied here with runs from %1 on "
                                 "that the line may not have, made under the station id %2: they go to the line "
                                 "after this station's first run here, unless that run takes a station id of its "
                                 "own (another machine name), which leaves them to the station they are of")
                      .arg(next.first)
                      .arg(next.stationId));
  return Step::Idle;
}

// Whether a commit whose answer was lost went through, the batch sent again finds out. A statement the server
// refused for want of a right (a grant missing after an upgrade) is a refusal, not an outage of the server.
LineForwarder::Worker::Step LineForwarder::Worker::LineFailed(const QString& error, Failure kind) {
  if (m_link.GaveUp()) kind = Failure::Unanswered;
  if (m_link.FailureState() == kInsufficientPrivilege) kind = Failure::Refused;
  CloseLineSide();
  Failed(error, kind);
  return Step::Failed;
}

// A batch the server refused for want of a right: said by the machine names its user was not given when they
// are the cause. The batch goes again at every try, so the owner's grant lets it through without a restart.
LineForwarder::Worker::Step LineForwarder::Worker::Refused(const Batch& batch, const QString& error) {
  QString ignored;
  std::optional<QString> machines;
  if (RollBackBatch(m_link, &ignored)) machines = MachinesRefused(m_link, batch, &ignored);
  return LineFailed(machines && !machines->isEmpty() ? *machines : error, Failure::Refused);
}

std::optional<bool> LineForwarder::Worker::Owned(const QString& fileId, QString* error) {
  if (fileId == m_ownedId) return true;
  const std::optional<bool> owned = ClaimFileId(m_link, fileId, error);
  if (owned && *owned) m_ownedId = fileId;
  return owned;
}

// The station ids of the batch, claimed when no user holds them: nothing when the connection's user holds them all,
// else how the try ends. A station id another user holds is not taken over: its runs wait, said as a refusal, and
// go at the first try after the line's owner gave the id to this station's user.
std::optional<LineForwarder::Worker::Step> LineForwarder::Worker::StationIdsHeld(const QStringList& ids) {
  for (const QString& id : ids) {
    if (m_ownedStations.contains(id)) continue;
    QString error;
    const std::optional<Claim> claim = ClaimStationId(m_link, id, &error);
    if (!claim) return LineFailed(error);
    if (!claim->owned)
      return LineFailed(QStringLiteral("[RECORDS] the line's database holds the station id %1 as another database "
                                       "user's, so it refuses this station's runs under it from its user %2: the "
                                       "line's owner gives the id to the user that sends under it (station_owners, "
                                       "see the README's records line)")
                            .arg(id, claim->user),
                        Failure::Refused);
    m_ownedStations.insert(id);
  }
  return std::nullopt;
}

// The runs from `from` on go under a new id of the file, as those of a copy do, and are sent again under it;
// said once.
LineForwarder::Worker::Step LineForwarder::Worker::TakeNewId(const Batch& batch, qint64 from, const QString& why) {
  QString error;
  const std::optional<QString> taken = TakeNewFileId(m_stationDb, batch.fileId, from, &error);
  if (!taken) return Failed(error), Step::Failed;
  // Empty: another forwarder of the same file took one meanwhile, and said so.
  if (taken->isEmpty()) return Step::Busy;
  {
    const std::lock_guard lock(m_shared->mutex);
    ++m_shared->counters.fileIdsTaken;
  }
  if (m_options.log)
    m_options.log(QStringLiteral("[RECORDS] %1: the station's runs from %2 on go to the line under the new file id %3")
                      .arg(why)
                      .arg(from)
                      .arg(*taken));
  return Step::Busy;
}

// An outage begins with its first failure. Each cause of it is said once: a try failing as the one before only
// updates what is shown, while one failing otherwise (the schema made, then a grant missing) is said too. A
// failure of the station's own close (its stop ends every wait on the server) is no outage.
void LineForwarder::Worker::Failed(const QString& error, Failure kind) {
  if (Stopping()) return;
  const qint64 waiting = Waiting();
  {
    const std::lock_guard lock(m_shared->mutex);
    LineState& state = m_shared->state;
    state.connected = m_lineReady;
    if (waiting >= 0) state.waiting = waiting;
    if (state.errorSinceUtcMs == 0) state.errorSinceUtcMs = QDateTime::currentMSecsSinceEpoch();
    state.lastError = error;
    state.waitingForServer = kind == Failure::Unanswered;
    state.refused = kind == Failure::Refused;
    ++m_shared->counters.failures;
  }
  if (!m_options.log || m_causesSaid.contains(error)) return;
  // The outage's first line says that the runs wait; a cause that follows, that they still do.
  m_options.log(error + (m_causesSaid.isEmpty() ? QStringLiteral(" (runs wait on the station and are sent later)")
                                                : QStringLiteral(" (the runs still wait on the station)")));
  m_causesSaid.insert(error);
}

void LineForwarder::Worker::Working(qint64 waiting) {
  bool recovered = false;
  {
    const std::lock_guard lock(m_shared->mutex);
    LineState& state = m_shared->state;
    recovered = !state.lastError.isEmpty();
    state = LineState{true, waiting, QString(), 0, false, false, state.notice};
  }
  if (recovered && !m_causesSaid.isEmpty() && m_options.log)
    m_options.log(QStringLiteral("[RECORDS] the line's database (%1) takes runs again").arg(m_line.shown));
  m_causesSaid.clear();
}

// While the station waits on the server or for its next try: the runs that wait are counted as they come, and
// a statement left unanswered past a moment is said, from when it was sent.
void LineForwarder::Worker::WhileWaiting() {
  const qint64 waiting = Waiting();
  const std::optional<std::chrono::steady_clock::time_point> sent = m_link.AwaitedSince();
  const auto awaited = sent ? std::chrono::steady_clock::now() - *sent : std::chrono::steady_clock::duration::zero();
  const std::lock_guard lock(m_shared->mutex);
  LineState& state = m_shared->state;
  if (waiting >= 0) state.waiting = waiting;
  if (!sent || awaited < kSlowAnswer || state.waitingForServer) return;
  state.waitingForServer = true;
  if (state.errorSinceUtcMs == 0)
    state.errorSinceUtcMs =
        QDateTime::currentMSecsSinceEpoch() - std::chrono::duration_cast<std::chrono::milliseconds>(awaited).count();
}

// The committed runs of the station's file the server has not confirmed; -1 when the file is not open.
qint64 LineForwarder::Worker::Waiting() {
  if (!m_stationDb.isOpen()) return -1;
  const qint64 version = DataVersion(m_stationDb);
  if (version < 0 || version != m_waiting.version || m_upto != m_waiting.upto) {
    QString ignored;
    m_waiting = {version, m_upto, CountAfter(m_stationDb, m_upto, &ignored)};
  }
  return m_waiting.count;
}

bool LineForwarder::Worker::Stopping() const {
  const std::lock_guard lock(m_shared->mutex);
  return m_shared->stop;
}

void LineForwarder::Worker::Wait(std::chrono::milliseconds period) const {
  std::unique_lock lock(m_shared->mutex);
  m_shared->wake.wait_for(lock, period, [this] { return m_shared->stop; });
}

// The wait before the next try, through which the runs that come are counted.
void LineForwarder::Worker::Pause(std::chrono::milliseconds period) {
  const auto end = std::chrono::steady_clock::now() + period;
  for (auto now = std::chrono::steady_clock::now(); now < end && !Stopping(); now = std::chrono::steady_clock::now()) {
    Wait(std::min(m_options.poll, std::chrono::ceil<std::chrono::milliseconds>(end - now)));
    WhileWaiting();
  }
}

}  // namespace records
