// Starting and stopping sites, and the site's reports to the handler through the protocol library.
#include <cstdarg>
#include <mutex>
#include <shared_mutex>

#include "BaseDraw.h"
#include "DynamicDlg.h"
#include "ProtocolFunctionTable.h"
#include "RunEndCloseLimit.h"
#include "StationRecords.h"
#include "port/clock.h"
#include "port/module.h"
#include "port/text.h"

namespace {

constexpr std::int64_t kIdlePauseMs = 50;
// While a site runs, the repeat loop looks again after this pause instead of spinning.
constexpr std::int64_t kRepeatPollMs = 20;

bool ReportsByHandlerIdentity(std::uint32_t protocolType) {
  return protocolType == 1 || protocolType == 4 || protocolType == 6 || protocolType == 8;
}

}  // namespace

void DynamicDlg::Log(int site, const char* format, ...) const {
  std::va_list args;
  va_start(args, format);
  const std::string text = port::FormatV(format, args);
  va_end(args);
  if (SetLog != nullptr)
    SetLog(site, "%s", text.c_str());
  else
    const_cast<DynamicDlg*>(this)->AddListLog(site, text);
}

// Starts that come while a start is dispatched are dropped with the event's reset; the stop is looked at after
// each reset, so a close that came meanwhile is never lost with them.
void DynamicDlg::StartDispatcher() {
  while (!m_bWorkersStop.load()) {
    m_hStartDispatchEvent.Wait();
    if (m_bWorkersStop.load()) return;
    // The flags are cleared before the items load: a STOP pressed while they load still holds.
    SetStopButtonFlag(0);
    for (int site = 0; site < SiteCount(); ++site) SetSiteStopFlag(site, 0);
    if (!EnsureItemsLoaded()) {
      Log(0, "Start refused: the test items are loading");
      m_hStartDispatchEvent.ResetEvent();
      m_nStartsDispatched.fetch_add(1);
      continue;
    }
    for (int site = 0; site < SiteCount(); ++site)
      if (CBaseDraw* view = View(site)) view->SetCapturedImage(false);

    if (m_nRepeatMode.load() == 1) {
      if (CTestThread* selected = SiteRunner(m_nTabSite.load())) selected->ResetRunCount();
      const unsigned stops = m_nStopRequests.load();
      const auto stopped = [&] { return GetStopButtonFlag() != 0 || m_nStopRequests.load() != stops; };
      // The count is read only once every site is idle, so a run still starting is never missed. It is the
      // count of the site the tab shows now: another tab chosen during the repeat is followed.
      while (!stopped() && !m_bWorkersStop.load()) {
        if (IsAnySiteRunning() != 0) {
          port::clock::SleepMs(kRepeatPollMs);
          continue;
        }
        const CTestThread* shown = SiteRunner(m_nTabSite.load());
        if (shown == nullptr || static_cast<unsigned>(shown->RunCount()) >= m_nRepeatCount.load()) break;
        StartSites(m_nPara == 1);
      }
    } else {
      StartSites(m_nPara == 1 && m_nDrawMode.load() == 3);
    }
    m_hStartDispatchEvent.ResetEvent();
    m_nStartsDispatched.fetch_add(1);
  }
}

void DynamicDlg::StartSites(bool onlyTabSite) {
  const int tabSite = m_nTabSite.load();
  for (int site = 0; site < SiteCount(); ++site)
    if (CTestThread* runner = SiteRunner(site); runner != nullptr && (!onlyTabSite || site == tabSite))
      runner->Start();
}

void DynamicDlg::SetRepeatRun(int repeatMode, unsigned repeatCount) {
  m_nRepeatMode.store(repeatMode);
  m_nRepeatCount.store(repeatCount);
}

void DynamicDlg::OnBnClickedStart() {
  if (m_bClosing.load()) return;
  m_hStartDispatchEvent.Set();
  for (int site = 0; site < SiteCount(); ++site) Log(site, "Clicked Start Button");
}

void DynamicDlg::ShowStopOnSite(int site) {
  if (SiteModel* model = Model(site)) model->SetLabel("STOP");
  m_Layout.StyleSiteMessage("USER_INIT", site);
}

