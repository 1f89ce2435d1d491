#pragma once
// The notes of the runs that wait for the records file, kept beside it so that a station ended while runs wait
// leaves word of them: the next start finds the notes, and each noted run that did not reach the file is kept
// as a run without record. One line of JSON a run; the file goes once nothing waits.
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "records/RunRecord.h"

namespace records {

inline constexpr char kWaitingFileName[] = "records-waiting.jsonl";
// The most notes the file holds. A file the station never writes (one of a newer version than it writes) would
// otherwise take a note a run for as long as the station tests.
inline constexpr qint64 kWaitingNoteLimit = 100000;
// Read no further: a note takes under 300 bytes, so the file's most notes take less than half of it.
inline constexpr qint64 kWaitingFileLimit = 64LL * 1024 * 1024;

class WaitingRuns {
 public:
  explicit WaitingRuns(const QString& folder);

  enum class Noted {
    Yes,          // or the disk took nothing: the run then goes without word, as its count does
    Full,         // the file holds kWaitingNoteLimit notes
    FirstRefused  // the first run the full file refused since it was started
  };
  // Any thread.
  Noted Note(const UnrecordedRun& run);
  // The notes a station left, kWaitingNoteLimit at most; a note cut short by its end is skipped.
  std::vector<UnrecordedRun> Read();
  // Removes the file when `nothingWaits`, asked while no note can be added.
  void ClearIf(const std::function<bool()>& nothingWaits);

 private:
  QByteArray Text() const;  // under m_lock

  const QString m_path;
  std::mutex m_lock;
  std::optional<qint64> m_notes;  // the file's lines, once counted
  bool m_refused = false;
};

}  // namespace records
