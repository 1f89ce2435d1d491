/*
 * Runs several bodies at once, one thread each, and checks that each body overlapped with all the
 * others. A body has seen the others once, after one of its own rounds, every other body's round
 * count differs from the count it read when its thread began. Each thread runs at least the given
 * number of rounds. It then keeps going until every body has seen the others or the shared
 * deadline passes. The round counters and the flags are atomics shared by all threads. Run joins
 * the threads and reports each body that never saw the others.
 */
#include "qrv_test/side_by_side.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

#include "qrv_test/wait.h"

namespace qrv::test {
namespace {

class SideBySide {
 public:
  SideBySide(const std::vector<SideBySideRound>& bodies, int rounds)
      : bodies_(bodies), rounds_(rounds), done_(bodies.size()), saw_(bodies.size()) {}

  ::testing::AssertionResult Run() {
    std::vector<std::thread> threads;
    for (std::size_t self = 0; self < bodies_.size(); ++self) threads.emplace_back([this, self] { RunBody(self); });
    for (std::thread& thread : threads) thread.join();
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    for (std::size_t self = 0; self < bodies_.size(); ++self) {
      if (saw_[self].load()) continue;
      // Only the first failing body opens the message with the limit; later ones append to it.
      if (result) result = ::testing::AssertionFailure() << "within " << kWaitLimit.count() << " ms";
      result << "; body " << self << " ran " << done_[self].load() << " rounds and saw no round of every other";
    }
    return result;
  }

 private:
  bool EveryOneSawTheOthers() const {
    for (const std::atomic<bool>& saw : saw_)
      if (!saw.load()) return false;
    return true;
  }

  bool OthersMovedOn(std::size_t self, const std::vector<int>& atStart) const {
    for (std::size_t other = 0; other < done_.size(); ++other)
      if (other != self && done_[other].load() == atStart[other]) return false;
    return true;
  }

  // Nobody stops before everyone has seen the others run: a thread that stopped early would leave a late one
  // waiting for a round that never comes.
  void RunBody(std::size_t self) {
    std::vector<int> atStart;
    // Rounds that others ran before this thread began do not count as overlap.
    for (const std::atomic<int>& done : done_) atStart.push_back(done.load());
    for (int round = 0; round < rounds_ || (!EveryOneSawTheOthers() && std::chrono::steady_clock::now() < deadline_);
         ++round) {
      bodies_[self](round);
      done_[self].fetch_add(1);
      // Example with two bodies and rounds 1: body 0 finishes its round before body 1 starts, so
      // its flag stays false. It keeps looping past rounds_ until body 1 counts a round or the
      // deadline passes.
      if (!saw_[self].load() && OthersMovedOn(self, atStart)) saw_[self].store(true);
    }
  }

  const std::vector<SideBySideRound>& bodies_;
  const int rounds_;
  // The deadline is set once at construction and shared by every thread.
  const std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + kWaitLimit;
  std::vector<std::atomic<int>> done_;
  std::vector<std::atomic<bool>> saw_;
};

}  // namespace

::testing::AssertionResult RunSideBySide(const std::vector<SideBySideRound>& bodies, int rounds) {
  return SideBySide(bodies, rounds).Run();
}

}  // namespace qrv::test
