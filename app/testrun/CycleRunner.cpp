/*
 * Runs a model's cycle lists row by row and keeps each row's shown state in shared vectors. A run
 * takes the list pointer that is current when it starts (Current) and writes state, call number,
 * elapsed time and error text into that same vector under m_lock, through SetCycleRowState and
 * SetCell. Each write ends with Changed, which calls the `changed` hook after the lock is
 * released. Reloads read Cycle.ini with no lock held and then swap whole pointers in under the
 * lock. RunRow picks each row's outcome from the item's load status, its call count and CallStep.
 * RowText then turns that outcome into the row's message through the error-code table.
 */
#include "CycleRunner.h"

#include "PlatformLoadlibrary.h"
#include "QRV_PlatformMemory.h"
#include "TimeCounter.h"
#include "Util.h"
#include "port/path.h"
#include "port/text.h"
#include "util/CountRule.h"

namespace {

// The record's HardwareType value for which an End run calls PowerDownSequence before running its
// rows.
constexpr std::uint32_t kPowerDownHardware = 20;

// Any value that is not testing, pass or fail, kCycleReady included, reads "Ready".
const char* StateText(int state) {
  switch (state) {
    case kCycleTesting: return "Testing..";
    case kCyclePass: return "PASS";
    case kCycleFail: return "FAIL";
    default: return "Ready";
  }
}

}  // namespace

CycleRunner::CycleRunner(const ItemLibraryMap& items, CQRV_LoadMemory& record,
                         std::function<std::string()> errorCodePath)
    : m_items(items), m_record(record), m_errorCodes(std::move(errorCodePath)) {}

void CycleRunner::SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }

void CycleRunner::SetFolders(std::string root, std::string cyclePath) {
  m_root = std::move(root);
  m_cyclePath = std::move(cyclePath);
}

// The flags are written under the lock because ShowFlag reads them from the site threads. ShowFlag
// answers false for the Close list whatever m_showClose holds.
void CycleRunner::ReadShowWindowFlags() {
  const std::lock_guard lock(m_lock);
  m_showInit = ReadIniInt("CYCLE_INIT_DLL", "ShowWIndow", 0, m_cyclePath);
  m_showEnd = ReadIniInt("CYCLE_END_DLL", "ShowWIndow", 0, m_cyclePath);
  m_showClose = ReadIniInt("CYCLE_CLOSE_DLL", "ShowWIndow", 0, m_cyclePath);
}

// Every list is read from the files before the lock is taken, so a site that is running is not
// held up by file reads. The new lists are swapped in together, and the Changed calls follow
// outside the lock so that no hook runs while m_lock is held.
void CycleRunner::LoadAllCycleLists(int siteCount) {
  RowList init = ReadCycleRows(kInit);
  RowList close = ReadCycleRows(kClose);
  std::vector<RowList> end;
  for (int site = 0; site < siteCount; ++site) end.push_back(ReadCycleRows(kEnd + site));
  {
    const std::lock_guard lock(m_lock);
    m_init = std::move(init);
    m_close = std::move(close);
    m_end = std::move(end);
  }
  Changed(kInit);
  Changed(kClose);
  for (int site = 0; site < siteCount; ++site) Changed(kEnd + site);
}

void CycleRunner::ReloadSiteCycleEnd(int site) {
  // The first check avoids a file read for a site that does not exist. The size is checked again
  // under the lock because LoadAllCycleLists may have replaced m_end with fewer sites in the
  // meantime.
  if (site < 0 || site >= SiteCount()) return;
  RowList rows = ReadCycleRows(kEnd + site);
  {
    const std::lock_guard lock(m_lock);
    if (site >= static_cast<int>(m_end.size())) return;
    m_end[static_cast<std::size_t>(site)] = std::move(rows);
  }
  Changed(kEnd + site);
}

