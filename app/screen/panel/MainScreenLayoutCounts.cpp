// The lot counts of the sites: yield rows and average times, kept in the model's Config.ini [LOT_COUNT_<i>].
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "FontStatic.h"
#include "GridCtrl.h"
#include "MainScreenLayout.h"
#include "ModelSettings.h"
#include "PlatformErrorLog.h"
#include "SiteModel.h"
#include "Util.h"
#include "port/ini_sections.h"
#include "port/ini.h"
#include "port/text.h"
#include "port/ui_thread.h"

namespace {

std::string LotSection(int site) { return port::Format("LOT_COUNT_%d", site); }

char Letter(int site) { return static_cast<char>('A' + site); }

// A clock set back after a run was counted still finds its start no later than this past the load's time.
constexpr std::int64_t kClockSlackMs = 24LL * 60 * 60 * 1000;

// Beside TOTAL: the start of the last run the counts took, which its mark names too.
constexpr char kLastCountedStartKey[] = "LAST_COUNTED_START_MS";

// Read whole from the file, past the length a setting's value is cut to: a site's waits run to kRecordWaitLimit
// starts, with the names of the lots left beside theirs.
std::string_view StoredWaits(const port::ini::Document* document, int site, const char* key) {
  const std::string* stored = document ? document->Find(LotSection(site), key) : nullptr;
  return stored ? std::string_view(*stored) : "";
}

// A value the station did not write is skipped, said once at the load; what it could read stays.
void SaySkipped(int site, const char* key, const std::string& config, std::size_t garbled, std::size_t beyond) {
  const std::string section = LotSection(site);
  if (garbled > 0)
    LogPlatformError("Counts: site %c: %zu entries of [%s] %s in %s name no run's start: skipped", Letter(site),
                     garbled, section.c_str(), key, config.c_str());
  if (beyond > 0)
    LogPlatformError("Counts: site %c: [%s] %s in %s holds %zu runs beyond its most, %zu: skipped", Letter(site),
                     section.c_str(), key, config.c_str(), beyond, kRecordWaitLimit);
}

void LoadRecordWaits(int site, const std::string& config, RecordWaits* waits) {
  const std::shared_ptr<const port::ini::Document> document = port::ini::ReadDocument(ProgramFilePath(config));
  const std::int64_t latest = QDateTime::currentMSecsSinceEpoch() + kClockSlackMs;
  const RecordWaits::Parsed own =
      RecordWaits::Parse(StoredWaits(document.get(), site, kRecordWaitsKey).substr(0, RecordWaits::kReadBuffer), latest);
  SaySkipped(site, kRecordWaitsKey, config, own.garbled, own.beyond);
  const RecordWaits::ParsedLeft left = RecordWaits::ParseLeft(StoredWaits(document.get(), site, kLeftLotWaitsKey), latest);
  SaySkipped(site, kLeftLotWaitsKey, config, left.garbled, left.beyond);
  waits->Load(own.starts, left.lots);
}

CFontStatic* At(std::vector<CFontStatic*>* list, int site) {
  if (list == nullptr || site < 0 || site >= static_cast<int>(list->size())) return nullptr;
  return (*list)[static_cast<std::size_t>(site)];
}

}  // namespace

std::string MainScreenLayout::FormatYield(int pass, int total) {
  if (total <= 0) return "0%";
  const float percent = static_cast<float>(pass) / static_cast<float>(total) * 100.0f;
  std::string text = port::Format("%f", static_cast<double>(percent)).substr(0, 5);
  if (text == "100.0") text = "100";
  if (text == "0.000") text = "0";
  return text + "%";
}

