// Wall time per module with eight sites testing at once against one site alone, on the simulated-module
// model (eight sites on four simulated boards). A station whose sites do not wait for each other shows a
// ratio near 1: each site reaches the module on its own channel of its board. With the argument `records` it
// sets eight sites with the station's records against eight sites without them instead, and with `yield` eight
// sites with the Yield window open and following against it closed.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "StationRun.h"
#include "StationSetup.h"
#include "YieldWindowBench.h"
#include "handler/handler_peer.h"
#include "port/text.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kServers = 4;
constexpr int kModules = 20;
constexpr int kTimeoutMs = 30000;
// Every site at once: server i starts sites i and i + 4 by one dual start.
const std::map<int, std::vector<int>> kEightSites = {{0, {0, 4}}, {1, {1, 5}}, {2, {2, 6}}, {3, {3, 7}}};

// One handler link tests a module on each site it names: one site by a plain start, two by one dual start
// (the link answers once both have ended). False when no result came.
bool TestModules(handler::HandlerPeer& peer, const std::vector<int>& sites, int server, int module) {
  handler::StartOfTest start;
  start.site = sites.front();
  start.usb = sites.size() == 2 ? 0 : server;  // a dual start takes boards usb and usb + 1 (the item picks its own)
  start.bcd = port::Format("S%dM%03d", sites.front(), module);
  if (sites.size() == 2) start.extra = port::Format("@DUAL=1@DUAL_SITE_L=%d@DUAL_SITE_R=%d", sites[0], sites[1]);
  const auto result = peer.RunTest(start, kTimeoutMs);
  if (!result) std::fprintf(stderr, "server %d: no result for %s\n", server, start.bcd.c_str());
  return result.has_value();
}

// Seconds per module when each server tests its sites of `sitesOf` kModules times, all servers at once.
double SecondsPerModule(std::vector<handler::HandlerPeer>& peers, const std::map<int, std::vector<int>>& sitesOf,
                        int firstModule, bool* ok) {
  std::atomic<bool> good = true;
  const auto began = Clock::now();
  std::vector<std::thread> drivers;
  for (const auto& [server, sites] : sitesOf)
    drivers.emplace_back([&, server = server, sites = sites] {
      for (int module = 0; module < kModules && good; ++module)
        if (!TestModules(peers[static_cast<std::size_t>(server)], sites, server, firstModule + module)) good = false;
    });
  for (std::thread& driver : drivers) driver.join();
  *ok = good;
  return std::chrono::duration<double>(Clock::now() - began).count() / kModules;
}

struct Timing {
  double one = 0, eight = 0;
};

// A station started from the folder, one site alone and then eight at once; false when a start went unanswered.
bool Measure(const std::string& station, const std::vector<int>& ports, const std::map<std::string, std::string>& env,
             Timing* timing) {
  qrv::test::StationProcess run(station, env, qrv::test::StationProcess::Program::Shipped);
  std::vector<handler::HandlerPeer> peers(kServers);
  for (int server = 0; server < kServers; ++server) {
    if (!peers[static_cast<std::size_t>(server)].Connect("127.0.0.1", ports[static_cast<std::size_t>(server)], 60000)) {
      std::fprintf(stderr, "no handler link on port %d\n", ports[static_cast<std::size_t>(server)]);
      return false;
    }
  }
  // The station's standard error is drained all along, so that a full pipe never holds it up.
  std::atomic<bool> done = false;
  std::thread drain([&] {
    while (!done) run.ReadErrors(100ms);
  });
  bool ok = true;
  bool allOk = true;
  SecondsPerModule(peers, {{0, {0}}}, 0, &ok);  // the first module loads the item and brings the boards up
  timing->one = SecondsPerModule(peers, {{0, {0}}}, 1000, &ok);
  timing->eight = SecondsPerModule(peers, kEightSites, 2000, &allOk);
  done = true;
  drain.join();
  if (!ok || !allOk) std::fprintf(stderr, "a start was refused or went unanswered\n");
  return ok && allOk;
}

// Eight sites with the station's records written against the same station with them off (QRV_RECORDS=0), twice
// each in turn so that a drift of the machine's load falls on both.
int CompareRecords(const qrv::test::FreshStation& station) {
  double on = 0, off = 0;
  for (int round = 0; round < 2; ++round) {
    for (const bool records : {true, false}) {
      const auto env = records ? station.Env() : station.Env({{"QRV_RECORDS", "0"}});
      Timing timing;
      if (!Measure(station.Path(), station.Ports(), env, &timing)) return 1;
      (records ? on : off) += timing.eight;
    }
  }
  std::printf("eight sites, records on:  %8.2f ms per module\n", on / 2 * 1000);
  std::printf("eight sites, records off: %8.2f ms per module\n", off / 2 * 1000);
  std::printf("records on / off wall time per module: %.3f\n", on / off);
  return 0;
}

}  // namespace

// bench_sites: eight sites against one; bench_sites records: eight sites with records against without;
// bench_sites yield: eight sites with the Yield window open and following against it closed.
int main(int argc, char** argv) {
  if (yield_window_bench::InStation()) {
    yield_window_bench::RunStation();
    return 0;
  }
  // The station copy is made from the build this benchmark belongs to.
  ::setenv("QRV_STATION_BUILD_DIR", QRV_STATION_DIR, 0);
  ::setenv("QRV_STATION_TEMPLATE_DIR", QRV_STATION_TEMPLATE, 0);
  const qrv::test::FreshStation station(qrv::test::FreshStation::Model::SimModule);
  if (!station.Failure().empty()) {
    std::fprintf(stderr, "the station could not be prepared: %s\n", station.Failure().c_str());
    return 1;
  }
  if (argc > 1 && std::string(argv[1]) == "records") return CompareRecords(station);
  if (argc > 1 && std::string(argv[1]) == "yield")
    return yield_window_bench::Compare(station.Path(), station.Ports(), station.Dir(),
                                       [](std::vector<handler::HandlerPeer>& peers, int first, bool* ok) {
                                         return SecondsPerModule(peers, kEightSites, first, ok);
                                       });
  Timing timing;
  if (!Measure(station.Path(), station.Ports(), station.Env(), &timing)) return 1;
  std::printf("one site:    %8.2f ms per module\n", timing.one * 1000);
  std::printf("eight sites: %8.2f ms per module on each site\n", timing.eight * 1000);
  std::printf("eight sites / one site wall time per module: %.2f\n", timing.eight / timing.one);
  return 0;
}
