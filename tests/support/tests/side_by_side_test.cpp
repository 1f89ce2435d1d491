#include "qrv_test/side_by_side.h"

#include <gtest/gtest.h>

#include <atomic>

#include "qrv_test/wait.h"

namespace {

// A body whose one round waits for many rounds of the other: the other must go on past its own one round while
// the late one runs, or the late one waits in vain.
TEST(SideBySide, ABodyGoesOnPastItsRoundsWhileAnotherStillRuns) {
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
}

}  // namespace
