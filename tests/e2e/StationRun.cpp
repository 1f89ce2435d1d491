/*
 * Starts the program as a child in a station folder, pipes its standard error back, and drives the
 * station's handler links from test threads. StationProcess forks and execs the program, gathers
 * standard error into errors_ through ReadSome, and reaps or kills the child. WaitForText,
 * ReadErrors and WaitForExit all read through ReadSome, so the pipe keeps draining while a test
 * waits. DriveServers, TestModulesOnServers and TestSiteModules run one handler peer per server.
 * The list-log and platform-error-log readers look at what a run left in the folder.
 */
#include "StationRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "port/clock.h"
#include "port/text.h"
#include "protocol_packet.h"
#include "qrv_test/file_text.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace qrv::test {

namespace {

// What a started program finds in its environment: for the test build the test's own plus `env`, for the
// shipped program `env` and what any process of this test has (the search path, the sanitizers' options).
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& env,
                                          StationProcess::Program program) {
  std::map<std::string, std::string> all;
  const bool inherit = program == StationProcess::Program::TestBuild;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    // For the shipped program, only PATH and variables ending in SAN_OPTIONS pass through; the
    // test build inherits them all.
    if (inherit || name == "PATH" || name.ends_with("SAN_OPTIONS")) all[name] = text.substr(name.size() + 1);
  }
  // Entries from env come last, so they replace an inherited variable of the same name; the map
  // also keeps the lines sorted by name.
  for (const auto& [name, value] : env) all[name] = value;
  std::vector<std::string> lines;
  for (const auto& [name, value] : all) lines.push_back(name + "=" + value);
  return lines;
}

}  // namespace

StationProcess::StationProcess(const std::string& station, const std::map<std::string, std::string>& env,
                               Program program) {
  // The test build runs beside QRVBase.exe, so that it runs on the same station folder. A second run from
  // the folder finds it there (a running program's file cannot be overwritten).
  std::string path = station + "/QRVBase.exe";
  if (program == Program::TestBuild) {
    path = station + "/QRVBaseTestRun";
    std::error_code copyError;
    std::filesystem::copy_file(QRV_TEST_PROGRAM, path, std::filesystem::copy_options::skip_existing, copyError);
    // A failed copy returns before Start, so pid_ stays -1 and Started() is false.
    if (copyError) return;
  }
  Start(station, path, {}, ChildEnvironment(env, program));
}

StationProcess::StationProcess(const std::string& station, const std::map<std::string, std::string>& env,
                               const std::string& programFile, const std::vector<std::string>& arguments) {
  // The program keeps its own file name inside the station folder.
  const std::string path = station + "/" + fs::path(programFile).filename().string();
  std::error_code copyError;
  fs::copy_file(programFile, path, fs::copy_options::skip_existing, copyError);
  if (copyError) return;
  Start(station, path, arguments, ChildEnvironment(env, Program::TestBuild));
}

void StationProcess::Start(const std::string& station, const std::string& path,
                           const std::vector<std::string>& arguments, const std::vector<std::string>& lines) {
  int pipeFds[2];
  // O_CLOEXEC keeps both pipe ends out of the exec'd program, except through the descriptor that
  // dup2 installs, since dup2 copies do not carry the flag. If pipe2 fails, pid_ stays -1.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  std::vector<char*> environment;
  for (const std::string& line : lines) environment.push_back(const_cast<char*>(line.c_str()));
  environment.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // In the child, standard error goes into the pipe and standard output to /dev/null, so only
    // standard error reaches errors_.
    dup2(pipeFds[1], STDERR_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    // Exit code 126 marks a folder that could not be entered and 127 a program that could not be
    // executed; WaitForExit returns either unchanged.
    if (chdir(station.c_str()) != 0) _exit(126);
    // A test run started under nohup would hand its ignored SIGHUP on; the station starts as from a terminal.
    signal(SIGHUP, SIG_DFL);
    execve(path.c_str(), argv.data(), environment.data());
    _exit(127);
  }
  // The parent closes its write end so that read returns 0 once the child side has closed the
  // pipe.
  close(pipeFds[1]);
  errFd_ = pipeFds[0];
}

StationProcess::~StationProcess() {
  // Killing also reaps the child, so no zombie outlives the object.
  if (pid_ > 0) Kill();
  if (errFd_ >= 0) close(errFd_);
}

bool StationProcess::ReadSome(std::chrono::milliseconds timeout) {
  // Returns true only when bytes were appended. At end of file or on a read error the descriptor
  // is closed and errFd_ becomes -1, which callers take as the station having closed standard
  // error.
  if (errFd_ < 0) return false;
  pollfd fd{errFd_, POLLIN, 0};
  if (poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char buffer[4096];
  const ssize_t count = read(errFd_, buffer, sizeof buffer);
  if (count <= 0) {
    close(errFd_);
    errFd_ = -1;
    return false;
  }
  errors_.append(buffer, static_cast<std::size_t>(count));
  return true;
}

bool StationProcess::WaitForText(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (errors_.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Ends when time is up, or when nothing was read and the pipe has closed; a plain poll timeout
    // with the pipe open loops to recompute left. With a 500 ms timeout and the pipe closing at
    // 100 ms without the text, it returns false at once rather than after 400 ms more.
    if (left.count() <= 0 || (!ReadSome(left) && errFd_ < 0)) return errors_.find(text) != std::string::npos;
  }
  return true;
}

void StationProcess::ReadErrors(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Each pass reads with the time still left, so bursts of output are taken in several reads until
  // the deadline or the pipe closes.
  for (auto left = timeout; left.count() > 0 && errFd_ >= 0;
       left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()))
    ReadSome(left);
}

