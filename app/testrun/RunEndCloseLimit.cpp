#include "RunEndCloseLimit.h"

#include <algorithm>
#include <cstdint>

#include "QRV_PowerDelay.h"
#include "port/text.h"
#include "util/CountRule.h"

namespace {
constexpr std::chrono::seconds kRestOfTheRun{30};
}  // namespace

std::chrono::milliseconds RunEndCloseLimit(const std::string& sensorIni) {
  std::int64_t settles = 0;
  for (int channel = 1; channel <= kQrvPowerChannels; ++channel) {
    const std::string key = port::Format("HW_PowerDelay%d", channel);
    settles += std::max(0, util::ini::ReadCount(sensorIni, "QRV_HW", key.c_str(), 0, kQrvMaxPowerDelayMs));
  }
  return std::chrono::milliseconds(settles) + kRestOfTheRun;
}
