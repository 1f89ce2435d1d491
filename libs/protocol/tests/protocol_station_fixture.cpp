/*
 * Loads the protocol library into a throwaway station for each test and records everything the
 * library sends back out. SetUp resets the shared FakeStation, writes Protocol.ini and Sensor.ini
 * for free loopback ports, fills a platform record with fake callbacks, hooks a message handler
 * onto a site panel widget, and then calls Load_Protocol. TearDown calls Load_OnDelete before the
 * panel and record go. The exported functions at the end play the main program. They append to
 * FakeStation under its mutex, and tests read it back through the locked accessors. The peer
 * helpers run socket work on another thread while the UI thread keeps pumping events.
 */
#include "protocol_station_fixture.h"

#include <QApplication>
#include <QEventLoop>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "QRV_Exports.h"
#include "QRV_Messages.h"
#include "QRV_LinkStart.h"
#include "QRV_PairStart.h"
#include "qrv_test/free_ports.h"
#include "port/clock.h"
#include "port/ini.h"
#include "port/message_box.h"
#include "port/module.h"
#include "port/text.h"
#include "port/ui_thread.h"

#include <vector>
#include "port/window_message.h"
#include "qrv_test/test_application.h"

namespace protocol_test {

// A function-local static, so the fixture and the exports share one object that lives for the
// whole process. SetUp resets its fields for each test instead of rebuilding it.
FakeStation& Station() {
  static FakeStation station;
  return station;
}

// Returns a copy taken under the lock, so a test can inspect it while the protocol worker keeps
// appending.
std::vector<StartCall> FakeStation::Starts() {
  const std::lock_guard lock(mutex);
  return starts;
}

// A site with no recorded link start reads as 0.
std::uint64_t FakeStation::LinkStartOf(int site) {
  const std::lock_guard lock(mutex);
  const auto found = linkStarts.find(site);
  return found == linkStarts.end() ? 0 : found->second;
}

std::vector<std::string> FakeStation::PanelCommands() {
  const std::lock_guard lock(mutex);
  return panelCommands;
}

bool FakeStation::LogHas(const std::string& text) { return LogCount(text) > 0; }

// Matches the text as a substring anywhere in a line, including the "N: " site prefix FakeSetLog
// adds. For example, "start" counts both "0: start" and "2: restart".
int FakeStation::LogCount(const std::string& text) {
  const std::lock_guard lock(mutex);
  return static_cast<int>(std::count_if(logLines.begin(), logLines.end(),
                                        [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

bool FakeStation::ErrorLogHas(const std::string& text) {
  const std::lock_guard lock(mutex);
  for (const auto& line : errorLogLines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

namespace {

// The file is rewritten from scratch on every call. moreSettings lands inside [PROTOCOL] until it
// opens a section of its own, and [SITE_CODE] always comes last. Ports {"5001",...} give
// "PORT_A=5001".
void WriteProtocolIni(const std::filesystem::path& model, const std::array<std::string, 4>& ports,
                      const std::string& moreSettings = "",
                      const std::array<std::string, 4>& siteCodes = {"A", "B", "C", "D"}) {
  std::ofstream ini(model / "Protocol.ini");
  ini << "[PROTOCOL]\n";
  for (int i = 0; i < 4; ++i) ini << "PORT_" << static_cast<char>('A' + i) << "=" << ports[i] << "\n";
  ini << moreSettings;
  ini << "[SITE_CODE]\n";
  for (int i = 0; i < 4; ++i) ini << "TESTER_" << static_cast<char>('A' + i) << "=" << siteCodes[i] << "\n";
}

// Formats the text before taking the lock. Site 2 logging "link up" is stored as "2: link up".
void FakeSetLog(int site, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = port::FormatV(format, args);
  va_end(args);
  const std::lock_guard lock(Station().mutex);
  Station().logLines.push_back(port::Format("%d: ", site) + text);
}

// Reads the value as text, with the default turned into text, then converts it with atoi, so a
// non-numeric value yields 0.
int FakeIniReadInt(const char* section, const char* key, int defaultValue, const char* path) {
  return std::atoi(port::ini::ReadString(path, section, key, std::to_string(defaultValue)).c_str());
}

std::string FakeIniReadString(const char* section, const char* key, const char* defaultText, const char* path) {
  return port::ini::ReadString(path, section, key, defaultText);
}

// Turns the bool result into 1 for success and 0 for failure.
int FakeIniWriteString(const char* section, const char* key, const char* value, const char* path) {
  return port::ini::WriteString(path, section, key, value) ? 1 : 0;
}

int FakeIniWriteDouble(const char* section, const char* key, double value, const char* path) {
  // %lf writes six decimals, so 1.5 is stored as "1.500000".
  return port::ini::WriteString(path, section, key, port::Format("%lf", value).c_str()) ? 1 : 0;
}

// Root and key are ignored. Only the name ProtocolDebug is answered, from the station; every other
// name gets its default.
std::uint32_t FakeRegeditReadInt(RegRoot, const char*, const char* name, std::uint32_t defaultValue) {
  return std::string_view(name) == "ProtocolDebug" ? Station().protocolDebug.load() : defaultValue;
}


// Loaded once on the first call and then reused, so every test in the process gets the same
// handle.
port::ModuleHandle Library() {
  static port::ModuleHandle module = port::LoadModule(QRV_PROTOCOL_LIBRARY);
  return module;
}

}  // namespace

void ProtocolStation::SetUp() {
  // The application object must exist before the site panel QWidget is created below.
  qrv::test::TestApplication();
  module_ = Library();
  // A failed ASSERT leaves SetUp at once, and the message carries the loader's error.
  ASSERT_NE(module_, nullptr) << port::LastModuleError();
  {
    // Resets every recorded list, then restores the defaults: no hook, starts accepted with status
    // 0, and no refused site.
    const std::lock_guard lock(Station().mutex);
    Station().starts.clear();
    Station().panelCommands.clear();
    Station().logLines.clear();
    Station().errorLogLines.clear();
    Station().protocolDebug = 0;
    Station().onStart = nullptr;
    Station().startStatus = 0;
    Station().refusedSite = -1;
  }
  // The process id and the test name keep concurrent runs and tests in separate folders. Removing
  // the folder first drops leftovers from an earlier run with the same name.
  folder_ = std::filesystem::temp_directory_path() /
            ("protocol_link_" + std::to_string(::getpid()) + "_" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_ / "Ref" / "Model");
  ::setenv("QRV_REGISTRY_DIR", (folder_ / "registry").c_str(), 1);
  ::setenv("QRV_DRIVE_ROOT", (folder_ / "Drives").c_str(), 1);

  const auto model = folder_ / "Ref" / "Model";
  // Fewer than kServers ports aborts the test before any ini is written. ports_ keeps the numbers
  // for Connect.
  const std::vector<int> ports = qrv::test::FreeLoopbackPorts(kServers);
  ASSERT_EQ(ports.size(), static_cast<std::size_t>(kServers)) << "no free loopback ports";
  std::array<std::string, kServers> portTexts;
  for (int i = 0; i < kServers; ++i) {
    ports_[i] = ports[i];
    portTexts[i] = std::to_string(ports[i]);
  }
  WriteProtocolIni(model, portTexts);
  std::ofstream(model / "Sensor.ini") << "[HW_INIT]\nOPEN_DEVICE_INIT_FLAG_0=1\nOPEN_DEVICE_INIT_FLAG_1=1\nOPEN_DEVICE_INIT_FLAG_2=1\nOPEN_DEVICE_INIT_FLAG_3=1\n";

  // The path names a file inside the folder that was just created empty. Message boxes are cleared
  // after the record is built, so a test only sees boxes raised from here on.
  record_ = std::make_unique<CQRV_LoadMemory>((folder_ / "missing_RigUtil.dll").string());
  port::ClearShownMessageBoxes();
  record_->SetLog = FakeSetLog;
  record_->IniRead_Int = FakeIniReadInt;
  record_->IniWrite_Double = FakeIniWriteDouble;
  record_->IniRead_String = FakeIniReadString;
  record_->IniWrite_String = FakeIniWriteString;
  record_->RegeditRead_Int = FakeRegeditReadInt;
  // Four sites, the same count as the four servers and site codes.
  record_->m_nSiteCount = 4;
  record_->m_nPara = 4;
  port::CopyText(record_->m_szRoot, folder_.string());
  port::CopyText(record_->m_szModelName, "Model");
  port::CopyText(record_->m_szModelPath, model.string());
  port::CopyText(record_->m_szSensorPath, (model / "Sensor.ini").string());
  port::CopyText(record_->m_szLotNumber, "LOT-OLD");

  sitePanel_ = std::make_unique<QWidget>();
  record_->m_hSiteWnd = sitePanel_.get();
  // A sender that says it stopped the runs itself must have done so before it asks: the panel would not.
  port::RegisterMessageHandler(sitePanel_.get(), [record = record_.get()](unsigned, std::uintptr_t text,
                                                                          std::intptr_t lParam) -> std::intptr_t {
    // wParam carries the command as a C string. With kStopRaisedBySender, the stop flag is checked
    // at the moment the message arrives and noted after the command.
    std::string command = reinterpret_cast<const char*>(text);
    if (lParam == kStopRaisedBySender)
      command += record->GetStopButtonFlag() != 0 ? " (runs stopped)" : " (runs said stopped, flag 0)";
    const std::lock_guard lock(Station().mutex);
    Station().panelCommands.push_back(std::move(command));
    return 0;
  });

  // table_ is the function table tests call into; the module handle is passed by address.
  auto load = Resolve<LoadProtocol_Fn>("Load_Protocol");
  ASSERT_NE(load, nullptr);
  table_ = load(record_.get(), &module_);
  ASSERT_NE(table_, nullptr);
}

void ProtocolStation::TearDown() {
  // Resolved by name and skipped when not found. The unload runs before the panel and the record
  // go, because the record still points at the panel through m_hSiteWnd.
  if (auto unload = Resolve<LoadOnDelete_Fn>("Load_OnDelete")) unload(record_.get());
  port::UnregisterMessageHandler(sitePanel_.get());
  sitePanel_.reset();
  record_.reset();
  std::filesystem::remove_all(folder_);
}

// The current ports as text, for tests that pass them to ReloadWithPorts with only some entries
// changed.
std::array<std::string, ProtocolStation::kServers> ProtocolStation::PortTexts() const {
  std::array<std::string, kServers> texts;
  for (int i = 0; i < kServers; ++i) texts[i] = std::to_string(ports_[i]);
  return texts;
}

void ProtocolStation::ReloadWithPorts(const std::array<std::string, kServers>& ports, const std::string& moreSettings,
                                      const std::array<std::string, kServers>& siteCodes) {
  // The dialog must be unloaded before the ini is rewritten, so the reload reads the new file.
  // Unlike in SetUp, the results here are not asserted.
  Resolve<LoadOnDelete_Fn>("Load_OnDelete")(record_.get());
  WriteProtocolIni(folder_ / "Ref" / "Model", ports, moreSettings, siteCodes);
  table_ = Resolve<LoadProtocol_Fn>("Load_Protocol")(record_.get(), &module_);
}

void* ProtocolStation::Symbol(const char* name) { return port::FindSymbol(module_, name); }

void ProtocolStation::ProcessEvents() {
  qrv::test::ServeEvents();
}

qrv::test::WaitOptions ProtocolStation::PumpingWait() { return {qrv::test::kWaitLimit, &ProcessEvents}; }

bool ProtocolStation::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  // Checks done repeatedly, pumping events between looks; returns false if the time runs out
  // first.
  const qrv::test::WaitOptions options{std::chrono::milliseconds(timeoutMs), &ProcessEvents};
  return static_cast<bool>(qrv::test::WaitUntil(done, [](bool held) { return held; }, options));
}

std::string ProtocolStation::PacketLogText(int server) const {
  // The path comes from the local date: Log/ProtocolPacket/YYYY/MM/PacketLog_YYYY_MM_DD_X.txt,
  // where server 1 gives X = 'B'. A missing file leaves the stream failed, so the result is empty.
  const auto today = port::clock::NowLocal();
  const auto file = folder_ / "Log" / "ProtocolPacket" / port::Format("%04d", today.year) /
                    port::Format("%02d", today.month) /
                    port::Format("PacketLog_%04d_%02d_%02d_%c.txt", today.year, today.month, today.day, 'A' + server);
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ProtocolStation::Connect(handler::HandlerPeer& peer, int server) {
  // The status inquiry's answer shows the station took the connection over.
  return OnOtherThread([&] {
    // Short-circuits: connect, send the inquiry, then wait for its answer, returning false at the
    // first step that fails.
    return peer.Connect("127.0.0.1", ports_[server], kWaitMs) && peer.SendCommand('I', "IOT", "") &&
           peer.WaitFor('I', "IOT", kWaitMs).has_value();
  });
}

std::optional<std::string> ProtocolStation::Request(handler::HandlerPeer& peer, const std::string& raw, int waitMs) {
  return OnOtherThread([&]() -> std::optional<std::string> {
    if (!peer.SendRaw(raw)) return std::nullopt;
    return peer.ReadPacket(waitMs);
  });
}

bool ProtocolStation::IsStatusAnswer(const std::string& packet, int id) {
  // "$H", the server's letter, 'A' for an answer, the request's id, then the class and letters answered.
  return packet.size() >= 13 && packet.compare(0, 2, "$H") == 0 && packet[3] == 'A' &&
         packet.compare(4, 9, port::Format("%05dIIOT", id)) == 0;
}

Packets ProtocolStation::AnswersBeforeMarker(handler::HandlerPeer& peer, const std::string& raw) {
  // The marker id fills all five digits of the %05d field.
  constexpr int kMarkerId = 99999;
  bool answered = false;
  auto before = OnOtherThread([&] {
    Packets got;
    // The marker travels in the same send, right after the request. Reading stops at the marker's
    // answer, which is not kept, or at a read that times out, which leaves answered false.
    if (!peer.SendRaw(raw + handler::HandlerPeer::CommandPacket(kMarkerId, 'I', "IOT", ""))) return got;
    while (const auto packet = peer.ReadPacket(kWaitMs)) {
      answered = IsStatusAnswer(*packet, kMarkerId);
      if (answered) break;
      got.push_back(*packet);
    }
    return got;
  });
  // EXPECT rather than ASSERT, so the packets gathered so far are still returned.
  EXPECT_TRUE(answered) << "the status inquiry after the request went unanswered";
  return before;
}

}  // namespace protocol_test

QRV_EXPORT int ExportPlatformStart(int site, int usbIndex, int server, int overrideFlag) {
  using namespace protocol_test;
  const StartCall call{site, usbIndex, server, overrideFlag};
  std::function<void(const StartCall&)> hook;
  {
    const std::lock_guard lock(Station().mutex);
    Station().starts.push_back(call);
    hook = Station().onStart;
  }
  if (hook) hook(call);
  // With refusedSite 2 and startStatus 0, site 2 gets -1 and every other site gets 0.
  return site == Station().refusedSite.load() ? -1 : Station().startStatus.load();
}

// Both sites are seen, left then right; the pair is refused whole when either would be.
QRV_EXPORT int ExportPlatformStartPair(int leftSite, int leftUsb, int rightSite, int rightUsb, int server,
                                       int overrideFlag) {
  const int left = ExportPlatformStart(leftSite, leftUsb, server, overrideFlag);
  const int right = ExportPlatformStart(rightSite, rightUsb, server, overrideFlag);
  // A pair of accepted starts returns 0 whatever their status: with startStatus 5, each site gets
  // 5 but the pair gets 0.
  return left < 0 || right < 0 ? -1 : 0;
}
// Fails to compile if the signature drifts from the function-pointer type.
[[maybe_unused]] constexpr ExportPlatformStartPair_Fn kPairStartChecked = &ExportPlatformStartPair;

// The second argument is ignored, and a later start for the same site overwrites the earlier one.
QRV_EXPORT void ExportLinkStart(int site, int, std::uint64_t start) {
  const std::lock_guard lock(protocol_test::Station().mutex);
  protocol_test::Station().linkStarts[site] = start;
}
[[maybe_unused]] constexpr ExportLinkStart_Fn kLinkStartChecked = &ExportLinkStart;

QRV_EXPORT ModuleHandle GetHardwareInstance() { return nullptr; }

QRV_EXPORT std::string GetPlatformVer() { return "QRV Platform 1.0.0.1"; }

QRV_EXPORT void LogPlatformError(const char* format, ...) {
  using namespace protocol_test;
  std::va_list args;
  va_start(args, format);
  std::string text = port::FormatV(format, args);
  va_end(args);
  const std::lock_guard lock(Station().mutex);
  // Stored without the site prefix FakeSetLog adds.
  Station().errorLogLines.push_back(std::move(text));
}
