#pragma once
// The program (its test build, with the tools of StationTestTools.cpp) started from a station folder (see qrv_test/station_copy.h), headless, with its standard
// error collected, so tests see the boxes and traces a run produced.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "handler/handler_peer.h"
#include "qrv_test/wait.h"

namespace qrv::test {

// The shipped models' handler link: eight sites on four servers, two sites each.
inline constexpr int kSites = 8;
inline constexpr int kServers = 4;
// How long a station under the sanitizers on a loaded machine may take to connect and to answer: a station
// that starts while every core is busy answers its first start only after it has loaded everything.
inline constexpr int kConnectMs = static_cast<int>(kWaitLimit.count());
inline constexpr int kResultMs = static_cast<int>(kWaitLimit.count());

class StationProcess {
 public:
  // The test build of the program with the test's environment plus the given variables, or the station
  // folder's own QRVBase.exe with the given variables alone (beside the search path and the sanitizers'
  // options), as a user starts it.
  enum class Program { TestBuild, Shipped };

  // Starts the program from <station>.
  StationProcess(const std::string& station, const std::map<std::string, std::string>& env,
                 Program program = Program::TestBuild);
  // Another program file of the test build, copied beside QRVBase.exe and started there with the arguments
  // and the test's environment plus `env`.
  StationProcess(const std::string& station, const std::map<std::string, std::string>& env,
                 const std::string& programFile, const std::vector<std::string>& arguments);
  ~StationProcess();
  StationProcess(const StationProcess&) = delete;
  StationProcess& operator=(const StationProcess&) = delete;

  [[nodiscard]] bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // Reads standard error until the text appears or the time is up.
  [[nodiscard]] bool WaitForText(const std::string& text, std::chrono::milliseconds timeout);
  // Reads standard error for the time given (less once the station has closed it), so that a full pipe never
  // holds the station up while the test waits for something else.
  void ReadErrors(std::chrono::milliseconds timeout);
  // Sends the signal to the running station.
  void Signal(int signal) const;
  // The exit code (128 + the signal for one ended by a signal), or -1 when it did not end in time (it is then
  // killed).
  int WaitForExit(std::chrono::milliseconds timeout);
  const std::string& Errors() const { return errors_; }

 private:
  void Start(const std::string& station, const std::string& path, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment);
  bool ReadSome(std::chrono::milliseconds timeout);
  void Kill();

  pid_t pid_ = -1;
  int errFd_ = -1;
  std::string errors_;
};

// Runs drive(server) for servers 0 to count - 1, each on a thread of its own, and returns once all have ended.
// The station's standard error is read all along, so that a full pipe never holds it up.
void DriveServers(StationProcess& run, int count, const std::function<void(int server)>& drive);

// The module a start names, so the result it echoes tells which site and which start it answers.
std::string ModuleCode(int site, int module);

// What a test makes of one result: "" when it is right, else why not.
using ResultCheck = std::function<std::string(int site, int module, const std::string& result)>;

// One handler link of the shipped models: connects `peer` to the port, then server i starts sites i and
// i + kServers in turn, `modules` times each, every start after the result of the one before. Returns the
// failures (no connection, a missing result, what `check` said), stopping at the first.
std::vector<std::string> TestSiteModules(handler::HandlerPeer& peer, int server, int port, int modules,
                                         const ResultCheck& check);

// Each server's handler, on a link and a thread of its own, tests `modules` modules from module `first` on its two
// sites in turn, every start after the result of the one before; the number of results all of them received.
int TestModulesOnServers(const std::vector<int>& ports, int first, int modules);

// Asks the tester's status until it answers ready, as a handler does before a start: a tester still finishing
// its last module is asked again after a short pause. False when an inquiry goes unanswered, the answer is neither
// ready nor working, or the tester is not ready within kWaitLimit.
[[nodiscard]] bool WaitUntilTesterReady(handler::HandlerPeer& peer);

// The lines of a site's list logs (Log/ListLog/.../*_<site>.txt) in the station, each file's in its order.
std::vector<std::string> ListLogLines(const std::string& station, char site);
// How many lines of a site's list logs in the station hold the text.
int ListLogCount(const std::string& station, char site, const std::string& text);

// The text of every platform error log file (System/PlatformErrorLog/) of the station.
std::string PlatformErrorLog(const std::string& station);

}  // namespace qrv::test
