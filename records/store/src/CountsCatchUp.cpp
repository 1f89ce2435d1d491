/*
 * Counts, at most once, the runs recorded after each site's mark and hands each site's count to
 * the add callback. A failed lookup leaves the work to a later Try.
 */
#include "records/CountsCatchUp.h"

#include <utility>

namespace records {

CountsCatchUp::CountsCatchUp(QString recordsPath, CountedRuns whose, std::vector<qint64> afterUtcMsBySite,
                             std::vector<qint64> lastStartBySite, Add add)
    : m_path(std::move(recordsPath)),
      m_whose(std::move(whose)),
      m_after(std::move(afterUtcMsBySite)),
      m_lastStart(std::move(lastStartBySite)),
      m_add(std::move(add)) {}

CountsCatchUp::Tried CountsCatchUp::Try(QString* error) {
  const std::lock_guard lock(m_lock);
  if (m_done) return Tried::Done;
  const auto found = RunsRecordedAfter(m_path, m_whose, m_after, m_lastStart, error);
  if (!found) return Tried::Waits;
  // m_done is set under the lock before any add, so no later Try adds the same counts again; a
  // site with no runs gets no call.
  m_done = true;
  for (std::size_t site = 0; site < found->size(); ++site)
    if ((*found)[site].runs > 0) m_add(static_cast<int>(site), (*found)[site]);
  return Tried::Done;
}

}  // namespace records
