// The Yield window on a station that has run, opened and worked as the engineer does: the station runs two lots
// through its handler links (board 1's module sends bad lines, so its sites fail), the engineer logs in, picks
// View > Yield, then another lot and a time span; at each step the figures the window shows must be those the
// records give for what it shows, to the run (a run a station before it could not record among them), and a
// module tested while it is open must show without a touch.
// The test's own program file runs the station in-process, from a station folder it is copied into.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QSqlDatabase>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CommandMenuBar.h"
#include "DynamicDlg.h"
#include "MenuTable.h"
#include "QRVBaseDlg.h"
#include "SimModelStation.h"
#include "StationRun.h"
#include "StationSetup.h"
#include "WindowDriver.h"
#include "YieldWindow.h"
#include "handler/handler_peer.h"
#include "port/ini.h"
#include "port/module.h"
#include "port/text.h"
#include "qrv_test/free_ports.h"
#include "qrv_test/modal_driver.h"
#include "qrv_test/screenshot.h"
#include "qrv_test/temp_dir.h"
#include "qrv_test/test_application.h"
#include "records/Query.h"
#include "records/charts/YieldCharts.h"
#include "records/charts/YieldFigures.h"

using namespace std::chrono_literals;

namespace {

constexpr char kInStation[] = "QRV_YIELD_TEST_IN_STATION";
constexpr char kFirstLot[] = "YIELD_LOT_1";
constexpr char kSecondLot[] = "YIELD_LOT_2";
constexpr int kFirstLotModules = 2;
constexpr int kSecondLotModules = 1;
constexpr auto kRunTimeout = 280s;
// The station's full screen, on which the window is pictured.
constexpr QSize kScreen(1920, 1080);

using qrv::test::ChooseEntry;
using qrv::test::Child;
using qrv::test::Click;
using qrv::test::Key;
using qrv::test::Type;
using qrv::test::ChooseMain;
using qrv::test::LoginAsEngineer;

// ---- what the station prints for the test outside: one line a step

constexpr char kStepHead[] = "yield step [";
constexpr char kPassed[] = "ok";

void Report(const char* step, const std::string& failure) {
  std::fprintf(stderr, "%s%s]: %s\n", kStepHead, step, failure.empty() ? kPassed : failure.c_str());
}

// ---- the records as the test reads them, on a connection of its own

class Records {
 public:
  Records() : m_db(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("yield-test"))) {
    m_db.setDatabaseName(QString::fromStdString(port::ProgramFolder()) + QStringLiteral("/Log/Records/records.sqlite"));
    m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
    m_db.open();
  }
  records::Query Query() const { return records::Query(m_db); }

 private:
  QSqlDatabase m_db;
};

std::string Text(const QString& text) { return text.toStdString(); }

// What the totals labels show against the records' totals of the same span; "" when they agree.
std::string TotalsDiffer(const YieldWindow& window, const records::Totals& totals) {
  const QString expected[] = {QString::number(totals.runs),          QString::number(totals.passed),
                              QString::number(totals.failed),        QString::number(totals.stopped),
                              records::charts::Percent(totals.yield), records::charts::Percent(totals.firstPassYield)};
  std::string differ;
  for (std::size_t i = 0; i < YieldWindow::kTotals.size(); ++i) {
    const auto* label = window.findChild<QLabel*>(QLatin1String(YieldWindow::kTotals[i]));
    const QString shown = label != nullptr ? label->text() : QStringLiteral("<no label>");
    if (shown != expected[i]) differ += std::string(YieldWindow::kTotals[i]) + " shows " + Text(shown) + " for " + Text(expected[i]) + "; ";
  }
  return differ;
}

