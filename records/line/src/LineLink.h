#pragma once
// The forwarder's connection to the line's server, on libpq itself: every wait on the server (connecting,
// sending, each answer) also ends the moment the forwarder is told to stop, so a server that accepts and
// never answers holds up nothing of the station's.
#include <libpq-fe.h>

#include <QByteArray>
#include <QString>

#include <chrono>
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

  // One statement with text parameters, sent without waiting for its answer.
  bool Send(const char* sql, const std::vector<const char*>& params, QString* error);
  // The answer to what was sent: its last result, when every result succeeded; null with `error` set else.
  LineResult Receive(QString* error);
  LineResult Exec(const char* sql, const std::vector<const char*>& params, QString* error);
  // Statements separated by ';', sent as one message (the server splits them, dollar quotes and all).
  bool ExecScript(const QByteArray& sql, QString* error);

 private:
  enum class Ready { Socket, Stopped, TimedOut, Failed };
  Ready Wait(short events, std::optional<std::chrono::steady_clock::time_point> deadline) const;
  bool Flush(QString* error);
  QString Problem(Ready ready) const;

  const int m_stop;
  PGconn* m_connection = nullptr;
};

}  // namespace records
