// One pass of a site's item loop: pre-checks, the items with retries, the run's result code, the End cycle,
// the report to the handler and the site's logs and counts.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "QRV_InterFace_SW.h"
#include "QRV_PlatformMemory.h"
#include "SiteBoardHold.h"
#include "StepCalls.h"
#include "TestThread.h"
#include "port/text.h"

namespace {

int CodeOf(const ItemRow& row) { return std::atoi(row.code.c_str()); }

// The label, the handler's message and the test log's "Msg" of a run that a stop ended.
constexpr char kStopText[] = "STOP";

// An item name comes from a plug-in's version block: keep it a single file name.
std::string FileNameOf(std::string item) {
  for (char& c : item)
    if (c == '/' || c == '\\') c = '_';
  return item;
}

// The run's records and counts belong to the lot its site holds at its start, whatever ends the run.
class LotRun {
 public:
  LotRun(SiteRunHost& host, int site) : m_host(host), m_site(site) { m_host.BeginLotRun(m_site); }
  ~LotRun() { m_host.EndLotRun(m_site); }
  LotRun(const LotRun&) = delete;
  LotRun& operator=(const LotRun&) = delete;

 private:
  SiteRunHost& m_host;
  const int m_site;
};

}  // namespace

void CTestThread::RunOnce(std::uint64_t stopsAtStart) {
  if (PreChecks()) {
    // The board stays the site's until the run has reported, End cycle included.
    const SiteBoardHold hold(m_memory, m_nUsb.load(), m_nSite);
    if (hold.Result() != SiteBoardHold::Outcome::Held) {
      RefuseBoard(hold.Result() == SiteBoardHold::Outcome::NoBoard);
    } else {
      const LotRun lot(m_owner, m_nSite);
      RunState run(stopsAtStart);
      BeginRun(run);
      RunItems(run);
      ConcludeRun(run);
      m_model.EndRun();
    }
  }
  Finish();
}

// A start that a pre-check refuses still ends in one result: the handler waits for it, and the view and the
// result picture show the failure the label names.
bool CTestThread::PreChecks() {
  if (!m_owner.AllItemsLoaded()) {
    Log("DLL load fail. Can not start test !!!");
    Log("Platform System - Load library error");
    RefuseRun(kCodeDllLoadLibrary, "Load library Error", "DLL Load error!!");
    return false;
  }
  if (!m_owner.CheckSystemVersion(m_nSite)) {
    m_owner.SetProtocolErrorMsg("System Version Error");
    Log("Platform System - File version error");
    RefuseRun(kCodeDllPath, "System Version Error", "System Version Error");
    return false;
  }
  if (!m_owner.CheckLogDirectories()) {
    m_owner.SetProtocolErrorMsg("Engineer/Product Log Directory Error");
    Log("Platform System - Engineer/Product Log Directory Error");
    RefuseRun(kCodeDllPath, "Log Directory Error", "Log Directory Error");
    return false;
  }
  if (const std::string failure = m_owner.RecordWriteFailure(); !failure.empty()) {
    Log("Platform System - %s: the test does not start", failure.c_str());
    RefuseRun(kCodeRecordWrite, kRecordWriteText, kRecordWriteText);
    return false;
  }
  return true;
}

// The run fails at once and says why: the station has no open board of that index, or the hardware setup
// dialog kept the board past the wait.
void CTestThread::RefuseBoard(bool noBoard) {
  if (noBoard) {
    Log("HW_INIT :: OPEN_DEVICE Error [USB ID : %d]: the test does not start", m_nUsb.load());
    RefuseRun(kCodeNoBoard, kNoBoardText, kNoBoardText);
    return;
  }
  Log("USB ID [%d] is in use by the hardware setup dialog: the test does not start", m_nUsb.load());
  RefuseRun(kCodeBoardInUse, kBoardInUseText, kBoardInUseText);
}