// The site chart's bars and axis text against the records' rows by site.
std::string SiteBarsDiffer(const YieldWindow& window, const std::vector<records::YieldRow>& rows) {
  QChartView* view = window.ChartView(records::charts::FigureChart::Site);
  QBarSeries* bars = nullptr;
  for (QAbstractSeries* series : view->chart()->series())
    if (auto* found = qobject_cast<QBarSeries*>(series)) bars = found;
  if (bars == nullptr || bars->barSets().size() != 1) return "the site chart has no bars";
  const QBarSet& set = *bars->barSets().front();
  if (set.count() != static_cast<int>(rows.size()))
    return "the site chart has " + std::to_string(set.count()) + " bars for " + std::to_string(rows.size()) + " sites";
  std::string differ;
  for (int i = 0; i < set.count(); ++i) {
    const double expected = records::YieldPercent(rows[static_cast<std::size_t>(i)].yield, 1);
    if (std::abs(set.at(i) - expected) > 1e-9)
      differ += port::Format("site %s at %.1f for %.1f; ", Text(rows[static_cast<std::size_t>(i)].key).c_str(), set.at(i), expected);
  }
  return differ;
}

// Everything the window shows of its span against the records; "" when it agrees to the run.
// The line of the counted runs without record against the records' line for the same span.
std::string GapDiffers(const YieldWindow& window, const std::vector<records::Unrecorded>& gap) {
  const QString expected = records::charts::UnrecordedText(gap);
  const auto* label = window.findChild<QLabel*>(QStringLiteral("unrecorded"));
  const QString shown = label != nullptr && label->isVisible() ? label->text() : QString();
  return shown == expected ? "" : "the runs without record read \"" + Text(shown) + "\" for \"" + Text(expected) + "\"; ";
}

std::string WindowDiffers(const YieldWindow& window, const records::Query& query) {
  const records::Span span = window.Shown().span;
  const std::optional<records::Totals> totals = query.Total(span);
  const std::optional<std::vector<records::YieldRow>> sites = query.Yield(span, records::By::Site);
  const std::optional<std::vector<records::Unrecorded>> gap = query.UnrecordedBySite(span);
  if (!totals || !sites || !gap) return "the records cannot be read: " + Text(query.Error());
  return TotalsDiffer(window, *totals) + SiteBarsDiffer(window, *sites) + GapDiffers(window, *gap);
}

// The window shows the newest run of the records for the span the check names.
bool ShowsNewest(const YieldWindow& window, const records::Query& query, const std::function<bool(const records::Span&)>& span) {
  return window.ReadsShown() > 0 && window.Shown().lastRunNo == query.LastRunNo() && span(window.Shown().span);
}

// ---- the station's own command on the same records

std::string Command(const QStringList& arguments, QString* output) {
  QProcess command;
  command.start(QString::fromStdString(port::ProgramFolder() + "/qrv-records"), arguments);
  const bool ended = command.waitForStarted() && command.waitForFinished(120'000);
  // The data alone: what the command says beside it goes to standard error.
  *output = QString::fromUtf8(command.readAllStandardOutput());
  if (!ended || command.exitCode() != 0)
    return "qrv-records " + Text(arguments.join(' ')) + " failed: " + Text(*output) +
           command.readAllStandardError().toStdString() + "; ";
  return {};
}

// The window's site chart and totals, and the report's table by site, against `qrv-records yield --by site` of the
// window's lot: the same runs, passes, failures and stops on every site, and the report up to the window's run.
std::string AgreesWithTheCommand(const YieldWindow& window) {
  const QString records = QString::fromStdString(port::ProgramFolder()) + QStringLiteral("/Log/Records/records.sqlite");
  const QStringList span = {"--db", records, "--lot", window.Shown().span.lot};
  QString csv, written;
  const QString page = QString::fromStdString(port::ProgramFolder()) + QStringLiteral("/Log/Records/lot.html");
  std::string differ = Command(QStringList{"yield", "--by", "site", "--format", "csv"} + span, &csv) +
                       Command(QStringList{"report", "--out", page} + span, &written);
  QFile file(page);
  const QString html = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  QStringList categories;
  QChartView* view = window.ChartView(records::charts::FigureChart::Site);
  for (QAbstractAxis* axis : view->chart()->axes(Qt::Horizontal))
    if (auto* bars = qobject_cast<QBarCategoryAxis*>(axis)) categories = bars->categories();
  const QStringList lines = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  qint64 runs = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QStringList c = lines[i].split(QLatin1Char(','));
    if (c.size() < 5) continue;
    runs += c[1].toLongLong();
    const QString category = c[0] + QStringLiteral("<br>") + c[2] + QStringLiteral("/") + c[1];
    if (!categories.contains(category)) differ += "the site chart has no " + Text(category) + "; ";
    const QString row = QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td>").arg(c[0], c[1], c[2], c[3], c[4]);
    if (!html.contains(row)) differ += "the report has no row " + Text(row) + "; ";
  }
  if (categories.size() != lines.size() - 1) differ += "the site chart has " + std::to_string(categories.size()) + " sites; ";
  const auto* shownRuns = Child<QLabel>(const_cast<YieldWindow*>(&window), "runs");
  if (shownRuns == nullptr || shownRuns->text().toLongLong() != runs) differ += "the window shows other run counts; ";
  if (!html.contains(QStringLiteral("up to run %1 ").arg(window.Shown().lastRunNo))) differ += "the report is not up to the window's run; ";
  std::fprintf(stderr, "yield agreement: lot %s, %lld runs, up to run %lld\n", Text(window.Shown().span.lot).c_str(),
               static_cast<long long>(runs), static_cast<long long>(window.Shown().lastRunNo));
  return differ;
}

