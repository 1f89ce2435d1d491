#pragma once
// The supply channels that the power sequences left switched on, per board. The supplies are the board's: the
// sites that share a board share them, so what one site raised another site's power-down must still wait for.
// Under a stop a power-down still takes every channel down in order, but waits only after a channel that may
// have been on: the wait lets that supply fall before the next one goes, and one that was already off has
// nothing to fall.
#include <array>
#include <cstdint>
#include <mutex>

#include "hw_settings.h"

namespace hw {

class SupplyMarks {
 public:
  // Each runs `setSupply`, the board call that sets the channel, and records what it did in one step under the
  // board's lock: two sites of a board switching one supply at once leave the mark as the supply stands.
  template <typename SetSupply>
  int Raise(int board, int channel, SetSupply setSupply) {
    if (!IsValidBoard(board)) return setSupply();
    const std::lock_guard lock(locks_[board]);
    const int result = setSupply();
    marks_[board] |= Bit(channel);  // a failed call may still have raised it
    return result;
  }
  // `wasOn`: whether the channel may have been on before the call.
  template <typename SetSupply>
  int Lower(int board, int channel, SetSupply setSupply, bool& wasOn) {
    wasOn = true;
    if (!IsValidBoard(board)) return setSupply();
    const std::lock_guard lock(locks_[board]);
    wasOn = (marks_[board] & Bit(channel)) != 0;
    const int result = setSupply();
    if (result == 1) marks_[board] &= static_cast<std::uint8_t>(~Bit(channel));
    return result;
  }
  // Whether a channel that the model switches (`powerOn` 1) may still be on.
  bool AnyMayBeOn(int board, const std::array<int, kChannelCount>& powerOn) {
    if (!IsValidBoard(board)) return true;
    const std::lock_guard lock(locks_[board]);
    for (int c = 0; c < kChannelCount; ++c) {
      if (powerOn[c] == 1 && (marks_[board] & Bit(c)) != 0) return true;
    }
    return false;
  }
  // Some other path drove the supplies: nothing is known of them any more.
  void Forget(int board) {
    if (!IsValidBoard(board)) return;
    const std::lock_guard lock(locks_[board]);
    marks_[board] = kAll;
  }

 private:
  // Until a sequence has switched them, the supplies may hold what the previous program left.
  static constexpr std::uint8_t kAll = 0xFF;
  static_assert(kChannelCount == 8, "one bit per supply channel");

  static std::uint8_t Bit(int channel) { return static_cast<std::uint8_t>(1u << channel); }

  std::array<std::mutex, kBoardCount> locks_;
  std::array<std::uint8_t, kBoardCount> marks_ = {kAll, kAll, kAll, kAll};
};

}  // namespace hw
