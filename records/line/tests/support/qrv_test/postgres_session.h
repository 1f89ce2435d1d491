#pragma once
// One connection to a test's server, held across statements: another client of the line's server, holding a
// lock or a transaction open while the station works.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qrv_test/postgres_server.h"

struct pg_conn;  // libpq's connection

namespace qrv::test {

class PostgresSession {
 public:
  // Connects as `user`; Error() says why when it cannot, and every call then fails.
  explicit PostgresSession(const PostgresServer& server, const std::string& user = PostgresServer::kOwner);

  // Runs statements; false with the server's message in Error().
  bool Exec(const std::string& sql);
  // The first column of the first row as text ("(null)" for a null); nullopt (reason in Error()) on failure.
  std::optional<std::string> Text(const std::string& sql);
  std::optional<long long> Number(const std::string& sql);

  const std::string& Error() const { return m_error; }
  // The server's notices and warnings to this session so far, each as the server worded it.
  const std::vector<std::string>& Notices() const { return *m_notices; }

 private:
  struct Finish {
    void operator()(pg_conn* connection) const;
  };
  bool Fail();

  // Where the connection's notice receiver writes: it stays put when the session moves.
  std::unique_ptr<std::vector<std::string>> m_notices = std::make_unique<std::vector<std::string>>();
  std::unique_ptr<pg_conn, Finish> m_connection;
  std::string m_error;
};

}  // namespace qrv::test
