#pragma once
// A station killed between a run's record and its count leaves the run recorded and not counted. The counts keep
// the end time of the last run they took, so that the next start can find such runs in the records and add them.
#include <QString>

#include <limits>
#include <optional>
#include <vector>

namespace records {

struct RecordedRuns {
  qint64 runs = 0;
  qint64 passed = 0;
  qint64 lastEndUtcMs = 0;  // 0 when there is none
};

// Whose runs the counts take: one model's, in one lot. Models made from one template share their lot's name.
// A catch-up tried again later is held to the runs of the starts before it, which the counts of its own start
// take as they end.
struct CountedRuns {
  QString model;
  QString lot;
  qint64 endedByUtcMs = std::numeric_limits<qint64>::max();
};

// For each site (the index of `afterUtcMsBySite`), the runs of `whose` that ended after its time there (and by
// `whose.endedByUtcMs`), of the station the file is now (its newest station row); a site whose time is 0 or less is
// not asked and holds none. The run that started at the site's `lastStartBySite` (0 or none: no such run) is the
// counts' already: a start counts a run the station ended before its count by its mark alone, whose end the counts
// never learn. Read from the records file at `recordsPath` in one statement, without ever making the file. A file
// that is not there holds none; nullopt with `error` set when the file cannot be read.
std::optional<std::vector<RecordedRuns>> RunsRecordedAfter(const QString& recordsPath, const CountedRuns& whose,
                                                           const std::vector<qint64>& afterUtcMsBySite,
                                                           const std::vector<qint64>& lastStartBySite,
                                                           QString* error);

}  // namespace records
