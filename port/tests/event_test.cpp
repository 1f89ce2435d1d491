#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "port/clock.h"
#include "port/event.h"
#include "qrv_test/wait.h"

namespace {

using namespace std::chrono_literals;

// Linux's view of a thread of this process: 'S' while it sleeps in the kernel, as a waiter on an event does.
char ThreadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto end = line.rfind(')');  // the name in parentheses may hold spaces
  return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
}

// A thread that waits on the event once and counts itself when the event released it.
class Waiter {
 public:
  Waiter(port::Event& event, std::atomic<int>& released)
      : thread_([&] {
          tid_ = static_cast<pid_t>(::syscall(SYS_gettid));
          if (event.Wait(qrv::test::kWaitLimit.count()) == port::WaitResult::Signaled) ++released;
        }) {}
  ~Waiter() { thread_.join(); }
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;
  // Once the thread sleeps after saying who it is, the only sleep left to it is the wait on the event.
  [[nodiscard]] ::testing::AssertionResult Blocked() const {
    return qrv::test::WaitUntilEq([&] { return tid_ == 0 ? '?' : ThreadState(tid_); }, 'S');
  }

 private:
  std::atomic<pid_t> tid_{0};
  std::thread thread_;
};

TEST(EventTest, AutoResetReleasesOneWaiterPerSet) {
  port::Event event(port::Event::Reset::Auto);
  std::atomic<int> released{0};
  {
    const Waiter first(event, released);
    const Waiter second(event, released);
    ASSERT_TRUE(first.Blocked());
    ASSERT_TRUE(second.Blocked());
    event.Set();
    ASSERT_TRUE(qrv::test::WaitUntilEq([&] { return released.load(); }, 1));
    EXPECT_FALSE(event.IsSet());
    event.Set();
    EXPECT_TRUE(qrv::test::WaitUntilEq([&] { return released.load(); }, 2));
  }
  // Each Set went to a waiter of its own: had the first released both, the second would still be set.
  EXPECT_FALSE(event.IsSet());
  EXPECT_EQ(released, 2);
}

TEST(EventTest, ManualResetStaysSetUntilReset) {
  port::Event event(port::Event::Reset::Manual, true);
  EXPECT_EQ(event.Wait(0), port::WaitResult::Signaled);
  EXPECT_EQ(event.Wait(0), port::WaitResult::Signaled);
  std::thread waiter([&] { EXPECT_EQ(event.Wait(port::kInfinite), port::WaitResult::Signaled); });
  waiter.join();
  event.ResetEvent();
  EXPECT_EQ(event.Wait(0), port::WaitResult::Timeout);
}

TEST(EventTest, RealTimeoutWaitsAtLeastItsTime) {
  port::Event event;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(event.Wait(30), port::WaitResult::Timeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST(EventTest, VirtualTimeoutReturnsAtOnceAndAdvancesTheClock) {
  const port::clock::VirtualTimeScope virtualTime;
  port::Event event;
  const auto start = port::clock::Now();
  EXPECT_EQ(event.Wait(300000), port::WaitResult::Timeout);
  EXPECT_EQ(port::clock::Now() - start, 300s);
  port::clock::Sleep(5s);
  port::clock::BusyWait(1ms);
  EXPECT_EQ(port::clock::ElapsedMs(start), 305001);

  // A waiter without a time-out still needs the event.
  std::thread setter([&] { event.Set(); });
  EXPECT_EQ(event.Wait(port::kInfinite), port::WaitResult::Signaled);
  setter.join();
}

TEST(ClockTest, VirtualTimeStartsFromRealTimeAndSleepsAreShared) {
  const auto before = port::clock::Now();
  {
    const port::clock::VirtualTimeScope virtualTime;
    EXPECT_GE(port::clock::Now(), before);
    const auto start = port::clock::Now();
    std::thread a([] { port::clock::SleepMs(100); });
    std::thread b([] { port::clock::SleepMs(200); });
    a.join();
    b.join();
    EXPECT_EQ(port::clock::ElapsedMs(start), 300);
  }
  EXPECT_FALSE(port::clock::IsVirtual());
  const auto local = port::clock::NowLocal();
  EXPECT_GE(local.year, 2024);
  EXPECT_LT(local.millisecond, 1000);
}

}  // namespace
