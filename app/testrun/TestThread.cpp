#include "TestThread.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "PlatformLoadlibrary.h"
#include "QRV_PlatformMemory.h"
#include "port/clock.h"
#include "port/text.h"
#include "port/thread_priority.h"
#include "port/thread_site.h"

namespace {
constexpr std::int64_t kElapsedPollMs = 200;
constexpr std::int64_t kJumpPollMs = 50;
constexpr std::int64_t kRerunPollMs = 100;
constexpr std::int64_t kRerunSettleMs = 300;
}  // namespace

CTestThread::CTestThread(SiteRunHost& owner, CQRV_LoadMemory& record, const ItemLibraryMap& items,
                         SiteModel& model, int usb, int site)
    : m_owner(owner),
      m_memory(record),
      m_items(items),
      m_model(model),
      m_errorCodes([&owner] { return owner.ErrorCodePath(); }),
      m_nPendingUsb(usb),
      m_nUsb(usb),
      m_nSite(site),
      m_nPara(usb) {
  m_pLoopThread = std::thread(&CTestThread::TestLoopThread, this);
  m_pJumpThread = std::thread(&CTestThread::JumpToItemThread, this);
  m_pElapsedThread = std::thread(&CTestThread::ElapsedTimeThread, this);
  m_pRerunThread = std::thread(&CTestThread::RerunThread, this);
}

CTestThread::~CTestThread() { Stop(); }

void CTestThread::RequestStop() {
  {
    // Under the start lock: a run beginning after this sees the flag before it clears the stop flags.
    std::lock_guard lock(m_startLock);
    // The flag goes first: a worker that resets its event after this sees it before it waits again.
    m_bShutdown.store(true);
  }
  m_bElapsedStop.store(1);
  for (port::Event* event : {&m_hStartEvent, &m_hJumpEvent, &m_hElapsedEvent, &m_hRerunEvent}) event->Set();
}

void CTestThread::Stop() {
  RequestStop();
  for (std::thread* worker : {&m_pLoopThread, &m_pJumpThread, &m_pElapsedThread, &m_pRerunThread})
    if (worker->joinable()) worker->join();
}

void CTestThread::Log(const char* format, ...) const {
  if (m_memory.SetLog == nullptr) return;
  std::va_list args;
  va_start(args, format);
  const std::string text = port::FormatV(format, args);
  va_end(args);
  m_memory.SetLog(m_nSite, "%s", text.c_str());
}

bool CTestThread::StartSite(int usb, int server, std::uint64_t linkStart) {
  std::optional<LinkStartRef> replaced;
  {
    std::lock_guard lock(m_startLock);
    if (ShuttingDown()) return false;
    replaced = TakeIdentityStart(usb, server, linkStart);
  }
  DropReplaced(replaced);
  return true;
}

bool CTestThread::StartPair(CTestThread& left, int leftUsb, CTestThread& right, int rightUsb, int server,
                            std::uint64_t linkStart) {
  std::optional<LinkStartRef> leftReplaced;
  std::optional<LinkStartRef> rightReplaced;
  {
    // The stop sets its flag under the start lock: holding both, neither runner can begin stopping in between.
    std::scoped_lock lock(left.m_startLock, right.m_startLock);
    if (left.ShuttingDown() || right.ShuttingDown()) return false;
    leftReplaced = left.TakeIdentityStart(leftUsb, server, linkStart);
    rightReplaced = right.TakeIdentityStart(rightUsb, server, linkStart);
  }
  left.DropReplaced(leftReplaced);
  right.DropReplaced(rightReplaced);
  return true;
}

std::optional<CTestThread::LinkStartRef> CTestThread::TakeIdentityStart(int usb, int server,
                                                                        std::uint64_t linkStart) {
  m_memory.SetSiteStopFlag(m_nSite, 0);
  const bool idle = m_bRunning.load() == 0 && !m_bStartPending;
  if (idle && !m_bKeptStart) {
    m_nServer.store(server);
    m_nLinkStart.store(linkStart);
    m_nUsb.store(usb);
    TakeStart(port::RunStopCount());
    return std::nullopt;
  }
  std::optional<LinkStartRef> replaced;
  // A site takes its starts in the order they came: an idle site still holding a kept start (the re-run's settle
  // time) runs that one now and keeps this one. Were it overtaken, two pairs could each hold one site running their
  // half and wait for the other half kept behind the other pair's, for good.
  if (idle)
    TakeKeptStart();
  else if (m_bKeptStart)
    replaced = LinkStartRef{m_nPendingUsb.load(), m_nPendingServer.load(), m_nPendingLinkStart.load()};
  m_nPendingServer.store(server);
  m_nPendingLinkStart.store(linkStart);
  m_nPendingUsb.store(usb);
  m_nPendingStops = port::RunStopCount();
  Log("Platform working... Start Command thrad change...");
  m_bKeptStart = true;
  m_hRerunEvent.Set();
  return replaced;
}

