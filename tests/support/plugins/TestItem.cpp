// A scriptable test item for the loop tests: per site, the codes its OnTest returns call by call (the last
// one repeats), an optional delay, a tester request to the handler (MoveCylinder through the protocol table),
// stop flags to raise at a given call (or a stop that cuts the item as the hardware does, or a power-up's wait
// that holds until the test releases it), and a log of its calls and of the sites its settings window was
// opened for, and hooks its Item_OnCreate and Item_OnDelete call (where a real item may show a message box).
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "QRV_ItemContract.h"
#include "ProtocolFunctionTable.h"
#include "QRV_PlatformMemory.h"
#include "port/clock.h"
#include "port/run_stop.h"

namespace {

struct SiteScript {
  std::vector<int> codes;
  int calls = 0;
  int lastLotTotal = -1;
  int lastUsb = -1;
  int lastServer = -1;
  // call number (1-based) -> 1 stop-all, 2 site stop, 3 cut by a stop-all it raises (CutByStop), 4 fails as the
  // hardware does when the work it serves is stopped, 5 holds as a power-up's wait (HoldAsAPowerUp), 6 raises
  // stop-all and fails as the hardware does under it
  std::map<int, int> raiseAtCall;
};

std::mutex g_lock;
std::map<int, SiteScript> g_sites;
std::atomic<int> g_delayMs{0};
std::atomic<int> g_created{0};
std::atomic<int> g_deleted{0};
std::atomic<int> g_total{0};
std::atomic<bool> g_testerRequest{false};
// Longer than any test runs: the station's close (its stop-all) ends the request. A shorter one ended the sites'
// runs on a loaded machine while a test still needed them running.
constexpr int kTesterRequestMs = 10 * 60 * 1000;
std::atomic<int> g_requestsDone{0};
std::atomic<int> g_specCalls{0};
std::atomic<int> g_lastSpecSite{-1};
std::atomic<int> g_releases{0};
std::atomic<int> g_holdsBegun{0};
std::atomic<int> g_holdsCut{0};
std::atomic<void (*)()> g_onCreate{nullptr};
std::atomic<void (*)()> g_onDelete{nullptr};
CQRV_LoadMemory* g_record = nullptr;
ProtocolFunctionTable* g_protocol = nullptr;

// What the hardware does when the run it serves is stopped in a power-up's settling delay: it gives the
// power-up up, says so, and the item fails with its power-up code.
constexpr int kPowerUpFail = 102;
constexpr std::int64_t kFlagClearedWithinMs = 30000;
// Longer than a test waits for the item: the release or the stop ends the hold first.
constexpr std::int64_t kHoldMs = 60000;

int AsTheHardwareUnderAStop(int code) {
  if (!port::RunStopRequested()) return code;
  port::NoteRunCut();
  return kPowerUpFail;
}

// Raises stop-all and is cut by it, then waits until another site's start has cleared the shared flag, so that
// the run concludes after the flag is gone.
int CutByStop() {
  g_record->SetStopButtonFlag(1);
  const int code = AsTheHardwareUnderAStop(0);
  const auto start = port::clock::Now();
  while (g_record->GetStopButtonFlag() != 0 && port::clock::ElapsedMs(start) < kFlagClearedWithinMs)
    port::clock::SleepMs(1);
  return code;
}

// Waits as a power-up's settling delay does: until the test releases it, or until the stop of the work it serves
// ends the wait, and then fails as the hardware does under that stop.
int HoldAsAPowerUp(int code) {
  const int releases = g_releases.load();
  ++g_holdsBegun;
  const auto start = port::clock::Now();
  while (g_releases.load() == releases && !port::RunStopRequested() && port::clock::ElapsedMs(start) < kHoldMs)
    port::clock::SleepMs(1);
  if (port::RunStopRequested()) ++g_holdsCut;
  return AsTheHardwareUnderAStop(code);
}

}  // namespace

QRV_ITEM_EXPORT void Item_OnCreate(CInterFace_SW*, HardwareFunctionTable*, ProtocolFunctionTable* protocol,
                                   CQRV_LoadMemory* record) {
  std::unique_lock lock(g_lock);
  g_record = record;
  g_protocol = protocol;
  ++g_created;
  lock.unlock();
  if (void (*hook)() = g_onCreate.load()) hook();
}