// ---- the handler's modules, tested while the UI thread serves its events

std::string TestModules(int modules) {
  const std::vector<int> ports = qrv::test::SimModelPorts(port::ProgramFolder(), qrv::test::kServers);
  std::vector<std::string> failures(ports.size());
  std::atomic<int> running = static_cast<int>(ports.size());
  std::vector<std::thread> handlers;
  for (std::size_t server = 0; server < ports.size(); ++server)
    handlers.emplace_back([&, server] {
      handler::HandlerPeer peer;
      const std::vector<std::string> failed = qrv::test::TestSiteModules(
          peer, static_cast<int>(server), ports[server], modules, [](int, int, const std::string&) { return std::string(); });
      if (!failed.empty()) failures[server] = failed.front() + "; ";
      --running;
    });
  static_cast<void>(qrv::test::ProcessEventsUntil([&] { return running.load() == 0; }));
  for (std::thread& handler : handlers) handler.join();
  std::string failure;
  for (const std::string& f : failures) failure += f;
  return failure;
}

std::string ChangeLot(DynamicDlg& panel, const char* lot) {
  const std::vector<int> ports = qrv::test::SimModelPorts(port::ProgramFolder(), qrv::test::kServers);
  handler::HandlerPeer peer;
  if (ports.empty() || !peer.Connect("127.0.0.1", ports.front(), qrv::test::kConnectMs)) return "no handler link";
  if (!peer.SendCommand('M', "LOT", std::string("@LOT=") + lot)) return "the lot command was not sent";
  return qrv::test::ProcessEventsUntil([&] { return panel.GetLotNumber() == lot; }) ? std::string() : "the lot did not change";
}

// ---- the engineer's hands

std::string Level(const DynamicDlg& panel) {
  return "logged in " + std::to_string(panel.IsLoggedIn()) + " at level " + std::to_string(panel.LoginLevel());
}

// The lot combo's entry of that text chosen in its opened list.
bool PickLot(YieldWindow& window, const char* lot) {
  auto* box = Child<QComboBox>(&window, "lot");
  const int index = box != nullptr ? box->findText(QLatin1String(lot)) : -1;
  return index >= 0 && ChooseEntry(*box, index - box->currentIndex());
}

bool PickSpan(YieldWindow& window, const char* span) {
  auto* box = Child<QComboBox>(&window, "span");
  const int index = box != nullptr ? box->findText(QLatin1String(span)) : -1;
  return index >= 0 && ChooseEntry(*box, index - box->currentIndex());
}

// Every label shows its whole text: none is narrower than its text needs.
std::string ClippedLabels(const YieldWindow& window) {
  std::string clipped;
  for (const QLabel* label : window.findChildren<QLabel*>())
    if (label->isVisible() && label->width() < label->sizeHint().width())
      clipped += Text(label->text()) + " (" + std::to_string(label->width()) + " of " +
                 std::to_string(label->sizeHint().width()) + " px); ";
  return clipped;
}

