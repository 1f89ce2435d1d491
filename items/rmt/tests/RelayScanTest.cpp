// The settings window's relay scan runs on a worker; deleting the item must end and join it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "RelayFrame.h"
#include "RmtFixture.h"
#include "RmtItem.h"
#include "RmtLinks.h"
#include "port/clock.h"
#include "qrv_test/set_log_capture.h"
#include "qrv_test/wait.h"

namespace {

using RelayScanTest = RmtFixture;

TEST_F(RelayScanTest, AgingRepeatsTheGivenPasses) {
  ASSERT_TRUE(sim.ok());
  WriteTestIni({0, 3}, {1, 2});
  struct Case {
    bool aging;
    int count;
    int passes;
  };
  for (const Case c : {Case{true, 3, 3}, Case{true, 0, 0}, Case{false, 5, 1}}) {
    RmtItem item(record.get());
    ASSERT_EQ(item.CreateItemAndConnect(), 1);
    const std::size_t before = sim.RelayFrames().size();
    ASSERT_TRUE(item.StartJob(c.aging ? RmtItem::Job::kAgingScan : RmtItem::Job::kScan, c.count));
    item.WaitJob();
    EXPECT_EQ(item.ScanPasses(), c.passes) << c.count;
    // Per pass and channel: one initialisation and two switches, no version request and no reading.
    EXPECT_EQ(sim.RelayFrames().size() - before, static_cast<std::size_t>(6 * c.passes));
  }
  EXPECT_TRUE(sim.MeterLines().empty());
}

// The board never answers: the scan waits for the answer to its initialisation, and deleting the item ends
// that wait well before its reply time-out runs out on the station's clock. A scan left to its reply time-out
// would go on to the switch and wait for that one too.
TEST_F(RelayScanTest, DeletingTheItemEndsAWaitingScan) {
  ASSERT_TRUE(sim.ok());
  WriteTestIni({0}, {0});
  auto item = std::make_unique<RmtItem>(record.get());
  ASSERT_EQ(item->CreateItemAndConnect(), 1);
  sim.SetRelaySilent(true);
  qrv::test::ClearCapturedSetLog();
  const std::size_t before = sim.RelayFrames().size();
  ASSERT_TRUE(item->StartJob(RmtItem::Job::kAgingScan, 1000));
  ASSERT_TRUE(qrv::test::WaitUntilEq([&] { return sim.RelayFrames().size() - before; }, std::size_t{1}));
  const auto deleting = port::clock::Now();
  item.reset();
  EXPECT_LT(port::clock::ElapsedMs(deleting), kReplyTimeoutMs);
  const std::vector<std::string> log = qrv::test::CapturedSetLog(0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Agilent time out !!!!"), 1) << ::testing::PrintToString(log);
  EXPECT_EQ(std::count(log.begin(), log.end(), "----------------CH : 1 / TP : 1------------------"), 0);
}

}  // namespace
