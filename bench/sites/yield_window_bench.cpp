/*
 * The station and the handler's side are two processes of this same program, told apart by an
 * environment variable, and they talk only through two one-word files in the station's folder. The
 * handler's side writes the state it wants. The station's UI thread polls that file every 100 ms,
 * opens the Yield window through the View menu or closes it, and writes the same word back once
 * that state holds. Compare launches the station, waits for the engineer's login, warms the boards
 * up, then times eight-site passes with the window closed and open, and ends by writing quit.
 */
#include "YieldWindowBench.h"

#include <QTimer>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "MenuTable.h"
#include "QRVBaseDlg.h"
#include "SimModelStation.h"
#include "StationRun.h"
#include "StationSetup.h"
#include "WindowDriver.h"
#include "YieldWindow.h"
#include "port/module.h"
#include "qrv_test/test_application.h"

using namespace std::chrono_literals;

namespace yield_window_bench {
namespace {

// Compare sets this variable on the copy it launches; InStation only checks that it is set, not
// its value.
constexpr char kInStation[] = "QRV_BENCH_YIELD_IN_STATION";
// The handler's side writes what it wants into the first file; the station answers in the second once done.
constexpr char kWantFile[] = "yield_bench.want";
constexpr char kDoneFile[] = "yield_bench.done";
constexpr char kOpen[] = "open";
constexpr char kClosed[] = "closed";
constexpr char kQuit[] = "quit";
// Closed and open in turn, each as often early as late, so that a drift of the machine's load falls on both.
constexpr bool kPassOpen[] = {false, true, true, false, false, true, true, false};
// Answered gives up after this long, a limit that must cover the login as well as opening the
// window.
constexpr auto kAnswerLimit = 120s;

// A missing or empty file reads as an empty word, which matches no state, so both sides simply
// poll again.
std::string ReadWord(const std::string& file) {
  std::ifstream in(file);
  std::string word;
  in >> word;
  return word;
}

// Writing a side file and renaming it over the target lets the other process see either the old
// word or the whole new one, never a half-written file.
void WriteWord(const std::string& file, const std::string& word) {
  const std::string temporary = file + ".new";
  std::ofstream(temporary) << word << '\n';
  std::rename(temporary.c_str(), file.c_str());
}

// ---- the station's side, on its UI thread

std::string StationFile(const char* name) { return port::ProgramFolder() + "/" + name; }

// Each call takes at most one step and then reschedules itself. With "open", one call opens the
// window and later calls answer only once it has drawn a read, so a timed pass starts with the
// window already following. With "closed", one call closes it and a later call answers once
// YieldView is null. "quit" returns without rescheduling.
void Follow(CQRVBaseDlg& main) {
  const std::string want = ReadWord(StationFile(kWantFile));
  YieldWindow* window = main.YieldView();
  if (want == kQuit) return main.RequestExit();
  if (want == kOpen && window == nullptr) {
    if (!qrv::test::ChooseMain(main, "View", menu_table::kYield)) std::fprintf(stderr, "yield bench: View > Yield failed\n");
  } else if (want == kOpen && window != nullptr && window->ReadsShown() > 0) {
    WriteWord(StationFile(kDoneFile), kOpen);
  } else if (want == kClosed && window != nullptr) {
    std::fprintf(stderr, "yield bench: the window drew %d reads, up to run %lld\n", window->ReadsShown(),
                 static_cast<long long>(window->Shown().lastRunNo));
    window->close();
  } else if (want == kClosed) {
    WriteWord(StationFile(kDoneFile), kClosed);
  }
  QTimer::singleShot(100, [&main] { Follow(main); });
}

// The main window may not exist yet when the event loop starts, so Drive retries every 100 ms
// until it does.
void Drive() {
  CQRVBaseDlg* main = qrv::test::RunningMainWindow();
  if (main == nullptr) {
    QTimer::singleShot(100, Drive);
    return;
  }
  bool loggedOut = false;
  std::string login = qrv::test::LoginAsEngineer(*main, &loggedOut);
  if (loggedOut) login = qrv::test::LoginAsEngineer(*main, &loggedOut);
  if (!login.empty()) std::fprintf(stderr, "yield bench: %s\n", login.c_str());
  // Compare wrote "closed" before the launch, so the first answer of "closed" tells it the login
  // has gone through.
  Follow(*main);
}

// ---- the handler's side

bool Answered(const std::string& station, const char* word) {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
  while (ReadWord(station + "/" + kDoneFile) != word)
    if (std::chrono::steady_clock::now() > deadline) return false;
    else std::this_thread::sleep_for(20ms);
  return true;
}

}  // namespace

bool InStation() { return std::getenv(kInStation) != nullptr; }

void RunStation() {
  qrv::test::RunStationInProcess([] { QTimer::singleShot(0, Drive); });
}

int Compare(const std::string& station, const std::vector<int>& ports, const qrv::test::TempDir& dir,
            const EightSites& eight) {
  if (!qrv::test::GiveEveryLevelAllRights(station)) return 1;
  WriteWord(station + "/" + kWantFile, kClosed);
  const qrv::test::StationRegistry registry(dir);
  // readlink writes no terminating null, so the string is built from the returned length.
  char self[4096] = {};
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  qrv::test::StationProcess run(station, qrv::test::HeadlessStationEnv(dir, {{kInStation, "1"}}), std::string(self, length), {});
  std::vector<handler::HandlerPeer> peers(ports.size());
  for (std::size_t server = 0; server < ports.size(); ++server)
    if (!peers[server].Connect("127.0.0.1", ports[server], 120000)) {
      std::fprintf(stderr, "no handler link on port %d\n", ports[server]);
      return 1;
    }
  std::atomic<bool> done = false;
  std::thread drain([&] {
    while (!done) run.ReadErrors(100ms);
  });
  // The engineer logs in before any site tests, as at the start of a shift.
  bool ok = Answered(station, kClosed);
  if (!ok) std::fprintf(stderr, "the station did not log the engineer in\n");
  eight(peers, 0, &ok);  // the first modules load the item and bring the boards up
  double open = 0, closed = 0;
  // Each pass tests its own module numbers, 1000 times its pass number plus one, so pass 2 numbers
  // them from 3000.
  for (std::size_t pass = 0; pass < std::size(kPassOpen) && ok; ++pass) {
    const char* state = kPassOpen[pass] ? kOpen : kClosed;
    WriteWord(station + "/" + kWantFile, state);
    if (!Answered(station, state)) {
      std::fprintf(stderr, "the station did not get the window %s\n", state);
      ok = false;
      break;
    }
    const double seconds = eight(peers, 1000 * static_cast<int>(pass + 1), &ok);
    std::printf("pass %zu, window %-6s: %8.2f ms per module\n", pass, state, seconds * 1000);
    (kPassOpen[pass] ? open : closed) += seconds;
  }
  WriteWord(station + "/" + kWantFile, kQuit);
  done = true;
  drain.join();
  run.WaitForExit(60s);
  if (!ok) {
    std::fprintf(stderr, "a pass failed:\n%s\n", run.Errors().c_str());
    return 1;
  }
  // The station's own lines about what the window drew are copied from its captured standard error
  // into the output.
  for (std::size_t at = run.Errors().find("yield bench: the window drew"); at != std::string::npos;
       at = run.Errors().find("yield bench: the window drew", at + 1))
    std::printf("%s\n", run.Errors().substr(at, run.Errors().find('\n', at) - at).c_str());
  // kPassOpen holds four open and four closed passes, hence the division by 4.
  std::printf("eight sites, Yield window open and following: %8.2f ms per module\n", open / 4 * 1000);
  std::printf("eight sites, Yield window closed:             %8.2f ms per module\n", closed / 4 * 1000);
  std::printf("window open / closed wall time per module: %.3f\n", open / closed);
  return 0;
}

}  // namespace yield_window_bench
