#pragma once
// The supply channels that the power sequences left switched on, per board and site. Under a stop a
// power-down still takes every channel down in order, but waits only after a channel that may have been on:
// the wait lets that supply fall before the next one goes, and one that was already off has nothing to fall.
#include <array>
#include <atomic>
#include <cstdint>

#include "hw_settings.h"

namespace hw {

class SupplyMarks {
 public:
  static constexpr int kSites = 8;

  SupplyMarks() {
    for (auto& board : marks_)
      for (std::atomic<std::uint8_t>& site : board) site.store(kAll);
  }

  void Raised(int board, int site, int channel) { Apply(board, site, Bit(channel), true); }
  void Lowered(int board, int site, int channel) { Apply(board, site, Bit(channel), false); }
  // Some other path drove the supplies: nothing is known of them any more.
  void Forget(int board, int site) { Apply(board, site, kAll, true); }
  // False only for a channel the sequences took down and have not raised since; a board or site outside the
  // table is never known to be off.
  bool MaybeOn(int board, int site, int channel) const {
    return !Known(board, site) || (marks_[board][site].load() & Bit(channel)) != 0;
  }

 private:
  // Until a sequence has switched them, the supplies may hold what the previous program left.
  static constexpr std::uint8_t kAll = 0xFF;
  static_assert(kChannelCount == 8, "one bit per supply channel");

  static std::uint8_t Bit(int channel) { return static_cast<std::uint8_t>(1u << channel); }
  static bool Known(int board, int site) { return IsValidBoard(board) && site >= 0 && site < kSites; }
  void Apply(int board, int site, std::uint8_t bits, bool on) {
    if (!Known(board, site)) return;
    if (on)
      marks_[board][site].fetch_or(bits);
    else
      marks_[board][site].fetch_and(static_cast<std::uint8_t>(~bits));
  }

  std::array<std::array<std::atomic<std::uint8_t>, kSites>, kBoardCount> marks_;
};

}  // namespace hw
