#pragma once
// Calls handed to another thread through Qt's event queue. Qt orders such a hand-off with locks of its own,
// which ThreadSanitizer cannot see, as Qt is not built with it: every call queued on a worker and run on the
// UI thread would read as a race with what the worker wrote before it queued the call. The sender releases
// the call as it queues it and the receiver acquires it as it runs it. Outside a ThreadSanitizer build the
// two are empty and a call goes through unwrapped.
#include <QMetaObject>
#include <QObject>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define PORT_HAND_OFF_ANNOTATED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PORT_HAND_OFF_ANNOTATED 1
#endif
#endif

#ifdef PORT_HAND_OFF_ANNOTATED
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace port {

// What a thread did before ReleaseHandOff(token) happens before what another does after AcquireHandOff(token).
inline void ReleaseHandOff([[maybe_unused]] const void* token) {
#ifdef PORT_HAND_OFF_ANNOTATED
  __tsan_release(const_cast<void*>(token));
#endif
}

inline void AcquireHandOff([[maybe_unused]] const void* token) {
#ifdef PORT_HAND_OFF_ANNOTATED
  __tsan_acquire(const_cast<void*>(token));
#endif
}

#ifdef PORT_HAND_OFF_ANNOTATED
// The call as it travels, with its own place as the token: each copy releases what its thread did once it
// stands in its new place (Qt moves it into the queued event last), running it acquires that and releases
// what the call did, and destroying it, on whichever side Qt drops its last reference, acquires again.
template <typename Fn>
class HandedOffCall {
 public:
  explicit HandedOffCall(Fn call) : call_(std::move(call)) { ReleaseHandOff(this); }
  HandedOffCall(const HandedOffCall& other) : call_(other.call_) { ReleaseHandOff(this); }
  HandedOffCall(HandedOffCall&& other) noexcept(std::is_nothrow_move_constructible_v<Fn>)
      : call_(std::move(other.call_)) {
    ReleaseHandOff(this);
  }
  HandedOffCall& operator=(const HandedOffCall&) = delete;
  HandedOffCall& operator=(HandedOffCall&&) = delete;
  ~HandedOffCall() { AcquireHandOff(this); }

  void operator()() {
    AcquireHandOff(this);
    call_();
    ReleaseHandOff(this);
  }

 private:
  Fn call_;
};

template <typename Fn>
auto HandedOff(Fn&& call) {
  return HandedOffCall<std::decay_t<Fn>>(std::forward<Fn>(call));
}
#else
template <typename Fn>
auto HandedOff(Fn&& call) {
  return std::decay_t<Fn>(std::forward<Fn>(call));
}
#endif

// Runs the call on the receiver's thread, from its event loop; a receiver deleted first drops it.
template <typename Fn>
void QueueCall(QObject* receiver, Fn&& call) {
  QMetaObject::invokeMethod(receiver, HandedOff(std::forward<Fn>(call)), Qt::QueuedConnection);
}

}  // namespace port