int StationProcess::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (pid_ > 0) {
    int status = 0;
    // WNOHANG makes waitpid return 0 while the station runs, so the loop polls the pipe in 20 ms
    // slices between checks.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // Once the child is reaped, whatever it left in the pipe is drained without waiting.
      while (ReadSome(std::chrono::milliseconds(0))) {
      }
      // A station ended by SIGTERM (15) gives 143.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Clock::now() >= deadline) break;
    // The 5 ms sleep covers the case where ReadSome returns at once, such as after the pipe has
    // closed, so the loop does not spin.
    if (!ReadSome(std::chrono::milliseconds(20))) port::clock::SleepMs(5);
  }
  // On timeout the station is killed and reaped, and the result is -1.
  Kill();
  return -1;
}

void StationProcess::Signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

void StationProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void DriveServers(StationProcess& run, int count, const std::function<void(int server)>& drive) {
  std::atomic<int> finished = 0;
  std::vector<std::thread> handlers;
  for (int server = 0; server < count; ++server)
    handlers.emplace_back([&, server] {
      drive(server);
      ++finished;
    });
  while (finished.load() < count) run.ReadErrors(std::chrono::milliseconds(100));
  for (std::thread& handler : handlers) handler.join();
}

bool WaitUntilTesterReady(handler::HandlerPeer& peer) {
  const auto deadline = Clock::now() + kWaitLimit;
  while (Clock::now() < deadline) {
    // "000" means ready and "002" still working; any other RET, a failed send or a missing answer
    // gives false at once.
    if (!peer.SendCommand('I', "IOT", "")) return false;
    const std::optional<std::string> answer = peer.WaitFor('I', "IOT", kResultMs);
    if (!answer) return false;
    const std::string ret = protocol::GetPacketField(protocol::ProtocolPacket(*answer).Data(), "RET");
    if (ret == "000") return true;
    if (ret != "002") return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::vector<std::string> ListLogLines(const std::string& station, char site) {
  const std::string suffix = std::string("_") + site + ".txt";
  std::vector<std::string> lines;
  std::error_code error;
  // The error_code form ends the walk at the first error, so a missing Log/ListLog gives no lines
  // rather than an exception. Site 'A' matches files ending in "_A.txt".
  for (fs::recursive_directory_iterator it(station + "/Log/ListLog", error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.ends_with(suffix)) continue;
    std::ifstream file(it->path());
    for (std::string line; std::getline(file, line);) lines.push_back(std::move(line));
  }
  return lines;
}

int ListLogCount(const std::string& station, char site, const std::string& text) {
  const std::vector<std::string> lines = ListLogLines(station, site);
  // Lines are counted, so a line holding the text twice counts once.
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

std::string PlatformErrorLog(const std::string& station) {
  std::string text;
  std::error_code error;
  // A missing folder gives ""; files are appended in the directory's iteration order.
  for (const auto& file : fs::directory_iterator(station + "/System/PlatformErrorLog", error))
    text += ReadFile(file.path().string());
  return text;
}

// Site 3, module 7 gives "S3M007".
std::string ModuleCode(int site, int module) { return port::Format("S%dM%03d", site, module); }

int TestModulesOnServers(const std::vector<int>& ports, int first, int modules) {
  std::atomic<int> results{0};
  std::vector<std::thread> handlers;
  for (int server = 0; server < kServers; ++server)
    handlers.emplace_back([&, server] {
      handler::HandlerPeer peer;
      // A server that cannot connect adds no results, so the total falls below kServers * modules.
      if (!peer.Connect("127.0.0.1", ports[static_cast<size_t>(server)], kConnectMs)) return;
      for (int module = first; module < first + modules; ++module) {
        handler::StartOfTest start;
        // Odd modules go to the server's second site: server 1 tests site 1 for module 0 and site
        // 5 for module 1.
        start.site = server + (module % 2) * kServers;
        start.usb = server;
        start.bcd = ModuleCode(start.site, module);
        if (peer.RunTest(start, kResultMs)) ++results;
      }
    });
  for (std::thread& handler : handlers) handler.join();
  return results;
}

std::vector<std::string> TestSiteModules(handler::HandlerPeer& peer, int server, int port, int modules,
                                         const ResultCheck& check) {
  // The list holds at most one message; an empty list means every start got a result that check
  // accepted.
  if (!peer.Connect("127.0.0.1", port, kConnectMs))
    return {port::Format("server %d: no connection on port %d", server, port)};
  for (int module = 0; module < modules; ++module) {
    // Each module runs on both sites, the lower site first: server 2 runs S2M000, S6M000, S2M001,
    // S6M001, and so on.
    for (const int site : {server, server + kServers}) {
      handler::StartOfTest start;
      start.site = site;
      start.usb = server;
      start.bcd = ModuleCode(site, module);
      const std::optional<std::string> result = peer.RunTest(start, kResultMs);
      if (!result) return {"no result for " + start.bcd + ": " + peer.LastFailure()};
      if (std::string failure = check(site, module, *result); !failure.empty()) return {std::move(failure)};
    }
  }
  return {};
}

}  // namespace qrv::test