void CTestThread::RefuseRun(int code, const std::string& label, const std::string& drawn) {
  SetLabel(label);
  m_nLastResult.store(code);
  m_model.SetPicture(kPictureFail);
  m_owner.DrawSiteResult(m_nSite, m_nUsb.load(), code, drawn);
  m_owner.SendSiteResult(m_nSite, code, label);
}

void CTestThread::RefuseKeptStart() {
  Log("Platform closing - the single-item test still holds the site: the kept start ends without a run");
  RefuseRun(m_errorCodes.GetStopCode(), kStopText, kStopText);
  ReportRunEnd({m_nUsb.load(), m_nServer.load(), m_nLinkStart.load()});
}

void CTestThread::BeginRun(RunState& run) {
  m_owner.SetProtocolErrorMsg("");
  Log("Platform Thread START -> SITE : %d, USB : %d", m_nSite, m_nUsb.load());
  m_owner.ShowSiteView(m_nSite);
  // Cleared here, not by the display worker, so that a short run cannot leave the display counting. The flag
  // goes before the count: the display that sees this run's count sees the flag of this run, not the last one.
  m_bElapsedStop.store(0);
  m_nElapsedRun.fetch_add(1);
  m_hElapsedEvent.Set();
  run.runWatch.Start();
  ClearStopFlags();
  m_owner.ReloadSiteCycleEnd(m_nSite);
  m_owner.ClearLog(m_nSite);
  run.itemWatch.SetTimeStamp();
  m_model.BeginRun(m_owner.LoadSiteItems(m_nSite));
  m_model.SetPicture(kPictureTesting);
  SetLabel("Testing...");
}

void CTestThread::RunItems(RunState& run) {
  const int count = m_model.RowCount();
  for (int row = 0; row < count && !ShuttingDown(); ++row) {
    if (m_bJumpPending.load() != 0) row = m_nJumpRow.load();
    bool endAfterRow = false;
    if (RunRow(row, run, endAfterRow) < 0) return;
    NoteStops(run);
    if (run.stopAll || run.siteStop) {
      run.stopRow = endAfterRow ? count : row;
      return;
    }
    if (endAfterRow) return;
  }
}

void CTestThread::NoteStops(RunState& run) {
  // A close ends the run as the stop button does, even when a run beginning meanwhile cleared the flag.
  run.stopAll = run.stopAll || run.stop.Stopped() || ShuttingDown();
  run.siteStop = run.siteStop || m_memory.GetSiteStopFlag(m_nSite) != 0;
}

// Runs one row; returns a negative result that ends the loop at once, else 0.
int CTestThread::RunRow(int row, RunState& run, bool& endAfterRow) {
  const ItemRow item = m_model.Row(row);
  m_model.SetCurrentRow(row);
  m_model.SetRowResult(row, kRowTesting, "", "");
  run.itemWatch.Start();
  m_owner.CheckDeviceInit(m_nSite);

  // A retry count of 0 or 1 is a single call.
  const StepOutcome step = CallStep(
      std::max(item.retry, 1), [&](int) { return RunItem(item.dllName); }, [this] { return !ShuttingDown(); });
  const int result = step.result;

  int lastResult = 0;
  for (int earlier = 0; earlier < row && lastResult == 0; ++earlier) lastResult = CodeOf(m_model.Row(earlier));
  m_nLastResult.store(lastResult);

  CaptureItemImage(item.item);
  const std::string tact = run.itemWatch.GetElapsedText();
  AppendItemTimeLog(item.dllName, tact);
  m_model.SetTact(row, tact);
  if (step.cut) {
    // The row is the stop's, as the row a stop ends on, and names no code of the module's.
    m_model.SetRowResult(row, kRowFail, "", "");
  } else {
    m_model.SetRowResult(row, result == 0 ? kRowPass : kRowFail, std::to_string(result),
                         m_errorCodes.GetErrorCodeText(item.dllName, result));
  }
  m_owner.SetLogBody(m_nSite, row, step.calls, m_model.Row(row));

  if (m_bJumpPending.load() != 0) {
    m_bJumpPending.store(0);
    endAfterRow = true;
  }
  // The stop ends the run and decides its result: the cut call's code is not the module's to map or to end on.
  // A failure the module gave on its own before the cut call is its own, as if the stop had come after the row.
  if (step.stopped) endAfterRow = true;
  if (step.cut) return 0;
  if (result < 0) return result;

  if (m_memory.GetOverridemode() != 0 || m_owner.OverrideStart()) {
    int mapped = result;
    if (m_errorCodes.GetHandlerCode(item.dllName, mapped)) {
      run.result = mapped;
      m_model.SetTestBreak(row);
      run.handlerStop = true;
      endAfterRow = true;
    }
  } else if (result != 0) {
    endAfterRow = true;
  }
  return 0;
}

