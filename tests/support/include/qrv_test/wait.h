#pragma once
// Waiting in a test for what another thread or process does: look again and again until it holds, up to a
// deadline that no load on the machine reaches when the awaited state does come, and say what was seen last
// when it does not. A test that passes goes on as soon as the state holds.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace qrv::test {

inline constexpr std::chrono::milliseconds kWaitLimit = std::chrono::minutes(2);

struct WaitOptions {
  std::chrono::milliseconds limit = kWaitLimit;
  // Runs between two looks: a short sleep, or, on a thread that serves the UI, its events.
  std::function<void()> between = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
};

// Looks at observe() until holds(what it gave) is true. On failure the message shows the last value seen.
template <typename Observe, typename Holds>
[[nodiscard]] ::testing::AssertionResult WaitUntil(Observe&& observe, Holds&& holds, const WaitOptions& options = {}) {
  const auto deadline = std::chrono::steady_clock::now() + options.limit;
  for (;;) {
    const auto seen = observe();
    if (holds(seen)) return ::testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() > deadline) {
      return ::testing::AssertionFailure() << "not reached within " << options.limit.count()
                                           << " ms; seen last: " << ::testing::PrintToString(seen);
    }
    options.between();
  }
}

// Waits until observe() gives expected.
template <typename Observe, typename T>
[[nodiscard]] ::testing::AssertionResult WaitUntilEq(Observe&& observe, const T& expected, const WaitOptions& options = {}) {
  auto result = WaitUntil(observe, [&](const auto& seen) { return seen == expected; }, options);
  if (!result) result << "\nexpected: " << ::testing::PrintToString(expected);
  return result;
}

}  // namespace qrv::test
