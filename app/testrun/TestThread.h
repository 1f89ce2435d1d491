#pragma once
// The runner of one site: the current run's identity, a start that arrived during a run, and four workers
// (item loop, elapsed-time display, jump to item, re-run), each waiting on its own auto-reset event.
// The destructor stops and joins every worker; the item loop finishes the item it is running first.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ErrorCodeTable.h"
#include "SiteModel.h"
#include "SiteRunHost.h"
#include "StepCalls.h"
#include "TimeCounter.h"
#include "port/event.h"
#include "port/run_stop.h"

class CQRV_LoadMemory;
class ItemLibraryMap;

class CTestThread {
 public:
  CTestThread(SiteRunHost& owner, CQRV_LoadMemory& record, const ItemLibraryMap& items, SiteModel& model,
              int usb, int site);
  ~CTestThread();
  CTestThread(const CTestThread&) = delete;
  CTestThread& operator=(const CTestThread&) = delete;

  // A start with identity (handler, START commands): an idle site starts with it; a running site keeps it
  // as pending and runs once more after the current run. Never lost: once the runner is stopping it is not
  // taken and the answer is false, so that its caller refuses it.
  bool StartSite(int usb, int server, std::uint64_t linkStart = 0);
  // The two sites of a handler's dual start take it as one: both, or neither when either runner is stopping.
  // One answer goes for the pair, so a pair with one side run and one refused would leave that answer wrong for
  // one of its modules. The runners must be two.
  static bool StartPair(CTestThread& left, int leftUsb, CTestThread& right, int rightUsb, int server,
                        std::uint64_t linkStart = 0);
  // A start without identity (Start button, keypad, "Site Test"): keeps the current USB index and server;
  // dropped while the site runs or a start is taken: the taken start serves, with the stops that came since.
  void Start();
  // Runs the first row of the site's list whose "Item" equals name once the site is idle.
  void RequestJump(const std::string& itemName);
  // The handler's test data for the next run's log.
  void SetTestData(int para, const std::string& barcode);

  // The single-item test: takes the running flag only when the site is idle.
  bool TryBeginSingleItem();
  void EndSingleItem();
  // How long the close lets a start kept during a single-item test wait for that test to let the site go; past
  // it the kept start ends without a run, in the stop's result. 30 s unless set.
  void SetSingleItemCloseLimit(std::chrono::milliseconds limit);

  // Ends the site's workers without waiting for them: a running item finishes first, and the run, a start
  // already taken and a start kept for after the run each end as a stopped run that reports so. A start kept
  // during a single-item test runs once that test has let the site go. No start is taken after it.
  void RequestStop();
  // RequestStop, then joins the workers.
  void Stop();

  // One item's OnTest for the single-item test, or its load status when not 0: no stop cuts it, only this
  // runner's close.
  StepOutcome RunSingleItem(const std::string& dllName);
  void AppendItemTimeLog(const std::string& dllName, const std::string& elapsedMs);

  // A start taken but not yet begun counts as running: a caller that would start the site again, or refuse
  // to change what it runs, must not slip in between.
  bool IsRunning() const { return m_bStartPending.load() || m_bRunning.load() != 0; }
  int RunCount() const { return m_nRunCount.load(); }
  void ResetRunCount() { m_nRunCount.store(0); }
  int LastResult() const { return m_nLastResult.load(); }
  int Usb() const { return m_nUsb.load(); }
  int Server() const { return m_nServer.load(); }
  // The number the handler's link gave the start of the run under way (0: none, as for the site panel's start).
  std::uint64_t LinkStart() const { return m_nLinkStart.load(); }
  int Site() const { return m_nSite; }
  SiteModel& Model() { return m_model; }

 private:
  struct RunState {
    explicit RunState(std::uint64_t stopsAtStart) : stop(stopsAtStart) {}
    int result = 0;
    bool pass = true;
    bool handlerStop = false;
    // A stop of every run that came after this run's start was taken, or the close. Latched: once seen it
    // holds, whatever a later start does to the shared flag.
    bool stopAll = false;
    // This site's own stop, latched as seen.
    bool siteStop = false;
    // Ended by a stop: the stop code, and never a pass.
    bool stopped = false;
    int stopRow = -1;
    // Serves the libraries below on this thread: their waits end on this run's stop alone.
    port::RunStopScope stop;
    // The item stopwatch also holds the run's start stamp.
    CTimeCounter itemWatch;
    CTimeCounter runWatch;
  };