// The waits go in the same write as the counts: a count stored carries its wait, a refused one neither.
std::vector<std::pair<std::string, std::string>> MainScreenLayout::CountsSection(int site) {
  const auto index = static_cast<std::size_t>(site);
  const YieldCounts counts = m_models[index]->Counts();
  const SiteTimes& times = m_times[index];
  RecordWaits& waits = m_recordWaits[index];
  waits.DropCommitted();
  return {{"TOTAL", std::to_string(counts.total)},
          {"PASS", std::to_string(counts.pass)},
          {"FAIL", std::to_string(counts.fail)},
          {"YIELD", FormatYield(counts.pass, counts.total)},
          {"COUNTED_UNTIL_MS", std::to_string(m_countedUntil[index])},
          {"DLL_TOTAL_TIME", std::to_string(times.itemTotalMs)},
          {"THREAD_TOTAL_TIME", std::to_string(times.threadTotalMs)},
          {kLastCountedStartKey, std::to_string(m_lastCountedStart[index])},
          {kRecordWaitsKey, waits.Text()},
          {kLeftLotWaitsKey, waits.LeftText()}};
}

std::uint64_t MainScreenLayout::NoteUnstored(int site) {
  m_unstored[static_cast<std::size_t>(site)] = true;
  return ++m_changes;
}

bool MainScreenLayout::StoreChanges(std::uint64_t change) {
  const std::lock_guard store(m_storeLock);
  // A write that began after the change held it, with the changes of the sites that ended beside it.
  if (m_storedChanges >= change) return m_lastStoreOk;
  port::ini::SectionValues sections;
  std::array<bool, kMaxSites> taken{};
  std::array<std::int64_t, kMaxSites> countedStarts{};
  {
    const std::lock_guard lock(m_statsLock);
    m_storedChanges = m_changes;
    for (int site = 0; site < GetSiteCount(); ++site) {
      bool& unstored = m_unstored[static_cast<std::size_t>(site)];
      if (!unstored) continue;
      sections.emplace_back(LotSection(site), CountsSection(site));
      taken[static_cast<std::size_t>(site)] = true;
      countedStarts[static_cast<std::size_t>(site)] = m_lastCountedStart[static_cast<std::size_t>(site)];
      unstored = false;
    }
  }
  m_lastStoreOk =
      sections.empty() || port::ini::WriteSections(ProgramFilePath(ModelSettings::GetConfigIniPath()), sections);
  if (!m_lastStoreOk) {
    // They go in the next write: the counts stand in memory meanwhile.
    const std::lock_guard lock(m_statsLock);
    for (std::size_t site = 0; site < taken.size(); ++site) m_unstored[site] = m_unstored[site] || taken[site];
    return false;
  }
  for (std::size_t site = 0; site < taken.size(); ++site)
    if (taken[site]) m_told.Unmark(static_cast<int>(site), countedStarts[site]);
  return true;
}

bool MainScreenLayout::StoreAllCounts() {
  std::uint64_t change = 0;
  {
    const std::lock_guard lock(m_statsLock);
    for (int site = 0; site < GetSiteCount(); ++site) change = NoteUnstored(site);
  }
  return change == 0 || StoreChanges(change);
}

void MainScreenLayout::LoadYieldCounts() {
  const std::lock_guard lock(m_statsLock);
  const std::string config = ModelSettings::GetConfigIniPath();
  for (int site = 0; site < GetSiteCount(); ++site) {
    const std::string section = LotSection(site);
    m_models[static_cast<std::size_t>(site)]->SetCounts({ReadIniInt(section.c_str(), "TOTAL", 0, config),
                                                         ReadIniInt(section.c_str(), "PASS", 0, config),
                                                         ReadIniInt(section.c_str(), "FAIL", 0, config)});
    std::string& loadedYield = m_loadedYield[static_cast<std::size_t>(site)];
    loadedYield = ReadIniString(section.c_str(), "YIELD", "", config);
    if (loadedYield.empty()) loadedYield = "0%";
    SiteTimes& times = m_times[static_cast<std::size_t>(site)];
    times.itemTotalMs = ReadIniInt64(section.c_str(), "DLL_TOTAL_TIME", 0, config);
    times.threadTotalMs = ReadIniInt64(section.c_str(), "THREAD_TOTAL_TIME", 0, config);
    m_countedUntil[static_cast<std::size_t>(site)] =
        std::max<std::int64_t>(0, ReadIniInt64(section.c_str(), "COUNTED_UNTIL_MS", 0, config));
    m_lastCountedStart[static_cast<std::size_t>(site)] =
        std::max<std::int64_t>(0, ReadIniInt64(section.c_str(), kLastCountedStartKey, 0, config));
    LoadRecordWaits(site, config, &m_recordWaits[static_cast<std::size_t>(site)]);
  }
}

