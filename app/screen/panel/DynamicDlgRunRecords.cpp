// The panel's side of the station's records: it opens them at start-up, tells them where each start came from
// and what each counted run did, and closes them after the sites are joined.
#include <QDateTime>

#include <cstdlib>
#include <optional>

#include "DynamicDlg.h"
#include "ModelSettings.h"
#include "PlatformErrorLog.h"
#include "ProgramFolder.h"
#include "StationRecords.h"
#include "records/CountsCatchUp.h"
#include "records/RecordedAfter.h"
#include "Util.h"
#include "port/path.h"
#include "port/text.h"

namespace {
// More runs than a kill can leave between record and count (one a site) mean the file is not this lot's counts'.
constexpr qint64 kMaxRunsAddedToCounts = 1000;
}  // namespace

void DynamicDlg::CreateStationRecords() {
  const std::string root = ProgramFolder::Root();
  const bool recording = StationRecords::Enabled("Config/QRV_Config.ini");
  CountToldRuns(recording);
  if (!recording) {
    LogPlatformError("Records: off ([RECORDS] ENABLE=0 or QRV_RECORDS=0); runs are not recorded");
    return;
  }
  const std::string folder = port::JoinPath(port::JoinPath(root, "Log"), "Records");
  // Counts kept before they said when they ended give nothing to compare with (0: the site is not asked). Taken
  // after the marks' runs are counted: the run a mark counted is known by its start, the runs before it by the time.
  std::vector<qint64> until, lastStarts;
  for (int site = 0; site < static_cast<int>(m_models.size()); ++site) {
    until.push_back(m_Layout.CountedUntil(site));
    lastStarts.push_back(m_Layout.LastCountedStart(site));
  }
  const records::CountedRuns whose{QString::fromStdString(GetModelName()), QString::fromStdString(GetLotNumber()),
                                   QDateTime::currentMSecsSinceEpoch()};
  m_countsCatchUp = std::make_unique<records::CountsCatchUp>(
      QString::fromStdString(port::JoinPath(folder, "records.sqlite")), whose, std::move(until), std::move(lastStarts),
      [this, whose](int site, const records::RecordedRuns& found) { AddRecordedRuns(site, whose, found); });
  m_records = std::make_unique<StationRecords>(
      folder, static_cast<int>(m_models.size()),
      [](const QString& line) { LogPlatformError("%s", line.toStdString().c_str()); }, [this] { CatchUpCounts(); });
  KeepRunsCountedWithoutRecord();
}

// The runs the counts took while their record had not committed, and still hold: each kept as a run without record
// of its lot (the counts' own is this one) unless the records have its run.
void DynamicDlg::KeepRunsCountedWithoutRecord() {
  const std::string current = GetLotNumber();
  const std::string machine = ReadIniString("LOG", "MachineName", "", ModelSettings::GetConfigIniPath());
  m_Layout.HandOverRecordWaits([&](int site, const std::string& lot, const std::vector<std::int64_t>& starts) {
    return m_records->KeepCounted(site, starts, lot.empty() ? current : lot, machine);
  });
}

void DynamicDlg::CountToldRuns(bool recording) {
  m_recordWrites.Note(RecordWrites::Record::Counts, m_Layout.CountToldRuns(recording),
                      ProgramFilePath(ModelSettings::GetConfigIniPath()));
}

void DynamicDlg::CloseStationRecords() { m_records.reset(); }

// A run is recorded before it is counted, so a kill between the two leaves a record the counts lack. The counts
// keep when the last run they took ended; the records' runs of this model's lot that ended later are added, and
// said once. The counts are the model's own: another model's runs of a lot of the same name are not theirs.
// Records that do not read yet (a damaged file, or its carry into a new one under way) are tried again each time
// the file is open anew and before each count, so that the runs are added as soon as the carried file reads.
void DynamicDlg::AddRecordedRunsTheCountsLack() {
  if (!m_countsCatchUp) return;
  QString error;
  if (m_countsCatchUp->Try(&error) == records::CountsCatchUp::Tried::Waits)
    LogPlatformError("Counts: the records could not be read for runs the counts lack (%s); they are added once "
                     "the records read",
                     error.toStdString().c_str());
}

void DynamicDlg::CatchUpCounts() {
  if (!m_countsCatchUp) return;
  QString error;
  m_countsCatchUp->Try(&error);
}

void DynamicDlg::AddRecordedRuns(int site, const records::CountedRuns& whose, const records::RecordedRuns& found) {
  if (found.runs <= 0) return;
  const char letter = static_cast<char>('A' + site);
  const std::string model = whose.model.toStdString();
  const std::string lot = whose.lot.toStdString();
  if (found.runs > kMaxRunsAddedToCounts) {
    LogPlatformError("Counts: site %c: %lld recorded runs of model %s, lot %s ended after its counts' last run, "
                     "more than a close can leave uncounted: not added",
                     letter, static_cast<long long>(found.runs), model.c_str(), lot.c_str());
    return;
  }
  const bool stored = m_Layout.AddRecordedRuns(site, static_cast<int>(found.runs), static_cast<int>(found.passed),
                                               found.lastEndUtcMs);
  LogPlatformError("Counts: site %c lacked %lld recorded runs of model %s, lot %s (the station ended between "
                   "their record and their count): added, %lld passed%s",
                   letter, static_cast<long long>(found.runs), model.c_str(), lot.c_str(),
                   static_cast<long long>(found.passed), stored ? "" : "; the counts could not be stored");
}

void DynamicDlg::NoteStartFields(int site, int server, const std::string& fields) {
  if (m_records) m_records->NoteHandlerFields(site, server, fields);
}

void DynamicDlg::NoteIdentityStart(int site, int server, std::uint64_t linkStart) {
  if (!m_records) return;
  std::optional<int> port;
  if (server >= 0 && server < kHandlerServers) {
    const std::string ini = port::JoinPath(GetModelPath(), "Protocol.ini");
    const std::string text =
        ReadIniStringAbs("PROTOCOL", port::Format("PORT_%c", 'A' + server).c_str(), "", ini);
    if (const int number = std::atoi(text.c_str()); number > 0 && number <= 65535) port = number;
  }
  m_records->NoteIdentityStart(site, server, port, linkStart);
}

void DynamicDlg::NoteKeypadStart(int site) {
  if (m_records) m_records->NoteKeypadStart(site);
}

void DynamicDlg::BeginRunRecord(int site) {
  // One start names the run in its record and in its mark.
  const qint64 start = QDateTime::currentMSecsSinceEpoch();
  m_Layout.NoteRunStart(site, start);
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
  place.server = runner->Server();
  place.linkStart = runner->LinkStart();
  place.startUtcMs = start;
  m_Layout.CountFromNow(site);
  m_records->BeginRun(site, place);
}

void DynamicDlg::RecordRun(int site, const RunEnd& end) {
  if (!m_records || site < 0 || site >= static_cast<int>(m_models.size())) return;
  const SiteModel& model = *m_models[static_cast<size_t>(site)];
  const std::optional<int> told = end.handlerTold ? std::optional<int>(end.handlerCode) : std::nullopt;
  m_records->EndRun(site, StationRecords::RunEnd{end.siteCode, told, end.pass, end.stopped, end.message,
                                                 model.Rows(), end.endUtcMs});
}
