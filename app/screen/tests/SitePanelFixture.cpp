/*
 * Builds a disposable station copy for the panel tests. It copies the built station, replaces the
 * protocol library with the fake one, adds the two test item modules, seeds Config.ini and
 * registry values, points ProgramFolder at the copy and loads the fake protocol. Tests then write
 * config and DLL-load entries, call StartPanel and drive dialogs. They read what happened back
 * through ProtocolCalls, CountCalls and HandlerRequestsInFlight, which query the loaded protocol
 * module. The destructor closes the panel before freeing that module and clearing the root.
 * ListLogLines reads one site's rows from the panel's integrated log window.
 */
#include "SitePanelFixture.h"

#include <QApplication>
#include <QListView>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "IntegratedLog.h"
#include "ProgramFolder.h"
#include "port/ini.h"
#include "port/module.h"
#include "port/registry.h"
#include "port/ui_thread.h"
#include "qrv_test/station_copy.h"
#include "qrv_test/test_application.h"

namespace fs = std::filesystem;

SitePanelStation::SitePanelStation(const std::string& sites, const std::string& para)
    : m_registry("QRV_REGISTRY_DIR", m_dir.File("registry")), m_drives("QRV_DRIVE_ROOT", m_dir.File("Drives")) {
  // Creates the application before anything below needs it. A missing built station only records a
  // failure, and construction continues.
  qrv::test::TestApplication();
  if (!qrv::test::CopyBuiltStation(Root())) ADD_FAILURE() << "the built station is missing";
  // The hardware library stays out: these tests are about the panel, not the boards.
  fs::remove(fs::path(Root()) / "System" / "QRV_PlatformHW.dll");
  fs::copy_file(FAKE_PROTOCOL, fs::path(Root()) / "System" / "QRV_Protocol.dll",
                fs::copy_options::overwrite_existing);
  fs::create_directories(fs::path(Root()) / "Dll");
  fs::copy_file(TEST_ITEM_A, fs::path(Root()) / "Dll" / "TestItemA.dll", fs::copy_options::overwrite_existing);
  fs::copy_file(TEST_ITEM_B, fs::path(Root()) / "Dll" / "TestItemB.dll", fs::copy_options::overwrite_existing);
  // An empty argument is passed as null rather than as an empty value.
  port::ini::WriteString(ModelFile("Config.ini"), "SITE", "site", sites.empty() ? nullptr : sites.c_str());
  port::ini::WriteString(ModelFile("Config.ini"), "PARA", "para", para.empty() ? nullptr : para.c_str());
  WriteConfig("LOG", "EngineerLog", "Log/Engineer");
  WriteConfig("LOG", "ProductionLog", "Log/Production");
  SetRegistry("Software\\QRV\\Platform\\SYSTEM\\", "SystemVersionByPass", 1);
  SetRegistry("System\\Hardware\\", "HardwareByPass", 1);
  ProgramFolder::SetRoot(Root());
  // Loads the protocol copy that the panel will also use. The item path handed to it lets the fake
  // protocol report item deletes in its Load_OnDelete record.
  m_protocol = port::LoadModule((fs::path(Root()) / "System" / "QRV_Protocol.dll").string());
  const std::string probe = (fs::path(Root()) / "Dll" / "TestItemA.dll").string();
  port::FindFunction<void (*)(const char*)>(m_protocol, "FakeProtocol_SetItemProbe")(probe.c_str());
}

SitePanelStation::~SitePanelStation() {
  // The panel is closed before the protocol module is freed and before the root is cleared.
  ClosePanel();
  port::FreeModule(m_protocol);
  ProgramFolder::SetRoot("");
}

std::string SitePanelStation::ModelFile(const std::string& name) const {
  return (fs::path(Root()) / "Ref" / "Init_Model" / name).string();
}

std::string SitePanelStation::ReadConfig(const char* section, const char* key) const {
  // An absent key reads as "<missing>", so a failed comparison shows that the key was never
  // written.
  return port::ini::ReadString(ModelFile("Config.ini"), section, key, "<missing>");
}

void SitePanelStation::WriteConfig(const char* section, const char* key, const std::string& value) const {
  port::ini::WriteString(ModelFile("Config.ini"), section, key, value.c_str());
}

void SitePanelStation::RegisterItems(int sites, const std::vector<std::string>& dlls) const {
  const std::string file = ModelFile("DllManager.ini");
  // All eight sections, A to H, are rewritten. For example, RegisterItems(2, {"TestItemA.dll"})
  // gives A and B "Count=1" with "0=TestItemA.dll,1,1", and gives C through H "Count=0".
  for (int site = 0; site < 8; ++site) {
    const std::string section = std::string(1, static_cast<char>('A' + site)) + ".QRV_DLL_LOAD";
    const int count = site < sites ? static_cast<int>(dlls.size()) : 0;
    port::ini::WriteString(file, section.c_str(), "Count", std::to_string(count).c_str());
    for (int entry = 0; entry < count; ++entry)
      port::ini::WriteString(file, section.c_str(), std::to_string(entry).c_str(),
                             (dlls[static_cast<std::size_t>(entry)] + ",1,1").c_str());
  }
}

void SitePanelStation::SetRegistry(const char* subKey, const char* name, std::uint32_t value) {
  port::registry::WriteDword(port::registry::Root::CurrentUser, subKey, name, value);
}

DynamicDlg& SitePanelStation::StartPanel() {
  m_panel = std::make_unique<DynamicDlg>();
  // Runs the dialog's initialization directly, then one event pass so posted setup work is
  // handled.
  m_panel->OnInitDialog();
  ProcessEvents();
  return *m_panel;
}

void SitePanelStation::ClosePanel() {
  // Does nothing when no panel is open. OnDestroy runs before the object is released.
  if (!m_panel) return;
  m_panel->OnDestroy();
  m_panel.reset();
  ProcessEvents();
}

std::vector<std::string> SitePanelStation::ProtocolCalls() const {
  const auto calls = port::FindFunction<std::vector<std::string> (*)()>(m_protocol, "FakeProtocol_Calls");
  // Returns an empty list when the module has no FakeProtocol_Calls export.
  return calls != nullptr ? calls() : std::vector<std::string>{};
}

int SitePanelStation::HandlerRequestsInFlight() const {
  return port::FindFunction<int (*)()>(m_protocol, "FakeProtocol_RequestsInFlight")();
}

int SitePanelStation::CountCalls(const std::string& prefix) const {
  int count = 0;
  for (const std::string& call : ProtocolCalls())
    if (call.rfind(prefix, 0) == 0) ++count;
  return count;
}

bool SitePanelStation::RunPostedCalls() {
  // The flag is shared with the posted call, so it stays alive even if WaitFor gives up before the
  // call runs. The result says whether the marker ran in time.
  const auto ran = std::make_shared<std::atomic<bool>>(false);
  port::ui::Post([ran] { ran->store(true); });
  return WaitFor([&] { return ran->load(); });
}

void SitePanelStation::ProcessEvents() {
  // Handles events for at most 5 ms, then sleeps 2 ms so other threads can make progress.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::vector<std::string> ListLogLines(const DynamicDlg& panel, int site) {
  std::vector<std::string> lines;
  const CIntegratedLog* log = panel.ListLogWindow();
  const QListView* list = log != nullptr ? log->List(site) : nullptr;
  // Returns an empty list when there is no log window or no list for that site.
  if (list == nullptr) return lines;
  const QAbstractItemModel& model = *list->model();
  for (int row = 0; row < model.rowCount(); ++row) lines.push_back(model.index(row, 0).data().toString().toStdString());
  return lines;
}
