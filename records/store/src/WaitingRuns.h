#pragma once
// The notes of the runs that waited for the records file, which an earlier build kept beside it so that a station
// ended while runs waited left word of them. This build writes none: a site keeps the start of a run it counted
// while the run's record had not committed with its counts ([LOT_COUNT_<site>] RECORD_WAITS, in the same write).
// A station upgraded with such a file still reads it at its start, and each noted run that did not reach the file
// is kept as a run without record. One line of JSON a run; the file goes once nothing waits.
#include <QString>

#include <functional>
#include <vector>

#include "records/RunRecord.h"

namespace records {

inline constexpr char kWaitingFileName[] = "records-waiting.jsonl";
// The most notes read: what an earlier build wrote at most.
inline constexpr qint64 kWaitingNoteLimit = 100000;
// Read no further: a note takes under 300 bytes, so the file's most notes take less than half of it.
inline constexpr qint64 kWaitingFileLimit = 64LL * 1024 * 1024;

class WaitingRuns {
 public:
  explicit WaitingRuns(const QString& folder);

  // The notes a station left, kWaitingNoteLimit at most; a note cut short by its end is skipped. Before the writer
  // starts.
  std::vector<UnrecordedRun> Read();
  // Removes the file when `nothingWaits`. The writer's thread.
  void ClearIf(const std::function<bool()>& nothingWaits);

 private:
  const QString m_path;
};

}  // namespace records