std::string Picture(YieldWindow& window, const char* name) {
  static_cast<void>(qrv::test::ProcessEventsUntil([] { return true; }));
  return qrv::test::SaveScreenshot(window, name).empty() ? std::string("no picture ") + name : std::string();
}

// ---- the steps inside the station

void DriveYield() {
  CQRVBaseDlg* main = qrv::test::RunningMainWindow();
  if (main == nullptr) {
    QTimer::singleShot(100, DriveYield);
    return;
  }
  DynamicDlg& panel = *main->SitePanel();
  Report("first lot tested", TestModules(kFirstLotModules));
  Report("lot changed", ChangeLot(panel, kSecondLot));
  Report("second lot tested", TestModules(kSecondLotModules));
  const Records records;
  const records::Query query = records.Query();

  // The station starts with the Engineer logged in, whose right the entry is; logged out, the Operator's right
  // greys it until the Engineer logs in again.
  QAction* entry = main->MenuBar()->Action(menu_table::kYield);
  std::string grey = entry != nullptr && entry->isEnabled() ? "" : "the Yield entry is greyed at the start; ";
  bool loggedOut = false;
  std::string login = LoginAsEngineer(*main, &loggedOut);
  if (loggedOut) {
    if (panel.IsLoggedIn() != 0 || entry == nullptr || entry->isEnabled()) grey += "logged out, " + Level(panel) + ", the entry is not grey";
    login = LoginAsEngineer(*main, &loggedOut);
  }
  Report("the engineer's at the start, greyed logged out", grey);
  Report("engineer logged in", login.empty() && panel.IsLoggedIn() == 1 && panel.LoginLevel() == 2 ? login : login + "; " + Level(panel));
  Report("enabled for the engineer", entry != nullptr && entry->isEnabled() ? "" : "the Yield entry is greyed");
  Report("opened", ChooseMain(*main, "View", menu_table::kYield) &&
                           qrv::test::ProcessEventsUntil([&] { return main->YieldView() != nullptr && main->YieldView()->isVisible(); })
                       ? ""
                       : "View > Yield opened no window");
  YieldWindow* window = main->YieldView();
  if (window == nullptr) return main->RequestExit();
  window->setGeometry(QRect(QPoint(0, 0), kScreen));

  const auto onLot = [](const char* lot) { return [lot](const records::Span& s) { return s.lot == lot && s.sinceUtcMs < 0; }; };
  bool shown = qrv::test::ProcessEventsUntil([&] { return ShowsNewest(*window, query, onLot(kSecondLot)); });
  Report("the current lot by default", shown ? WindowDiffers(*window, query) + ClippedLabels(*window) + Picture(*window, "yield_window_current_lot")
                                             : "showed lot " + Text(window->Shown().span.lot) + " to run " + std::to_string(window->Shown().lastRunNo) +
                                                   ", the records' last " + std::to_string(query.LastRunNo()) + ", status " +
                                                   Text(Child<QLabel>(window, "status")->text()));

  // A module on every site while the window is open: it follows without a touch.
  const std::string tested = TestModules(1);
  const auto ended = std::chrono::steady_clock::now();
  shown = qrv::test::ProcessEventsUntil([&] { return ShowsNewest(*window, query, onLot(kSecondLot)); });
  const long long followMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ended).count();
  std::fprintf(stderr, "yield follow: the newest run shown %lld ms after the last result\n", followMs);
  Report("follows new runs", tested + (shown ? WindowDiffers(*window, query) : "the new runs never showed"));

  shown = PickLot(*window, kFirstLot) && qrv::test::ProcessEventsUntil([&] { return ShowsNewest(*window, query, onLot(kFirstLot)); });
  const bool gapShown = Child<QLabel>(window, "unrecorded")->isVisible();
  Report("a lot picked", shown ? WindowDiffers(*window, query) + ClippedLabels(*window) +
                                     (gapShown ? "" : "the lot's run without record is not said; ") +
                                     Picture(*window, "yield_window_picked_lot")
                               : "the picked lot did not show");
  Report("agrees with qrv-records", shown ? AgreesWithTheCommand(*window) : "the picked lot did not show");

  shown = PickSpan(*window, "Last hour") && qrv::test::ProcessEventsUntil([&] {
            return ShowsNewest(*window, query, [](const records::Span& s) { return s.lot == kFirstLot && s.sinceUtcMs > 0; });
          });
  Report("a span picked", shown ? WindowDiffers(*window, query) + Picture(*window, "yield_window_last_hour")
                                : "the picked span did not show");

  const QPointer<YieldWindow> closing = window;
  window->windowHandle()->close();
  Report("closed", qrv::test::ProcessEventsUntil([&] { return closing.isNull() && main->YieldView() == nullptr; })
                       ? ""
                       : "the window stayed after its close");
  main->RequestExit();
}

