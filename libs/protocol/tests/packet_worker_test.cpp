// The worker hands a start of test to the thread that pushes it only while it has nothing before it; the
// packets of a connection are always handled in the order they came.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "packet_worker.h"
#include "port/clock.h"
#include "qrv_test/wait.h"

using protocol::PacketWorker;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = qrv::test::kWaitLimit;

class PacketWorkerTest : public ::testing::Test {
 protected:
  // Each packet: its text and whether it ran on the pushing thread. "hold" keeps the worker until Release.
  void Handle(const std::string& packet) {
    std::unique_lock lock(mutex_);
    if (packet == "hold") {
      holding_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_; });
    }
    handled_.push_back({packet, std::this_thread::get_id() == pusher_});
    changed_.notify_all();
  }
  void WaitHolding() {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, kWait, [&] { return holding_; }));
  }
  void Release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<std::pair<std::string, bool>> WaitHandled(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kWait, [&] { return handled_.size() >= count; });
    return handled_;
  }
  // What was handled up to and with `last`.
  std::vector<std::pair<std::string, bool>> WaitHandledThrough(const std::string& last) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kWait, [&] { return !handled_.empty() && handled_.back().first == last; });
    return handled_;
  }

  const std::thread::id pusher_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool released_ = false;
  std::vector<std::pair<std::string, bool>> handled_;
  PacketWorker worker_{[this](const std::string& packet, std::uint64_t) { Handle(packet); },
                       [](const std::string& packet) { return packet == "start"; }};
};

TEST_F(PacketWorkerTest, AStartWithNothingBeforeItIsHandledOnThePushingThread) {
  worker_.Push({"start"}, 1);
  EXPECT_EQ(WaitHandled(1), (std::vector<std::pair<std::string, bool>>{{"start", true}}));
  worker_.Push({"other"}, 1);
  EXPECT_EQ(WaitHandled(2), (std::vector<std::pair<std::string, bool>>{{"start", true}, {"other", false}}));
}

TEST_F(PacketWorkerTest, AStartBehindAnotherPacketWaitsItsTurnOnTheWorker) {
  worker_.Push({"hold"}, 1);
  WaitHolding();
  worker_.Push({"start"}, 1);
  worker_.Push({"other", "start"}, 1);
  Release();
  EXPECT_EQ(WaitHandled(4), (std::vector<std::pair<std::string, bool>>{
                                {"hold", false}, {"start", false}, {"other", false}, {"start", false}}));
}

// A connection the station closes takes its waiting packets with it, for the server to answer what must be;
// the one in hand is finished, and what comes later is handled.
TEST_F(PacketWorkerTest, TakingTheQueueFinishesThePacketInHandOnly) {
  worker_.Push({"hold", "a", "b"}, 7);
  WaitHolding();
  // Each keeps the connection it came from, so that a start among them is answered on that connection alone.
  EXPECT_EQ(worker_.TakeQueued(), (std::vector<PacketWorker::Received>{{"a", 7}, {"b", 7}}));
  Release();
  worker_.Push({"c"}, 1);
  EXPECT_EQ(WaitHandled(2), (std::vector<std::pair<std::string, bool>>{{"hold", false}, {"c", false}}));
}

struct GraceCase {
  const char* name;
  std::chrono::milliseconds busyFor;  // how long the packet in hand keeps the worker after the close
  std::vector<std::string> handled;
};
void PrintTo(const GraceCase& c, std::ostream* out) { *out << c.name; }

class ClosingHandler : public PacketWorkerTest, public ::testing::WithParamInterface<GraceCase> {};

// A handler that closed its connection has the packets it sent behind a busy dispatch handled when that
// dispatch ends within the second, and dropped when it ends later; what comes after is handled either way.
TEST_P(ClosingHandler, APacketBehindABusyDispatchIsHandledOnlyWithinTheGraceTime) {
  const port::clock::VirtualTimeScope virtualTime;
  worker_.Push({"hold", "a"}, 1);
  WaitHolding();
  worker_.DropQueuedAt(port::clock::Now() + 1000ms);
  port::clock::Advance(GetParam().busyFor);
  Release();
  worker_.Push({"c"}, 1);
  std::vector<std::pair<std::string, bool>> expected;
  for (const std::string& packet : GetParam().handled) expected.emplace_back(packet, false);
  EXPECT_EQ(WaitHandledThrough("c"), expected);
}

INSTANTIATE_TEST_SUITE_P(Worker, ClosingHandler,
                         ::testing::Values(GraceCase{"EndsWithinTheSecond", 999ms, {"hold", "a", "c"}},
                                           GraceCase{"EndsAfterTheSecond", 1000ms, {"hold", "c"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
