#include "port/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace port {
namespace {

// A few steps above the station's other threads: enough to be scheduled ahead of the window and log threads,
// not so much that a looping item starves them. Counted from the thread's own value, so that a station started
// at another nice value (a line's start script may set one) still raises its sites instead of lowering them.
constexpr int kRaiseSteps = 2;

}  // namespace

bool RaiseThreadPriority() {
  // On Linux a thread's nice value is its own: PRIO_PROCESS with a thread id reads and sets that thread alone.
  const auto thread = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, thread);
  if (current == -1 && errno != 0) return false;
  const int raised = std::max(current - kRaiseSteps, PRIO_MIN);
  return raised < current && setpriority(PRIO_PROCESS, thread, raised) == 0;
}

}  // namespace port