void ScheduleYield() { QTimer::singleShot(0, DriveYield); }

constexpr const char* kSteps[] = {"first lot tested",
                                  "lot changed",
                                  "second lot tested",
                                  "the engineer's at the start, greyed logged out",
                                  "engineer logged in",
                                  "enabled for the engineer",
                                  "opened",
                                  "the current lot by default",
                                  "follows new runs",
                                  "a lot picked",
                                  "agrees with qrv-records",
                                  "a span picked",
                                  "closed"};

std::string CurrentTest() {
  const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(test.test_suite_name()) + "." + test.name();
}

TEST(YieldE2eTest, TheEngineerOpensYieldOnAStationThatHasRunAndEveryFigureAgreesWithTheRecords) {
  if (std::getenv(kInStation) != nullptr) return qrv::test::RunStationInProcess(ScheduleYield);
  const qrv::test::TempDir dir;
  const std::string station = dir.File("station");
  const std::vector<int> ports = qrv::test::FreeLoopbackPorts(qrv::test::kServers);
  ASSERT_TRUE(qrv::test::PrepareSimModelStation(station, ports)) << "the built station is missing";
  ASSERT_TRUE(qrv::test::GiveEveryLevelAllRights(station));
  ASSERT_TRUE(port::ini::WriteString(station + "/Ref/" + qrv::test::kSimModel + "/Config.ini", "LOT_NUMBER", "number", kFirstLot));
  // A station before this one ended while a run of the first lot waited for the records file.
  std::filesystem::create_directories(station + "/Log/Records");
  ASSERT_TRUE(std::filesystem::is_directory(station + "/Log/Records"));
  std::ofstream(station + "/Log/Records/records-waiting.jsonl")
      << R"({"site":1,"start":1000,"letter":"B","lot":")" << kFirstLot << R"(","machine":"ST"})" << '\n';
  const qrv::test::StationRegistry registry(dir);
  qrv::test::StationProcess run(station,
                                qrv::test::HeadlessStationEnv(dir, {{kInStation, "1"}, {"QRV_SIM_FAULTS", "bad_crc_lines=5,77@1"}}),
                                YIELD_TEST_PROGRAM, {"--gtest_filter=" + CurrentTest()});
  ASSERT_TRUE(run.Started());
  EXPECT_EQ(run.WaitForExit(kRunTimeout), 0) << run.Errors();
  const std::string& errors = run.Errors();
  for (const char* step : kSteps) {
    const std::string head = std::string(kStepHead) + step + "]: ";
    const std::size_t at = errors.find(head);
    ASSERT_NE(at, std::string::npos) << "the station ended before the step \"" << step << "\":\n" << errors;
    const std::string line = errors.substr(at, errors.find('\n', at) - at);
    EXPECT_EQ(line, head + kPassed);
    std::printf("%s\n", line.c_str());
  }
  for (const char* seen : {"yield follow: ", "yield agreement: "})
    if (const std::size_t at = errors.find(seen); at != std::string::npos)
      std::printf("%s\n", errors.substr(at, errors.find('\n', at) - at).c_str());
}

}  // namespace
