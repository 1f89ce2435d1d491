#pragma once
// The supply channels that the power sequences left switched on, per board. The supplies are the board's: the
// sites that share a board share them, so what one site raised another site's power-down must still wait for.
// Under a stop a power-down still takes every channel down in order, but waits only after a channel that may
// have been on: the wait lets that supply fall before the next one goes, and one that was already off has
// nothing to fall.
#include <array>
#include <atomic>
#include <cstdint>

#include "hw_settings.h"

namespace hw {

class SupplyMarks {
 public:
  SupplyMarks() {
    for (std::atomic<std::uint8_t>& board : marks_) board.store(kAll);
  }

  void Raised(int board, int channel) { Apply(board, Bit(channel), true); }
  void Lowered(int board, int channel) { Apply(board, Bit(channel), false); }
  // Some other path drove the supplies: nothing is known of them any more.
  void Forget(int board) { Apply(board, kAll, true); }
  // False only for a channel the sequences took down and have not raised since; a board outside the table is
  // never known to be off.
  bool MaybeOn(int board, int channel) const {
    return !IsValidBoard(board) || (marks_[board].load() & Bit(channel)) != 0;
  }

 private:
  // Until a sequence has switched them, the supplies may hold what the previous program left.
  static constexpr std::uint8_t kAll = 0xFF;
  static_assert(kChannelCount == 8, "one bit per supply channel");

  static std::uint8_t Bit(int channel) { return static_cast<std::uint8_t>(1u << channel); }
  void Apply(int board, std::uint8_t bits, bool on) {
    if (!IsValidBoard(board)) return;
    if (on)
      marks_[board].fetch_or(bits);
    else
      marks_[board].fetch_and(static_cast<std::uint8_t>(~bits));
  }

  std::array<std::atomic<std::uint8_t>, kBoardCount> marks_;
};

}  // namespace hw
