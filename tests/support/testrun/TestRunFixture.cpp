/*
 * Builds a test station in a temporary folder and drives the test plug-ins through their exported
 * control functions. TestStation copies plug-ins A, B and MissingEntry into Dll/ and adds a text
 * file named NotALibrary.dll. It then opens the platform record on the folder, with its log routed
 * to the process-wide capture, and loads a control for A and for B. Each TestItemControl method
 * looks up its export by name on every call and calls it with the arguments given.
 */
#include "TestRunFixture.h"

#include <filesystem>
#include <fstream>

#include "port/module.h"
#include "qrv_test/set_log_capture.h"

namespace {

// Nothing is cached: each call looks the export up again in the module.
template <typename Fn>
Fn Bind(ModuleHandle module, const char* name) {
  return port::FindFunction<Fn>(module, name);
}

}  // namespace

// The module stays loaded for as long as the control exists.
TestItemControl::TestItemControl(const std::string& path) : module(port::LoadModule(path)) {}
TestItemControl::~TestItemControl() { port::FreeModule(module); }

void TestItemControl::Script(int site, std::vector<int> codes) const {
  // The codes go out as a pointer and a count, valid only for this call.
  Bind<void (*)(int, const int*, int)>(module, "TestItem_Script")(site, codes.data(),
                                                                   static_cast<int>(codes.size()));
}
void TestItemControl::RaiseAtCall(int site, int call, int which) const {
  Bind<void (*)(int, int, int)>(module, "TestItem_RaiseAtCall")(site, call, which);
}
void TestItemControl::Release() const { Bind<void (*)()>(module, "TestItem_Release")(); }
int TestItemControl::HoldsBegun() const { return Bind<int (*)()>(module, "TestItem_HoldsBegun")(); }
int TestItemControl::HoldsCut() const { return Bind<int (*)()>(module, "TestItem_HoldsCut")(); }
void TestItemControl::SetDelayMs(int ms) const { Bind<void (*)(int)>(module, "TestItem_SetDelayMs")(ms); }
void TestItemControl::SetOnCreate(void (*hook)()) const {
  Bind<void (*)(void (*)())>(module, "TestItem_SetOnCreate")(hook);
}
void TestItemControl::SetOnDelete(void (*hook)()) const {
  Bind<void (*)(void (*)())>(module, "TestItem_SetOnDelete")(hook);
}
void TestItemControl::SetTesterRequest(bool on) const {
  // The export takes an int, so the flag is sent as 1 or 0.
  Bind<void (*)(int)>(module, "TestItem_SetTesterRequest")(on ? 1 : 0);
}
int TestItemControl::RequestsDone() const { return Bind<int (*)()>(module, "TestItem_RequestsDone")(); }
int TestItemControl::Calls(int site) const { return Bind<int (*)(int)>(module, "TestItem_Calls")(site); }
int TestItemControl::LastLotTotal(int site) const {
  return Bind<int (*)(int)>(module, "TestItem_LastLotTotal")(site);
}
int TestItemControl::TotalCalls() const { return Bind<int (*)()>(module, "TestItem_TotalCalls")(); }
int TestItemControl::Created() const { return Bind<int (*)()>(module, "TestItem_Created")(); }
int TestItemControl::Deleted() const { return Bind<int (*)()>(module, "TestItem_Deleted")(); }
int TestItemControl::SpecCalls() const { return Bind<int (*)()>(module, "TestItem_SpecCalls")(); }
int TestItemControl::LastSpecSite() const { return Bind<int (*)()>(module, "TestItem_LastSpecSite")(); }

TestStation::TestStation() {
  namespace fs = std::filesystem;
  const fs::path dll = fs::path(Root()) / "Dll";
  fs::create_directories(dll);
  fs::copy_file(TEST_ITEM_A, dll / "TestItemA.dll");
  fs::copy_file(TEST_ITEM_B, dll / "TestItemB.dll");
  fs::copy_file(TEST_ITEM_MISSING, dll / "MissingEntry.dll");
  // Has the .dll name but holds plain text.
  std::ofstream(dll / "NotALibrary.dll") << "not a library\n";
  m_record = std::make_unique<CQRV_LoadMemory>(m_dir.File("System/RigUtil_x64.dll"));
  m_record->SetRootPath(Root());
  // The hook is set before ClearLog, so this station's capture starts empty even after lines from
  // earlier tests.
  m_record->SetLog = qrv::test::CaptureSetLog;
  ClearLog();
  // The controls open the copies in Dll/, the same files the registry loads by name.
  m_itemA = std::make_unique<TestItemControl>((dll / "TestItemA.dll").string());
  m_itemB = std::make_unique<TestItemControl>((dll / "TestItemB.dll").string());
}

TestStation::~TestStation() {
  // By default m_itemB and m_itemA would be destroyed before m_items. Unloading the registry first
  // reverses that, so the items are unloaded before the controls free their modules. m_dir,
  // declared first, goes last.
  m_items.UnloadAll();
  m_itemA.reset();
  m_itemB.reset();
}

// Overwrites ErrorCode.ini in the station root with the text.
void TestStation::WriteErrorCodes(const std::string& text) const { std::ofstream(ErrorCodePath()) << text; }

int TestStation::LoadItem(const std::string& dllName) {
  ItemPlatform platform;
  platform.record = m_record.get();
  // Each loaded item gets the station's record through its platform.
  return m_items.Load(dllName, "DLL", Root(), platform);
}

// These are static because the captured log is shared by the whole process, not kept per station.
std::vector<std::string> TestStation::LogLines(int site) { return qrv::test::CapturedSetLog(site); }

void TestStation::ClearLog() { qrv::test::ClearCapturedSetLog(); }