void DynamicDlg::StopAll() {
  SetStopButtonFlag(1);
  m_nStopRequests.fetch_add(1);
}

void DynamicDlg::OnBnClickedStop() {
  StopAll();
  for (int site = 0; site < SiteCount(); ++site) {
    Log(site, "Clicked Stop Button");
    ShowStopOnSite(site);
  }
}

CTestThread* DynamicDlg::RunnerForStart(int site) {
  if (m_bClosing.load()) {
    Log(site >= 0 && site < kMaxSites ? site : 0, "Start refused: the station is closing");
    return nullptr;
  }
  CTestThread* runner = SiteRunner(site);
  if (runner == nullptr) {
    Log(0, "Start refused: site %d is not one of the %d configured sites", site, SiteCount());
    return nullptr;
  }
  if (!EnsureItemsLoaded()) {
    Log(site, "Start refused: the test items are loading");
    return nullptr;
  }
  return runner;
}

int DynamicDlg::StartSite(int site, int usb, int server) {
  const std::uint64_t linkStart = TakeLinkStart(site, server);
  CTestThread* runner = RunnerForStart(site);
  if (runner == nullptr) return -1;
  NoteIdentityStart(site, server, linkStart);
  // The close may stop the runner after the check above: the runner's own answer says whether it took the start.
  if (!runner->StartSite(usb, server, linkStart)) {
    Log(site, "Start refused: the station is closing");
    return -1;
  }
  return 0;
}

int DynamicDlg::StartPair(int leftSite, int leftUsb, int rightSite, int rightUsb, int server) {
  // One start of the link for both: each site was told its number.
  const std::uint64_t linkStart = TakeLinkStart(leftSite, server);
  TakeLinkStart(rightSite, server);
  CTestThread* left = RunnerForStart(leftSite);
  CTestThread* right = left != nullptr ? RunnerForStart(rightSite) : nullptr;
  if (right == nullptr) return -1;
  if (left == right) {
    Log(leftSite, "Start refused: a dual start names site %d twice", leftSite);
    return -1;
  }
  NoteIdentityStart(leftSite, server, linkStart);
  NoteIdentityStart(rightSite, server, linkStart);
  // The close stops the runners one after the other: the pair's runners answer together, for both or neither.
  if (!CTestThread::StartPair(*left, leftUsb, *right, rightUsb, server, linkStart)) {
    Log(leftSite, "Start refused: the station is closing");
    Log(rightSite, "Start refused: the station is closing");
    return -1;
  }
  return 0;
}

bool DynamicDlg::AnySiteRunningNow() const {
  for (int site = 0; site < static_cast<int>(m_vecTestThread.size()); ++site)
    if (const CTestThread* runner = SiteRunner(site); runner != nullptr && runner->IsRunning()) return true;
  return false;
}

int DynamicDlg::IsAnySiteRunning() {
  if (AnySiteRunningNow()) return 1;
  port::clock::SleepMs(kIdlePauseMs);
  return 0;
}

void DynamicDlg::ClearStopFlag() { SetStopButtonFlag(0); }

// The run's own start, not whatever the site took since: only the link that start came by may turn ready.
void DynamicDlg::SendSiteStatus(int site, int usb, int server, std::uint64_t start) {
  const std::shared_lock lock(m_protocolLock);
  if (m_hProtocol == nullptr) return;
  const int line = ProtocolType == 8 ? server : usb;
  if (const auto runStatus = port::FindFunction<prototable::SendRunStatus_Fn>(m_hProtocol, "SendRunStatus")) {
    runStatus(line, line == server ? start : 0, site);
    return;
  }
  // A handler library that does not number its starts takes the report for its link's start.
  if (const auto sendStatus = port::FindFunction<prototable::SendStatus_Fn>(m_hProtocol, "SendStatus"))
    sendStatus(line);
}

