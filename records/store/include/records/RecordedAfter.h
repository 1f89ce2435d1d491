#pragma once
// A station killed between a run's record and its count leaves the run recorded and not counted. The counts keep
// the end time of the last run they took, so that the next start can find such runs in the records and add them.
#include <QString>

#include <optional>

namespace records {

struct RecordedRuns {
  qint64 runs = 0;
  qint64 passed = 0;
  qint64 lastEndUtcMs = 0;  // 0 when there is none
};

// The runs of `site` in `lot` that ended after `afterUtcMs`, read from the records file at `recordsPath` without
// ever making it. A file that is not there holds none; nullopt with `error` set when the file cannot be read.
std::optional<RecordedRuns> RunsRecordedAfter(const QString& recordsPath, int site, const QString& lot,
                                              qint64 afterUtcMs, QString* error);

}  // namespace records
