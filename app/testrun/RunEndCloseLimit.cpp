#include "RunEndCloseLimit.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::chrono::seconds kRestOfTheRun{30};
// Past this the library's figure is a mistake: eight supplies at their longest settle and a script of pauses.
constexpr std::int64_t kMaxPowerDownMs = 60 * 60 * 1000;

}  // namespace

std::chrono::milliseconds RunEndCloseLimit(port::ModuleHandle hardware) {
  using PowerDownStopMs_Fn = std::int64_t (*)();
  const auto powerDown = hardware ? port::FindFunction<PowerDownStopMs_Fn>(hardware, "PowerDownStopMs") : nullptr;
  const std::int64_t ms = powerDown ? std::clamp<std::int64_t>(powerDown(), 0, kMaxPowerDownMs) : 0;
  return std::chrono::milliseconds(ms) + kRestOfTheRun;
}
