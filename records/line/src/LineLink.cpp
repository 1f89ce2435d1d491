/*
 * Runs one libpq connection non-blocking: every wait polls the server's socket together with the
 * stop descriptor, and a stop ends it at once. Wait cuts a long wait into tick periods and calls
 * the tick between them. Send and ExecScript hand a statement to libpq and note when; Receive
 * drains every result, and the answer deadline is that moment plus the limit, past which GiveUp
 * closes the connection. Connect clears the limit, so LimitAnswers holds only for the connection
 * after it.
 */
#include "LineLink.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace records {
namespace {

// The server's code for a statement it cancelled, its statement_timeout among the causes.
constexpr char kQueryCanceled[] = "57014";

// A null connection is what PQconnectStart leaves when it cannot allocate, hence the text.
QString LibpqError(const PGconn* connection) {
  return connection ? QString::fromUtf8(PQerrorMessage(connection)).trimmed() : QStringLiteral("out of memory");
}

// A result without a SQLSTATE gives an empty array.
QByteArray State(const PGresult* result) { return QByteArray(PQresultErrorField(result, PG_DIAG_SQLSTATE)); }

}  // namespace

LineLink::LineLink(int stop) : m_stop(stop) {}

LineLink::~LineLink() { Close(); }

// PQfinish accepts null, so Close on a closed link is harmless; clearing m_sentAt makes
// AwaitedSince report nothing awaited.
void LineLink::Close() {
  // Non-blocking: the goodbye libpq sends never waits for a server that reads nothing.
  PQfinish(m_connection);
  m_connection = nullptr;
  m_sentAt.reset();
}

void LineLink::OnTick(std::chrono::milliseconds every, std::function<void()> tick) {
  m_tickEvery = every;
  m_tick = std::move(tick);
}

LineLink::Ready LineLink::Wait(short events, std::optional<TimePoint> deadline) const {
  // Example: ticks every 500 ms, deadline 1.2 s away: two 500 ms waits each followed by a tick,
  // then a last wait to the deadline, which returns TimedOut without a tick. With no deadline it
  // ticks until the socket or the stop is ready.
  if (!m_tick || m_tickEvery.count() <= 0) return WaitOnce(events, deadline);
  for (;;) {
    const TimePoint next = std::chrono::steady_clock::now() + m_tickEvery;
    const bool last = deadline && *deadline <= next;
    const Ready ready = WaitOnce(events, last ? deadline : next);
    if (ready != Ready::TimedOut || last) return ready;
    m_tick();
  }
}

