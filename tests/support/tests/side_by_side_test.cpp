#include "qrv_test/side_by_side.h"

#include <gtest/gtest.h>

#include <atomic>

#include "qrv_test/wait.h"

namespace {

// A body that gets its turn only after the other has done many rounds: the other must still be running then,
// though its own rounds were long done, or the late one never sees it.
TEST(SideBySide, EveryBodySeesTheOthersRunWhateverOrderTheyGetTheirTurns) {
  constexpr int kLateAfter = 50;
  std::atomic<int> early{0};
  int earlyWhileLateRan = -1;
  const qrv::test::SideBySideRound first = [&](int) { early.fetch_add(1); };
  const qrv::test::SideBySideRound late = [&](int round) {
    if (round == 0) {
      EXPECT_TRUE(qrv::test::WaitUntil([&] { return early.load(); }, [](int seen) { return seen >= kLateAfter; }));
      earlyWhileLateRan = early.load();
    }
  };
  EXPECT_TRUE(qrv::test::RunSideBySide({first, late}, 1));
  EXPECT_GE(earlyWhileLateRan, kLateAfter);
  EXPECT_GT(early.load(), earlyWhileLateRan) << "the early body stopped before the late one had run";
}

}  // namespace
