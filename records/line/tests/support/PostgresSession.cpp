/*
 * Wraps one libpq connection: the constructor connects and routes the server's notices into
 * m_notices, and each query runs one statement with PQexec, whose result Result frees. Any failure
 * copies the connection's latest libpq message into m_error, and Number reads through Text.
 */
#include "qrv_test/postgres_session.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace qrv::test {
namespace {

struct ResultClear {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClear>;

}  // namespace

void PostgresSession::Finish::operator()(pg_conn* connection) const { PQfinish(connection); }

PostgresSession::PostgresSession(const PostgresServer& server, const std::string& user)
    : m_connection(PQconnectdb(server.ConnInfo(user).c_str())) {
  if (PQstatus(m_connection.get()) != CONNECTION_OK) {
    Fail();
    return;
  }
  // The receiver is installed only on a good connection; after a failed connect, Notices() stays
  // empty.
  PQsetNoticeReceiver(
      m_connection.get(),
      [](void* notices, const PGresult* notice) {
        static_cast<std::vector<std::string>*>(notices)->emplace_back(PQresultErrorMessage(notice));
      },
      m_notices.get());
}

bool PostgresSession::Fail() {
  // PQconnectdb returns null only when it cannot allocate, which gives the out-of-memory message.
  m_error = m_connection ? PQerrorMessage(m_connection.get()) : "out of memory";
  return false;
}

bool PostgresSession::Exec(const std::string& sql) {
  const Result result(PQexec(m_connection.get(), sql.c_str()));
  const ExecStatusType status = PQresultStatus(result.get());
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || Fail();
}

std::optional<std::string> PostgresSession::Text(const std::string& sql) {
  const Result result(PQexec(m_connection.get(), sql.c_str()));
  // A query that returns no rows also fails, although PQerrorMessage may then be empty.
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) < 1) return Fail(), std::nullopt;
  if (PQgetisnull(result.get(), 0, 0)) return "(null)";
  return std::string(PQgetvalue(result.get(), 0, 0));
}

std::optional<long long> PostgresSession::Number(const std::string& sql) {
  const std::optional<std::string> text = Text(sql);
  if (!text) return std::nullopt;
  // atoll gives 0 for text that is not a number, "(null)" included, so a null value reads as 0.
  return std::atoll(text->c_str());
}

}  // namespace qrv::test