// Init and Close use letter 'A', and the End list of site n uses 'A' + n, so site 2 reads its END
// section with 'C'. Only checked entries become rows. The key that BoundCount reports is the
// entry's position among all entries, unchecked ones included. defineCount keeps the raw retry
// value, while calls is bounded by kMaxItemCalls.
CycleRunner::RowList CycleRunner::ReadCycleRows(int list) const {
  const std::string section = list == kInit    ? cycleini::SectionOf("INIT", 'A')
                              : list == kClose ? cycleini::SectionOf("CLOSE", 'A')
                                               : cycleini::SectionOf("END", static_cast<char>('A' + list));
  const std::string cycleFolder = port::JoinPath(m_root, "Cycle");
  auto rows = std::make_shared<std::vector<CycleRow>>();
  const std::vector<CycleEntry> entries = cycleini::ReadCycleList(m_cyclePath, section);
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const CycleEntry& entry = entries[index];
    if (!entry.checked) continue;
    const std::string file = port::JoinPath(cycleFolder, entry.dll);
    CycleRow row;
    row.item = GetVersionInfoString(file, "ItemName");
    row.dllName = entry.dll;
    row.version = GetVersionInfoString(file, "ProductVersion");
    row.defineCount = entry.retry;
    row.calls = util::ini::BoundCount(entry.retry, kMaxItemCalls, m_cyclePath, section.c_str(),
                                      std::to_string(index).c_str());
    rows->push_back(std::move(row));
  }
  return rows;
}

// Only End lists get a site log and a power-down. Under Para (GetPara() == 1) the board comes from
// GetUSBID, or is 0 without it, instead of usb. `started` is copied once, so the loop length and
// each row's item stay fixed while the writes go into `rows`. A reload swaps the members but not
// this pointer. tact is the time since the run began, not since the row began. The result is the
// last row's: if row 0 fails with 5 and row 1 passes, the run returns 0.
int CycleRunner::RunCycle(int list, int usb, int site, int lotTotal, int server, std::vector<CycleRow>* ran) {
  const bool end = list >= kEnd;
  TestLogCsv* log = end && m_hooks.siteLog ? m_hooks.siteLog(site) : nullptr;
  CTimeCounter watch;
  watch.Start();
  if (log != nullptr && log->SetCycleLogHeader() && m_hooks.siteLogSection) m_hooks.siteLogSection(site);
  int board = usb;
  if (m_record.GetPara() == 1) board = m_record.GetUSBID != nullptr ? m_record.GetUSBID() : 0;
  if (end && m_record.HardwareType == kPowerDownHardware && m_record.PowerDownSequence != nullptr)
    m_record.PowerDownSequence(board, site);

  const RowList rows = Current(list);
  const std::vector<CycleRow> started = Copy(rows);
  int running = 0;
  for (int row = 0; row < static_cast<int>(started.size()); ++row) {
    const CycleRow& current = started[static_cast<std::size_t>(row)];
    const StepOutcome step = RunRow(list, rows, row, current, board, site, lotTotal, server, running);
    running = step.result;
    SetCell(list, rows, row, &CycleRow::tact, watch.GetElapsedText());
    SetCell(list, rows, row, &CycleRow::errorMsg, RowText(current, step));
    if (log != nullptr) log->SetCycleLogBody(row, CopyRow(rows, row));
  }
  if (ran != nullptr) *ran = Copy(rows);
  return running;
}

