// A stand-in for the protocol library ("QTS_Tester"): it records every call the site panel makes into it,
// notes at its unload how many test items were deleted before it (all must be), and serves one tester
// request, MoveCylinder, that waits for the handler as a real request does.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ProtocolFunctionTable.h"
#include "QRV_PlatformMemory.h"
#include "port/text.h"

namespace {

// How often a waiting request looks at the stop-all flag, which is raised without a notification.
constexpr auto kStopLook = std::chrono::milliseconds(5);

std::mutex g_lock;
std::condition_variable g_serversStopped;
bool g_stopped = false;
const CQRV_LoadMemory* g_record = nullptr;
int g_requestsInFlight = 0;
std::vector<std::string> g_calls;
ProtocolFunctionTable g_table{};
std::string g_itemProbe;

void Record(std::string call) {
  const std::lock_guard lock(g_lock);
  g_calls.push_back(std::move(call));
}

// The handler never answers. As a real request, this one ends when the servers stop or the stop-all flag is
// raised, or once the caller's time-out has run out; the station's close ends the sites' runs through the flag
// before it stops the servers. Unlike a real one (0 either way) it gives -1 for a stop, so that a test tells a
// stop from a time-out. A wait of its own, shorter than the caller's, would end the runs of a slow test that
// needs them running.
int MoveCylinder(int, int, int timeoutMs) {
  std::unique_lock lock(g_lock);
  ++g_requestsInFlight;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  const auto stopped = [] { return g_stopped || (g_record != nullptr && g_record->GetStopButtonFlag() != 0); };
  while (!stopped() && std::chrono::steady_clock::now() < deadline) g_serversStopped.wait_for(lock, kStopLook);
  const bool ended = stopped();
  --g_requestsInFlight;
  return ended ? -1 : 0;
}

}  // namespace

QRV_EXPORT ProtocolFunctionTable* Load_Protocol(CQRV_LoadMemory* record, ModuleHandle*) {
  Record("Load_Protocol");
  {
    const std::lock_guard lock(g_lock);
    g_stopped = false;
    g_record = record;
  }
  g_table.MoveCylinder = &MoveCylinder;
  return &g_table;
}

QRV_EXPORT void Load_OnDelete(CQRV_LoadMemory*) {
  std::string probe;
  int inFlight = 0;
  {
    const std::lock_guard lock(g_lock);
    probe = g_itemProbe;
    inFlight = g_requestsInFlight;
    g_record = nullptr;
  }
  void* item = probe.empty() ? nullptr : dlopen(probe.c_str(), RTLD_NOW | RTLD_NOLOAD);
  const auto deleted = item != nullptr ? reinterpret_cast<int (*)()>(dlsym(item, "TestItem_Deleted")) : nullptr;
  Record(port::Format("Load_OnDelete items-deleted=%d requests-in-flight=%d", deleted != nullptr ? deleted() : -1,
                      inFlight));
  if (item != nullptr) dlclose(item);
}

QRV_EXPORT void StopProtocolServers(CQRV_LoadMemory*) {
  {
    const std::lock_guard lock(g_lock);
    g_stopped = true;
  }
  g_serversStopped.notify_all();
  Record("StopProtocolServers");
}

QRV_EXPORT int SendStatus(int server) {
  Record(port::Format("SendStatus %d", server));
  return 1;
}

QRV_EXPORT void SendResultCode(int server, int code, std::string message) {
  Record(port::Format("SendResultCode %d %d %s", server, code, message.c_str()));
}

// Test controls.
QRV_EXPORT std::vector<std::string> FakeProtocol_Calls() {
  const std::lock_guard lock(g_lock);
  return g_calls;
}

QRV_EXPORT void FakeProtocol_Clear() {
  const std::lock_guard lock(g_lock);
  g_calls.clear();
}

QRV_EXPORT void FakeProtocol_SetItemProbe(const char* path) {
  const std::lock_guard lock(g_lock);
  g_itemProbe = path;
}

QRV_EXPORT int FakeProtocol_RequestsInFlight() {
  const std::lock_guard lock(g_lock);
  return g_requestsInFlight;
}
