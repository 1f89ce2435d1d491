// Raising a thread's priority touches that thread alone, and a refusal leaves it running as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "port/thread_priority.h"

namespace {

int NiceOf(pid_t thread) { return getpriority(PRIO_PROCESS, static_cast<id_t>(thread)); }
pid_t ThisThread() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// From the station's own value and from others (a station started at another nice value; below it only where
// the system allows): a raise never lowers a thread.
TEST(ThreadPriorityTest, RaisesTheCallingThreadAloneOrLeavesItAsItWas) {
  for (const int movedFirst : {-5, 0, 5}) {
    const int processNice = NiceOf(ThisThread());
    int niceBefore = 0, niceAfter = 0;
    bool raised = false;
    std::thread worker([&] {
      if (movedFirst != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(ThisThread()), processNice + movedFirst);
      niceBefore = NiceOf(ThisThread());
      raised = port::RaiseThreadPriority();
      niceAfter = NiceOf(ThisThread());
    });
    worker.join();
    if (raised)
      EXPECT_LT(niceAfter, niceBefore) << "from " << niceBefore;
    else
      EXPECT_EQ(niceAfter, niceBefore) << "a refused raise changes nothing, from " << niceBefore;
    EXPECT_EQ(NiceOf(ThisThread()), processNice) << "the other threads keep their priority";
  }
}

}  // namespace
