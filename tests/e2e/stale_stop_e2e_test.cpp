// A stop given while no site tests leaves the station's stop flag up until the next start. Everything that
// reloads the items in that time runs the Init list, whose item powers the module up: it must not take the
// flag for a stop of its own. The station runs the simulated-module model with that item in its Init list; the
// test's own program file runs it in-process through the program's start-up, from a station folder it is
// copied into. The stop comes from the site panel's STOP button or from the handler's end of test, then one
// reload path runs (the operator's clicks go through the window system), and the Init list's row in the
// "Cycle Spec" window and site A's list log must show a module that powered up and passed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "CommandMenuBar.h"
#include "DynamicDlg.h"
#include "GridCtrl.h"
#include "MenuTable.h"
#include "QRVBaseDlg.h"
#include "SimModelStation.h"
#include "StationRun.h"
#include "StationSetup.h"
#include "WindowDriver.h"
#include "handler/handler_peer.h"
#include "port/ini.h"
#include "port/module.h"
#include "port/text.h"
#include "protocol_packet.h"
#include "qrv_test/modal_driver.h"
#include "qrv_test/screenshot.h"
#include "qrv_test/test_application.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using qrv::test::Child;
using qrv::test::Click;
using qrv::test::ShownWindow;

constexpr char kInStation[] = "QRV_STALE_STOP_TEST_IN_STATION";
constexpr char kOutcome[] = "stale stop outcome: ";
constexpr char kItemDll[] = "SimModuleItem.dll";
constexpr char kCycleSpecTitle[] = "Cycle Spec";
// The first line the item writes for each module it tests on site A: one per run of the Init list.
constexpr char kInitRunLine[] = "[ModuleTest] site A on board 0";
// The handler's start after the reload goes to site E (server 0, board 0), so that site A's log holds the
// Init list's run alone.
constexpr int kStartedSite = 4;
constexpr auto kRunTimeout = 240s;

// The cycle grid's columns the row's outcome is read from.
constexpr int kColResult = 6;
constexpr int kColCode = 7;
constexpr int kColErrorMsg = 8;

struct Station {
  CQRVBaseDlg& main;
  DynamicDlg& panel;
};

// ---- the operator's and the handler's steps

// Failures of the steps, in the order they happened; the outcome line names them.
std::string& MissedSteps() {
  static std::string missed;
  return missed;
}
void Step(bool done, const std::string& step) {
  if (!done) MissedSteps() += step + " did not happen; ";
}

void Choose(CommandMenuBar* bar, const char* popupTitle, int command) {
  QMenu* popup = bar != nullptr ? bar->Popup(popupTitle) : nullptr;
  QAction* action = bar != nullptr ? bar->Action(command) : nullptr;
  Step(popup != nullptr && action != nullptr && qrv::test::ChooseMenu(*bar, *popup, *action),
       port::Format("the command %d from %s", command, popupTitle));
}

// A modal window the menu command opens, with a click on its button of that id; the reload that follows its
// close has run once the command returns.
void ClickInModal(CommandMenuBar* bar, const char* popupTitle, int command, const char* title, const char* button) {
  bool clicked = false;
  const qrv::test::ModalWatch watch([&](QDialog& dialog) {
    auto* accept = Child<QAbstractButton>(&dialog, button);
    if (dialog.windowTitle() != QLatin1String(title) || accept == nullptr || !accept->isEnabled()) return;
    Click(*accept);
    clicked = true;
  });
  Choose(bar, popupTitle, command);
  Step(clicked, std::string(title) + "'s button " + button);
}

// Runs `work` on a thread of its own while the UI thread serves the station's events, as a handler link does.
void WhileServing(const std::function<void()>& work) {
  std::atomic<bool> done = false;
  std::thread worker([&] {
    work();
    done.store(true);
  });
  Step(qrv::test::ProcessEventsUntil([&] { return done.load(); }), "the handler's exchange");
  worker.join();
}

int HandlerPort() { return qrv::test::SimModelPorts(port::ProgramFolder(), 1).front(); }

// The handler's end of test on server 0's link while no site tests; its answer says the station took it.
void HandlerEndOfTest() {
  WhileServing([] {
    handler::HandlerPeer peer;
    const bool connected = peer.Connect("127.0.0.1", HandlerPort(), qrv::test::kConnectMs);
    Step(connected && peer.SendCommand('K', "EOT", "") &&
             peer.WaitFor('K', "EOT", qrv::test::kResultMs).has_value(),
         "the handler's end of test and its answer");
  });
}

void StopButton(Station& s) {
  QPushButton* stop = s.panel.StopButton();
  Step(stop != nullptr && stop->isEnabled(), "the STOP button's click");
  if (stop != nullptr) Click(*stop);
}

// ---- the reload paths