// With QRV_TEST_ITEM_DELETE_LOG set, each delete appends the plug-in's file name to that file, so that tests
// see the order in which several plug-ins were deleted.
QRV_ITEM_EXPORT void Item_OnDelete() {
  ++g_deleted;
  if (void (*hook)() = g_onDelete.load()) hook();
  const char* log = std::getenv("QRV_TEST_ITEM_DELETE_LOG");
  Dl_info info{};
  if (log == nullptr || dladdr(reinterpret_cast<void*>(&Item_OnDelete), &info) == 0 || info.dli_fname == nullptr)
    return;
  std::ofstream(log, std::ios::app) << std::filesystem::path(info.dli_fname).filename().string() << '\n';
}

#ifndef TEST_ITEM_WITHOUT_SETTINGS_DIALOG
QRV_ITEM_EXPORT int OnSpecDlg(int site) {
  g_lastSpecSite.store(site);
  ++g_specCalls;
  return 1;
}
#endif

QRV_ITEM_EXPORT int OnTest(int usb, int site, int lotTotal, int server) {
  if (g_delayMs.load() > 0) port::clock::SleepMs(g_delayMs.load());
  ProtocolFunctionTable* protocol = nullptr;
  {
    std::lock_guard lock(g_lock);
    protocol = g_protocol;
  }
  if (g_testerRequest.load() && protocol != nullptr && protocol->MoveCylinder != nullptr) {
    protocol->MoveCylinder(server, 1, kTesterRequestMs);
    ++g_requestsDone;
  }
  ++g_total;
  int code = 0;
  int raised = 0;
  {
    std::lock_guard lock(g_lock);
    SiteScript& script = g_sites[site];
    ++script.calls;
    script.lastLotTotal = lotTotal;
    script.lastUsb = usb;
    script.lastServer = server;
    if (const auto raise = script.raiseAtCall.find(script.calls); raise != script.raiseAtCall.end() && g_record)
      raised = raise->second;
    const std::size_t index = static_cast<std::size_t>(script.calls - 1);
    if (!script.codes.empty()) code = index < script.codes.size() ? script.codes[index] : script.codes.back();
  }
  if (raised == 1) g_record->SetStopButtonFlag(1);
  if (raised == 2) g_record->SetSiteStopFlag(site, 1);
  if (raised == 3) return CutByStop();
  if (raised == 4) return AsTheHardwareUnderAStop(code);
  if (raised == 5) return HoldAsAPowerUp(code);
  if (raised == 6) {
    g_record->SetStopButtonFlag(1);
    return AsTheHardwareUnderAStop(code);
  }
  return code;
}

QRV_ITEM_EXPORT void TestItem_Script(int site, const int* codes, int count) {
  std::lock_guard lock(g_lock);
  g_sites[site] = SiteScript{};
  g_sites[site].codes.assign(codes, codes + count);
}

QRV_ITEM_EXPORT void TestItem_RaiseAtCall(int site, int call, int which) {
  std::lock_guard lock(g_lock);
  g_sites[site].raiseAtCall[call] = which;
}

QRV_ITEM_EXPORT void TestItem_SetOnCreate(void (*hook)()) { g_onCreate.store(hook); }
QRV_ITEM_EXPORT void TestItem_SetOnDelete(void (*hook)()) { g_onDelete.store(hook); }
QRV_ITEM_EXPORT void TestItem_SetDelayMs(int ms) { g_delayMs.store(ms); }
QRV_ITEM_EXPORT void TestItem_SetTesterRequest(int on) { g_testerRequest.store(on != 0); }
QRV_ITEM_EXPORT int TestItem_RequestsDone() { return g_requestsDone.load(); }
QRV_ITEM_EXPORT void TestItem_Release() { ++g_releases; }
QRV_ITEM_EXPORT int TestItem_HoldsBegun() { return g_holdsBegun.load(); }
QRV_ITEM_EXPORT int TestItem_HoldsCut() { return g_holdsCut.load(); }

QRV_ITEM_EXPORT int TestItem_Calls(int site) {
  std::lock_guard lock(g_lock);
  return g_sites[site].calls;
}

QRV_ITEM_EXPORT int TestItem_LastLotTotal(int site) {
  std::lock_guard lock(g_lock);
  return g_sites[site].lastLotTotal;
}

QRV_ITEM_EXPORT int TestItem_TotalCalls() { return g_total.load(); }
QRV_ITEM_EXPORT int TestItem_Created() { return g_created.load(); }
QRV_ITEM_EXPORT int TestItem_Deleted() { return g_deleted.load(); }
QRV_ITEM_EXPORT int TestItem_SpecCalls() { return g_specCalls.load(); }
QRV_ITEM_EXPORT int TestItem_LastSpecSite() { return g_lastSpecSite.load(); }
