// The operator's Start and the engineer's CRC Play on the station as the README starts it: the simulated-module
// model on four simulated boards. The test's own program file runs the station in-process through the
// program's start-up, from a station folder it is copied into; the clicks go through the window system.
// - Start on the site panel tests all eight sites, two on each board, and each passes.
// - With a board missing, its sites fail saying the board is not there, while a board the setup dialog's play
//   holds gives its sites the dialog's text, and the other sites pass.
// - CRC Play in the setup dialog, on the model as shipped, passes the line CRCs of every frame.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "BaseDraw.h"
#include "CommandMenuBar.h"
#include "DynamicDlg.h"
#include "ErrorCodeTable.h"
#include "FontStatic.h"
#include "MenuTable.h"
#include "QRVBaseDlg.h"
#include "StationRun.h"
#include "StationSetup.h"
#include "TestThread.h"
#include "ViewFrame.h"
#include "WindowDriver.h"
#include "port/ini.h"
#include "port/text.h"
#include "qrv_test/screenshot.h"
#include "qrv_test/test_application.h"

using namespace std::chrono_literals;

namespace {

using qrv::test::Child;
using qrv::test::Click;
using qrv::test::ShownWindow;

constexpr char kInStation[] = "QRV_SITE_START_TEST_IN_STATION";
constexpr char kHardwareTitle[] = "HW_Velkara_LPDP";
constexpr char kOutcome[] = "site start outcome: ";
constexpr auto kRunTimeout = 240s;
constexpr int kSites = 8;

struct Station {
  CQRVBaseDlg& main;
  DynamicDlg& panel;
};

std::vector<std::string> LogLines(QWidget* setup) {
  std::vector<std::string> lines;
  const auto* list = Child<QListWidget>(setup, "7047");
  for (int row = 0; list != nullptr && row < list->count(); ++row) lines.push_back(list->item(row)->text().toStdString());
  return lines;
}

int CountStarting(const std::vector<std::string>& lines, const std::string& text) {
  int count = 0;
  for (const std::string& line : lines) count += line.rfind(text, 0) == 0 ? 1 : 0;
  return count;
}

int CountHolding(const std::vector<std::string>& lines, const std::string& text) {
  int count = 0;
  for (const std::string& line : lines) count += line.find(text) != std::string::npos ? 1 : 0;
  return count;
}

// What each site shows once its run has ended: "A usb 0 code 0 PASS; B ...".
std::string SiteStates(Station& s) {
  std::string states;
  for (int site = 0; site < s.panel.SiteCount(); ++site) {
    const CTestThread* runner = s.panel.Runner(site);
    const CFontStatic* label = s.panel.ResultLabel(site);
    states += port::Format("%c usb %d code %d %s; ", 'A' + site, runner->Usb(), runner->LastResult(),
                           label != nullptr ? label->text().toStdString().c_str() : "<no label>");
  }
  return states;
}

// The operator's click on Start once the screen shows, then every site's run to its end. A view's first paint
// puts the station's picture on it, so the frames come after.
bool StartEverySite(Station& s) {
  QPushButton* start = s.panel.StartButton();
  const bool shown = qrv::test::ProcessEventsUntil([&] {
    for (int site = 0; site < s.panel.SiteCount(); ++site) {
      const CBaseDraw* view = s.main.SiteView(site);
      if (view == nullptr || !view->FirstPaintDone()) return false;
    }
    return true;
  });
  // The pictures that the first paints posted are drawn before anything posted after them.
  bool served = false;
  QTimer::singleShot(0, [&served] { served = true; });
  if (!shown || !qrv::test::ProcessEventsUntil([&] { return served; })) return false;
  if (start == nullptr || !start->isEnabled()) return false;
  Click(*start);
  return qrv::test::ProcessEventsUntil([&] {
    for (int site = 0; site < s.panel.SiteCount(); ++site) {
      const CTestThread* runner = s.panel.Runner(site);
      if (runner->RunCount() < 1 || runner->IsRunning()) return false;
    }
    return true;
  });
}

QWidget* OpenSetupDialog(Station& s) {
  CommandMenuBar* bar = s.main.MenuBar();
  QMenu* popup = bar != nullptr ? bar->Popup("Base Spec") : nullptr;
  QAction* command = bar != nullptr ? bar->Action(menu_table::kHardware) : nullptr;
  if (popup == nullptr || command == nullptr || !qrv::test::ChooseMenu(*bar, *popup, *command)) return nullptr;
  if (!qrv::test::ProcessEventsUntil([] { return ShownWindow(kHardwareTitle) != nullptr; })) return nullptr;
  QWidget* setup = ShownWindow(kHardwareTitle);
  if (auto* sdpOn = Child<QAbstractButton>(setup, "7018")) Click(*sdpOn);
  return setup;
}

bool ClickIn(QWidget* window, const char* id) {
  auto* button = Child<QAbstractButton>(window, id);
  if (button == nullptr || !button->isEnabled()) return false;
  Click(*button);
  return true;
}

void Picture(QWidget& window, const char* name) { qrv::test::SaveScreenshot(window, std::string("site_start_e2e_") + name); }

// ---- the scenarios, each run inside the station

// Each passed site shows its module's last frame under its PASS.
bool PassedSitesShowTheirFrames(Station& s) {
  return qrv::test::ProcessEventsUntil([&] {
    for (int site = 0; site < s.panel.SiteCount(); ++site)
      if (s.panel.Runner(site)->LastResult() == kCodePass && !qrv::test::ViewShowsFrame(s.main, site)) return false;
    return true;
  });
}

std::string EverySitePasses(Station& s) {
  if (!StartEverySite(s)) return "the sites did not all run: " + SiteStates(s);
  const bool framed = PassedSitesShowTheirFrames(s);
  Picture(s.main, "readme_station_start");
  return framed ? SiteStates(s) : "a passed site shows no frame: " + SiteStates(s);
}

// Board 3 is not there; the setup dialog's play holds board 0 from before the Start until after it.
std::string MissingAndHeldBoards(Station& s) {
  QWidget* setup = OpenSetupDialog(s);
  if (setup == nullptr) return "the setup dialog did not open";
  if (!ClickIn(setup, "7033")) return "Play was not enabled";
  if (!qrv::test::ProcessEventsUntil([&] { return CountStarting(LogLines(setup), "HW Play START") > 0; }))
    return "the play did not start";
  const bool ran = StartEverySite(s) && PassedSitesShowTheirFrames(s);
  Picture(s.main, "board_missing_and_board_held");
  const std::string states = SiteStates(s);
  ClickIn(setup, "7035");
  if (!qrv::test::ProcessEventsUntil([&] { return CountStarting(LogLines(setup), "Play End") > 0; }))
    return "the play did not stop; " + states;
  Picture(*setup, "board_held_by_play");
  return ran ? states : "the sites did not all run: " + states;
}

std::string CrcPlayPasses(Station& s) {
  QWidget* setup = OpenSetupDialog(s);
  if (setup == nullptr) return "the setup dialog did not open";
  if (!ClickIn(setup, "7034")) return "CRC Play was not enabled";
  // AGING_COUNT 1 of the model: two cycles, each ending in its "Play End".
  if (!qrv::test::ProcessEventsUntil([&] { return CountStarting(LogLines(setup), "Play End") == 2; }))
    return "the CRC Play did not end: " + std::to_string(LogLines(setup).size()) + " log lines";
  Picture(*setup, "crc_play");
  Picture(s.main, "crc_play_view");
  const std::vector<std::string> lines = LogLines(setup);
  return port::Format("CRC_Result : 1 x%d, CRC_Result : 0 x%d, CRC Fail lines %d, Capture fail %d",
                      CountStarting(lines, "CRC_Result : 1"), CountStarting(lines, "CRC_Result : 0"),
                      CountHolding(lines, "CRC Fail ::"), CountStarting(lines, "Capture fail"));
}

using Scenario = std::string (*)(Station&);

const std::map<std::string, Scenario>& Scenarios() {
  static const std::map<std::string, Scenario> scenarios = {
      {"every site passes", EverySitePasses},
      {"missing and held boards", MissingAndHeldBoards},
      {"crc play", CrcPlayPasses},
  };
  return scenarios;
}

// Runs inside the station once its main window runs; ends it as the operator's confirmed close does.
void DriveScenario() {
  CQRVBaseDlg* main = qrv::test::RunningMainWindow();
  if (main == nullptr) {
    QTimer::singleShot(100, DriveScenario);
    return;
  }
  Station station{*main, *main->SitePanel()};
  const auto scenario = Scenarios().find(std::getenv(kInStation));
  const std::string outcome = scenario != Scenarios().end() ? scenario->second(station) : "no such scenario";
  std::fprintf(stderr, "%s%s\n", kOutcome, outcome.c_str());
  main->RequestExit();
}

void ScheduleScenario() { QTimer::singleShot(0, DriveScenario); }

std::string CurrentTest() {
  const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(test.test_suite_name()) + "." + test.name();
}

// Starts the test's own program file as the station on the model as shipped (with its handler ports moved to
// free ones), with the scenario, the extra variables and the extra Sensor.ini values; the scenario's outcome.
std::string DriveStation(const std::string& scenario, std::map<std::string, std::string> env,
                         const std::map<std::string, std::string>& aging = {}) {
  const qrv::test::FreshStation fresh(qrv::test::FreshStation::Model::SimModule);
  if (!fresh.Failure().empty()) return fresh.Failure();
  if (!qrv::test::GiveEveryLevelAllRights(fresh.Path())) return "the menu rights were not written";
  for (const auto& [key, value] : aging)
    if (!port::ini::WriteString(fresh.ModelFile("Sensor.ini"), "AGING", key.c_str(), value.c_str()))
      return "Sensor.ini not written";
  env[kInStation] = scenario;
  qrv::test::StationProcess run(fresh.Path(), fresh.Env(env), SITE_START_TEST_PROGRAM,
                                {"--gtest_filter=" + CurrentTest()});
  if (!run.Started()) return "the station did not start";
  const int exit = run.WaitForExit(kRunTimeout);
  const std::string& errors = run.Errors();
  const std::size_t line = errors.find(kOutcome);
  if (exit != 0 || line == std::string::npos) return "the station ended with " + std::to_string(exit) + ":\n" + errors;
  const std::size_t from = line + std::string(kOutcome).size();
  return errors.substr(from, errors.find('\n', from) - from);
}

// The state every site shows, given the code and label of each board's sites (sites A and E on board 0, B and F
// on board 1, and so on).
std::string Expected(const std::vector<std::pair<int, std::string>>& boards) {
  std::string states;
  for (int site = 0; site < kSites; ++site) {
    const auto& [code, label] = boards[static_cast<std::size_t>(site % 4)];
    states += port::Format("%c usb %d code %d %s; ", 'A' + site, site % 4, code, label.c_str());
  }
  return states;
}

const std::pair<int, std::string> kPass{kCodePass, "PASS"};

TEST(SiteStartE2eTest, StartOnTheSitePanelTestsEverySiteOfTheReadmesStation) {
  if (std::getenv(kInStation) != nullptr) return qrv::test::RunStationInProcess(ScheduleScenario);
  EXPECT_EQ(DriveStation("every site passes", {}), Expected({kPass, kPass, kPass, kPass}));
}

TEST(SiteStartE2eTest, SitesOfAMissingBoardSaySoAndTheDialogsHoldSaysItsOwn) {
  if (std::getenv(kInStation) != nullptr) return qrv::test::RunStationInProcess(ScheduleScenario);
  // Three simulated boards: board 3 of the model is not there. The play runs until Stop.
  EXPECT_EQ(DriveStation("missing and held boards", {{"QRV_SIM_BOARDS", "3"}}, {{"AGING_COUNT", "1000"}}),
            Expected({{kCodeBoardInUse, kBoardInUseText}, kPass, kPass, {kCodeNoBoard, kNoBoardText}}));
}

TEST(SiteStartE2eTest, CrcPlayOnTheShippedModelPassesEveryLineCrc) {
  if (std::getenv(kInStation) != nullptr) return qrv::test::RunStationInProcess(ScheduleScenario);
  // The model's CAPTURE_COUNT 5 in each of its two cycles.
  EXPECT_EQ(DriveStation("crc play", {}), "CRC_Result : 1 x10, CRC_Result : 0 x0, CRC Fail lines 0, Capture fail 0");
}

}  // namespace
