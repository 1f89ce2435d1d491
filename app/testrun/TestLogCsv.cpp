/*
 * Writes one site's CSV test log. SetLogHeader works out the path from the place callback and the
 * local time, keeps it in m_path, and creates the file with its header. The other writes only
 * append to the existing file at m_path through Append. The body and summary writes first restart
 * the file when it is missing. Item and cycle times build up under m_lock, go into the end block
 * and are then zeroed. Each write's outcome goes to the optional watch, and each failure goes to
 * the platform error log.
 */
#include "TestLogCsv.h"

#include <cstdlib>
#include <filesystem>

#include "LogFile.h"
#include "PlatformErrorLog.h"
#include "port/path.h"
#include "port/text.h"

namespace {

// Failures are reported under the names of the test log page's operations, which service staff know.
constexpr const char* kBodyFail = "Ploatform Log Body fail";
// Shared by the end block and both lot-end summaries.
constexpr const char* kEndFail = "Ploatform Log End ReadWrite fail";
// As much as an end block or two: a disk that takes this takes the next run's log.
constexpr std::size_t kProbeBytes = 4096;

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm when{};
  localtime_r(&now, &when);
  return when;
}

}  // namespace

TestLogCsv::TestLogCsv(std::string siteName, std::function<TestLogPlace()> place, WriteWatch watch)
    : m_siteName(std::move(siteName)), m_place(std::move(place)), m_watch(std::move(watch)) {}

std::string TestLogCsv::FolderFor(const std::string& base, const std::tm& when) {
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  return port::JoinPath(base, port::Format("Log/PlatformLog/%04d/%02d", when.tm_year + 1900, when.tm_mon + 1));
}

std::string TestLogCsv::FileFor(const std::string& folder, const std::tm& when, const std::string& siteName,
                                const std::string& lot) {
  // Site and lot names pass through SafeFileNamePart before they go into the file name.
  return port::JoinPath(folder, port::Format("%04d_%02d_%02d_%s_%s.csv", when.tm_year + 1900, when.tm_mon + 1,
                                             when.tm_mday, logfile::SafeFileNamePart(siteName).c_str(),
                                             logfile::SafeFileNamePart(lot).c_str()));
}

bool TestLogCsv::SetLogHeader() {
  const TestLogPlace place = m_place();
  const std::tm when = LocalNow();
  const std::string folder = FolderFor(place.base, when);
  std::error_code error;
  // The error is ignored here: a folder that cannot be made shows up as the failed create below.
  std::filesystem::create_directories(folder, error);
  const std::string path = FileFor(folder, when, m_siteName, place.lot);
  {
    const std::lock_guard lock(m_lock);
    // The path is stored before the existence check, so appends go to it even when the file is
    // already there.
    m_path = path;
  }
  // A file of the same day, site and lot is reused without a second header.
  if (std::filesystem::exists(path, error)) return true;
  const std::string header =
      port::Format("Line Name - %s\r\nMachine Name - %s\r\n\r\n", place.lineName.c_str(), place.machineName.c_str()) +
      ", Index, Item name, Code, Result, Message, reTryCount, Time(ms), Dll Name\r\n";
  const bool created = logfile::AppendLine(path, header);
  Watch(created, path);
  if (created) return true;
  LogPlatformError("%s [Line:%d] ERROR : Test log file create fail", "SiteLogCtrl::SetLogHeader", __LINE__);
  return false;
}

bool TestLogCsv::SetLogBody(int row, int attempts, const ItemRow& item) {
  StartFileWhenMissing();
  {
    const std::lock_guard lock(m_lock);
    // atoi makes non-numeric tact text count as 0; the sum goes into the end block's item time.
    m_itemTimeMs += std::atoi(item.tact.c_str());
  }
  return Append(port::Format(" , %d, %s, %s, %s, %s, %d, %s, %s\r\n", row, item.item.c_str(), item.code.c_str(),
                             item.result.c_str(), item.errorMsg.c_str(), attempts, item.tact.c_str(),
                             item.dllName.c_str()),
                "SiteLogCtrl::SetLogBody", __LINE__, kBodyFail);
}

bool TestLogCsv::SetCycleLogHeader() {
  return Append(", Cycle End\r\n", "SiteLogCtrl::SetCycleLogHeader", __LINE__, kBodyFail);
}

