#pragma once
// Stops of the runs under way. The station's stop flag is shared by every site and each run's start clears
// it, so a site that starts a moment after a stop would otherwise erase the stop for the runs it came to.
// Every stop therefore also raises one process-wide count; a run takes the count when its start is taken and
// is stopped once the count has moved on, whatever any later start does to the flag.
#include <atomic>
#include <cstdint>

#include "port/export.h"

namespace port {

// One stop of every run under way: the stop button, the handler's end of test, HOME, a jump, the close.
PORT_API void RaiseRunStop();
// The stops raised so far. A run whose start was taken at `taken` is stopped while RunStopCount() != taken.
PORT_API std::uint64_t RunStopCount();

// The work that the calling thread's calls serve, for the scope's life. The libraries below ask
// RunStopRequested() in their waits, so that a stop cuts the run it belongs to and nothing else: not a later
// run, not a power-up that a settings window or a reload makes after the stop.
class PORT_API RunStopScope {
 public:
  // A run whose start was taken at `takenAt`: every stop raised since cuts it.
  explicit RunStopScope(std::uint64_t takenAt);
  // Work that no run's stop may cut (a module's End cycle, an engineer's single-item test): only `closing`,
  // once set, cuts it.
  explicit RunStopScope(const std::atomic<bool>& closing);
  ~RunStopScope();
  RunStopScope(const RunStopScope&) = delete;
  RunStopScope& operator=(const RunStopScope&) = delete;

  bool Stopped() const;
  // The steps of this work that its stop cut short so far (on the scope's own thread).
  std::uint32_t Cuts() const { return cuts_; }

 private:
  friend PORT_API void NoteRunCut();

  const std::uint64_t takenAt_ = 0;
  const std::atomic<bool>* const closing_ = nullptr;
  std::uint32_t cuts_ = 0;
  RunStopScope* const previous_;
};

// True when the work that the calling thread serves has been stopped; false on a thread that serves none.
PORT_API bool RunStopRequested();
// The steps that the stop of the calling thread's work cut short so far; 0 on a thread that serves none.
PORT_API std::uint32_t RunCuts();
// The calling thread's work gave up a step because of its stop (a power-up's settling delay, a sensor
// script's pause): a failure that follows is the stop's, not the module's.
PORT_API void NoteRunCut();

}  // namespace port
