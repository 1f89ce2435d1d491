// The runner's threads: many sites on one shared item, starts during a run, jumps, and shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ErrorCodeTable.h"

#include "TestRunFixture.h"
#include "TestThread.h"
#include "port/clock.h"
#include "qrv_test/wait.h"

namespace {

struct Sites {
  explicit Sites(TestStation& station, int count) : host(station.ErrorCodePath()) {
    host.listLogFolder = station.Root();
    for (int site = 0; site < count; ++site) {
      models.push_back(std::make_unique<SiteModel>());
      host.Register(site, {{"TestItemA.dll", 1}, {"TestItemB.dll", 1}});
      host.SetModel(site, models.back().get());
    }
    for (int site = 0; site < count; ++site)
      runners.push_back(
          std::make_unique<CTestThread>(host, station.Record(), station.Items(), *models[site], site, site));
  }
  FakeSiteHost host;
  std::vector<std::unique_ptr<SiteModel>> models;
  std::vector<std::unique_ptr<CTestThread>> runners;
};

TEST(TestThread, EightSitesShareOneItemAndEveryRunReportsOnce) {
  TestStation station;
  station.LoadItem("TestItemA.dll");
  station.LoadItem("TestItemB.dll");
  constexpr int kSites = 8;
  constexpr int kRuns = 20;
  Sites sites(station, kSites);
  for (int run = 1; run <= kRuns; ++run) {
    for (int site = 0; site < kSites; ++site) sites.runners[site]->StartSite(site, site % 4);
    for (int site = 0; site < kSites; ++site) ASSERT_TRUE(sites.host.WaitForRuns(site, run)) << site;
  }
  for (int site = 0; site < kSites; ++site) {
    EXPECT_EQ(sites.host.StatusCount(site), kRuns);
    EXPECT_EQ(sites.runners[site]->RunCount(), kRuns);
    EXPECT_EQ(station.ItemA().Calls(site), kRuns);
    EXPECT_EQ(sites.models[site]->Counts().pass, kRuns);
  }
  EXPECT_EQ(sites.host.Reports().size(), static_cast<std::size_t>(kSites * kRuns));
}

TEST(TestThread, StartsDuringARunGiveOneRerunWithTheLaterIdentity) {
  TestStation station;
  station.LoadItem("TestItemA.dll");
  station.LoadItem("TestItemB.dll");
  station.ItemA().SetDelayMs(150);
  Sites sites(station, 1);
  CTestThread& runner = *sites.runners[0];
  runner.StartSite(1, 1);
  while (!runner.IsRunning()) port::clock::SleepMs(1);
  runner.StartSite(2, 2);
  runner.StartSite(3, 3);
  runner.Start();  // a start without identity during the run is dropped
  ASSERT_TRUE(sites.host.WaitForRuns(0, 2));
  port::clock::SleepMs(700);
  EXPECT_EQ(sites.host.StatusCount(0), 2);
  EXPECT_EQ(runner.Usb(), 3);
  EXPECT_EQ(runner.Server(), 3);
  station.ItemA().SetDelayMs(0);
  const auto log = TestStation::LogLines(0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Platform working... Start Command thrad change..."), 2);
}

TEST(TestThread, StartJustAfterAnIdleStartIsNotLost) {
  TestStation station;
  station.LoadItem("TestItemA.dll");
  station.LoadItem("TestItemB.dll");
  Sites sites(station, 1);
  for (int round = 1; round <= 10; ++round) {
    sites.runners[0]->StartSite(round, 0);
    sites.runners[0]->StartSite(round + 100, 0);
    ASSERT_TRUE(sites.host.WaitForRuns(0, 2 * round));
    EXPECT_EQ(sites.runners[0]->Usb(), round + 100);
  }
}

// Each run's end names the link's start it ran, never one taken while it ended: the handler's line turns ready
// only for its own start. A start kept for after the run and replaced by another never runs: it is dropped with
// the stop code, for its handler to hear.
TEST(TestThread, EachRunEndsWithItsOwnStartAndAReplacedKeptStartIsDropped) {
  TestStation station;
  station.LoadItem("TestItemA.dll");
  station.LoadItem("TestItemB.dll");
  station.ItemA().SetDelayMs(150);
  Sites sites(station, 1);
  CTestThread& runner = *sites.runners[0];
  ASSERT_TRUE(runner.StartSite(1, 1, 11));
  ASSERT_TRUE(qrv::test::WaitUntilEq([&] { return runner.IsRunning(); }, true));
  ASSERT_TRUE(runner.StartSite(2, 2, 22));
  ASSERT_TRUE(runner.StartSite(3, 3, 33));
  ASSERT_TRUE(sites.host.WaitForRuns(0, 2));
  station.ItemA().SetDelayMs(0);
  const int stop = ErrorCodeTable([&] { return station.ErrorCodePath(); }).GetStopCode();
  std::vector<std::string> links;
  for (const std::string& event : sites.host.Events(0))
    if (event.rfind("status ", 0) == 0 || event.rfind("drop ", 0) == 0) links.push_back(event);
  EXPECT_EQ(links, (std::vector<std::string>{"drop 2 22 " + std::to_string(stop), "status 1 11", "status 3 33"}));
}

// A start that finds the site idle while it still keeps a start (the re-run's settle time) runs after the kept one:
// the site takes its starts in the order they came, so two pairs can never each hold a site and wait for good.
TEST(TestThread, AStartDuringTheRerunsSettleRunsAfterTheKeptStart) {
  TestStation station;
  station.LoadItem("TestItemA.dll");
  station.LoadItem("TestItemB.dll");
  station.ItemA().SetDelayMs(150);
  std::atomic<bool> third{false};
  Sites sites(station, 1);
  CTestThread& runner = *sites.runners[0];
  // Right after the first run's end, on the site's own thread: the re-run worker has not taken the kept start yet.
  sites.host.afterStatus = [&](int) {
    if (!third.exchange(true)) runner.StartSite(3, 3, 33);
  };
  ASSERT_TRUE(runner.StartSite(1, 1, 11));
  ASSERT_TRUE(qrv::test::WaitUntilEq([&] { return runner.IsRunning(); }, true));
  ASSERT_TRUE(runner.StartSite(2, 2, 22));
  ASSERT_TRUE(sites.host.WaitForRuns(0, 3));
  station.ItemA().SetDelayMs(0);
  std::vector<std::string> links;
  for (const std::string& event : sites.host.Events(0))
    if (event.rfind("status ", 0) == 0 || event.rfind("drop ", 0) == 0) links.push_back(event);
  EXPECT_EQ(links, (std::vector<std::string>{"status 1 11", "status 2 22", "status 3 33"}));
}

// A jump asked for just as a handler's start takes the idle site waits for that run: the handler's module runs
// its whole list, and the jump its one row after it, whichever came first.
TEST(TestThread, AJumpNeverTurnsAHandlersStartIntoTheJumpsOneRow) {
  TestStation station;
  station.LoadItem("TestItemA.dll");
  station.LoadItem("TestItemB.dll");
  Sites sites(station, 1);
  CTestThread& runner = *sites.runners[0];
  // A jump looks its row up in the list a run loaded.
  runner.StartSite(0, 0, 100);
  ASSERT_TRUE(sites.host.WaitForRuns(0, 1));
  ASSERT_TRUE(qrv::test::WaitUntilEq([&] { return runner.IsRunning(); }, false));
  constexpr int kRounds = 20;
  for (int round = 1; round <= kRounds; ++round) {
    std::thread jump([&] { runner.RequestJump("Item1"); });
    runner.StartSite(0, 0, static_cast<std::uint64_t>(round));
    jump.join();
    ASSERT_TRUE(sites.host.WaitForRuns(0, 2 * round + 1)) << "round " << round;
    ASSERT_TRUE(qrv::test::WaitUntilEq([&] { return runner.IsRunning(); }, false));
    EXPECT_EQ(station.ItemA().Calls(0), round + 1) << "round " << round << ": a handler's run lost its first row";
    EXPECT_EQ(station.ItemB().Calls(0), 2 * round + 1) << "round " << round;
  }
}

TEST(TestThread, JumpRunsOnlyTheNamedRowAndUnknownNamesNothing) {
  TestStation station;
  station.LoadItem("TestItemA.dll");
  station.LoadItem("TestItemB.dll");
  Sites sites(station, 1);
  sites.runners[0]->StartSite(0, 0);
  ASSERT_TRUE(sites.host.WaitForRuns(0, 1));
  sites.runners[0]->RequestJump("Item1");
  ASSERT_TRUE(sites.host.WaitForRuns(0, 2));
  EXPECT_EQ(station.ItemA().Calls(0), 1);
  EXPECT_EQ(station.ItemB().Calls(0), 2);
  sites.runners[0]->RequestJump("NoSuchItem");
  port::clock::SleepMs(200);
  EXPECT_EQ(sites.host.StatusCount(0), 2);
}

TEST(TestThread, ElapsedDisplayShowsSecondsOfTheRun) {
  TestStation station;
  station.LoadItem("TestItemA.dll");
  station.LoadItem("TestItemB.dll");
  station.ItemA().SetDelayMs(450);
  Sites sites(station, 1);
  sites.runners[0]->StartSite(0, 0);
  ASSERT_TRUE(sites.host.WaitForRuns(0, 1));
  port::clock::SleepMs(250);
  const std::string text = sites.models[0]->TimeText();
  EXPECT_EQ(text.rfind("Now\n", 0), 0u) << text;
  EXPECT_GE(std::stod(text.substr(4)), 0.4);
  station.ItemA().SetDelayMs(0);
}

// The seconds the site's time label shows, or -1 when it shows no count.
double ShownSeconds(const SiteModel& model) {
  const std::string text = model.TimeText();
  if (text.rfind("Now\n", 0) != 0) return -1;
  return std::stod(text.substr(4));
}

// How the second run begins as soon as the first has ended: a start once the site is idle again, or a keypad
// jump asked for during the first run.
enum class SecondStart { AfterResult, Jump };

class ElapsedOfBackToBackRuns : public ::testing::TestWithParam<SecondStart> {};

TEST_P(ElapsedOfBackToBackRuns, SecondRunCountsFromItsOwnStart) {
  TestStation station;
  station.LoadItem("TestItemA.dll");
  station.LoadItem("TestItemB.dll");
  // Row 0 holds the first run long; the second run has only the short row 1.
  constexpr int kFirstRowMs = 2000;
  station.ItemA().SetDelayMs(kFirstRowMs);
  station.ItemB().SetDelayMs(200);
  Sites sites(station, 1);
  CTestThread& runner = *sites.runners[0];
  runner.StartSite(0, 0);
  if (GetParam() == SecondStart::Jump) {
    ASSERT_TRUE(qrv::test::WaitUntilEq([&] { return runner.IsRunning(); }, true));
    runner.RequestJump("Item1");
  }
  ASSERT_TRUE(sites.host.WaitForRuns(0, 1));
  if (GetParam() == SecondStart::AfterResult) {
    ASSERT_TRUE(qrv::test::WaitUntilEq([&] { return runner.IsRunning(); }, false));
    station.ItemA().SetDelayMs(0);
    runner.StartSite(0, 0);
  }
  ASSERT_TRUE(sites.host.WaitForRuns(0, 2));
  // A count carried on from the first run's start stays above that run's long row whatever the load; the
  // second run's own count shows at least one update.
  EXPECT_TRUE(qrv::test::WaitUntil([&] { return ShownSeconds(*sites.models[0]); },
                                   [](double seconds) { return seconds >= 0.2 && seconds < kFirstRowMs / 1000.0; }));
  EXPECT_EQ(station.ItemA().Calls(0), GetParam() == SecondStart::Jump ? 1 : 2);
  EXPECT_EQ(station.ItemB().Calls(0), 2);
  station.ItemA().SetDelayMs(0);
  station.ItemB().SetDelayMs(0);
}

INSTANTIATE_TEST_SUITE_P(TestThread, ElapsedOfBackToBackRuns,
                         ::testing::Values(SecondStart::AfterResult, SecondStart::Jump),
                         [](const auto& info) { return info.param == SecondStart::Jump ? "Jump" : "AfterResult"; });

TEST(TestThread, ShutdownWhileSitesRunJoinsEveryThreadBeforeTheItemsGo) {
  auto station = std::make_unique<TestStation>();
  station->LoadItem("TestItemA.dll");
  station->LoadItem("TestItemB.dll");
  station->ItemA().SetDelayMs(30);
  const int deletedBefore = station->ItemA().Deleted();
  {
    Sites sites(*station, 8);
    for (int site = 0; site < 8; ++site) sites.runners[site]->StartSite(site, 0);
    port::clock::SleepMs(10);
    sites.runners.clear();  // stops and joins while items run
    EXPECT_LE(station->ItemA().TotalCalls(), 8 * 2);
  }
  station->ItemA().SetDelayMs(0);
  station->Items().UnloadAll();
  EXPECT_EQ(station->ItemA().Deleted(), deletedBefore + 1);
}

}  // namespace