void FreeThenLoadLibrary(Station& s) {
  Choose(s.panel.PanelMenuBar(), "Library", menu_table::kFreeLibrary);
  Choose(s.panel.PanelMenuBar(), "Library", menu_table::kLoadLibrary);
}

void DllManagerApply(Station& s) {
  ClickInModal(s.main.MenuBar(), "Item Manager", menu_table::kDllManager, "Dll Manager", "1");
}

void CycleEditorSave(Station& s) {
  ClickInModal(s.main.MenuBar(), "Item Manager", menu_table::kCycleManager, "Cycle Manager", "1");
}

// Its OK loads the handler-link library anew, and the items with it.
void CommunicationOk(Station& s) {
  ClickInModal(s.main.MenuBar(), "Test Option", menu_table::kCommunication, "Communication", "1");
}

// The result the handler's start after Free Library received, or why none came.
std::string& HandlerResult() {
  static std::string result;
  return result;
}

// The start loads the freed items first, which runs the Init list, then tests site E.
void HandlerStartAfterFreeLibrary(Station& s) {
  Choose(s.panel.PanelMenuBar(), "Library", menu_table::kFreeLibrary);
  Step(!s.panel.AllItemsLoaded(), "Free Library's unloading");
  WhileServing([] {
    handler::HandlerPeer peer;
    handler::StartOfTest start;
    start.site = kStartedSite;
    start.usb = 0;
    start.bcd = qrv::test::ModuleCode(kStartedSite, 0);
    const bool connected = peer.Connect("127.0.0.1", HandlerPort(), qrv::test::kConnectMs);
    const std::optional<std::string> result =
        connected ? peer.RunTest(start, qrv::test::kResultMs) : std::nullopt;
    HandlerResult() = result ? "RET=" + std::string(protocol::GetPacketField(protocol::ProtocolPacket(*result).Data(),
                                                                             "RET"))
                             : "no result: " + peer.LastFailure();
  });
}

// ---- what the station shows afterwards

// The posted work that the reload queued (the cycle window's refreshes among it) is done once a call posted
// after it has run.
void ServePosted() {
  bool served = false;
  QTimer::singleShot(0, [&served] { served = true; });
  Step(qrv::test::ProcessEventsUntil([&] { return served; }), "the posted work");
}

int SiteLogCount(char site, const char* text) { return qrv::test::ListLogCount(port::ProgramFolder(), site, text); }

// Lines of a stop's cut, and of the item's failure, on the site's list log.
std::string StopCuts(char site) {
  return port::Format("%c: %d power-up stopped, %d register set stopped, %d item fail", site,
                      SiteLogCount(site, "[PowerUpSequence] - stopped"), SiteLogCount(site, "Register Set stopped"),
                      SiteLogCount(site, "[ModuleTest] Fail"));
}

// The Init list's row as the "Cycle Spec" window shows it, opened from the menu as the engineer opens it, and
// pictured.
std::string InitRowShown(Station& s, const std::string& picture) {
  Choose(s.main.MenuBar(), "Item Manager", menu_table::kCycleSpec);
  Step(qrv::test::ProcessEventsUntil([] { return ShownWindow(kCycleSpecTitle) != nullptr; }),
       "the Cycle Spec window's opening");
  QWidget* window = ShownWindow(kCycleSpecTitle);
  const auto* grid = Child<CGridCtrl>(window, "1108");
  if (grid == nullptr || grid->GetItemCount() != 1) return "<the Init list does not show one row>";
  qrv::test::SaveScreenshot(*window, "stale_stop_e2e_" + picture);
  const QString result = grid->GetItemText(0, kColResult);
  // A failed row's text says what failed ("Power up fail" for a power-up the stop cut).
  const QString says = result == QLatin1String("PASS") ? QString() : " '" + grid->GetItemText(0, kColErrorMsg) + "'";
  return port::Format("%s %s code %s%s", grid->GetItemText(0, 0).toStdString().c_str(), result.toStdString().c_str(),
                      grid->GetItemText(0, kColCode).toStdString().c_str(), says.toStdString().c_str());
}

// ---- the cases

enum class Stop { Button, HandlerEndOfTest };

struct ReloadCase {
  const char* name;
  Stop stop;
  void (*reload)(Station&);
  // The handler's start that follows comes after the reload and tests a site.
  bool handlerStart;
};

void PrintTo(const ReloadCase& c, std::ostream* out) { *out << c.name; }

const std::vector<ReloadCase>& Cases() {
  static const std::vector<ReloadCase> cases = {
      {"FreeThenLoadLibrary", Stop::Button, FreeThenLoadLibrary, false},
      {"DllManagerApply", Stop::HandlerEndOfTest, DllManagerApply, false},
      {"CycleEditorSave", Stop::Button, CycleEditorSave, false},
      {"CommunicationOk", Stop::HandlerEndOfTest, CommunicationOk, false},
      {"HandlerStartAfterFreeLibrary", Stop::Button, HandlerStartAfterFreeLibrary, true},
  };
  return cases;
}

