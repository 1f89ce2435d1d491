#include "qrv_test/thread_state.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace qrv::test {

pid_t CurrentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

bool ThreadSleepsIn(pid_t tid, long call) {
  // The file names the system call a blocked thread sleeps in by its number, or says "running".
  std::ifstream syscall("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string number;
  return static_cast<bool>(syscall >> number) && number == std::to_string(call);
}

bool ThreadWaitsOnFutex(pid_t tid) { return ThreadSleepsIn(tid, SYS_futex); }

}  // namespace qrv::test
