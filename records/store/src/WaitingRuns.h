#pragma once
// The notes of the runs that wait for the records file, kept beside it so that a station ended while runs wait
// leaves word of them: the next start finds the notes, and each noted run that did not reach the file is kept
// as a run without record. One line of JSON a run; the file goes once nothing waits.
#include <QString>

#include <functional>
#include <mutex>
#include <vector>

#include "records/RunRecord.h"

namespace records {

inline constexpr char kWaitingFileName[] = "records-waiting.jsonl";
// Read no further: a note takes under 300 bytes, the waiting runs' bound times that is far less.
inline constexpr qint64 kWaitingFileLimit = 64LL * 1024 * 1024;

class WaitingRuns {
 public:
  explicit WaitingRuns(const QString& folder);

  // Any thread. A disk that takes nothing takes no note either: the run then goes without word, as its
  // count does.
  void Note(const UnrecordedRun& run);
  // The notes a station left; a note cut short by its end is skipped.
  std::vector<UnrecordedRun> Read() const;
  // Removes the file when `nothingWaits`, asked while no note can be added.
  void ClearIf(const std::function<bool()>& nothingWaits);

 private:
  const QString m_path;
  mutable std::mutex m_lock;
};

}  // namespace records