void CTestThread::CaptureItemImage(const std::string& item) {
  if (m_memory.GetTestingImageSave == nullptr || m_memory.GetTestingImageSave() == 0) return;
  CInterFace_SW* binder = m_memory.m_pInterFaceSW;
  if (binder == nullptr || binder->OnSaveImageDC == nullptr) return;
  const std::filesystem::path path = std::filesystem::path(m_memory.m_strRoot) / "Image capture" /
                                     std::to_string(m_nSite) / (FileNameOf(item) + ".jpg");
  binder->OnSaveImageDC(path.c_str(), m_nSite);
}

void CTestThread::ConcludeRun(RunState& run) {
  const std::vector<ItemRow> rows = m_model.Rows();

  // The run's result code.
  if (!run.handlerStop) {
    run.result = 0;
    for (const ItemRow& row : rows) {
      run.result = CodeOf(row);
      if (run.result == 0) continue;
      SetLabel(row.errorMsg);
      m_errorCodes.GetHandlerCode(row.dllName, run.result);
      break;
    }
  }
  // Decided once, before the End cycle: a stop that comes later belongs to no run any more.
  const int finalRow = DecideResult(run, rows);
  // The run's own text goes out with its code: a handler's end of test may show "STOP" on the label meanwhile.
  std::string said;
  prototable::ResultTold told;
  if (m_owner.SendResultFirst()) {
    said = ShowFinalState(run, finalRow);
    m_owner.MarkRunTold(m_nSite, run.pass);
    told = m_owner.SendSiteResult(m_nSite, run.result, said);
    RunCycleEnd();
  } else {
    RunCycleEnd();
    said = ShowFinalState(run, finalRow);
    m_owner.MarkRunTold(m_nSite, run.pass);
    told = m_owner.SendSiteResult(m_nSite, run.result, said);
  }
  // What the record says of a half let go without the pair's result: its own module's, and that the handler got none.
  const prototable::ResultTold own{false, told.pair, run.result, said, true};

  TestLogEnd end;
  end.lotTotal = std::to_string(m_model.LotTotal());
  end.resultCode = run.result;
  end.label = said;
  end.pass = run.pass;
  end.startStamp = run.itemWatch.GetTimeStamp();
  {
    std::lock_guard lock(m_startLock);
    end.barcode = m_strBarcode;
  }
  end.para = m_nPara.load();
  m_owner.SetLogEnd(m_nSite, end);
  m_bElapsedStop.store(1);
  const std::string elapsed = run.runWatch.GetElapsedText();
  // The module's own end: a half's wait below is the pair's, not the module's.
  const std::int64_t endUtcMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
  // A half of a dual start is recorded and counted once the pair's result is out, as the handler was told it.
  if (told.pending) told = m_owner.AwaitPairResult(m_nSite, told, own);
  // Recorded after the handler has the result and before it is counted: every counted run has its record, and a
  // kill between the two leaves a record whose end time the counts have not reached.
  m_owner.RecordRun(m_nSite, SiteRunHost::RunEnd{run.result, run.pass, run.stopped, !told.untold, told.code,
                                                 told.message, endUtcMs});
  m_owner.UpdateYield(run.pass, m_nSite, endUtcMs, elapsed);
  m_owner.UpdateErrorList(m_nSite, m_nUsb.load());
  ShowStopAfterReport(run, finalRow);
  Log("Platform Thread END -> SITE : %d, USB : %d", m_nSite, m_nUsb.load());
}

