#pragma once
// A PostgreSQL server of a test's own: its data folder and its Unix socket inside a folder the test owns, no
// TCP port. As root (CI) the server runs as the unprivileged user nobody, which the server demands. It can be
// killed at any moment (SIGKILL, as a crash or a pulled cable would end it) and started again on the same
// data, each step within a deadline.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace qrv::test {

class PostgresServer {
 public:
  // The superuser initdb makes; the tests' owner of the line's schema.
  static constexpr const char* kOwner = "qrv_owner";

  // `folder` exists; as root, every folder above it must let other users pass.
  explicit PostgresServer(std::string folder);
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // The installed server's programs (the newest version under /usr/lib/postgresql), empty when none.
  static std::string BinFolder();

  // Makes the data folder (initdb) and starts the server; false with the reason in Error().
  bool Init();
  // Starts the server on the existing data, waiting until it accepts connections.
  bool Start();
  // SIGKILL to the server's main process, which is reaped; its backends end on their own.
  void Kill();
  // A fast shutdown, waited for.
  void Stop();
  bool Running() const { return m_pid > 0; }

  // A libpq connection string for `user` to database `database` over the socket.
  std::string ConnInfo(const std::string& user = kOwner, const std::string& database = "postgres") const;
  // Runs statements as `user`; false with the server's message in Error().
  bool Exec(const std::string& sql, const std::string& user = kOwner);
  // The first column of the first row as a number; nullopt (reason in Error()) on failure.
  std::optional<long long> Number(const std::string& sql, const std::string& user = kOwner);

  // The first column of the first row as text; nullopt (reason in Error()) on failure.
  std::optional<std::string> Text(const std::string& sql, const std::string& user = kOwner);

  const std::string& Error() const { return m_error; }
  const std::string& SocketFolder() const { return m_folder; }

 private:
  bool WaitReady(std::chrono::steady_clock::time_point deadline);
  bool RunToEnd(const char* const* argv, std::chrono::seconds limit);
  pid_t Spawn(const char* const* argv, const std::string& logFile);
  bool Fail(const std::string& what);

  std::string m_folder, m_data, m_bin;
  pid_t m_pid = -1;
  std::string m_error;
};

}  // namespace qrv::test
