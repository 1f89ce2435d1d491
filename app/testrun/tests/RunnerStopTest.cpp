// A runner's stop (the station's close) meets the starts it holds: a start kept for after the running run still
// ends in a run of its own that reports to its server, and a start that comes after the stop is refused; a dual
// start is taken by both of its sites or by neither. A start kept during a single-item test runs only once that
// test has let the site go, or ends without a run when the test outlasts the close's limit.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ErrorCodeTable.h"
#include "RunEndCloseLimit.h"
#include "TestRunFixture.h"
#include "QRV_Exports.h"
#include "TestThread.h"
#include "qrv_test/wait.h"

using namespace std::chrono_literals;

namespace {

// What the hardware library's figure is, this program standing in for the library.
std::atomic<std::int64_t> g_powerDownStopMs{0};

// Holds a run before its first item until released; its end releases it, so no failed check leaves the runner
// waiting when it is joined.
struct RunHold {
  ~RunHold() { released = true; }
  void Hold() {
    reached = true;
    while (!released.load()) std::this_thread::yield();
  }
  std::atomic<bool> reached{false};
  std::atomic<bool> released{false};
};

// A single-item test as the site list runs it, on a thread of its own: the item, then a power-down that keeps
// the site until released, then the site let go; `holds` says whether it holds the site, and outlives the
// runner. Its end releases and joins it, so that no failed check leaves it holding the site when the runner is
// joined.
class HeldSingleItem {
 public:
  HeldSingleItem(CTestThread& runner, const std::string& dll, std::atomic<bool>& holds) {
    if (!runner.TryBeginSingleItem()) return;
    holds = true;
    m_thread = std::thread([this, &runner, dll, &holds] {
      runner.RunSingleItem(dll);
      powerDown.Hold();
      holds = false;
      runner.EndSingleItem();
    });
  }
  ~HeldSingleItem() {
    powerDown.released = true;
    if (m_thread.joinable()) m_thread.join();
  }
  HeldSingleItem(const HeldSingleItem&) = delete;
  HeldSingleItem& operator=(const HeldSingleItem&) = delete;

  RunHold powerDown;