const ReloadCase* FindCase(const std::string& name) {
  for (const ReloadCase& c : Cases())
    if (name == c.name) return &c;
  return nullptr;
}

std::string RunCase(Station& s, const ReloadCase& c) {
  const int initRunsBefore = SiteLogCount('A', kInitRunLine);
  if (c.stop == Stop::Button)
    StopButton(s);
  else
    HandlerEndOfTest();
  // The shared stop flag stands while the reload runs, as it does until the next start.
  Step(qrv::test::ProcessEventsUntil([&] { return s.panel.GetStopButtonFlag() != 0; }), "the stop flag's raising");
  c.reload(s);
  ServePosted();
  std::string outcome = port::Format("Init ran %d time(s); ", SiteLogCount('A', kInitRunLine) - initRunsBefore);
  outcome += "row " + InitRowShown(s, c.name) + "; " + StopCuts('A');
  if (c.handlerStart) outcome += "; site E " + HandlerResult() + ", " + StopCuts('E');
  return MissedSteps() + outcome;
}

// Runs inside the station once its main window runs; ends it as the operator's confirmed close does.
void DriveCase() {
  CQRVBaseDlg* main = qrv::test::RunningMainWindow();
  if (main == nullptr) {
    QTimer::singleShot(100, DriveCase);
    return;
  }
  Station station{*main, *main->SitePanel()};
  const ReloadCase* c = FindCase(std::getenv(kInStation));
  const std::string outcome = c != nullptr ? RunCase(station, *c) : "no such case";
  std::fprintf(stderr, "%s%s\n", kOutcome, outcome.c_str());
  main->RequestExit();
}

void ScheduleCase() { QTimer::singleShot(0, DriveCase); }

// ---- the test's side: the station folder and the run

// The model's item in the Init list as well, from the Cycle folder, as an engineer lists a power-up there.
bool ListTheItemInInit(const std::string& station) {
  std::error_code error;
  fs::create_directories(station + "/Cycle", error);
  fs::copy_file(station + "/Dll/" + kItemDll, station + "/Cycle/" + kItemDll, fs::copy_options::overwrite_existing,
                error);
  const std::string cycle = station + "/Ref/" + qrv::test::kSimModel + "/Cycle.ini";
  return !error && port::ini::WriteString(cycle, "CYCLE_INIT_DLL", "Count", "1") &&
         port::ini::WriteString(cycle, "CYCLE_INIT_DLL", "0", (std::string(kItemDll) + ",1,1").c_str());
}

std::string CurrentTest() {
  const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(test.test_suite_name()) + "." + test.name();
}

// Starts the test's own program file as the station with the case; the case's outcome line.
std::string DriveStation(const ReloadCase& c) {
  const qrv::test::FreshStation fresh(qrv::test::FreshStation::Model::SimModule);
  if (!fresh.Failure().empty()) return fresh.Failure();
  if (!qrv::test::GiveEveryLevelAllRights(fresh.Path())) return "the menu rights were not written";
  if (!ListTheItemInInit(fresh.Path())) return "the Init list was not written";
  qrv::test::StationProcess run(fresh.Path(), fresh.Env({{kInStation, c.name}}), STALE_STOP_TEST_PROGRAM,
                                {"--gtest_filter=" + CurrentTest()});
  if (!run.Started()) return "the station did not start";
  const int exit = run.WaitForExit(kRunTimeout);
  const std::string& errors = run.Errors();
  const std::size_t line = errors.find(kOutcome);
  if (exit != 0 || line == std::string::npos) return "the station ended with " + std::to_string(exit) + ":\n" + errors;
  const std::size_t from = line + std::string(kOutcome).size();
  return errors.substr(from, errors.find('\n', from) - from);
}

std::string Expected(const ReloadCase& c) {
  const std::string clean = ": 0 power-up stopped, 0 register set stopped, 0 item fail";
  std::string expected = "Init ran 1 time(s); row SimModuleTest PASS code 0; A" + clean;
  if (c.handlerStart) expected += "; site E RET=1, E" + clean;
  return expected;
}

class StaleStop : public ::testing::TestWithParam<ReloadCase> {};

// After a stop given while no site tests, each reload runs the Init list once and its power-up passes; a
// handler's start that reloads the freed items also tests its site to a pass.
TEST_P(StaleStop, AReloadAfterAStopRunsItsInitListToAPass) {
  if (std::getenv(kInStation) != nullptr) return qrv::test::RunStationInProcess(ScheduleCase);
  EXPECT_EQ(DriveStation(GetParam()), Expected(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Paths, StaleStop, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