// Answered with the stop rather than dropped in silence: its handler waits for one answer, and a pair's other
// half for the pair's result.
void CTestThread::DropReplaced(const std::optional<LinkStartRef>& replaced) {
  if (!replaced || replaced->start == 0) return;
  Log("Platform working... the start kept for after the run was replaced by another: it ends in STOP");
  m_owner.DropLinkStart(m_nSite, replaced->server, replaced->start, m_errorCodes.GetStopCode());
}

void CTestThread::Start() {
  std::lock_guard lock(m_startLock);
  if (m_bRunning.load() != 0 || m_bStartPending || ShuttingDown()) return;
  m_nLinkStart.store(0);
  TakeStart(port::RunStopCount());
}

void CTestThread::TakeStart(std::uint64_t stopsAtStart) {
  m_nStartStops = stopsAtStart;
  m_bStartPending = true;
  m_hStartEvent.Set();
}

void CTestThread::TakeKeptStart() {
  AdoptKeptStart();
  TakeStart(m_nPendingStops);
}

void CTestThread::AdoptKeptStart() {
  m_bKeptStart = false;
  m_nUsb.store(m_nPendingUsb.load());
  m_nServer.store(m_nPendingServer.load());
  m_nLinkStart.store(m_nPendingLinkStart.load());
}

void CTestThread::RequestJump(const std::string& itemName) {
  {
    std::lock_guard lock(m_startLock);
    m_strJumpItem = itemName;
    m_bJumpAsked = true;
  }
  m_hJumpEvent.Set();
}

void CTestThread::SetTestData(int para, const std::string& barcode) {
  std::lock_guard lock(m_startLock);
  m_nPara.store(para);
  m_strBarcode = barcode;
}

bool CTestThread::TryBeginSingleItem() {
  std::lock_guard lock(m_startLock);
  if (m_bStartPending) return false;
  int idle = 0;
  return m_bRunning.compare_exchange_strong(idle, 1);
}

void CTestThread::EndSingleItem() {
  // Under the lock: once the loop sees the site free, the runner may go, and this call must be done with it.
  std::lock_guard lock(m_startLock);
  m_bRunning.store(0);
  m_singleItemEnded.notify_all();
}

void CTestThread::SetSingleItemCloseLimit(std::chrono::milliseconds limit) {
  std::lock_guard lock(m_startLock);
  m_singleItemCloseLimit = limit;
}

// At the top of the loop the loop's own run is over: whoever holds the running flag is the single-item test.
// The close cuts that test's item, so its end comes soon; an item that ignores the close must not keep the loop.
bool CTestThread::AwaitSingleItemEnd(std::unique_lock<std::mutex>& lock) {
  if (m_bRunning.load() == 0) return true;
  Log("Platform closing - the kept start waits for the single-item test to end");
  return m_singleItemEnded.wait_for(lock, m_singleItemCloseLimit, [this] { return m_bRunning.load() == 0; });
}

bool CTestThread::WaitWhileRunning(std::int64_t pollMs) {
  while (!ShuttingDown()) {
    {
      std::lock_guard lock(m_startLock);
      if (m_bRunning.load() == 0 && !m_bStartPending) return true;
    }
    port::clock::SleepMs(pollMs);
  }
  return false;
}

void CTestThread::TestLoopThread() {
  port::RaiseThreadPriority();
  // The End cycle's power-down runs here besides the items: it too must reach this site's own channel.
  const port::ThreadSiteScope forSite(m_nSite);
  for (;;) {
    // The stop sets its flag before the event: once the flag is seen there is nothing to wait for.
    if (!ShuttingDown()) m_hStartEvent.Wait();
    std::uint64_t stopsAtStart = 0;
    {
      std::unique_lock lock(m_startLock);
      // A start taken before the stop still ends in its (stopped) run: its handler waits for the result.
      if (ShuttingDown() && !m_bStartPending && !TakeKeptStartAtClose(lock)) return;
      m_bRunning.store(1);
      m_bStartPending = false;
      stopsAtStart = m_nStartStops;
    }
    m_nRunCount.fetch_add(1);
    RunOnce(stopsAtStart);
  }
}

bool CTestThread::TakeKeptStartAtClose(std::unique_lock<std::mutex>& lock) {
  if (!m_bKeptStart) return false;
  if (AwaitSingleItemEnd(lock)) {
    TakeKeptStart();
    return true;
  }
  AdoptKeptStart();
  lock.unlock();
  RefuseKeptStart();
  return false;
}

void CTestThread::ClearStopFlags() {
  std::lock_guard lock(m_startLock);
  if (ShuttingDown()) return;
  m_memory.SetStopButtonFlag(0);
  m_memory.SetSiteStopFlag(m_nSite, 0);
}

