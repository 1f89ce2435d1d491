// Raising a thread's priority touches that thread alone, and a refusal leaves it running as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "port/thread_priority.h"

namespace {

int NiceOf(pid_t thread) { return getpriority(PRIO_PROCESS, static_cast<id_t>(thread)); }
pid_t ThisThread() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// From the station's own value and from others (a station started at another nice value): a raise lifts the
// thread two steps where the system allows it (root may), and never lowers it.
TEST(ThreadPriorityTest, RaisesTheCallingThreadAloneOrLeavesItAsItWas) {
  const bool mayRaise = geteuid() == 0;
  for (const int movedFirst : {-5, 0, 5}) {
    const int processNice = NiceOf(ThisThread());
    int niceBefore = 0, niceAfter = 0;
    bool moved = true, raised = false;
    std::thread worker([&] {
      if (movedFirst != 0)
        moved = setpriority(PRIO_PROCESS, static_cast<id_t>(ThisThread()), processNice + movedFirst) == 0;
      niceBefore = NiceOf(ThisThread());
      raised = port::RaiseThreadPriority();
      niceAfter = NiceOf(ThisThread());
    });
    worker.join();
    if (!moved) continue;  // below the process's value only with the right to raise
    if (mayRaise) {
      EXPECT_EQ(raised, niceBefore > -20) << "from " << niceBefore;
      EXPECT_EQ(niceAfter, std::max(niceBefore - 2, -20)) << "from " << niceBefore;
    } else {
      EXPECT_EQ(niceAfter, raised ? niceBefore - 2 : niceBefore) << "from " << niceBefore;
    }
    EXPECT_EQ(NiceOf(ThisThread()), processNice) << "the other threads keep their priority";
  }
}

}  // namespace
