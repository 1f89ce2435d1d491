// What the site runners and the program's exports reach of the site panel.
#include <QTabBar>
#include <cstdio>

#include "BaseDraw.h"
#include "DynamicDlg.h"
#include "IntegratedLog.h"
#include "ItemRegistration.h"
#include "ModelSettings.h"
#include "PlatformErrorLog.h"
#include "SiteCtrl.h"
#include "StationRecords.h"
#include "Util.h"
#include "port/path.h"
#include "port/ui_thread.h"

// Null for a site outside the slots or for a slot the close has emptied; the lock guards only the
// read, since JoinSiteRunners empties slots under the same lock.
CTestThread* DynamicDlg::SiteRunner(int site) const {
  const std::lock_guard lock(m_runnerLock);
  if (site < 0 || site >= static_cast<int>(m_vecTestThread.size())) return nullptr;
  return m_vecTestThread[static_cast<std::size_t>(site)].get();
}

// Unlike SiteRunner, this gives null as soon as the close begins, so callers through here stop
// reaching runners while the teardown still stops and joins them through SiteRunner.
CTestThread* DynamicDlg::Runner(int site) { return m_bClosing.load() ? nullptr : SiteRunner(site); }

SiteModel* DynamicDlg::Model(int site) {
  if (site < 0 || site >= static_cast<int>(m_models.size())) return nullptr;
  return m_models[static_cast<std::size_t>(site)].get();
}

// Without an integrated log the line goes to stderr, prefixed with its site, for example "[site 2]
// text".
void DynamicDlg::AddListLog(int site, std::string text) {
  if (m_pIntegratedLog != nullptr)
    m_pIntegratedLog->AddListLog(site, std::move(text));
  else
    std::fprintf(stderr, "[site %d] %s\n", site, text.c_str());
}

// The tab site is stored at once, so the start dispatcher and StartSites follow it immediately;
// the widget changes later on the UI thread, and the weak pointer makes that post do nothing once
// the panel is gone.
void DynamicDlg::SelectSiteTab(int site) {
  if (site < 0 || site >= SiteCount()) return;
  m_nTabSite.store(site);
  std::weak_ptr<QPointer<DynamicDlg>> self = m_self;
  port::ui::Post([self, site] {
    if (const auto panel = self.lock(); panel && *panel) (*panel)->m_tabSite->setCurrentIndex(site);
  });
}

void DynamicDlg::DrawSiteLabel(int site) {
  const DrawOptions options = LiveDrawOptions();
  if (!options.siteDraw) return;
  const CTestThread* runner = SiteRunner(site);
  // The label shows the runner's USB number, or the site number when the site has no runner.
  if (CBaseDraw* view = View(site)) view->DrawSiteLabel(options, runner != nullptr ? runner->Usb() : site);
}

bool DynamicDlg::AllItemsLoaded() { return m_bItemsLoaded.load() != 0 && m_items.AllLoaded(); }

std::string DynamicDlg::ErrorCodePath() { return port::JoinPath(m_szModelPath, "ErrorCode.ini"); }

void DynamicDlg::SetProtocolErrorMsg(const std::string& text) {
  WriteIniString("PROTOCOL", "ERROR_MSG", text.c_str(), ModelSettings::GetConfigIniPath());
}

std::vector<ItemRow> DynamicDlg::LoadSiteItems(int site) { return ItemRegistration::ReadSiteItems(site); }


// Said at once for the run in hand, beside the outage said once: should the station end before the run's count,
// nothing else keeps it.
void DynamicDlg::MarkRunTold(int site, bool pass) {
  std::string error;
  const bool marked = m_Layout.MarkRun(site, pass, &error);
  const std::string file = m_Layout.MarkFile(site);
  m_recordWrites.Note(RecordWrites::Record::Marks, marked, file);
  if (!marked)
    LogPlatformError("Counts: site %c: its run's result goes out unmarked: %s could not be written (%s); should the "
                     "station end before the run is counted, nothing keeps it",
                     static_cast<char>('A' + site), file.c_str(), error.c_str());
}

// The start's catch-up comes first while it waits for the records, so that it is in the counts this run adds to.
void DynamicDlg::UpdateYield(bool pass, int site, std::int64_t endUtcMs, const std::string& elapsedMs) {
  CatchUpCounts();
  // Without open records no wait is passed; otherwise the site's wait is taken from the records
  // and goes into this run's count.
  const std::optional<records::RecordWait> wait = m_records ? m_records->TakeWait(site) : std::nullopt;
  m_recordWrites.Note(RecordWrites::Record::Counts, m_Layout.UpdateYield(pass, site, endUtcMs, elapsedMs, wait),
                      ProgramFilePath(ModelSettings::GetConfigIniPath()));
}