bool TestLogCsv::SetCycleLogBody(int row, const CycleRow& cycle) {
  StartFileWhenMissing();
  const int tact = std::atoi(cycle.tact.c_str());
  int own = 0;
  {
    const std::lock_guard lock(m_lock);
    // Cycle tact is cumulative from the cycle's start, so each row logs its own share: starting
    // from 0, tacts 120 then 450 log 120 then 330, and m_cycleTimeMs ends as the cycle total.
    own = tact - m_cycleTimeMs;
    m_cycleTimeMs = tact;
  }
  return Append(port::Format(" , %d, %s, %s, %s, %s, %s, %d, %s\r\n", row, cycle.item.c_str(), cycle.code.c_str(),
                             cycle.result.c_str(), cycle.errorMsg.c_str(), cycle.retryCount.c_str(), own,
                             cycle.dllName.c_str()),
                "SiteLogCtrl::SetCycleLogBody", __LINE__, kBodyFail);
}

bool TestLogCsv::SetLogEnd(const TestLogEnd& end) {
  int itemMs = 0;
  int cycleMs = 0;
  {
    const std::lock_guard lock(m_lock);
    itemMs = m_itemTimeMs;
    cycleMs = m_cycleTimeMs;
  }
  // Total Time is the sum of the two, e.g. 800 item ms and 450 cycle ms give 1250.
  const bool written = Append(
      port::Format(" %s, Test Start Time,%s\r\n, Barcode,%s\r\n, Para,%d\r\n, Result Handler Code, %d\r\n, MSG, "
                   "%s\r\n, Result, %s\r\n, Test Item, %d, Cycle End, %d, Total Time, %d \r\n\r\n\r\n\r\n",
                   end.lotTotal.c_str(), end.startStamp.c_str(), end.barcode.c_str(), end.para, end.resultCode,
                   end.label.c_str(), end.pass ? "PASS" : "FAIL", itemMs, cycleMs, itemMs + cycleMs),
      "SiteLogCtrl::SetLogEnd", __LINE__, kEndFail);
  // Only a written block zeroes the times, so a lost block's times carry into the next run's
  // block.
  if (written) {
    const std::lock_guard lock(m_lock);
    m_itemTimeMs = 0;
    m_cycleTimeMs = 0;
  }
  return written;
}

bool TestLogCsv::SetLogYieldEnd(const YieldCounts& counts, const std::string& yieldText) {
  StartFileWhenMissing();
  return Append(port::Format("\r\n\r\n, Total: %d, Pass: %d, Fail: %d, Yield: %s", counts.total, counts.pass,
                             counts.fail, yieldText.c_str()),
                "SiteLogCtrl::SetLogYieldEnd", __LINE__, kEndFail);
}

bool TestLogCsv::SetLogErrorListEnd(const std::vector<ErrorListRow>& rows) {
  StartFileWhenMissing();
  std::string text;
  // Each row becomes its own line, prefixed with a line break.
  for (const ErrorListRow& row : rows)
    text += port::Format("\r\n,Item Nmae : %s, Code : %s, Count : %d, Msg : %s", row.itemName.c_str(),
                         row.code.c_str(), row.count, row.msg.c_str());
  return Append(text, "SiteLogCtrl::SetLogErrorListEnd", __LINE__, kEndFail);
}

bool TestLogCsv::FolderTakesWrites() const {
  const std::string folder = FolderFor(m_place().base, LocalNow());
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // The probe name carries the site, so sites probing the same month folder do not share a file.
  const std::string probe = port::JoinPath(folder, ".write_probe_" + logfile::SafeFileNamePart(m_siteName));
  const bool written = logfile::AppendLine(probe, std::string(kProbeBytes, ' '));
  // The probe is removed whether or not it was written.
  std::filesystem::remove(probe, error);
  Watch(written, folder);
  return written;
}

std::string TestLogCsv::Path() const {
  const std::lock_guard lock(m_lock);
  return m_path;
}

int TestLogCsv::ItemTimeMs() const {
  const std::lock_guard lock(m_lock);
  return m_itemTimeMs;
}

int TestLogCsv::CycleTimeMs() const {
  const std::lock_guard lock(m_lock);
  return m_cycleTimeMs;
}

// A new day, a new lot or a file removed during the day: the file of now is started with its header.
void TestLogCsv::StartFileWhenMissing() {
  std::error_code error;
  // An empty path means this writer has not yet started a file.
  if (const std::string path = Path(); path.empty() || !std::filesystem::exists(path, error)) SetLogHeader();
}

bool TestLogCsv::Append(const std::string& text, const char* operation, int line, const char* failure) {
  const std::string path = Path();
  // An empty path counts as a failed write, so it is watched and logged like any other failure.
  const bool written = !path.empty() && logfile::AppendToExisting(path, text);
  Watch(written, path);
  if (written) return true;
  LogPlatformError("%s [Line:%d] ERROR : %s", operation, line, failure);
  return false;
}

void TestLogCsv::Watch(bool written, const std::string& file) const {
  if (m_watch) m_watch(written, file);
}
