#pragma once
// The start's catch-up of the counts (RecordedAfter.h) waits for records it cannot read yet: a damaged file, or
// the carry of one into a new file. It is kept until the records read, and held to the runs of the starts before
// it, so that the counts of its own start, which take their runs as they end, neither lose it nor share a run
// with it. Any thread; the runs are added once.
#include <QString>

#include <functional>
#include <mutex>
#include <vector>

#include "records/RecordedAfter.h"

namespace records {

class CountsCatchUp {
 public:
  // Adds a site's runs to its counts; called with none of them twice.
  using Add = std::function<void(int site, const RecordedRuns& runs)>;
  enum class Tried { Done, Waits };

  // `whose.endedByUtcMs` is the start's moment: the runs after it are its own counts'. The sites' times and last
  // starts are as RunsRecordedAfter takes them.
  CountsCatchUp(QString recordsPath, CountedRuns whose, std::vector<qint64> afterUtcMsBySite,
                std::vector<qint64> lastStartBySite, Add add);

  // Reads the runs and adds them, once; Waits with `error` set while the records cannot be read, Done ever after.
  Tried Try(QString* error);
  const CountedRuns& Whose() const { return m_whose; }

 private:
  const QString m_path;
  const CountedRuns m_whose;
  const std::vector<qint64> m_after;
  const std::vector<qint64> m_lastStart;
  const Add m_add;
  std::mutex m_lock;  // held across the read and the adds: a second caller finds them done
  bool m_done = false;
};

}  // namespace records
