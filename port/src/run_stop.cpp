#include "port/run_stop.h"

#include <atomic>

namespace port {
namespace {

std::atomic<std::uint64_t> stopCount{0};
thread_local RunStopScope* currentRun = nullptr;

}  // namespace

void RaiseRunStop() { stopCount.fetch_add(1); }

std::uint64_t RunStopCount() { return stopCount.load(); }

RunStopScope::RunStopScope(std::uint64_t takenAt) : takenAt_(takenAt), previous_(currentRun) { currentRun = this; }

RunStopScope::~RunStopScope() { currentRun = previous_; }

bool RunStopRequested() { return currentRun != nullptr && currentRun->Stopped(); }

void NoteRunCut() {
  if (currentRun != nullptr) ++currentRun->cuts_;
}

}  // namespace port
