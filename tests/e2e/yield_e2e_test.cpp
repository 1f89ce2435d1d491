// The Yield window on a station that has run, opened and worked as the engineer does: the station runs two lots
// through its handler links (board 1's module sends bad lines, so its sites fail), the engineer logs in, picks
// View > Yield, then another lot and a time span; at each step the figures the window shows must be those the
// records give for what it shows, to the run (a run a station before it could not record among them), and a
// module tested while it is open must show without a touch.
// The test's own program file runs the station in-process, from a station folder it is copied into.
#include <gtest/gtest.h>

#include <QAbstractBarSeries>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "CommandMenuBar.h"
#include "DynamicDlg.h"
#include "MenuTable.h"
#include "QRVBaseDlg.h"
#include "RecordsFixture.h"
#include "SimModelStation.h"
#include "StationRun.h"
#include "StationSetup.h"
#include "WindowDriver.h"
#include "YieldWindow.h"
#include "handler/handler_peer.h"
#include "port/ini.h"
#include "port/module.h"
#include "port/text.h"
#include "qrv_test/modal_driver.h"
#include "qrv_test/screenshot.h"
#include "qrv_test/temp_dir.h"
#include "qrv_test/test_application.h"
#include "records/Query.h"
#include "records/Schema.h"
#include "records/Store.h"
#include "records/charts/YieldCharts.h"
#include "records/charts/YieldFigures.h"

using namespace std::chrono_literals;

