// The lot change, and the checks the item loop makes before a run: component versions, device, log folders.
#include <QPushButton>

#include "BaseDraw.h"
#include "DynamicDlg.h"
#include "GridCtrl.h"
#include "LogFile.h"
#include "LotNumberDlg.h"
#include "ModelSettings.h"
#include "Util.h"
#include "port/clock.h"
#include "port/module.h"
#include "port/path.h"
#include "port/text.h"
#include "port/version.h"

namespace {

// The lot that ApplyHandlerLot lets through even when it equals the lot already stored in
// Config.ini.
constexpr const char* kAllZeroLot = "00000000000000";
// The pause CheckDeviceInit makes while the site shows "Device check": 5000 ms, that is five
// seconds.
constexpr std::int64_t kDeviceCheckPauseMs = 5000;

// One file whose version CheckSystemVersion compares. The key names its expected version in
// System.ini's SYSTEM_VERSION section, and the line is the log format that takes the expected
// version, then the actual one.
struct Component {
  const char* key;
  const char* file;  // under System; null for the program itself
  const char* line;
};
// Components are checked and logged in this order.
constexpr Component kComponents[] = {
    {"Platform_x64.exe", nullptr, "[ini - %s], [System - %s]\t:: exe\t\t"},
    {"QRV_PlatformHW.dll", "QRV_PlatformHW.dll", "[ini - %s], [System - %s]\t:: Hardware\t"},
    {"QRV_PlatformSW_x64.dll", "QRV_PlatformSW_x64.dll", "[ini - %s], [System - %s]\t:: Software\t"},
    {"QRV_Protocol.dll", "QRV_Protocol.dll", "[ini - %s], [System - %s]\t:: Protocol\t"},
    {"RigUtil_x64.dll", "RigUtil_x64.dll", "[ini - %s], [System - %s]\t:: Util\t\t"},
};

}  // namespace

// Carriage returns and line feeds are dropped before SafeFileNamePart applies its rules and the
// kMaxLotNumber limit. For example, "AB12\r\n" reaches it as "AB12".
std::string DynamicDlg::SanitizeLotNumber(const std::string& text) {
  std::string lot;
  for (const char c : text)
    if (c != '\r' && c != '\n') lot.push_back(c);
  return logfile::SafeFileNamePart(lot, kMaxLotNumber);
}

// Nothing opens while the UI is in edit mode.
void DynamicDlg::ChangeLotNumber() {
  if (m_bUiEditMode.load() != 0) return;
  // The dialog gets three callbacks: whether any site runs, writing every site's lot-end
  // summaries, and resetting the counts and error list.
  LotNumberDlg dialog({[this] { return IsAnySiteRunning() != 0; }, [this] { WriteLotEndSummaries(); },
                       [this] { ResetLotCounts(); }});
  if (dialog.exec() == QDialog::Accepted) ApplyOperatorLot(dialog.LotText().toStdString());
}

// The operator closes a lot with "End", which writes its summaries.
void DynamicDlg::ApplyOperatorLot(const std::string& lot) {
  const std::string safe = SanitizeLotNumber(lot);
  // Summaries false: the dialog's callback has already written them when the operator ends a lot.
  ChangeLot(safe, false);
  m_btnLot->setText(QString::fromStdString(safe));
}

// The handler's lot command has no "End": the old lot's summaries are written as each site leaves it.
void DynamicDlg::ApplyHandlerLot(const std::string& received) {
  const std::string lot = SanitizeLotNumber(received);
  const std::string stored = ReadIniText("LOT_NUMBER", "number", 0, ModelSettings::GetConfigIniPath());
  // A repeated lot from the handler changes nothing unless it is kAllZeroLot, which always goes
  // through ChangeLot.
  if (lot == stored && lot != kAllZeroLot) return;
  ChangeLot(lot, true);
  // ChangeLot has already run by now; a running site only adds this log line.
  if (IsAnySiteRunning() != 0) Log(0, "---Lot Change Fail!! Platform Testing...---");
  m_gridList->DeleteAllItems();
}

