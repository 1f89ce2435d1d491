// The panel's side of the station's records: it opens them at start-up, tells them where each start came from
// and what each counted run did, and closes them after the sites are joined.
#include <cstdlib>
#include <optional>

#include "DynamicDlg.h"
#include "ModelSettings.h"
#include "PlatformErrorLog.h"
#include "ProgramFolder.h"
#include "StationRecords.h"
#include "Util.h"
#include "port/path.h"
#include "port/text.h"

namespace {
// The handler servers are PORT_A to PORT_D of the model's Protocol.ini.
constexpr int kHandlerServers = 4;
}  // namespace

void DynamicDlg::CreateStationRecords() {
  const std::string root = ProgramFolder::Root();
  if (!StationRecords::Enabled("Config/QRV_Config.ini")) {
    LogPlatformError("Records: off ([RECORDS] ENABLE=0 or QRV_RECORDS=0); runs are not recorded");
    return;
  }
  const std::string folder = port::JoinPath(port::JoinPath(root, "Log"), "Records");
  m_records = std::make_unique<StationRecords>(folder, static_cast<int>(m_models.size()), [](const QString& line) {
    LogPlatformError("%s", line.toStdString().c_str());
  });
}

void DynamicDlg::CloseStationRecords() { m_records.reset(); }

void DynamicDlg::NoteStartFields(int site, const std::string& fields) {
  if (m_records) m_records->NoteHandlerFields(site, fields);
}

void DynamicDlg::NoteIdentityStart(int site, int server) {
  if (!m_records) return;
  std::optional<int> port;
  if (server >= 0 && server < kHandlerServers) {
    const std::string ini = port::JoinPath(GetModelPath(), "Protocol.ini");
    const std::string text =
        ReadIniStringAbs("PROTOCOL", port::Format("PORT_%c", 'A' + server).c_str(), "", ini);
    if (const int number = std::atoi(text.c_str()); number > 0 && number <= 65535) port = number;
  }
  m_records->NoteIdentityStart(site, server, port);
}

void DynamicDlg::NoteKeypadStart(int site) {
  if (m_records) m_records->NoteKeypadStart(site);
}

void DynamicDlg::BeginRunRecord(int site) {
  const CTestThread* runner = SiteRunner(site);
  if (!m_records || runner == nullptr) return;
  const std::string config = ModelSettings::GetConfigIniPath();
  StationRecords::RunPlace place;
  place.lineName = ReadIniString("LOG", "LineName", "", config);
  place.machineName = ReadIniString("LOG", "MachineName", "", config);
  place.model = GetModelName();
  place.version = m_szPlatformVer;
  place.lot = GetLotNumber();
  place.usb = runner->Usb();
  place.para = m_nPara;
  m_records->BeginRun(site, place);
}

void DynamicDlg::RecordRun(int site, const RunEnd& end) {
  if (!m_records || site < 0 || site >= static_cast<int>(m_models.size())) return;
  const SiteModel& model = *m_models[static_cast<size_t>(site)];
  m_records->EndRun(site, StationRecords::RunEnd{end.siteCode, end.handlerCode, end.pass, end.stopped, end.message,
                                                 model.Rows()});
}