void MainScreenLayout::HandOverRecordWaits(const KeepWaits& keep) {
  const std::lock_guard lock(m_statsLock);
  for (int site = 0; site < GetSiteCount(); ++site) {
    RecordWaits& waits = m_recordWaits[static_cast<std::size_t>(site)];
    for (const RecordWaits::LotWaits& lot : waits.Unhanded()) waits.Handed(keep(site, lot.lot, lot.starts));
  }
}

void MainScreenLayout::ResetSiteCounts(int site) {
  if (site < 0 || site >= GetSiteCount()) return;
  {
    const std::lock_guard store(m_storeLock);
    const std::lock_guard lock(m_statsLock);
    m_models[static_cast<std::size_t>(site)]->SetCounts({});
    m_loadedYield[static_cast<std::size_t>(site)].clear();
    m_times[static_cast<std::size_t>(site)] = {};
    // The records of the runs before the reset are not the new counts' to take; the runs counted before it whose
    // record has not committed stay, under their lot, until it has.
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    m_countedUntil[static_cast<std::size_t>(site)] = now;
    RecordWaits& waits = m_recordWaits[static_cast<std::size_t>(site)];
    waits.LeaveLot();
    WriteIniStrings(LotSection(site).c_str(),
                    {{"TOTAL", "0"},
                     {"PASS", "0"},
                     {"FAIL", "0"},
                     {"YIELD", "0"},
                     {"DLL_TOTAL_TIME", "0"},
                     {"THREAD_TOTAL_TIME", "0"},
                     {"COUNTED_UNTIL_MS", std::to_string(now)},
                     // The run the old counts took last went with them: a mark it left is not the new counts' run.
                     {kLastCountedStartKey, std::to_string(m_lastCountedStart[static_cast<std::size_t>(site)])},
                     {kRecordWaitsKey, ""},
                     {kLeftLotWaitsKey, waits.LeftText()}},
                    ModelSettings::GetConfigIniPath());
  }
  ShowAverages(site);
}

bool MainScreenLayout::UpdateYield(bool pass, int site, std::int64_t endUtcMs, const std::string& elapsedMs,
                                   const std::optional<records::RecordWait>& wait) {
  if (site < 0 || site >= GetSiteCount()) return true;
  std::uint64_t change = 0;
  {
    const std::lock_guard lock(m_statsLock);
    SiteModel& model = *m_models[static_cast<std::size_t>(site)];
    model.AddYield(pass);
    // The run's time goes with its count: the averages are the totals over the count, in memory and in the file.
    SiteTimes& times = m_times[static_cast<std::size_t>(site)];
    for (const ItemRow& row : model.Rows()) times.itemTotalMs += std::atoll(row.tact.c_str());
    times.threadTotalMs += std::atoll(elapsedMs.c_str());
    if (wait) KeepRecordWait(site, *wait);
    m_lastCountedStart[static_cast<std::size_t>(site)] = m_runStart[static_cast<std::size_t>(site)];
    m_loadedYield[static_cast<std::size_t>(site)].clear();
    std::int64_t& until = m_countedUntil[static_cast<std::size_t>(site)];
    until = std::max(until, endUtcMs);
    change = NoteUnstored(site);
  }
  const bool stored = StoreChanges(change);
  ShowAverages(site);
  return stored;
}

void MainScreenLayout::KeepRecordWait(int site, const records::RecordWait& wait) {
  if (m_recordWaits[static_cast<std::size_t>(site)].Add(wait) == RecordWaits::Added::FirstFull)
    LogPlatformError("Counts: site %c keeps %zu runs counted before their record was written, its most; a run "
                     "after them whose record the station cannot write before it ends goes without word",
                     Letter(site), kRecordWaitLimit);
}