void DynamicDlg::ChangeLot(const std::string& lot, bool summaries) {
  if (!m_siteLots) return;
  // The lambda sets m_szLotNumber and writes the lot to the model's Config.ini inside
  // SiteLots::Change. It uses the loaded IniWrite_String when present, and ModelSettings
  // otherwise.
  m_siteLots->Change(
      [&] {
        port::CopyText(m_szLotNumber, lot);
        if (IniWrite_String != nullptr)
          IniWrite_String("LOT_NUMBER", "number", lot.c_str(), port::JoinPath(m_szModelPath, "Config.ini").c_str());
        else
          ModelSettings::WriteLotNumber(lot);
      },
      summaries);
  // After the change, the error list is reloaded and each site's test log is started for the new
  // lot.
  m_Layout.LoadErrorList(true);
  StartLotTestLogs();
}

// Any thread; the site is not in a run.
void DynamicDlg::CloseSiteLot(int site, const SiteLots::Ending& ending) {
  // A summary is written only when the ending asks for one; counts are reset and a refresh is
  // queued either way.
  if (ending.summaries) WriteLotEndSummary(site, ending.errors);
  m_Layout.ResetSiteCounts(site);
  QueueSiteRefresh(site);
}

void DynamicDlg::ResetLotCounts() {
  if (m_errorList) m_errorList->Clear();
  m_Layout.LoadErrorList(true);
  for (int site = 0; site < m_Layout.GetSiteCount(); ++site) {
    m_Layout.ResetSiteCounts(site);
    QueueSiteRefresh(site);
  }
  m_gridList->DeleteAllItems();
}

bool DynamicDlg::CheckSystemVersion(int site) {
  // A bypass value of exactly 1 skips every component.
  if (RegReadInt(RegRootKey::CurrentUser, "Software\\QRV\\Platform\\SYSTEM\\", "SystemVersionByPass", 0) == 1)
    return true;
  const std::string systemIni = port::JoinPath(m_szModelPath, "System.ini");
  const std::string systemFolder = port::JoinPath(m_szRoot, "System");
  std::vector<std::pair<std::string, std::string>> versions;
  for (const Component& component : kComponents) {
    // A null file stands for the running program's own path.
    const std::string path = component.file != nullptr ? port::JoinPath(systemFolder, component.file)
                                                        : port::ProgramPath();
    std::string expected = ReadRecordIni("SYSTEM_VERSION", component.key, "", systemIni);
    std::string actual = UtilVersionInfo != nullptr ? UtilVersionInfo(path.c_str(), "FileVersion")
                                                    : GetVersionInfoString(path, "FileVersion");
    // Every component is logged before any comparison, so the log shows all versions even when the
    // first one differs.
    Log(site, component.line, expected.c_str(), actual.c_str());
    versions.emplace_back(std::move(expected), std::move(actual));
  }
  // Any mismatch fails the check, including an empty expected version against a non-empty file
  // version.
  for (const auto& [expected, actual] : versions)
    if (expected != actual) return false;
  return true;
}

void DynamicDlg::CheckDeviceInit(int site) {
  // With no bypass and no GetDeviecInit loaded, the pause still happens.
  if (RegReadInt(RegRootKey::CurrentUser, "System\\Hardware\\", "HardwareByPass", 0) != 0) return;
  if (GetDeviecInit != nullptr && GetDeviecInit() != 0) return;
  if (SiteModel* model = Model(site)) model->SetLabel("Device check");
  port::clock::SleepMs(kDeviceCheckPauseMs);
}

bool DynamicDlg::CheckLogDirectories() {
  // Each folder set must be created before the test log folder's write check runs.
  if (LotNumberDlg::CreateLotFolders("EngineerLog") == 0) return false;
  if (LotNumberDlg::CreateLotFolders("ProductionLog") == 0) return false;
  return TestLogFolderWritable();
}

std::string DynamicDlg::ListLogFolder() { return ModelSettings::GetListLogFolder(); }