// Calls the row's item up to its "Define Counct" times until it passes. A count of 0 or one that is not a
// number calls nothing: the row fails with a code of its own so that it can never pass unseen, and its text
// names the count instead of a library that did load. A call that the close cut short ends the row: as the
// close's, with no code, unless an earlier call failed on its own, whose code and text the row keeps.
StepOutcome CycleRunner::RunRow(int list, const RowList& rows, int row, const CycleRow& current, int board, int site,
                                int lotTotal, int server, int running) {
  // While a row is testing, its code cell shows the previous row's result; after a row that failed
  // with 7, the next row shows 7 while it runs. An item that did not load fails with its status as
  // the code and calls the window hook without checking ShowFlag.
  SetCycleRowState(list, rows, row, kCycleTesting, running);
  StepOutcome step;
  step.result = m_items.Status(current.dllName);
  if (step.result != kItemLoaded) {
    SetCycleRowState(list, rows, row, kCycleFail, step.result);
    if (m_hooks.showWindow) m_hooks.showWindow();
    return step;
  }
  if (current.calls <= 0) {
    step.result = kCodeNoCallCount;
  } else {
    step = CallStep(current.calls, [&](int call) {
      SetCell(list, rows, row, &CycleRow::retryCount, std::to_string(call));
      return m_items.RunOnTest(current.dllName, board, site, lotTotal, server);
    });
  }
  // A pass clears the code to 0. A cut row fails with no code and no window. Any other failure
  // shows its code and asks for the window only when the list's ShowWIndow flag is set.
  if (step.result == 0) {
    SetCycleRowState(list, rows, row, kCyclePass, 0);
  } else if (step.cut) {
    SetCycleRowState(list, rows, row, kCycleFail, std::nullopt);
  } else {
    SetCycleRowState(list, rows, row, kCycleFail, step.result);
    if (ShowFlag(list) && m_hooks.showWindow) m_hooks.showWindow();
  }
  return step;
}

// The fixed text applies only when calls <= 0, because an item may itself return -6, and then the
// table's text for that code is used.
std::string CycleRunner::RowText(const CycleRow& current, const StepOutcome& step) const {
  if (step.cut) return {};
  if (step.result == kCodeNoCallCount && current.calls <= 0) return kNoCallCountText;
  return m_errorCodes.GetErrorCodeText(current.dllName, step.result);
}

bool CycleRunner::ShowFlag(int list) const {
  const std::lock_guard lock(m_lock);
  if (list == kInit) return m_showInit != 0;
  if (list >= kEnd) return m_showEnd != 0;
  return false;
}

void CycleRunner::SetCycleRowState(int list, const RowList& rows, int row, int state, std::optional<int> code) {
  {
    const std::lock_guard lock(m_lock);
    // A null list or an index out of range changes nothing, and no Changed call follows.
    if (!rows || row < 0 || row >= static_cast<int>(rows->size())) return;
    CycleRow& target = (*rows)[static_cast<std::size_t>(row)];
    target.result = StateText(state);
    target.code = state == kCycleReady || !code ? std::string() : std::to_string(*code);
  }
  Changed(list);
}

void CycleRunner::SetCell(int list, const RowList& rows, int row, std::string CycleRow::*cell, std::string text) {
  {
    const std::lock_guard lock(m_lock);
    if (!rows || row < 0 || row >= static_cast<int>(rows->size())) return;
    (*rows)[static_cast<std::size_t>(row)].*cell = std::move(text);
  }
  Changed(list);
}

std::vector<CycleRow> CycleRunner::Rows(int list) const { return Copy(Current(list)); }

int CycleRunner::SiteCount() const {
  const std::lock_guard lock(m_lock);
  return static_cast<int>(m_end.size());
}

// An unknown list gives null, for example kEnd + 9 with eight sites. Copy then yields no rows, so
// RunCycle runs nothing and returns 0.
CycleRunner::RowList CycleRunner::Current(int list) const {
  const std::lock_guard lock(m_lock);
  if (list == kInit) return m_init;
  if (list == kClose) return m_close;
  if (list >= kEnd && list < static_cast<int>(m_end.size())) return m_end[static_cast<std::size_t>(list)];
  return nullptr;
}

std::vector<CycleRow> CycleRunner::Copy(const RowList& rows) const {
  const std::lock_guard lock(m_lock);
  return rows ? *rows : std::vector<CycleRow>();
}

CycleRow CycleRunner::CopyRow(const RowList& rows, int row) const {
  const std::lock_guard lock(m_lock);
  // at() is safe for RunCycle's indexes because nothing here resizes a list once it is published:
  // reloads replace whole vectors.
  return rows ? rows->at(static_cast<std::size_t>(row)) : CycleRow();
}

void CycleRunner::Changed(int list) {
  if (m_hooks.changed) m_hooks.changed(list);
}