namespace {

constexpr char kInStation[] = "QRV_YIELD_TEST_IN_STATION";
constexpr char kFirstLot[] = "YIELD_LOT_1";
constexpr char kSecondLot[] = "YIELD_LOT_2";
constexpr char kThirdLot[] = "YIELD_LOT_3";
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

// A records file an earlier station left: runs of the first lot over the last hours, a page of them damaged.
constexpr int kDamagedFileRuns = 800;
constexpr char kLostWithDamage[] = "lost with a damaged records file";

// ---- the records as the test reads them, on a connection of its own

class Records {
 public:
  Records()
      : m_connection(QString::fromStdString(port::ProgramFolder()) + QStringLiteral("/Log/Records/records.sqlite"),
                     QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000")) {}
  records::Query Query() { return records::Query(m_connection.db()); }

 private:
  records::test::Connection m_connection;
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

// The site chart's bars against the records' rows by site; the first site is the top row, the series' last.
std::string SiteBarsDiffer(const YieldWindow& window, const std::vector<records::YieldRow>& rows) {
  QChartView* view = window.ChartView(records::charts::FigureChart::Site);
  QAbstractBarSeries* bars = nullptr;
  for (QAbstractSeries* series : view->chart()->series())
    if (auto* found = qobject_cast<QAbstractBarSeries*>(series)) bars = found;
  if (rows.empty()) return bars == nullptr ? "" : "the site chart has bars of a span without runs";
  if (bars == nullptr || bars->barSets().size() != 1) return "the site chart has no bars";
  const QBarSet& set = *bars->barSets().front();
  if (set.count() != static_cast<int>(rows.size()))
    return "the site chart has " + std::to_string(set.count()) + " bars for " + std::to_string(rows.size()) + " sites";
  std::string differ;
  for (int i = 0; i < set.count(); ++i) {
    const records::YieldRow& row = rows[static_cast<std::size_t>(set.count() - 1 - i)];
    const double expected = records::YieldPercent(row.yield, 1);
    if (std::abs(set.at(i) - expected) > 1e-9)
      differ += port::Format("site %s at %.1f for %.1f; ", Text(row.key).c_str(), set.at(i), expected);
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

// Waits until the records hold `runs` runs of the lot: the station writes a run after its result went to the
// handler, so the window may already show the newest run written while the rest of a test's runs still come.
std::string Recorded(const records::Query& query, const char* lot, qint64 runs) {
  records::Span span;
  span.lot = QLatin1String(lot);
  qint64 held = -1;
  const bool all = qrv::test::ProcessEventsUntil([&] {
    const std::optional<records::Totals> totals = query.Total(span);
    held = totals ? totals->runs : -1;
    return held == runs;
  });
  return all ? std::string() : port::Format("the records hold %lld runs of %s for %lld; ", held, lot, runs);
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
  for (QAbstractAxis* axis : view->chart()->axes())
    if (auto* bars = qobject_cast<QBarCategoryAxis*>(axis)) categories = bars->categories();
  const QStringList lines = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  qint64 runs = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QStringList c = lines[i].split(QLatin1Char(','));
    if (c.size() < 5) continue;
    runs += c[1].toLongLong();
    records::YieldRow site;
    site.key = c[0];
    site.runs = c[1].toLongLong();
    site.passed = c[2].toLongLong();
    site.failed = c[3].toLongLong();
    const QString category = records::charts::BarCategory(site);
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

// The entry of that text chosen in the opened list of the window's combo box of that name ("lot" or "span").
bool Pick(YieldWindow& window, const char* combo, const char* entry) {
  auto* box = Child<QComboBox>(&window, combo);
  const int index = box != nullptr ? box->findText(QLatin1String(entry)) : -1;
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

// The chart's title against what it must say; "" when it does.
std::string TitleDiffers(const YieldWindow& window, records::charts::FigureChart which, const char* title) {
  const QString shown = window.ChartView(which)->chart()->title();
  return shown == QLatin1String(title) ? "" : "a chart says \"" + Text(shown) + "\" for \"" + title + "\"; ";
}

std::string Picture(YieldWindow& window, const char* name) {
  static_cast<void>(qrv::test::ProcessEventsUntil([] { return true; }));
  return qrv::test::SaveScreenshot(window, name).empty() ? std::string("no picture ") + name : std::string();
}

// ---- the steps inside the station

// The damaged file the station found at its start moved aside, and the new file with its readable runs in place.
bool DamagedFileCarried() {
  const QDir records(QString::fromStdString(port::ProgramFolder()) + QStringLiteral("/Log/Records"));
  return records.entryList({QStringLiteral("records-corrupt-*.sqlite")}).size() == 1 &&
         records.exists(QLatin1String(records::kRecordsFileName)) && !records.exists(QLatin1String(records::kCarryFileName));
}

// View > Yield through the main menu, the window then set to fill the test's screen; null when none opened.
YieldWindow* OpenYield(CQRVBaseDlg& main) {
  const bool opened = ChooseMain(main, "View", menu_table::kYield) &&
                      qrv::test::ProcessEventsUntil([&] { return main.YieldView() != nullptr && main.YieldView()->isVisible(); });
  Report("opened", opened ? "" : "View > Yield opened no window");
  YieldWindow* window = main.YieldView();
  if (window != nullptr) window->setGeometry(QRect(QPoint(0, 0), kScreen));
  return window;
}

// The window's close as the window system delivers it, then the station's own close.
void CloseAndExit(CQRVBaseDlg& main, YieldWindow* window) {
  const QPointer<YieldWindow> closing = window;
  window->windowHandle()->close();
  Report("closed", qrv::test::ProcessEventsUntil([&] { return closing.isNull() && main.YieldView() == nullptr; })
                       ? ""
                       : "the window stayed after its close");
  main.RequestExit();
}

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
  Report("the damaged file carried", qrv::test::ProcessEventsUntil(DamagedFileCarried) ? "" : "the damaged records file was not carried");
  Records records;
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
  YieldWindow* window = OpenYield(*main);
  if (window == nullptr) return main->RequestExit();

  const auto onLot = [](const char* lot) { return [lot](const records::Span& s) { return s.lot == lot && s.sinceUtcMs < 0; }; };
  const std::string recorded = Recorded(query, kSecondLot, kSecondLotModules * qrv::test::kSites);
  bool shown = qrv::test::ProcessEventsUntil([&] { return ShowsNewest(*window, query, onLot(kSecondLot)); });
  Report("the current lot by default", recorded + (shown ? WindowDiffers(*window, query) + ClippedLabels(*window) + Picture(*window, "yield_window_current_lot")
                                             : "showed lot " + Text(window->Shown().span.lot) + " to run " + std::to_string(window->Shown().lastRunNo) +
                                                   ", the records' last " + std::to_string(query.LastRunNo()) + ", status " +
                                                   Text(Child<QLabel>(window, "status")->text())));

  // A module on every site while the window is open: it follows without a touch.
  const std::string tested = TestModules(1);
  const auto ended = std::chrono::steady_clock::now();
  const std::string followed = Recorded(query, kSecondLot, (kSecondLotModules + 1) * qrv::test::kSites);
  shown = qrv::test::ProcessEventsUntil([&] { return ShowsNewest(*window, query, onLot(kSecondLot)); });
  const long long followMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ended).count();
  std::fprintf(stderr, "yield follow: the newest run shown %lld ms after the last result\n", followMs);
  Report("follows new runs", tested + followed + (shown ? WindowDiffers(*window, query) : "the new runs never showed"));

  // The handler changes the lot: "Current lot" is the new one at once, before any run of it has ended.
  const std::string changed = ChangeLot(panel, kThirdLot);
  const auto* lots = Child<QComboBox>(window, "lot");
  shown = changed.empty() && qrv::test::ProcessEventsUntil([&] {
            return window->Shown().span.lot == kThirdLot && lots->itemText(0) == "Current lot (YIELD_LOT_3)";
          });
  // "All lots" stays next to the current lot, above however many lots the file holds.
  Report("all lots in reach", lots->itemText(1) == "All lots" ? "" : "the list's second entry is " + Text(lots->itemText(1)));
  Report("a new lot shows at once",
         changed + (shown ? WindowDiffers(*window, query) + TitleDiffers(*window, records::charts::FigureChart::Site, "Yield per site: no runs") +
                                Picture(*window, "yield_window_new_lot")
                          : "showed lot " + Text(window->Shown().span.lot) + " as " + Text(lots->itemText(0))));

  // Until the picked lot is read, the status does not name the lot the charts still show as the one read: as the
  // pick changes (after the window's own handler), it says the records are being read.
  QString statusAtPick;
  const QMetaObject::Connection atPick =
      QObject::connect(Child<QComboBox>(window, "lot"), &QComboBox::activated, window,
                       [&] { statusAtPick = Child<QLabel>(window, "status")->text(); });
  const bool picked = Pick(*window, "lot", kFirstLot);
  QObject::disconnect(atPick);
  Report("reading the picked lot", statusAtPick == "Reading the records..." ? "" : "as the lot was picked the status said " + Text(statusAtPick));
  shown = picked && qrv::test::ProcessEventsUntil([&] { return ShowsNewest(*window, query, onLot(kFirstLot)); });
  const bool gapShown = Child<QLabel>(window, "unrecorded")->isVisible();
  const bool lostShown = Child<QLabel>(window, "unrecorded")->text().contains(QLatin1String(kLostWithDamage));
  Report("a lot picked", shown ? WindowDiffers(*window, query) + ClippedLabels(*window) +
                                     (gapShown ? "" : "the lot's run without record is not said; ") +
                                     (lostShown ? "" : "the runs the damaged file cost are not said; ") +
                                     Picture(*window, "yield_window_picked_lot")
                               : "the picked lot did not show");
  Report("agrees with qrv-records", shown ? AgreesWithTheCommand(*window) : "the picked lot did not show");

  shown = Pick(*window, "span", "Last hour") && qrv::test::ProcessEventsUntil([&] {
            return ShowsNewest(*window, query, [](const records::Span& s) { return s.lot == kFirstLot && s.sinceUtcMs > 0; });
          });
  Report("a span picked", shown ? WindowDiffers(*window, query) + Picture(*window, "yield_window_last_hour")
                                : "the picked span did not show");

  CloseAndExit(*main, window);
}

void ScheduleYield() { QTimer::singleShot(0, DriveYield); }

constexpr const char* kSteps[] = {"first lot tested",
                                  "lot changed",
                                  "second lot tested",
                                  "the damaged file carried",
                                  "the engineer's at the start, greyed logged out",
                                  "engineer logged in",
                                  "enabled for the engineer",
                                  "opened",
                                  "the current lot by default",
                                  "follows new runs",
                                  "a new lot shows at once",
                                  "reading the picked lot",
                                  "a lot picked",
                                  "agrees with qrv-records",
                                  "a span picked",
                                  "closed"};

std::string SeedDamagedFirstLot(const std::string& station) {
  const QString folder = QString::fromStdString(station + "/Log/Records");
  {
    records::Store store;
    if (store.Open(folder) != records::Store::OpenResult::Ok) return "the records file did not open: " + Text(store.Error());
    const qint64 first = QDateTime::currentMSecsSinceEpoch() - 3 * 3600 * 1000;
    std::vector<records::RunRecord> runs;
    for (int run = 0; run < kDamagedFileRuns; ++run)
      runs.push_back(records::test::MakeRun(run % qrv::test::kSites, QLatin1String(kFirstLot), first + run * 1000LL, {0}));
    std::vector<const records::RunRecord*> pointers;
    for (const records::RunRecord& run : runs) pointers.push_back(&run);
    if (!store.Write(pointers)) return "the runs were not written: " + Text(store.Error());
  }
  qint64 rows = 0;
  return records::test::DamageMiddleLeaf(QDir(folder).filePath(QLatin1String(records::kRecordsFileName)),
                                         QStringLiteral("runs"), &rows)
             ? std::string()
             : "the page was not damaged";
}

std::string CurrentTest() {
  const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(test.test_suite_name()) + "." + test.name();
}

// Every step's line in what the station printed, each saying it passed.
void ExpectEveryStepPassed(const std::string& errors, std::span<const char* const> steps) {
  for (const char* step : steps) {
    const std::string head = std::string(kStepHead) + step + "]: ";
    const std::size_t at = errors.find(head);
    ASSERT_NE(at, std::string::npos) << "the station ended before the step \"" << step << "\":\n" << errors;
    const std::string line = errors.substr(at, errors.find('\n', at) - at);
    EXPECT_EQ(line, head + kPassed);
    std::printf("%s\n", line.c_str());
  }
}

TEST(YieldE2eTest, TheEngineerOpensYieldOnAStationThatHasRunAndEveryFigureAgreesWithTheRecords) {
  if (std::getenv(kInStation) != nullptr) return qrv::test::RunStationInProcess(ScheduleYield);
  const qrv::test::FreshStation fresh(qrv::test::FreshStation::Model::SimModule);
  ASSERT_EQ(fresh.Failure(), "");
  const std::string& station = fresh.Path();
  ASSERT_TRUE(qrv::test::GiveEveryLevelAllRights(station));
  ASSERT_TRUE(port::ini::WriteString(fresh.ModelFile("Config.ini"), "LOT_NUMBER", "number", kFirstLot));
  // A station before this one ended while a run of the first lot waited for the records file.
  std::filesystem::create_directories(station + "/Log/Records");
  ASSERT_TRUE(std::filesystem::is_directory(station + "/Log/Records"));
  std::ofstream(station + "/Log/Records/records-waiting.jsonl")
      << R"({"site":1,"start":1000,"letter":"B","lot":")" << kFirstLot << R"(","machine":"ST"})" << '\n';
  // ... and left its records file with a page of the first lot's runs damaged: the station carries the rest into a
  // new file at its start, and the runs of the page are counted as runs without record.
  ASSERT_EQ(SeedDamagedFirstLot(station), "");
  qrv::test::StationProcess run(station, fresh.Env({{kInStation, "1"}, {"QRV_SIM_FAULTS", "bad_crc_lines=5,77@1"}}),
                                YIELD_TEST_PROGRAM, {"--gtest_filter=" + CurrentTest()});
  ASSERT_TRUE(run.Started());
  EXPECT_EQ(run.WaitForExit(kRunTimeout), 0) << run.Errors();
  const std::string& errors = run.Errors();
  ExpectEveryStepPassed(errors, kSteps);
  for (const char* seen : {"yield follow: ", "yield agreement: "})
    if (const std::size_t at = errors.find(seen); at != std::string::npos)
      std::printf("%s\n", errors.substr(at, errors.find('\n', at) - at).c_str());
}

// ---- the window on the station's screen: eight sites with five-digit counts, at two screen sizes

constexpr char kBigLot[] = "YIELD_LOT_BIG";
constexpr int kBigRuns = 12400;  // a site's
constexpr int kBigFailures = 55;
constexpr int kBigCodes[] = {106, 107, 201};
// The items a line's model runs, named as long as such names come; each fails on some site.
constexpr const char* kBigItems[] = {"SimModuleTestFocusCentre",  "SimModuleTestFocusCorners", "SimModuleTestDarkCurrent",
                                     "SimModuleTestWhiteBalance", "SimModuleTestLensShading",  "SimModuleTestDefectPixels",
                                     "SimModuleTestColourTemp",   "SimModuleTestIllumination"};

// The seeded lot on every site: kBigFailures failures a site over three codes and the eight items, the runs spread
// over the last two hours; written through the station's own store before the station starts.
std::string SeedBigLot(const std::string& station) {
  records::Store store;
  if (store.Open(QString::fromStdString(station + "/Log/Records")) != records::Store::OpenResult::Ok)
    return "the records file did not open: " + Text(store.Error());
  const qint64 first = QDateTime::currentMSecsSinceEpoch() - 2 * 3600 * 1000;
  std::vector<records::RunRecord> runs;
  runs.reserve(static_cast<std::size_t>(qrv::test::kSites) * kBigRuns);
  for (int run = 0; run < kBigRuns; ++run)
    for (int site = 0; site < qrv::test::kSites; ++site) {
      const int code = run % (kBigRuns / kBigFailures) == 0 && run / (kBigRuns / kBigFailures) < kBigFailures
                           ? kBigCodes[(run + site) % std::size(kBigCodes)]
                           : 0;
      records::RunRecord record = records::test::MakeRun(site, QLatin1String(kBigLot), first + run * 500LL + site, {code});
      record.items.front().item = QLatin1String(kBigItems[(run + site) % std::size(kBigItems)]);
      runs.push_back(std::move(record));
    }
  std::vector<const records::RunRecord*> pointers;
  pointers.reserve(runs.size());
  for (const records::RunRecord& run : runs) pointers.push_back(&run);
  return store.Write(pointers) ? std::string() : "the runs were not written: " + Text(store.Error());
}

// What the window draws that a person could not read: a chart axis that shortened a label, a text drawn with
// an ellipsis, two texts of one chart over each other, a text past its chart's edge; "" when all reads whole.
std::string UnreadableTexts(YieldWindow& window) {
  std::string unreadable;
  for (const records::charts::FigureChart which : records::charts::kFigureCharts) {
    QChartView* view = window.ChartView(which);
    const std::string chart = Text(view->chart()->title());
    std::vector<std::pair<QString, QRectF>> texts;
    QStringList drawn;
    for (const QGraphicsItem* item : view->scene()->items()) {
      const auto* text = dynamic_cast<const QGraphicsTextItem*>(item);
      if (text == nullptr || !text->isVisible() || text->toPlainText().trimmed().isEmpty()) continue;
      const qreal margin = text->document()->documentMargin();
      texts.emplace_back(text->toPlainText(),
                         text->mapRectToScene(text->boundingRect().adjusted(margin, margin, -margin, -margin)));
      drawn << text->toPlainText();
    }
    for (QAbstractAxis* axis : view->chart()->axes()) {
      if (axis->labelsTruncated()) unreadable += chart + ": an axis shortened its labels; ";
      // An axis leaves out a key's text that has no room, rather than cut it; a hidden one's keys head their
      // bars' texts.
      if (auto* keys = qobject_cast<QBarCategoryAxis*>(axis))
        for (QString key : keys->categories()) {
          key.replace(QChar::Nbsp, u' ');
          const bool heads = std::any_of(drawn.begin(), drawn.end(), [&](const QString& text) {
            return text.startsWith(key + QLatin1Char(':'));
          });
          if (axis->isVisible() ? !drawn.contains(key) : !heads)
            unreadable += chart + ": \"" + Text(key) + "\" is not drawn; ";
        }
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const auto& [text, place] = texts[i];
      if (text.contains(QStringLiteral("...")) || text.contains(QChar(0x2026)))
        unreadable += chart + ": \"" + Text(text) + "\" is cut; ";
      if (!view->mapToScene(view->viewport()->rect()).boundingRect().contains(place))
        unreadable += chart + ": \"" + Text(text) + "\" runs past the chart; ";
      for (std::size_t j = i + 1; j < texts.size(); ++j)
        if (place.intersects(texts[j].second))
          unreadable += chart + ": \"" + Text(text) + "\" runs into \"" + Text(texts[j].first) + "\"; ";
    }
  }
  return unreadable;
}

// The window's frame on the screen's free part, and clear of what the station must keep in reach.
std::string OutOfPlace(const YieldWindow& window, CQRVBaseDlg& main) {
  const QRect frame = window.frameGeometry();
  const QRect available = window.screen()->availableGeometry();
  std::string wrong;
  const auto at = [](const QRect& r) { return port::Format("%d,%d %dx%d", r.x(), r.y(), r.width(), r.height()); };
  if (!available.contains(frame))
    wrong += "the frame " + at(frame) + " is not within the screen's " + at(available) + "; ";
  DynamicDlg& panel = *main.SitePanel();
  const struct {
    const char* name;
    QWidget* widget;
  } controls[] = {{"Start", panel.StartButton()}, {"STOP", panel.StopButton()}};
  for (const auto& control : controls) {
    const QRect place(control.widget->mapToGlobal(QPoint(0, 0)), control.widget->size());
    if (frame.intersects(place))
      wrong += std::string(control.name) + " at " + at(place) + " is under the frame " + at(frame) + "; ";
    if (QApplication::widgetAt(place.center()) != control.widget)
      wrong += std::string("a click on ") + control.name + " does not reach it; ";
  }
  return wrong;
}

// The window opened from the menu, showing the seeded lot whole.
YieldWindow* OpenShowingBigLot(CQRVBaseDlg& main) {
  const bool shown = ChooseMain(main, "View", menu_table::kYield) && qrv::test::ProcessEventsUntil([&] {
                       const YieldWindow* window = main.YieldView();
                       return window != nullptr && window->isVisible() && window->ReadsShown() > 0 &&
                              window->Shown().totals.runs == qint64{qrv::test::kSites} * kBigRuns;
                     });
  return shown ? main.YieldView() : nullptr;
}

// The window's close, however asked for, ends it.
std::string ClosedBy(CQRVBaseDlg& main, YieldWindow& window, const std::function<void()>& ask) {
  const QPointer<YieldWindow> closing = &window;
  ask();
  return qrv::test::ProcessEventsUntil([&] { return closing.isNull() && main.YieldView() == nullptr; })
             ? std::string()
             : "the window stayed";
}

void DriveWindowOnScreen() {
  CQRVBaseDlg* main = qrv::test::RunningMainWindow();
  if (main == nullptr) {
    QTimer::singleShot(100, DriveWindowOnScreen);
    return;
  }
  const QSize screen = main->screen()->size();
  const std::string size = std::to_string(screen.width()) + "x" + std::to_string(screen.height());
  YieldWindow* window = OpenShowingBigLot(*main);
  Report("opened on the seeded lot", window != nullptr ? "" : "View > Yield showed no window with the seeded lot");
  if (window == nullptr) return main->RequestExit();
  // Framed: the frame's margins are known, and the window has its place.
  static_cast<void>(qrv::test::ProcessEventsUntil([&] { return OutOfPlace(*window, *main).empty(); }));
  Report("on the screen, clear of Start and STOP", OutOfPlace(*window, *main));
  // The charts and labels take their places on the events their new figures post.
  const auto unreadable = [&] {
    const QScrollBar* scroll = window->ChartsArea()->verticalScrollBar();
    return UnreadableTexts(*window) + ClippedLabels(*window) +
           (scroll->maximum() > 0 ? "the charts scroll by " + std::to_string(scroll->maximum()) + " px; " : "");
  };
  static_cast<void>(qrv::test::ProcessEventsUntil([&] { return unreadable().empty(); }));
  Report("every figure reads whole", unreadable());
  const bool pictured = qrv::test::SaveScreenPicture(qrv::test::ScreensFile("yield_window_screen_" + size), screen,
                                                     {main, main->SitePanel(), window});
  Report("pictured", (pictured ? "" : "no screen picture; ") + Picture(*window, ("yield_window_" + size).c_str()));
  auto* close = Child<QPushButton>(window, "2");
  Report("Close closes", close != nullptr && close->text() == "Close"
                             ? ClosedBy(*main, *window, [close] { Click(*close); })
                             : "the window has no Close button");
  window = OpenShowingBigLot(*main);
  const bool active =
      window != nullptr && qrv::test::ProcessEventsUntil([&] { return QApplication::activeWindow() == window; });
  Report("Escape closes", active ? ClosedBy(*main, *window, [window] { Key(*window, Qt::Key_Escape); })
                                 : "the window opened again did not become active");
  main->RequestExit();
}

void ScheduleWindowOnScreen() { QTimer::singleShot(0, DriveWindowOnScreen); }

constexpr const char* kScreenSteps[] = {"opened on the seeded lot",
                                        "on the screen, clear of Start and STOP",
                                        "every figure reads whole",
                                        "pictured",
                                        "Close closes",
                                        "Escape closes"};

// The offscreen platform's screen of that size, through its configuration file.
std::string ScreenPlatform(const qrv::test::TempDir& dir, QSize screen) {
  const std::string file = dir.File("screen.json");
  QFile json(QString::fromStdString(file));
  if (!json.open(QIODevice::WriteOnly)) return {};
  json.write(QStringLiteral(R"({"screens": [{"name": "station", "x": 0, "y": 0, "width": %1, "height": %2}]})")
                 .arg(screen.width())
                 .arg(screen.height())
                 .toUtf8());
  return "offscreen:configfile=" + file;
}

// The main window's frame as the station fits it to a real screen of that size (an offscreen one is not fitted).
bool FitMainWindow(const std::string& controller, QSize screen) {
  const auto rect = [&](const char* key) {
    int shown = 0, left = 0, top = 0, right = 0, bottom = 0;
    const std::string text = port::ini::ReadString(controller, "USER_INIT", key, "");
    return std::sscanf(text.c_str(), "%d.%d.%d.%d.%d", &shown, &left, &top, &right, &bottom) == 5
               ? QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))
               : QRect();
  };
  const QRect frame = CQRVBaseDlg::FitFrameToScreen(rect("VIEW_SIZE"), rect("VIEW_SIZE_SUB").right() + 1 + 10,
                                                    QRect(QPoint(0, 0), screen));
  const std::string fitted =
      port::Format("1.%d.%d.%d.%d", frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1);
  bool written = !frame.isEmpty();
  for (const char* section : {"USER_INTERFACE", "USER_INIT"})
    written &= port::ini::WriteString(controller, section, "VIEW_SIZE", fitted.c_str());
  return written;
}

TEST(YieldE2eTest, TheWindowOpensOnTheScreenClearOfStartAndStopWithEveryFigureWholeAndClosesByCloseOrEscape) {
  if (std::getenv(kInStation) != nullptr) return qrv::test::RunStationInProcess(ScheduleWindowOnScreen);
  for (const QSize screen : {QSize(1920, 1080), QSize(1200, 800)}) {
    SCOPED_TRACE(std::to_string(screen.width()) + "x" + std::to_string(screen.height()));
    const qrv::test::FreshStation fresh(qrv::test::FreshStation::Model::SimModule);
    ASSERT_EQ(fresh.Failure(), "");
    const std::string& station = fresh.Path();
    ASSERT_TRUE(qrv::test::GiveEveryLevelAllRights(station));
    ASSERT_TRUE(port::ini::WriteString(fresh.ModelFile("Config.ini"), "LOT_NUMBER", "number", kBigLot));
    ASSERT_TRUE(FitMainWindow(fresh.ModelFile("Controller.ini"), screen));
    ASSERT_EQ(SeedBigLot(station), "");
    const std::string platform = ScreenPlatform(fresh.Dir(), screen);
    ASSERT_FALSE(platform.empty());
    qrv::test::StationProcess run(station, fresh.Env({{kInStation, "1"}, {"QT_QPA_PLATFORM", platform}}),
                                  YIELD_TEST_PROGRAM, {"--gtest_filter=" + CurrentTest()});
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.WaitForExit(kRunTimeout), 0) << run.Errors();
    ExpectEveryStepPassed(run.Errors(), kScreenSteps);
  }
}

// ---- a span that moves with the clock: runs leave "Last hour" while it is shown

constexpr char kMovingLot[] = "YIELD_LOT_MOVING";
constexpr int kStaying = 40;                // passing runs of the last half hour
constexpr int kLeaving = 16;                // failing runs that leave the last hour while the window shows it
constexpr qint64 kLeavingAfterMs = 20'000;  // from their writing
constexpr qint64 kHourMs = 3'600'000;

// Runs of the station's lot through the station's own store, beside the running station: the modules of the
// leaving runs are tested again among the staying ones, whose runs become their first ones once they left.
std::string WriteRuns(qint64 firstStartUtcMs, qint64 stepMs, int count, bool failing) {
  records::Store store;
  if (store.Open(QString::fromStdString(port::ProgramFolder()) + QStringLiteral("/Log/Records")) !=
      records::Store::OpenResult::Ok)
    return "the records file did not open: " + Text(store.Error());
  std::vector<records::RunRecord> runs;
  for (int k = 0; k < count; ++k) {
    runs.push_back(records::test::MakeRun(k % qrv::test::kSites, QLatin1String(kMovingLot), firstStartUtcMs + k * stepMs,
                                          {0, failing ? 5 : 0}));
    runs.back().barcode = (k < kLeaving ? QStringLiteral("MOV-%1") : QStringLiteral("STAY-%1")).arg(k).toLatin1();
  }
  std::vector<const records::RunRecord*> pointers;
  for (const records::RunRecord& run : runs) pointers.push_back(&run);
  return store.Write(pointers) ? std::string() : "the runs were not written: " + Text(store.Error());
}

// The station has made its records file, up to this version: a second writer never meets its first open.
bool StationFileMade() {
  records::test::Connection file(QString::fromStdString(port::ProgramFolder()) +
                                     QStringLiteral("/Log/Records/records.sqlite"),
                                 QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
  QString error;
  return file.db().isOpen() && records::FileVersion(file.db(), &error) == records::kSchemaVersion;
}

std::string NoneFailed(const YieldWindow& window) {
  return TitleDiffers(window, records::charts::FigureChart::Item, "Failing items: none failed") +
         TitleDiffers(window, records::charts::FigureChart::Code, "Error codes: none failed");
}

void DriveMovingSpan() {
  CQRVBaseDlg* main = qrv::test::RunningMainWindow();
  if (main == nullptr) {
    QTimer::singleShot(100, DriveMovingSpan);
    return;
  }
  Report("the last half hour written", qrv::test::ProcessEventsUntil(StationFileMade)
                                          ? WriteRuns(QDateTime::currentMSecsSinceEpoch() - kHourMs / 2, 7'000, kStaying, false)
                                          : "the station made no records file");
  YieldWindow* window = OpenYield(*main);
  if (window == nullptr) return main->RequestExit();
  Records records;
  const records::Query query = records.Query();
  const auto lastHour = [](const records::Span& s) { return s.lot == kMovingLot && s.sinceUtcMs > 0; };
  const auto showing = [&](qint64 runs) {
    return qrv::test::ProcessEventsUntil([&] { return ShowsNewest(*window, query, lastHour) && window->Shown().totals.runs == runs; });
  };
  const auto shownRuns = [&] { return "shows " + std::to_string(window->Shown().totals.runs) + " runs; "; };
  bool shown = Pick(*window, "span", "Last hour") && showing(kStaying);
  Report("the last hour, none failed", shown ? WindowDiffers(*window, query) + NoneFailed(*window) : shownRuns());

  // Failing runs that started just under an hour ago: shown, then gone as the span moves past them.
  const qint64 firstLeaves = QDateTime::currentMSecsSinceEpoch() + kLeavingAfterMs;
  const std::string written = WriteRuns(firstLeaves - kHourMs, 100, kLeaving, true);
  shown = written.empty() && showing(kStaying + kLeaving);
  Report("runs about to leave shown", written + (shown ? WindowDiffers(*window, query) + Picture(*window, "yield_window_last_hour_before")
                                                       : shownRuns()));
  shown = showing(kStaying);
  const qint64 lastLeft = firstLeaves + (kLeaving - 1) * 100;
  std::fprintf(stderr, "yield moving span: the runs that left gone from the window %lld ms after the last one left\n",
               static_cast<long long>(QDateTime::currentMSecsSinceEpoch() - lastLeft));
  Report("the runs that left are gone", shown ? WindowDiffers(*window, query) + NoneFailed(*window) +
                                                    Picture(*window, "yield_window_last_hour_after")
                                              : shownRuns());

  const std::string tested = TestModules(1);
  const auto ended = std::chrono::steady_clock::now();
  const std::string recorded = Recorded(query, kMovingLot, kStaying + kLeaving + qrv::test::kSites);
  shown = qrv::test::ProcessEventsUntil([&] { return ShowsNewest(*window, query, lastHour); });
  std::fprintf(stderr, "yield moving span: the newest run shown %lld ms after the last result\n",
               static_cast<long long>(
                   std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ended).count()));
  Report("follows new runs", tested + recorded + (shown ? WindowDiffers(*window, query) : "the new runs never showed"));

  CloseAndExit(*main, window);
}

void ScheduleMovingSpan() { QTimer::singleShot(0, DriveMovingSpan); }

constexpr const char* kMovingSteps[] = {"the last half hour written", "opened", "the last hour, none failed",
                                        "runs about to leave shown",  "the runs that left are gone", "follows new runs",
                                        "closed"};

TEST(YieldE2eTest, TheLastHourDropsTheRunsThatLeaveItAsTheClockMovesAndFollowsNewOnes) {
  if (std::getenv(kInStation) != nullptr) return qrv::test::RunStationInProcess(ScheduleMovingSpan);
  const qrv::test::FreshStation fresh(qrv::test::FreshStation::Model::SimModule);
  ASSERT_EQ(fresh.Failure(), "");
  ASSERT_TRUE(qrv::test::GiveEveryLevelAllRights(fresh.Path()));
  ASSERT_TRUE(port::ini::WriteString(fresh.ModelFile("Config.ini"), "LOT_NUMBER", "number", kMovingLot));
  qrv::test::StationProcess run(fresh.Path(), fresh.Env({{kInStation, "1"}}), YIELD_TEST_PROGRAM,
                                {"--gtest_filter=" + CurrentTest()});
  ASSERT_TRUE(run.Started());
  EXPECT_EQ(run.WaitForExit(kRunTimeout), 0) << run.Errors();
  const std::string& errors = run.Errors();
  ExpectEveryStepPassed(errors, kMovingSteps);
  for (std::size_t at = errors.find("yield moving span: "); at != std::string::npos; at = errors.find("yield moving span: ", at + 1))
    std::printf("%s\n", errors.substr(at, errors.find('\n', at) - at).c_str());
}

}  // namespace
