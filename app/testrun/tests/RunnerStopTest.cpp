// A runner's stop (the station's close) meets the starts it holds: a start kept for after the running run still
// ends in a run of its own that reports to its server, and a start that comes after the stop is refused; a dual
// start is taken by both of its sites or by neither.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestRunFixture.h"
#include "TestThread.h"
#include "qrv_test/wait.h"

namespace {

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

}  // namespace