bool MainScreenLayout::AddRecordedRuns(int site, int runs, int passed, std::int64_t lastEndUtcMs) {
  if (site < 0 || site >= GetSiteCount() || runs <= 0 || passed < 0 || passed > runs) return true;
  std::uint64_t change = 0;
  {
    const std::lock_guard lock(m_statsLock);
    SiteModel& model = *m_models[static_cast<std::size_t>(site)];
    const YieldCounts counts = model.Counts();
    const std::int64_t total = std::int64_t{counts.total} + runs;
    if (total > std::numeric_limits<int>::max()) return true;
    model.SetCounts({static_cast<int>(total), counts.pass + passed, counts.fail + (runs - passed)});
    m_loadedYield[static_cast<std::size_t>(site)].clear();
    std::int64_t& until = m_countedUntil[static_cast<std::size_t>(site)];
    until = std::max(until, lastEndUtcMs);
    change = NoteUnstored(site);
  }
  const bool stored = StoreChanges(change);
  // The runs added bring no time: the averages are over the larger count.
  ShowAverages(site);
  return stored;
}

void MainScreenLayout::CountFromNow(int site) {
  if (site < 0 || site >= GetSiteCount()) return;
  // Every start asks: one that finds the time kept waits for no counts write.
  if (CountedUntil(site) > 0) return;
  const std::lock_guard store(m_storeLock);
  const std::lock_guard lock(m_statsLock);
  std::int64_t& until = m_countedUntil[static_cast<std::size_t>(site)];
  if (until > 0) return;
  until = QDateTime::currentMSecsSinceEpoch() - 1;
  WriteIniStrings(LotSection(site).c_str(), {{"COUNTED_UNTIL_MS", std::to_string(until)}},
                  ModelSettings::GetConfigIniPath());
}

std::int64_t MainScreenLayout::CountedUntil(int site) {
  if (site < 0 || site >= GetSiteCount()) return 0;
  const std::lock_guard lock(m_statsLock);
  return m_countedUntil[static_cast<std::size_t>(site)];
}

std::string MainScreenLayout::ShownYield(int site, const YieldCounts& counts) {
  const std::lock_guard lock(m_statsLock);
  const std::string& loaded = m_loadedYield[static_cast<std::size_t>(site)];
  return loaded.empty() ? FormatYield(counts.pass, counts.total) : loaded;
}

// The averages are per test of the lot: the totals over the yield list's Total.
void MainScreenLayout::ShowAverages(int site) {
  SiteTimes times;
  {
    const std::lock_guard lock(m_statsLock);
    times = m_times[static_cast<std::size_t>(site)];
  }
  const int total = m_models[static_cast<std::size_t>(site)]->Counts().total;
  const auto average = [total](std::int64_t totalMs) {
    return total == 0 ? 0.0 : static_cast<double>(totalMs) / total / 1000.0;
  };
  const char letter = Letter(site);
  const QString dll = QString::fromStdString(port::Format("Average_%c\n%.1f s", letter, average(times.itemTotalMs)));
  const QString thread =
      QString::fromStdString(port::Format("Average_%c\n%.1f s", letter, average(times.threadTotalMs)));
  QPointer<CFontStatic> dllLabel = At(m_controls.averageDll, site);
  QPointer<CFontStatic> threadLabel = At(m_controls.averageThread, site);
  const std::string dllKey = port::Format("AVERAGE_DLL_%c", letter);
  const std::string threadKey = port::Format("AVERAGE_THREAD_%c", letter);
  port::ui::Post([dllLabel, threadLabel, dll, thread, dllKey, threadKey] {
    if (dllLabel) {
      dllLabel->setText(dll);
      ApplyControlFont(dllLabel, "USER_INIT", dllKey.c_str());
    }
    if (threadLabel) {
      threadLabel->setText(thread);
      ApplyControlFont(threadLabel, "USER_INIT", threadKey.c_str());
    }
  });
}

void MainScreenLayout::LoadErrorList(bool clear) {
  if (m_controls.errorList == nullptr || !clear) return;
  QPointer<CGridCtrl> list = m_controls.errorList;
  port::ui::Post([list] {
    if (list) list->DeleteAllItems();
  });
}

void MainScreenLayout::DeleteYieldLists() {
  if (m_controls.yieldLists == nullptr) return;
  for (CGridCtrl* yield : *m_controls.yieldLists) delete yield;
  m_controls.yieldLists->clear();
}
