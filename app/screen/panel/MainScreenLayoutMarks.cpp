// The marks of the runs whose result goes out before their count (ToldMarks.h), kept beside the counts: the
// count's write names the run it took, and a start counts a run whose mark a station's end left ahead of its count.
#include <algorithm>
#include <filesystem>
#include <string>

#include "MainScreenLayout.h"
#include "ModelSettings.h"
#include "PlatformErrorLog.h"
#include "SiteModel.h"
#include "Util.h"
#include "port/text.h"

namespace {

char Letter(int site) { return static_cast<char>('A' + site); }

}  // namespace

std::string MainScreenLayout::MarksFolder() {
  return std::filesystem::path(ProgramFilePath(ModelSettings::GetConfigIniPath())).parent_path().string();
}

void MainScreenLayout::NoteRunStart(int site, std::int64_t startUtcMs) {
  if (site < 0 || site >= GetSiteCount()) return;
  const std::lock_guard lock(m_statsLock);
  m_runStart[static_cast<std::size_t>(site)] = startUtcMs;
}

bool MainScreenLayout::MarkRun(int site, bool pass, std::string* error) {
  if (site < 0 || site >= GetSiteCount()) return true;
  ToldRun run{0, pass};
  {
    const std::lock_guard lock(m_statsLock);
    run.startUtcMs = m_runStart[static_cast<std::size_t>(site)];
  }
  return m_told.Mark(MarksFolder(), site, run, error);
}

std::string MainScreenLayout::MarkFile(int site) const { return ToldMarks::PathOf(MarksFolder(), site); }

bool MainScreenLayout::MarksTakeWrites() { return m_told.FolderTakesWrites(MarksFolder()); }

std::int64_t MainScreenLayout::LastCountedStart(int site) {
  if (site < 0 || site >= GetSiteCount()) return 0;
  const std::lock_guard lock(m_statsLock);
  return m_lastCountedStart[static_cast<std::size_t>(site)];
}

std::uint64_t MainScreenLayout::CountToldRun(int site, const ToldRun& run, bool keepWithoutRecord) {
  const auto index = static_cast<std::size_t>(site);
  m_models[index]->AddYield(run.pass);
  if (keepWithoutRecord) KeepRecordWait(site, records::RecordWait{run.startUtcMs, {}});
  // Its end is not known: the records' catch-up knows the run by its start as counted, and the site's runs before
  // it, which ended before it started, by the time.
  m_lastCountedStart[index] = run.startUtcMs;
  m_countedUntil[index] = std::max(m_countedUntil[index], run.startUtcMs);
  m_loadedYield[index].clear();
  return NoteUnstored(site);
}

// A mark the counts' write already names is of a counted run; one of another place is that place's to count.
std::optional<std::uint64_t> MainScreenLayout::TakeToldMark(const std::string& folder, int site,
                                                            const ToldMarks::Found& found, bool keepWithoutRecord) {
  if (found.kind == ToldMarks::Found::Kind::Elsewhere) {
    LogPlatformError("Counts: site %c: %s marks a run of the station at %s, not this one: not counted here, removed",
                     Letter(site), ToldMarks::PathOf(folder, site).c_str(), found.detail.c_str());
    m_told.Remove(folder, site);
    return std::nullopt;
  }
  if (found.kind == ToldMarks::Found::Kind::Unread) {
    LogPlatformError("Counts: site %c: %s holds no mark this station reads (%s): not counted", Letter(site),
                     ToldMarks::PathOf(folder, site).c_str(), found.detail.c_str());
    return std::nullopt;
  }
  std::optional<std::uint64_t> change;
  {
    const std::lock_guard lock(m_statsLock);
    if (found.run.startUtcMs != m_lastCountedStart[static_cast<std::size_t>(site)])
      change = CountToldRun(site, found.run, keepWithoutRecord);
  }
  if (change)
    m_told.Keep(folder, site, found.run.startUtcMs);
  else
    m_told.Remove(folder, site);
  return change;
}

bool MainScreenLayout::CountToldRuns(bool keepWithoutRecord) {
  const std::string folder = MarksFolder();
  std::uint64_t change = 0;
  int runs = 0, passed = 0;
  std::string sites;
  for (int site = 0; site < GetSiteCount(); ++site) {
    const ToldMarks::Found found = m_told.Read(folder, site);
    if (found.kind == ToldMarks::Found::Kind::None) continue;
    const std::optional<std::uint64_t> counted = TakeToldMark(folder, site, found, keepWithoutRecord);
    if (!counted) continue;
    change = *counted;
    ++runs;
    passed += found.run.pass ? 1 : 0;
    sites += port::Format("%ssite %c 1", sites.empty() ? "" : ", ", Letter(site));
  }
  if (runs == 0) return true;
  const bool stored = StoreChanges(change);
  LogPlatformError("Counts: %d runs whose result may have reached the handler had no count when the station ended "
                   "(%s): added, %d passed%s",
                   runs, sites.c_str(), passed, stored ? "" : "; the counts could not be stored");
  for (int site = 0; site < GetSiteCount(); ++site) ShowAverages(site);
  return stored;
}
