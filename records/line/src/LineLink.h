#pragma once
// The forwarder's connection to the line's server, on libpq itself: every wait on the server (connecting,
// sending, each answer) also ends the moment the forwarder is told to stop, so a server that accepts and
// never answers holds up nothing of the station's. While it waits, the forwarder is called at a steady pace to
// say what waits; a statement the server leaves unanswered past a bound is given up.
#include <libpq-fe.h>

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "records/LineConnInfo.h"

namespace records {

struct ResultClear {
  void operator()(PGresult* result) const { PQclear(result); }
};
using LineResult = std::unique_ptr<PGresult, ResultClear>;

class LineLink {
 public:
  // `stop` is a descriptor that turns readable when the forwarder stops, and stays so.
  explicit LineLink(int stop);
  ~LineLink();
  LineLink(const LineLink&) = delete;
  LineLink& operator=(const LineLink&) = delete;

  // Connects within the text's connect_timeout; false with `error` set on failure or stop.
  bool Connect(const LineConnInfo& line, QString* error);
  void Close();
  bool IsOpen() const { return m_connection != nullptr; }

  // `tick` is called every `every` while a wait on the server goes on.
  void OnTick(std::chrono::milliseconds every, std::function<void()> tick);
  // Until the next Connect, a statement unanswered after `limit` is given up: the call fails, the connection closes.
  void LimitAnswers(std::chrono::milliseconds limit) { m_answerLimit = limit; }
  // When the statement whose answer is awaited was sent; nullopt when none is awaited.
  std::optional<std::chrono::steady_clock::time_point> AwaitedSince() const { return m_sentAt; }
  // Whether the last statement failed for want of an answer in time, here or by the server's own bound.
  bool GaveUp() const { return m_gaveUp; }
  // The server's code (SQLSTATE) for the last statement's failure; empty when it did not fail there.
  const QByteArray& FailureState() const { return m_failureState; }

  // One statement with text parameters, sent without waiting for its answer.
  bool Send(const char* sql, const std::vector<const char*>& params, QString* error);
  // The answer to what was sent: its last result, when every result succeeded; null with `error` set else.
  LineResult Receive(QString* error);
  LineResult Exec(const char* sql, const std::vector<const char*>& params, QString* error);
  // Statements separated by ';', sent as one message (the server splits them, dollar quotes and all).
  bool ExecScript(const QByteArray& sql, QString* error);

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  enum class Ready { Socket, Stopped, TimedOut, Failed };
  Ready Wait(short events, std::optional<TimePoint> deadline) const;
  Ready WaitOnce(short events, std::optional<TimePoint> deadline) const;
  bool Sent(QString* error);
  bool Flush(QString* error);
  std::optional<TimePoint> AnswerDeadline() const;
  LineResult GiveUp(QString* error);
  QString Problem(Ready ready) const;

  const int m_stop;
  PGconn* m_connection = nullptr;
  std::chrono::milliseconds m_tickEvery{0};
  std::function<void()> m_tick;
  std::optional<std::chrono::milliseconds> m_answerLimit;
  std::optional<TimePoint> m_sentAt;
  bool m_gaveUp = false;
  QByteArray m_failureState;
};

}  // namespace records
