#include "qrv_test/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

TEST(Wait, HoldsOnceAnotherThreadGetsThere) {
  std::atomic<int> step{0};
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) step.fetch_add(1);
  });
  const auto held = qrv::test::WaitUntilEq([&] { return step.load(); }, 3);
  worker.join();
  EXPECT_TRUE(held) << held.message();
}

// A state that never comes fails at the deadline and says what was seen last, and what was awaited.
TEST(Wait, AFailureShowsWhatWasSeenLast) {
  int looks = 0;
  const qrv::test::WaitOptions briefly{std::chrono::milliseconds(20), [] {}};
  const auto failed = qrv::test::WaitUntilEq([&] { return std::string("look ") + std::to_string(++looks); },
                                             std::string("never"), briefly);
  ASSERT_FALSE(failed);
  const std::string message = failed.message();
  EXPECT_NE(message.find("seen last: \"look " + std::to_string(looks) + "\""), std::string::npos) << message;
  EXPECT_NE(message.find("expected: \"never\""), std::string::npos) << message;
}

}  // namespace
