#pragma once
// The runs a site counted while their record had not committed, kept with the site's counts ([LOT_COUNT_<site>]
// RECORD_WAITS, in the same write as TOTAL): a stored count always carries its waits and a refused one neither,
// so the next start keeps as runs without record exactly the counted runs whose record never reached the file.
// A wait leaves at the site's next store of its counts once its commit flag is set. Under the counts' lock.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/RecordWait.h"

inline constexpr char kRecordWaitsKey[] = "RECORD_WAITS";
// The waits of the lots the site has left, each under the lot it was counted in ("<lot>:<start>,<start>|<lot>:..."
// with the lot percent-encoded): a lot's change or a reset of the counts keeps them until their record is in the
// file, so that a kill before the file takes writes again leaves them to the next start as that lot's.
inline constexpr char kLeftLotWaitsKey[] = "RECORD_WAITS_OF_LOTS_LEFT";
// The most waits a site keeps: the counts' section is written whole at every run. The runs of an outage past it
// go without word, as its site says once.
inline constexpr std::size_t kRecordWaitLimit = 2048;

class RecordWaits {
 public:
  struct Parsed {
    std::vector<std::int64_t> starts;
    std::size_t garbled = 0;  // entries that name no start time
    std::size_t beyond = 0;   // entries past kRecordWaitLimit
  };
  // The stored value: start times (ms since the epoch) separated by commas; one after `latestMs` names no run
  // counted before it.
  static Parsed Parse(std::string_view text, std::int64_t latestMs);
  // The starts of one lot; an empty lot is the counts' own.
  struct LotWaits {
    std::string lot;
    std::vector<std::int64_t> starts;
  };
  struct ParsedLeft {
    std::vector<LotWaits> lots;
    std::size_t garbled = 0;  // entries that name no start time, or of a lot that is not written as one
    std::size_t beyond = 0;
  };
  static ParsedLeft ParseLeft(std::string_view text, std::int64_t latestMs);
  // Room for the longest value the station writes, and more: a longer one is cut, and its entries past the
  // limit are skipped anyway.
  static constexpr std::size_t kReadBuffer = (kRecordWaitLimit + 1) * 21;

  enum class Added { Yes, Full, FirstFull };
  Added Add(const records::RecordWait& wait);
  // The counts' own waits (their lot the station's when they were stored) and those of lots the site left.
  void Load(const std::vector<std::int64_t>& starts, const std::vector<LotWaits>& left);
  // The counts start again: their waits stay, each under the lot it was counted in.
  void LeaveLot();
  void DropCommitted();
  std::string Text() const;      // the counts' own
  std::string LeftText() const;  // of the lots left
  // The loaded waits no writer has been given yet, by lot.
  std::vector<LotWaits> Unhanded() const;
  // Each of `handed` (of Unhanded's starts) waits for its flag from now on, under the lot it was handed with.
  void Handed(const std::vector<records::RecordWait>& handed);

 private:
  std::vector<records::RecordWait> m_waits;  // the counts' own
  std::vector<records::RecordWait> m_left;   // of lots the site left
  bool m_fullSaid = false;  // once until the waits are gone
};
