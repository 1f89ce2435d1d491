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
  // Room for the longest value the station writes, and more: a longer one is cut, and its entries past the
  // limit are skipped anyway.
  static constexpr std::size_t kReadBuffer = (kRecordWaitLimit + 1) * 21;

  enum class Added { Yes, Full, FirstFull };
  Added Add(const records::RecordWait& wait);
  void Load(const std::vector<std::int64_t>& starts);
  void Clear();
  void DropCommitted();
  std::string Text() const;
  // The loaded waits no writer has been given yet.
  std::vector<std::int64_t> Unhanded() const;
  // Each of `handed` (of Unhanded's starts) waits for its flag from now on.
  void Handed(const std::vector<records::RecordWait>& handed);

 private:
  std::vector<records::RecordWait> m_waits;
  bool m_fullSaid = false;  // once until the waits are gone
};
