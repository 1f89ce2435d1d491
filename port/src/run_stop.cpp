/*
 * Stop requests for runs: RaiseRunStop bumps a process-wide counter, and the innermost
 * RunStopScope of the calling thread reports stopped once that counter differs from the value it
 * was given, or, when built from a flag, once the flag is set.
 */
#include "port/run_stop.h"

namespace port {
namespace {

std::atomic<std::uint64_t> stopCount{0};
// Scopes nest per thread, and each destructor restores the one it replaced, so they must end in
// reverse order of construction.
thread_local RunStopScope* currentRun = nullptr;

}  // namespace

void RaiseRunStop() { stopCount.fetch_add(1); }

std::uint64_t RunStopCount() { return stopCount.load(); }

RunStopScope::RunStopScope(std::uint64_t takenAt) : takenAt_(takenAt), previous_(currentRun) { currentRun = this; }

RunStopScope::RunStopScope(const std::atomic<bool>& closing) : closing_(&closing), previous_(currentRun) {
  currentRun = this;
}

RunStopScope::~RunStopScope() { currentRun = previous_; }

bool RunStopScope::Stopped() const { return closing_ != nullptr ? closing_->load() : RunStopCount() != takenAt_; }

bool RunStopRequested() { return currentRun != nullptr && currentRun->Stopped(); }

std::uint32_t RunCuts() { return currentRun != nullptr ? currentRun->Cuts() : 0; }

void NoteRunCut() {
  if (currentRun != nullptr) ++currentRun->cuts_;
}

}  // namespace port