// Every decision of the result follows one reading of the stops. Returns the final row, -1 when no row failed.
int CTestThread::DecideResult(RunState& run, const std::vector<ItemRow>& rows) {
  const int count = static_cast<int>(rows.size());
  NoteStops(run);
  run.stopped = run.stopAll || (run.siteStop && run.result == 0);
  if (run.stopped) run.result = m_errorCodes.GetStopCode();
  // The row the stop ended on is the stop's, unless the module failed there on its own: that keeps its text.
  if (run.stopped && run.stopRow >= 0 && run.stopRow < count && CodeOf(rows[run.stopRow]) == 0)
    m_model.SetRowResult(run.stopRow, kRowFail, "", "");
  m_nLastResult.store(run.result);

  // A module whose test a stop cut short was not found good: it fails, whatever the rows it ran gave.
  int finalRow = -1;
  for (int row = 0; row < count && finalRow < 0; ++row)
    if (CodeOf(rows[row]) != 0) finalRow = row;
  run.pass = finalRow < 0 && !run.stopped;
  if (run.handlerStop && finalRow >= 0) {
    for (int row = finalRow; row < count; ++row)
      if (rows[row].testBreak == "1") return row;
  }
  return finalRow;
}

// What goes out with the result: a failing row's own text even when a stop ended the run, so that the handler
// and the test log name the module's failure; "STOP" only when no row failed.
std::string CTestThread::ShowFinalState(const RunState& run, int finalRow) {
  std::string text;
  if (m_owner.TakeHomeRequest()) {
    m_model.SetPicture(kPictureReady);
    text = "Ready";
  } else if (run.stopped && finalRow < 0) {
    m_model.SetPicture(kPictureFail);
    text = kStopText;
  } else if (run.pass) {
    const bool finish = m_owner.FinishAfterPass();
    m_model.SetPicture(finish ? kPictureFinish : kPicturePass);
    text = finish ? "Finish" : "PASS";
  } else {
    m_model.SetPicture(kPictureFail);
    text = m_model.Row(finalRow).errorMsg;
  }
  SetLabel(text);
  return text;
}

// Once the result is out and logged, the screen says "STOP" for every run a stop-all reached, also one that
// came while the End cycle ran: the operator sees the stop, the result stays as it went out. HOME is such a stop:
// its "Ready" went out with the result and into the test log, and the picture keeps showing it.
void CTestThread::ShowStopAfterReport(const RunState& run, int finalRow) {
  if (run.stopped || run.stop.Stopped() || ShuttingDown()) {
    SetLabel(kStopText);
    m_owner.DrawSiteResult(m_nSite, m_nUsb.load(), run.result, kStopText);
    return;
  }
  const std::string finalText = finalRow >= 0 ? m_model.Row(finalRow).errorMsg : std::string();
  m_owner.DrawSiteResult(m_nSite, m_nUsb.load(), run.result, run.pass ? std::string() : finalText);
}

void CTestThread::RunCycleEnd() {
  // It parks, writes and powers down what the module needs whatever ended the run.
  const port::RunStopScope untilClose(m_bShutdown);
  m_owner.RunCycleEnd(m_nSite, m_nUsb.load(), m_model.LotTotal(), m_nServer.load());
}

void CTestThread::Finish() {
  LinkStartRef ended;
  {
    std::lock_guard lock(m_startLock);
    // A start without identity that came during the run is dropped; starts with identity took the re-run path.
    if (!m_bStartPending) m_hStartEvent.ResetEvent();
    // Read before the site is free: a start taken the moment after is the next run's, whose link this end of run
    // must not make ready.
    ended = {m_nUsb.load(), m_nServer.load(), m_nLinkStart.load()};
    m_bRunning.store(0);
  }
  ReportRunEnd(ended);
}

void CTestThread::ReportRunEnd(const LinkStartRef& run) {
  m_owner.SendSiteStatus(m_nSite, run.usb, run.server, run.start);
}