void CTestThread::ElapsedTimeThread() {
  std::uint64_t shown = 0;
  while (!ShuttingDown()) {
    const std::uint64_t run = m_nElapsedRun.load();
    if (run == shown) {
      m_hElapsedEvent.Wait();
      continue;
    }
    shown = run;
    ShowElapsed(run);
  }
}

// Counts from the run's own start and ends after the first update that follows the run's end, or at once when
// the next run begins: that run counts afresh.
void CTestThread::ShowElapsed(std::uint64_t run) {
  CTimeCounter watch;
  watch.SetTimeStamp();
  watch.Start();
  while (WaitElapsedPoll(run)) {
    const double seconds = std::atof(watch.GetElapsedText().c_str()) / 1000.0;
    m_model.SetTimeText(port::Format("Now\n%.1f s", seconds));
    if (m_bElapsedStop.load() != 0) return;
  }
}

bool CTestThread::WaitElapsedPoll(std::uint64_t run) {
  const port::clock::TimePoint until = port::clock::Now() + std::chrono::milliseconds(kElapsedPollMs);
  while (!ShuttingDown() && m_nElapsedRun.load() == run) {
    const std::int64_t leftMs = std::chrono::ceil<std::chrono::milliseconds>(until - port::clock::Now()).count();
    if (leftMs <= 0) return true;
    m_hElapsedEvent.Wait(leftMs);
  }
  return false;
}

void CTestThread::JumpToItemThread() {
  const port::ThreadSiteScope forSite(m_nSite);
  // The event resets as it wakes the worker: a jump asked from then on sets it again, so none is lost however
  // late the worker gets back to its wait.
  while (!ShuttingDown()) {
    m_hJumpEvent.Wait();
    if (!TakeJumpWhenIdle()) return;
  }
}

// Waits for the site to be idle and takes the jump asked last; false once the runner stops.
bool CTestThread::TakeJumpWhenIdle() {
  for (;;) {
    if (ShuttingDown() || !WaitWhileRunning(kJumpPollMs)) return false;
    const std::vector<ItemRow> rows = m_model.Rows();
    std::lock_guard lock(m_startLock);
    // Jumps asked while an earlier one waited were taken with it.
    if (!m_bJumpAsked) return true;
    // A start may have taken the site since it was seen idle: the jump waits for that run too.
    if (m_bRunning.load() != 0 || m_bStartPending) continue;
    m_bJumpAsked = false;
    TakeJumpStart(rows);
    return true;
  }
}

void CTestThread::TakeJumpStart(const std::vector<ItemRow>& rows) {
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (rows[row].item != m_strJumpItem) continue;
    m_nJumpRow.store(static_cast<int>(row));
    m_bJumpPending.store(1);
    TakeStart(port::RunStopCount());
    return;
  }
}

void CTestThread::RerunThread() {
  while (!ShuttingDown()) {
    m_hRerunEvent.Wait();
    bool started = false;
    while (!started) {
      if (ShuttingDown() || !WaitWhileRunning(kRerunPollMs)) return;
      port::clock::SleepMs(kRerunSettleMs);
      if (ShuttingDown()) return;
      std::lock_guard lock(m_startLock);
      // Another start may have taken the site during the settle time: wait for that run too.
      if (m_bRunning.load() != 0 || m_bStartPending) continue;
      m_hRerunEvent.ResetEvent();
      if (m_bKeptStart) TakeKeptStart();
      started = true;
    }
  }
}

int CTestThread::RunItem(const std::string& dllName) {
  return m_items.RunOnTest(dllName, m_nUsb.load(), m_nSite, m_model.LotTotal(), m_nServer.load());
}

StepOutcome CTestThread::RunSingleItem(const std::string& dllName) {
  const port::RunStopScope untilClose(m_bShutdown);
  return CallStep(1, [&](int) { return RunItem(dllName); });
}

void CTestThread::AppendItemTimeLog(const std::string& dllName, const std::string& elapsedMs) {
  if (dllName == "Pelio_INIT.dll") return;
  const port::clock::LocalTime now = port::clock::NowLocal();
  const std::filesystem::path folder = std::filesystem::path(m_owner.ListLogFolder()) / "Log" / "ListLogTime" /
                                       port::Format("%04d", now.year) / port::Format("%02d", now.month);
  if (m_memory.DirectoryCreate != nullptr) {
    m_memory.DirectoryCreate(folder.c_str());
  } else {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
  }
  const std::filesystem::path file = folder / port::Format("%d.txt", m_nSite);
  // Nobody reads this log: a file that cannot be opened loses its line without a word.
  std::FILE* out = std::fopen(file.c_str(), "ab");
  if (out == nullptr) return;
  std::fprintf(out, "%s\r\n", elapsedMs.c_str());
  std::fclose(out);
}