LineLink::Ready LineLink::WaitOnce(short events, std::optional<TimePoint> deadline) const {
  pollfd fds[] = {{PQsocket(m_connection), events, 0}, {m_stop, POLLIN, 0}};
  for (;;) {
    int timeoutMs = -1;
    if (deadline) {
      // Recomputed on every turn, so a retry after EINTR does not extend the deadline; rounding up
      // avoids a zero time-out just short of it, and a passed deadline polls once with 0.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      timeoutMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    const int ready = poll(fds, 2, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Ready::Failed;
    // A stop outranks a ready socket when both are ready at once.
    if (fds[1].revents != 0) return Ready::Stopped;
    return ready == 0 ? Ready::TimedOut : Ready::Socket;
  }
}

QString LineLink::Problem(Ready ready) const {
  switch (ready) {
    case Ready::Stopped:
      return QStringLiteral("the station is closing");
    case Ready::TimedOut:
      return QStringLiteral("no answer within the connect time-out");
    case Ready::Failed:
      // errno must still be the failed poll's, so Problem is called right after it.
      return QStringLiteral("waiting for the server: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    case Ready::Socket:
      break;
  }
  return LibpqError(m_connection);
}

bool LineLink::Connect(const LineConnInfo& line, QString* error) {
  Close();
  m_answerLimit.reset();
  // A null result here skips the loop and ends in "out of memory".
  m_connection = PQconnectStart(line.conninfo.constData());
  std::optional<TimePoint> deadline;
  // A zero connect time-out, libpq's "wait forever", gives no deadline.
  if (line.connectTimeout.count() > 0) deadline = std::chrono::steady_clock::now() + line.connectTimeout;
  // libpq's protocol starts as if writing was asked for: the first wait is for the socket to take
  // output.
  PostgresPollingStatusType status = PGRES_POLLING_WRITING;
  while (m_connection && PQstatus(m_connection) != CONNECTION_BAD && status != PGRES_POLLING_FAILED) {
    if (status == PGRES_POLLING_OK) {
      // The server's notices (a schema step's "already exists, skipping") are no failures, and the
      // station's standard error is no log: they go nowhere.
      PQsetNoticeProcessor(m_connection, [](void*, const char*) {}, nullptr);
      // Non-blocking mode is what makes PQflush return before all is sent, which Flush relies on;
      // if it cannot be set the connection fails.
      if (PQsetnonblocking(m_connection, 1) == 0) return true;
      break;
    }
    const Ready ready = Wait(status == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline);
    if (ready != Ready::Socket) {
      *error = Problem(ready);
      Close();
      return false;
    }
    status = PQconnectPoll(m_connection);
  }
  *error = LibpqError(m_connection);
  Close();
  return false;
}

std::optional<LineLink::TimePoint> LineLink::AnswerDeadline() const {
  if (!m_answerLimit || !m_sentAt) return std::nullopt;
  return *m_sentAt + *m_answerLimit;
}

// The connection is left mid-statement: only a new one serves the next.
LineResult LineLink::GiveUp(QString* error) {
  *error = QStringLiteral("no answer within %1 s").arg(static_cast<double>(m_answerLimit->count()) / 1000.0);
  // Set after nothing resets it: Close leaves m_gaveUp, so GaveUp still reports the time-out.
  m_gaveUp = true;
  Close();
  return nullptr;
}

bool LineLink::Flush(QString* error) {
  for (;;) {
    // PQflush returns 1 while bytes remain queued, 0 when all went, -1 on failure.
    const int flushed = PQflush(m_connection);
    if (flushed == 0) return true;
    if (flushed < 0) return *error = LibpqError(m_connection), false;
    // The server may answer before it takes the rest: what it says is read so that it reads on.
    const Ready ready = Wait(POLLIN | POLLOUT, AnswerDeadline());
    if (ready == Ready::TimedOut) return GiveUp(error), false;
    if (ready != Ready::Socket) return *error = Problem(ready), false;
    if (PQconsumeInput(m_connection) == 0) return *error = LibpqError(m_connection), false;
  }
}

// A statement handed to libpq: its answer is awaited from now on.
bool LineLink::Sent(QString* error) {
  m_sentAt = std::chrono::steady_clock::now();
  // Each statement starts with no failure recorded.
  m_gaveUp = false;
  m_failureState.clear();
  return Flush(error);
}

bool LineLink::Send(const char* sql, const std::vector<const char*>& params, QString* error) {
  if (!m_connection) return *error = QStringLiteral("not connected"), false;
  // Parameters and results are text: no types, lengths or formats are passed.
  if (PQsendQueryParams(m_connection, sql, static_cast<int>(params.size()), nullptr, params.data(), nullptr, nullptr,
                        0) != 1)
    return *error = LibpqError(m_connection), false;
  return Sent(error);
}

LineResult LineLink::Receive(QString* error) {
  LineResult last;
  QString failure;
  for (;;) {
    // PQgetResult would block while libpq is busy, so input is read here under the answer
    // deadline.
    while (PQisBusy(m_connection) != 0) {
      const Ready ready = Wait(POLLIN, AnswerDeadline());
      if (ready == Ready::TimedOut) return GiveUp(error);
      if (ready != Ready::Socket) return *error = Problem(ready), nullptr;
      if (PQconsumeInput(m_connection) == 0) return *error = LibpqError(m_connection), nullptr;
    }
    // Every result is taken, so the connection is free for the next statement.
    LineResult result(PQgetResult(m_connection));
    if (!result) break;
    const ExecStatusType status = PQresultStatus(result.get());
    // Only the first failure is kept, but later results are still drained so the connection is
    // free.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && failure.isEmpty()) {
      failure = QString::fromUtf8(PQresultErrorMessage(result.get())).trimmed();
      m_failureState = State(result.get());
      // A server-side cancel, such as its statement_timeout, counts as giving up too.
      m_gaveUp = m_failureState == kQueryCanceled;
    }
    last = std::move(result);
  }
  m_sentAt.reset();
  // No result and no failure means the connection broke before any answer.
  if (failure.isEmpty() && !last) failure = LibpqError(m_connection);
  if (failure.isEmpty()) return last;
  *error = failure;
  return nullptr;
}

LineResult LineLink::Exec(const char* sql, const std::vector<const char*>& params, QString* error) {
  return Send(sql, params, error) ? Receive(error) : nullptr;
}

bool LineLink::ExecScript(const QByteArray& sql, QString* error) {
  if (!m_connection) return *error = QStringLiteral("not connected"), false;
  if (PQsendQuery(m_connection, sql.constData()) != 1) return *error = LibpqError(m_connection), false;
  // Only success is reported; the script's last result is dropped.
  return Sent(error) && Receive(error) != nullptr;
}

}  // namespace records
