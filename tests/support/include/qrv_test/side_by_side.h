#pragma once
// Threads a test means to run at once. A loaded machine may run them one after another, and a test of what they
// do side by side then passes without testing it; so each goes on past its own rounds until every other one has
// finished a round while it ran.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qrv::test {

// One round of a thread's work; round counts from 0.
using SideBySideRound = std::function<void(int round)>;

// Runs each body on a thread of its own, round after round. Every one does at least `rounds` and goes on until
// each body has seen every other finish a round since its own first one, or kWaitLimit has passed; a failure
// names the bodies that saw none.
[[nodiscard]] ::testing::AssertionResult RunSideBySide(const std::vector<SideBySideRound>& bodies, int rounds);

}  // namespace qrv::test