  // Where a run's start came from: its board, the handler's server, and the number that server's link gave it.
  struct LinkStartRef {
    int usb = 0;
    int server = 0;
    std::uint64_t start = 0;
  };
  // Under m_startLock, not stopping: an idle site starts with it, a running one keeps it for after its run, and an
  // idle one that still keeps a start runs that one first and keeps this. Returns the kept start it replaced, which
  // never runs and must be answered (DropReplaced, outside the lock).
  std::optional<LinkStartRef> TakeIdentityStart(int usb, int server, std::uint64_t linkStart);
  // The kept start another start replaced ends in the stop: its handler hears so, on its own link.
  void DropReplaced(const std::optional<LinkStartRef>& replaced);
  // Under m_startLock: the loop is to run once, stopped by every stop after `stopsAtStart`.
  void TakeStart(std::uint64_t stopsAtStart);
  // Under m_startLock: the start kept during a run becomes the coming run's.
  void TakeKeptStart();
  // Under m_startLock: the kept start's identity becomes the site's, and it is kept no longer.
  void AdoptKeptStart();
  // Under `lock` (m_startLock), at the close with no start taken: a start kept during the run the stop ended
  // still ends in its (stopped) run, for its handler waits for the result; one kept during a single-item test
  // runs once that test has let the site go, the site is never both's. False when no run is to be made.
  bool TakeKeptStartAtClose(std::unique_lock<std::mutex>& lock);
  // Under `lock`: true once no single-item test holds the site, false when one still does after the close limit.
  bool AwaitSingleItemEnd(std::unique_lock<std::mutex>& lock);
  // The kept start's one result when a single-item test held the site past the close limit: the stop's, and
  // the site untouched; then its run is over for its link.
  void RefuseKeptStart();
  void TestLoopThread();
  void ElapsedTimeThread();
  void ShowElapsed(std::uint64_t run);
  // Waits out one update interval of the display; false when another run began or the station closes meanwhile.
  bool WaitElapsedPoll(std::uint64_t run);
  void JumpToItemThread();
  bool TakeJumpWhenIdle();
  // Under m_startLock with the site idle: the row named by the jump runs once; nothing when there is none.
  void TakeJumpStart(const std::vector<ItemRow>& rows);
  void RerunThread();

  // The parts of one run (SiteItemLoop.cpp).
  void RunOnce(std::uint64_t stopsAtStart);
  bool PreChecks();
  // The start ends without a run: the label says why and goes out with the code; the view shows `drawn`.
  void RefuseRun(int code, const std::string& label, const std::string& drawn);
  // One item's OnTest through the registry, or its load status when not 0.
  int RunItem(const std::string& dllName);
  void RefuseBoard(bool noBoard);
  void BeginRun(RunState& run);
  void RunItems(RunState& run);
  // The site's run is over, its record and count written: its link may take the next start.
  void ReportRunEnd(const LinkStartRef& run);
  int RunRow(int row, RunState& run, bool& endAfterRow);
  // Looks at the stops once more; what it has seen stays seen.
  void NoteStops(RunState& run);
  void ConcludeRun(RunState& run);
  int DecideResult(RunState& run, const std::vector<ItemRow>& rows);
  void Finish();
  // Shows the run's end on the site and returns the text that goes out with its code.
  std::string ShowFinalState(const RunState& run, int finalRow);
  // Whatever ended the run, and outside its stop: only the close cuts the End cycle.
  void RunCycleEnd();
  void ShowStopAfterReport(const RunState& run, int finalRow);
  // A run's start clears the stop flags, unless the close has already set them for good.
  void ClearStopFlags();
  void CaptureItemImage(const std::string& item);

  void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void SetLabel(const std::string& text) { m_model.SetLabel(text); }
  bool WaitWhileRunning(std::int64_t pollMs);
  bool ShuttingDown() const { return m_bShutdown.load(); }

  SiteRunHost& m_owner;
  CQRV_LoadMemory& m_memory;
  const ItemLibraryMap& m_items;
  SiteModel& m_model;
  const ErrorCodeTable m_errorCodes;

  std::atomic<int> m_bRunning{0};
  std::atomic<int> m_nRunCount{0};
  std::atomic<int> m_nLastResult{0};
  std::atomic<int> m_nPendingUsb;
  std::atomic<int> m_nUsb;
  const int m_nSite;
  std::atomic<int> m_nPendingServer{0};
  std::atomic<int> m_nServer{0};
  std::atomic<std::uint64_t> m_nPendingLinkStart{0};
  std::atomic<std::uint64_t> m_nLinkStart{0};
  std::atomic<int> m_nPara;
  std::atomic<int> m_bElapsedStop{0};
  // Counts the runs begun, so that the elapsed display knows a run that begins while it still shows the last one.
  std::atomic<std::uint64_t> m_nElapsedRun{0};
  std::atomic<int> m_nJumpRow{0};
  std::atomic<int> m_bJumpPending{0};
  std::atomic<bool> m_bShutdown{false};

  // Guards the hand-over of a start: the decision idle/running, the start taken by the loop, and the strings.
  mutable std::mutex m_startLock;
  // Written under m_startLock; read without it only by IsRunning, so the loop sets m_bRunning before it
  // clears this.
  std::atomic<bool> m_bStartPending{false};
  // The stop count when the start of the coming run was taken, and when the pending start came: a stop after
  // it belongs to that run even before the run begins.
  std::uint64_t m_nStartStops = 0;
  std::uint64_t m_nPendingStops = 0;
  // Under m_startLock: a start kept during a run and not yet taken, by the re-run worker or, once the runner
  // is stopping, by the loop itself.
  bool m_bKeptStart = false;
  // Under m_startLock: the single-item test's end, for the close's wait.
  std::condition_variable m_singleItemEnded;
  // Far longer than the power-down that a single item the close cut still makes at the simulated model's delays;
  // the site panel sets it from the model's delays before the close (RunEndCloseLimit).
  std::chrono::milliseconds m_singleItemCloseLimit{std::chrono::seconds(30)};
  std::string m_strBarcode;
  std::string m_strJumpItem;
  // Under m_startLock: a jump asked and not yet taken.
  bool m_bJumpAsked = false;

  port::Event m_hStartEvent;
  port::Event m_hJumpEvent;
  port::Event m_hElapsedEvent;
  port::Event m_hRerunEvent;
  std::thread m_pLoopThread;
  std::thread m_pJumpThread;
  std::thread m_pElapsedThread;
  std::thread m_pRerunThread;
};
