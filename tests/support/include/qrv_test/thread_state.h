#pragma once
// What another thread of this process is doing, as the kernel sees it: the sign that a thread has reached a
// lock or a condition it must wait on, where a test would otherwise give it a quiet spell and hope.
#include <sys/types.h>

namespace qrv::test {

// The calling thread's kernel id, for another thread to look at.
pid_t CurrentThreadId();

// True while the thread tid of this process sleeps in the system call of that number (SYS_poll, ...).
bool ThreadSleepsIn(pid_t tid, long call);

// True while the thread tid of this process sleeps in a futex wait (a mutex, a reader-writer lock or a
// condition variable held by someone else).
bool ThreadWaitsOnFutex(pid_t tid);

}  // namespace qrv::test
