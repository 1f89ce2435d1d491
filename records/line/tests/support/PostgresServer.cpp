/*
 * Runs a private PostgreSQL server as a child process. BinFolder picks the newest installed
 * programs, Init runs initdb and then Start, and Start launches postgres and polls it with PQping
 * until it answers. Spawn forks each child: it sends the child's output to a log file, drops to
 * the user nobody when running as root, and enters the test's folder before exec. Kill and Stop
 * end the child and reset m_pid, the state that Running, Start and the destructor share. Exec,
 * Number and Text each open a fresh PostgresSession and copy its error into m_error when it fails.
 */
#include "qrv_test/postgres_server.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "qrv_test/postgres_session.h"

namespace qrv::test {
namespace {

// Long enough for a loaded two-core machine; a healthy server starts in well under a second.
constexpr std::chrono::seconds kStartLimit{60};
// Each limit ends in SIGKILL: Reap kills an initdb or a stopping server that overruns, and Start
// kills a server that never answered.
constexpr std::chrono::seconds kInitLimit{120};
constexpr std::chrono::seconds kStopLimit{30};
constexpr const char* kPort = "5432";  // only names the socket file inside our own folder

// When we are root, the server's user: it refuses to run as root.
const passwd* ServerUser() { return geteuid() == 0 ? getpwnam("nobody") : nullptr; }

// Keeps the last 2000 characters of a log, so a failure message carries the server's final words
// without the whole file; an unreadable file gives an empty string.
std::string Tail(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

// Waits for the child within the limit; SIGKILL when it overruns. Its exit status, or -1.
int Reap(pid_t pid, std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // WNOHANG returns 0 while the child still runs, and polling every 10 ms lets the deadline be
  // checked between tries.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A child ended by a signal also reports -1, which every caller treats as a failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Folder names are read as leading numbers by atoi, so with 14 and 16 both holding bin/postgres
// the result is .../16/bin, and a name without digits counts as 0. A missing /usr/lib/postgresql
// sets `error` and yields no entries, so the result is empty.
std::string PostgresServer::BinFolder() {
  std::error_code error;
  int best = -1;
  std::string found;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
    const std::string name = entry.path().filename().string();
    const int version = std::atoi(name.c_str());
    if (version > best && std::filesystem::exists(entry.path() / "bin" / "postgres")) {
      best = version;
      found = (entry.path() / "bin").string();
    }
  }
  return found;
}

PostgresServer::PostgresServer(std::string folder)
    : m_folder(std::move(folder)), m_data(m_folder + "/data"), m_bin(BinFolder()) {}

PostgresServer::~PostgresServer() { Stop(); }

bool PostgresServer::Fail(const std::string& what) {
  m_error = what;
  return false;
}

// The parent gets the child's pid, or -1 when fork failed; only the child goes past the return.
// The log is opened in append mode, so every try of Start adds to server.log. Exit code 126 means
// the child could not drop to the server's user or enter the folder, and 127 means execv failed.
pid_t PostgresServer::Spawn(const char* const* argv, const std::string& logFile) {
  const passwd* user = ServerUser();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (log >= 0) {
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
  }
  // Groups are dropped and the group is set before setuid, because once it is unprivileged the
  // process may no longer change them.
  if (user && (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0)) _exit(126);
  if (chdir(m_folder.c_str()) != 0) _exit(126);
  execv(argv[0], const_cast<char* const*>(argv));
  _exit(127);
}

// Any status other than 0, including -1 from a timeout or a signal, fails with the program, the
// status and the tail of initdb.log.
bool PostgresServer::RunToEnd(const char* const* argv, std::chrono::seconds limit) {
  const pid_t pid = Spawn(argv, m_folder + "/initdb.log");
  if (pid < 0) return Fail("cannot fork");
  const int status = Reap(pid, limit);
  return status == 0 || Fail(std::string(argv[0]) + " failed (" + std::to_string(status) + "): " +
                             Tail(m_folder + "/initdb.log"));
}

bool PostgresServer::Init() {
  if (m_bin.empty()) return Fail("no PostgreSQL server under /usr/lib/postgresql");
  if (const passwd* user = ServerUser()) {
    // The server's user must reach the folder and own what it writes.
    if (chmod(m_folder.c_str(), 0755) != 0 || chown(m_folder.c_str(), user->pw_uid, user->pw_gid) != 0)
      return Fail("cannot hand the folder to the server's user");
  }
  const std::string initdb = m_bin + "/initdb";
  const std::string data = "--pgdata=" + m_data;
  const std::string owner = std::string("--username=") + kOwner;
  // Trust authentication lets any local user connect over the socket without a password, which the
  // connection strings from ConnInfo depend on, since they carry none.
  const char* const argv[] = {initdb.c_str(), data.c_str(), owner.c_str(), "--auth=trust", "--encoding=UTF8",
                              "--no-sync", "--no-instructions", nullptr};
  // On success the server is left running.
  return RunToEnd(argv, kInitLimit) && Start();
}

bool PostgresServer::Start() {
  // A server that is already started is left as it is.
  if (m_pid > 0) return true;
  const std::string postgres = m_bin + "/postgres";
  // An empty listen_addresses turns TCP off, so the server is reached only through the socket in
  // m_folder, and kPort only names the socket file.
  const std::string socket = "unix_socket_directories=" + m_folder;
  // No fsync: a killed process leaves its writes in the system's cache, which is all these tests kill.
  const char* const argv[] = {postgres.c_str(), "-D", m_data.c_str(), "-p", kPort, "-c", "listen_addresses=",
                              "-c", socket.c_str(), "-c", "fsync=off", "-c", "max_connections=200", nullptr};
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  // A try that exits before answering is spawned again until the deadline. One that stays up but
  // never answers ends the loop, because WaitReady returns false for it only once the deadline has
  // passed.
  while (std::chrono::steady_clock::now() < deadline) {
    m_pid = Spawn(argv, m_folder + "/server.log");
    if (m_pid < 0) return Fail("cannot fork");
    if (WaitReady(deadline)) return true;
    if (m_pid > 0) break;  // alive but not answering until the deadline
    // A killed server's backends may still hold its shared memory for a moment: the new one then exits, and
    // a later try finds them gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Kill does nothing when the last try had already exited, because m_pid is then -1.
  Kill();
  return Fail("the server did not accept connections within " + std::to_string(kStartLimit.count()) +
              " s: " + Tail(m_folder + "/server.log"));
}

// Returns false when the child has exited, with m_pid set to -1 so Start can tell a dead try from
// a silent one. It also returns false when the deadline passes, with m_pid still set.
bool PostgresServer::WaitReady(std::chrono::steady_clock::time_point deadline) {
  const std::string info = ConnInfo();
  while (PQping(info.c_str()) != PQPING_OK) {
    // Reaping here keeps an exited try from lingering as a zombie.
    if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
      m_pid = -1;
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void PostgresServer::Kill() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

// SIGINT asks postgres for a fast shutdown, and Reap sends SIGKILL if it overruns kStopLimit. The
// destructor calls this, so a server a test left running is stopped.
void PostgresServer::Stop() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGINT);
  Reap(m_pid, kStopLimit);
  m_pid = -1;
}

// A host given as a path makes libpq use the Unix socket in that folder.
std::string PostgresServer::ConnInfo(const std::string& user, const std::string& database) const {
  return "host=" + m_folder + " port=" + kPort + " user=" + user + " dbname=" + database;
}

// Each call opens and closes its own connection, so a lock or transaction held across statements
// needs a PostgresSession.
bool PostgresServer::Exec(const std::string& sql, const std::string& user) {
  PostgresSession session(*this, user);
  return session.Exec(sql) || Fail(session.Error());
}

std::optional<long long> PostgresServer::Number(const std::string& sql, const std::string& user) {
  PostgresSession session(*this, user);
  const std::optional<long long> number = session.Number(sql);
  // Only the message is kept; Fail's false result is not needed here.
  if (!number) Fail(session.Error());
  return number;
}

std::optional<std::string> PostgresServer::Text(const std::string& sql, const std::string& user) {
  PostgresSession session(*this, user);
  const std::optional<std::string> text = session.Text(sql);
  if (!text) Fail(session.Error());
  return text;
}

}  // namespace qrv::test