prototable::ResultTold DynamicDlg::SendSiteResult(int site, int code, const std::string& text) {
  // What the handler is told when the link says nothing of it: the site's own result, if anything.
  prototable::ResultTold told{false, 0, code, text};
  const std::shared_lock lock(m_protocolLock);
  if (m_hProtocol == nullptr) return told;
  const auto sendTold = port::FindFunction<prototable::SendResultTold_Fn>(m_hProtocol, "SendResultTold");
  // A handler library that cannot say what went out is taken to have sent the site's own result.
  const auto sendResult = port::FindFunction<prototable::SendResultCode_Fn>(m_hProtocol, "SendResultCode");
  const CTestThread* runner = SiteRunner(site);
  if ((sendTold == nullptr && sendResult == nullptr) || runner == nullptr) return told;
  if (ReportsByHandlerIdentity(ProtocolType)) {
    SetSiteStopFlag(site, 0);
    Log(site, "---SendResultCode---%d %s", code, text.c_str());
  }
  const int line = ResultLine(site, runner->Usb(), runner->Server());
  // The number belongs to the link the start came by; a report that goes elsewhere goes unnumbered.
  const std::uint64_t start = line == runner->Server() ? runner->LinkStart() : 0;
  if (sendTold != nullptr)
    sendTold(line, start, site, code, text, &told);
  else
    sendResult(line, code, text);
  return told;
}

void DynamicDlg::NoteLinkStart(int site, int server, std::uint64_t start) {
  if (IsValidSite(site) && server >= 0 && server < kHandlerServers)
    m_linkStarts[static_cast<std::size_t>(site)][static_cast<std::size_t>(server)].store(start);
}

std::uint64_t DynamicDlg::TakeLinkStart(int site, int server) {
  if (!IsValidSite(site) || server < 0 || server >= kHandlerServers) return 0;
  return m_linkStarts[static_cast<std::size_t>(site)][static_cast<std::size_t>(server)].exchange(0);
}

// Called on a start's own thread while the library is in use by it; a library being replaced closes every link,
// which gives every start up anyway, so the call is skipped rather than waited for.
void DynamicDlg::DropLinkStart(int site, int server, std::uint64_t start, int stopCode) {
  if (m_records) m_records->ForgetStart(site, server, start);
  const std::shared_lock lock(m_protocolLock, std::try_to_lock);
  if (!lock.owns_lock() || m_hProtocol == nullptr || start == 0) return;
  if (const auto drop = port::FindFunction<prototable::DropLinkStart_Fn>(m_hProtocol, "DropLinkStart"))
    drop(server, start, site, stopCode);
}

// A half waits for its other half's stopped run as long as that run's power-down may settle at the model's delays.
void DynamicDlg::EndPairWaits() {
  const std::shared_lock lock(m_protocolLock);
  if (m_hProtocol == nullptr) return;
  const std::chrono::milliseconds grace = RunEndCloseLimit(m_hHardware);
  if (const auto end = port::FindFunction<prototable::EndPairWaits_Fn>(m_hProtocol, "EndPairWaits")) end(grace.count());
}

prototable::ResultTold DynamicDlg::AwaitPairResult(int site, const prototable::ResultTold& told,
                                                   const prototable::ResultTold& fallback) {
  const std::shared_lock lock(m_protocolLock);
  const auto await =
      m_hProtocol ? port::FindFunction<prototable::AwaitPairResult_Fn>(m_hProtocol, "AwaitPairResult") : nullptr;
  const CTestThread* runner = SiteRunner(site);
  if (await == nullptr || runner == nullptr) return fallback;
  prototable::ResultTold pair = told;
  return await(ResultLine(site, runner->Usb(), runner->Server()), &pair) == 0 ? pair : fallback;
}

// The link a site's result goes to: the handler's server or board the start came by, or the site itself.
int DynamicDlg::ResultLine(int site, int usb, int server) const {
  if (!ReportsByHandlerIdentity(ProtocolType)) return site;
  return ProtocolType == 8 ? server : usb;
}

void DynamicDlg::DrawSiteResult(int site, int usb, int code, const std::string& text) {
  CBaseDraw* view = View(site);
  if (view == nullptr) return;
  const DrawOptions options = LiveDrawOptions();
  if (options.siteDraw) view->DrawSiteLabel(options, usb);
  if (options.resultDraw) view->DrawResultText(code, text);
}