 private:
  std::thread m_thread;
};

bool Logged(int site, const std::string& part) {
  const std::vector<std::string> lines = TestStation::LogLines(site);
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

constexpr char kKeptStartWaits[] = "the kept start waits for the single-item test to end";

struct OneSite {
  explicit OneSite(TestStation& station) : host(station.ErrorCodePath()) {
    host.listLogFolder = station.Root();
    host.Register(0, {{"TestItemA.dll", 1}});
    host.SetModel(0, &model);
  }
  FakeSiteHost host;
  SiteModel model;
};

TEST(RunnerStop, AStartKeptDuringTheRunStillReportsAndALaterStartIsRefused) {
  TestStation station;
  station.LoadItem("TestItemA.dll");
  station.LoadItem("TestItemB.dll");
  FakeSiteHost host(station.ErrorCodePath());
  host.listLogFolder = station.Root();
  host.Register(0, {{"TestItemA.dll", 1}, {"TestItemB.dll", 1}});
  SiteModel model;
  host.SetModel(0, &model);
  CTestThread runner(host, station.Record(), station.Items(), model, 0, 0);
  RunHold hold;  // after the runner: it lets the run go before the runner is joined
  host.beforeItem = [&hold](int, int itemsStarted) {
    if (itemsStarted == 1) hold.Hold();
  };

  ASSERT_TRUE(runner.StartSite(1, 1));
  ASSERT_TRUE(qrv::test::WaitUntil([&] { return hold.reached.load(); }, [](bool reached) { return reached; }));
  EXPECT_TRUE(runner.StartSite(2, 2)) << "a start during the run is kept";
  runner.RequestStop();
  EXPECT_FALSE(runner.StartSite(3, 3)) << "a start after the stop is refused";
  hold.released = true;
  runner.Stop();

  const std::vector<Report> reports = host.Reports();
  ASSERT_EQ(reports.size(), 2u) << "the kept start got no result";
  for (const Report& report : reports) EXPECT_NE(report.code, 0) << "a stopped run never passes";
  EXPECT_EQ(runner.RunCount(), 2);
  EXPECT_EQ(runner.Server(), 2) << "the last run is the kept start's";
  EXPECT_EQ(runner.Usb(), 2);
}

// The close stops the runners one after the other. A dual start that comes meanwhile is taken by both of its
// sites, each of which then ends in a run that reports, or by neither when the close has reached either one.
TEST(RunnerStop, ADualStartIsTakenByBothSitesOrByNeither) {
  TestStation station;
  station.LoadItem("TestItemA.dll");
  for (const int stoppedSite : {-1, 0, 1}) {
    SCOPED_TRACE(stoppedSite < 0 ? "neither site stopping" : "site " + std::to_string(stoppedSite) + " stopping");
    FakeSiteHost host(station.ErrorCodePath());
    host.listLogFolder = station.Root();
    std::array<SiteModel, 2> models;
    std::vector<std::unique_ptr<CTestThread>> runners;
    for (int site = 0; site < 2; ++site) {
      host.Register(site, {{"TestItemA.dll", 1}});
      host.SetModel(site, &models[site]);
      runners.push_back(std::make_unique<CTestThread>(host, station.Record(), station.Items(), models[site], site, site));
    }
    if (stoppedSite >= 0) runners[stoppedSite]->RequestStop();
    const bool taken = CTestThread::StartPair(*runners[0], 2, *runners[1], 3, 1);
    for (const auto& runner : runners) runner->Stop();

    EXPECT_EQ(taken, stoppedSite < 0);
    const std::vector<Report> reports = host.Reports();
    ASSERT_EQ(reports.size(), taken ? 2u : 0u);
    for (int site = 0; site < 2; ++site) {
      EXPECT_EQ(runners[site]->RunCount(), taken ? 1 : 0) << site;
      if (!taken) continue;
      EXPECT_EQ(runners[site]->Usb(), 2 + site);
      EXPECT_EQ(runners[site]->Server(), 1);
    }
  }
}

// The close cuts the single item's item at once, but its power-down still holds the site: the start the handler
// sent meanwhile waits, runs once the site is let go, and its handler gets its one (stopped) result.
TEST(RunnerStop, AStartKeptDuringASingleItemTestRunsOnlyOnceTheTestHasLetTheSiteGo) {
  TestStation station;
  station.LoadItem("TestItemA.dll");
  OneSite site(station);
  station.ItemA().Script(0, {0});
  station.ItemA().RaiseAtCall(0, 1, 5);  // the single item waits as a power-up does, until the close
  const int begunBefore = station.ItemA().HoldsBegun();
  const int cutBefore = station.ItemA().HoldsCut();
  std::atomic<bool> singleHolds{false};
  std::atomic<int> runsWhileHeld{0};
  site.host.beforeRun = [&](int) {
    if (singleHolds.load()) ++runsWhileHeld;
  };
  CTestThread runner(site.host, station.Record(), station.Items(), site.model, 0, 0);
  // After the runner: it lets the site go before the runner is joined.
  HeldSingleItem single(runner, "TestItemA.dll", singleHolds);
  ASSERT_TRUE(singleHolds.load()) << "the idle site refused the single-item test";
  ASSERT_TRUE(qrv::test::WaitUntilEq([&] { return station.ItemA().HoldsBegun(); }, begunBefore + 1));

  EXPECT_TRUE(runner.StartSite(2, 2)) << "the handler's start during the single item is kept";
  runner.RequestStop();
  ASSERT_TRUE(qrv::test::WaitUntil([&] { return single.powerDown.reached.load(); }, [](bool r) { return r; }))
      << "the close did not cut the single item";
  EXPECT_EQ(station.ItemA().HoldsCut(), cutBefore + 1);
  // Either the loop waits for the site, or it has taken the kept start beside the single item.
  ASSERT_TRUE(qrv::test::WaitUntil([&] { return Logged(0, kKeptStartWaits) || runner.RunCount() != 0; },
                                   [](bool seen) { return seen; }));
  EXPECT_EQ(runner.RunCount(), 0) << "the kept start ran while the single item held the site";
  EXPECT_TRUE(site.host.Reports().empty());

  single.powerDown.released = true;
  ASSERT_TRUE(qrv::test::WaitUntilEq([&] { return site.host.Reports().size(); }, std::size_t{1}));
  runner.Stop();

  EXPECT_EQ(runsWhileHeld.load(), 0);
  const std::vector<Report> reports = site.host.Reports();
  ASSERT_EQ(reports.size(), 1u) << "the kept start's handler gets one result";
  EXPECT_EQ(reports[0].code, ErrorCodeTable([&] { return station.ErrorCodePath(); }).GetStopCode());
  EXPECT_EQ(runner.RunCount(), 1);
  EXPECT_EQ(runner.Server(), 2) << "the run is the kept start's";
  EXPECT_EQ(runner.Usb(), 2);
  EXPECT_EQ(station.ItemA().Calls(0), 1) << "the stopped run runs no item";
}

// A single item whose library ignores the close must not keep the loop, nor leave the kept start's handler
// without a result: past the close's limit the kept start ends in the stop's result, and the site is not touched.
TEST(RunnerStop, ASingleItemTestPastTheCloseLimitLeavesTheKeptStartTheStopsResultWithoutARun) {
  TestStation station;
  station.LoadItem("TestItemA.dll");
  OneSite site(station);
  std::atomic<int> runs{0};
  site.host.beforeRun = [&](int) { ++runs; };
  CTestThread runner(site.host, station.Record(), station.Items(), site.model, 0, 0);
  runner.SetSingleItemCloseLimit(std::chrono::milliseconds(50));
  ASSERT_TRUE(runner.TryBeginSingleItem());  // an item that never returns, as far as the close can tell

  EXPECT_TRUE(runner.StartSite(2, 2));
  runner.RequestStop();
  ASSERT_TRUE(qrv::test::WaitUntilEq([&] { return site.host.Reports().size(); }, std::size_t{1}));
  EXPECT_TRUE(runner.IsRunning()) << "the site is still the single item's";
  runner.EndSingleItem();
  runner.Stop();

  EXPECT_EQ(runs.load(), 0) << "a run began beside the single item";
  EXPECT_EQ(runner.RunCount(), 0);
  const std::vector<Report> reports = site.host.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, ErrorCodeTable([&] { return station.ErrorCodePath(); }).GetStopCode());
  EXPECT_EQ(reports[0].label, "STOP");
  EXPECT_EQ(runner.Server(), 2) << "the result goes to the kept start's handler";
  EXPECT_TRUE(Logged(0, "the kept start ends without a run"));
  EXPECT_EQ(site.host.StatusCount(0), 1) << "the kept start's link hears that its run is over";
}

// The close lets a run's end (a single-item test a kept start waits for, a pair's other half) take as long as the
// hardware library says its power-down may under a stop, and 30 s more; without the library's figure, 30 s. A
// figure below 0 or past an hour is a mistake and is bounded.
TEST(RunnerStop, TheCloseLimitOfARunsEndIsThePowerDownsAndHalfAMinute) {
  const struct {
    std::int64_t powerDownMs;
    std::chrono::milliseconds limit;
  } cases[] = {{0, 30s}, {30000, 60s}, {95000, 125s}, {-5, 30s}, {std::int64_t{1} << 40, 3630s}};
  void* const program = ::dlopen(nullptr, RTLD_NOW);
  for (const auto& c : cases) {
    g_powerDownStopMs = c.powerDownMs;
    EXPECT_EQ(RunEndCloseLimit(program), c.limit) << c.powerDownMs;
  }
  EXPECT_EQ(RunEndCloseLimit(nullptr), 30s) << "no hardware library";
}

}  // namespace

QRV_EXPORT std::int64_t PowerDownStopMs() { return g_powerDownStopMs.load(); }
