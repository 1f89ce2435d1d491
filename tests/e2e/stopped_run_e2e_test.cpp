// Runs that the station ends other than normally, on the simulated-module model through the handler link: a
// start that the handler stops at once, and a close (SIGTERM, SIGHUP) while every site tests, at the model's power
// delays and at the longest ones. A stopped module is never counted or logged as good, every run the station
// counts is a result the handler received, and the close ends in time for a service manager.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "StationRun.h"
#include "StationSetup.h"
#include "handler/handler_peer.h"
#include "port/clock.h"
#include "port/ini.h"
#include "port/text.h"
#include "protocol_packet.h"
#include "qrv_test/file_text.h"
#include "qrv_test/wait.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using qrv::test::kConnectMs;
using qrv::test::kResultMs;
using qrv::test::kServers;
using qrv::test::kSites;

// What the close may take beside the power-down's settles (stopping the sites, sending their results, closing the
// servers, writing the counts): about 0.6 s on a quiet machine, some 5 s under the sanitizers at load 30.
constexpr auto kCloseBesideSettles = 20s;

class StoppedRuns : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(fresh_.Failure(), ""); }

  std::string ModelFile(const std::string& name) const { return fresh_.ModelFile(name); }

  std::unique_ptr<qrv::test::StationProcess> Start() const {
    return std::make_unique<qrv::test::StationProcess>(station_, fresh_.Env());
  }

  int LotCount(int site, const char* key) const { return fresh_.LotCount(site, key); }

  int LotCountOfAllSites(const char* key) const {
    int sum = 0;
    for (int site = 0; site < kSites; ++site) sum += LotCount(site, key);
    return sum;
  }

  // The text of every test log of the site.
  std::vector<std::string> TestLogs(char site) const {
    std::vector<std::string> texts;
    const std::string infix = std::string("_") + site + "_";
    std::error_code error;
    for (fs::recursive_directory_iterator it(station_ + "/Log", error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.ends_with(".csv") && name.find(infix) != std::string::npos)
        texts.push_back(qrv::test::ReadFile(it->path().string()));
    }
    return texts;
  }

  // The values of the end blocks' rows ", <key>, <value>" in every test log of the site, in file order.
  std::vector<std::string> TestLogRows(char site, const std::string& key) const {
    std::vector<std::string> values;
    const std::string row = "\n, " + key + ", ";
    for (const std::string& text : TestLogs(site)) {
      for (std::size_t at = 0; (at = text.find(row, at)) != std::string::npos; ++at) {
        const std::size_t from = at + row.size();
        values.push_back(text.substr(from, text.find_first_of("\r\n", from) - from));
      }
    }
    return values;
  }

  // The sensor script's pause of 1 ms becomes the script line `wait` (a longer pause, a poll of a register): every
  // run spends that long setting its module up.
  void WaitInSensorScript(const std::string& wait) const {
    const std::string script = qrv::test::ReadFile(ModelFile("Register.ini"));
    const std::string::size_type pause = script.find("SLEEP 1\n");
    ASSERT_NE(pause, std::string::npos) << script;
    qrv::test::WriteFile(ModelFile("Register.ini"), script.substr(0, pause) + wait + "\n" + script.substr(pause + 8));
  }

  // The model powers its module's own regulators, and the power-down takes them down with the script `lines`.
  void PowerTheRegulators(const std::string& lines) const {
    ASSERT_TRUE(port::ini::WriteString(ModelFile("Sensor.ini"), "QRV_HW", "HW_PowerPin_PLDO_On", "1"));
    const std::string script = qrv::test::ReadFile(ModelFile("Register.ini"));
    qrv::test::WriteFile(ModelFile("Register.ini"), script + "\n[PLDO_PWR_OFF]\n" + lines + "[END]\n");
  }

  // How many lines of all sites' list logs hold the text.
  int ListLogCountOfAllSites(const std::string& text) const {
    int count = 0;
    for (int site = 0; site < kSites; ++site) count += qrv::test::ListLogCount(station_, static_cast<char>('A' + site), text);
    return count;
  }

  void SetPowerDelays(const char* ms) const {
    for (const char* key : {"HW_PowerDelay1", "HW_PowerDelay2", "HW_PowerDelay3"})
      ASSERT_TRUE(port::ini::WriteString(ModelFile("Sensor.ini"), "QRV_HW", key, ms));
  }

  // What the close may take with the model's power delays as they stand: the sites power down side by side, each
  // waiting out the delay of every supply the model turns on and the pauses of the script that takes its own
  // regulators down, and a service manager ends a station that takes longer, losing the ordered close.
  std::chrono::milliseconds CloseLimit() const {
    constexpr int kSupplies = 8;
    const std::string sensor = ModelFile("Sensor.ini");
    const auto value = [&](const std::string& key) { return port::ini::ReadString(sensor, "QRV_HW", key, "0"); };
    std::chrono::milliseconds settles{0};
    for (int n = 1; n <= kSupplies; ++n) {
      if (value(port::Format("HW_PowerPin%d_On", n)) == "1")
        settles += std::chrono::milliseconds(std::stoi(value(port::Format("HW_PowerDelay%d", n))));
    }
    if (value("HW_PowerPin_PLDO_On") == "1") settles += RegulatorPauses();
    return settles + kCloseBesideSettles;
  }

  // The pauses of the model's [PLDO_PWR_OFF] script, each at most the longest pause a script serves.
  std::chrono::milliseconds RegulatorPauses() const {
    constexpr int kLongestPauseMs = 10000;
    const std::string script = qrv::test::ReadFile(ModelFile("Register.ini"));
    const std::string::size_type from = script.find("[PLDO_PWR_OFF]\n");
    std::chrono::milliseconds pauses{0};
    if (from == std::string::npos) return pauses;
    std::istringstream lines(script.substr(from));
    for (std::string line; std::getline(lines, line) && line != "[END]";) {
      if (line.starts_with("SLEEP "))
        pauses += std::chrono::milliseconds(std::min(std::stoi(line.substr(6)), kLongestPauseMs));
    }
    return pauses;
  }

  const qrv::test::FreshStation fresh_{qrv::test::FreshStation::Model::SimModule};
  const std::string& station_ = fresh_.Path();
  const std::vector<int>& ports_ = fresh_.Ports();
};

std::string Field(const std::string& packet, const char* key) {
  return protocol::GetPacketField(protocol::ProtocolPacket(packet).Data(), key);
}

struct ScriptWait {
  const char* name;
  const char* line;      // in the sensor script, in place of its pause of 1 ms
  const char* underWay;  // the site's list log line once the wait has begun
};

void PrintTo(const ScriptWait& c, std::ostream* out) { *out << c.name; }

class StoppedInTheSensorScript : public StoppedRuns, public ::testing::WithParamInterface<ScriptWait> {};

// What the handler's end of test may take to bring the result: a sensor script's wait served to its end takes
// 10 s and more.
constexpr auto kPromptStop = 5s;

// The handler's end of test while site A's module is being set up: its sensor script pauses for a minute (the
// longest pause, 10 s, is served), or polls a register that never holds the value it waits for, 30000 tries of
// some 1.5 ms. The stop comes in the middle of the run, and ends the wait at once.
TEST_P(StoppedInTheSensorScript, AStartStoppedAtOnceIsAFailureWithTheStopsCodeAndMessage) {
  const ScriptWait& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(WaitInSensorScript(c.line));

  const auto run = Start();
  ASSERT_TRUE(run->Started());
  handler::HandlerPeer peer;
  ASSERT_TRUE(peer.Connect("127.0.0.1", ports_[0], kConnectMs)) << run->Errors();
  handler::StartOfTest start;
  start.bcd = "STOP1";
  start.vcm = "VSTOP1";
  ASSERT_TRUE(peer.SendStartOfTest(start));
  ASSERT_TRUE(qrv::test::WaitUntilEq(
      [&] {
        run->ReadErrors(1ms);
        return qrv::test::ListLogCount(station_, 'A', c.underWay);
      },
      1))
      << run->Errors();
  const auto endSent = std::chrono::steady_clock::now();
  ASSERT_TRUE(peer.SendCommand('K', "EOT", ""));

  const std::optional<std::string> result = peer.WaitFor('R', "RET", kResultMs);
  const auto resultTook =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - endSent);
  ASSERT_TRUE(result.has_value()) << run->Errors();
  EXPECT_LT(resultTook, kPromptStop) << "the result came " << resultTook.count() << " ms after the end of test";
  std::printf("[ stop ] %s: the result %lld ms after the end of test\n", c.name,
              static_cast<long long>(resultTook.count()));
  EXPECT_EQ(Field(*result, "RET"), "999") << *result;
  EXPECT_EQ(Field(*result, "MSG"), "STOP") << *result;
  EXPECT_EQ(Field(*result, "BCD"), "STOP1") << *result;

  run->Signal(SIGTERM);
  ASSERT_EQ(run->WaitForExit(CloseLimit()), 0) << run->Errors();
  EXPECT_EQ(LotCount(0, "TOTAL"), 1);
  EXPECT_EQ(LotCount(0, "PASS"), 0);
  EXPECT_EQ(LotCount(0, "FAIL"), 1);
  EXPECT_EQ(TestLogRows('A', "Result"), std::vector<std::string>{"FAIL"});
  EXPECT_EQ(TestLogRows('A', "MSG"), std::vector<std::string>{"STOP"});
}

INSTANTIATE_TEST_SUITE_P(
    Waits, StoppedInTheSensorScript,
    ::testing::Values(ScriptWait{"Pause", "SLEEP 60000", "Register Set Key :: [REGISTER]"},
                      ScriptWait{"RegisterPoll", "RDCH 0x0005=0xAB 30000", "Check Addr:5 = ab max 30000 times"}),
    [](const auto& info) { return std::string(info.param.name); });

enum class Starts { Single, Dual };

void PrintTo(Starts starts, std::ostream* out) { *out << (starts == Starts::Single ? "Single" : "Dual"); }

// The modules a server starts, one start each: its two sites in turn, or its neighbouring pair as the handler
// peer's dual starts make them.
std::vector<handler::StartOfTest> ServerStarts(int server, Starts starts) {
  std::vector<handler::StartOfTest> list;
  if (starts == Starts::Single) {
    for (int site = server; site < kSites; site += kServers) {
      handler::StartOfTest start;
      start.site = site;
      start.usb = server;
      list.push_back(start);
    }
    return list;
  }
  handler::StartOfTest pair;
  pair.site = 2 * server;
  pair.dualRight = 2 * server + 1;
  pair.usb = (2 * server) % kServers;
  list.push_back(pair);
  return list;
}

class AbortedStarts : public StoppedRuns, public ::testing::WithParamInterface<Starts> {};

// A handler that aborts a start at once (a jam, a wrong module) sends the end of test in the same write as the
// start, or on a fresh link whose first packets the station reads late: the run under way from the start it
// took ends as a stop, and is never binned as good.
TEST_P(AbortedStarts, AStartAndItsEndOfTestInOneWriteEndAsAStop) {
  constexpr int kStartsPerServer = 3;
  const auto run = Start();
  ASSERT_TRUE(run->Started());
  std::mutex lock;
  std::vector<std::string> wrong;
  int results = 0;
  std::vector<std::thread> handlers;
  for (int server = 0; server < kServers; ++server) {
    handlers.emplace_back([&, server] {
      handler::HandlerPeer peer;
      if (!peer.Connect("127.0.0.1", ports_[static_cast<std::size_t>(server)], kConnectMs)) {
        const std::lock_guard guard(lock);
        wrong.push_back(port::Format("server %d did not connect", server));
        return;
      }
      for (int module = 0; module < kStartsPerServer; ++module) {
        for (handler::StartOfTest start : ServerStarts(server, GetParam())) {
          start.bcd = qrv::test::ModuleCode(start.site, module);
          const std::optional<std::string> result = peer.RunAbortedTest(start, kResultMs);
          const std::lock_guard guard(lock);
          if (!result) {
            wrong.push_back(port::Format("server %d: %s", server, peer.LastFailure().c_str()));
            return;
          }
          ++results;
          if (Field(*result, "RET") != "999" || Field(*result, "MSG") != "STOP") wrong.push_back(*result);
        }
      }
    });
  }
  for (std::thread& handler : handlers) handler.join();
  EXPECT_EQ(wrong, std::vector<std::string>{}) << run->Errors();
  std::printf("[ aborted ] %d results, each RET=999 MSG=STOP\n", results);

  run->Signal(SIGTERM);
  ASSERT_EQ(run->WaitForExit(CloseLimit()), 0) << run->Errors();
  const int sitesPerResult = GetParam() == Starts::Single ? 1 : 2;
  EXPECT_EQ(LotCountOfAllSites("TOTAL"), results * sitesPerResult);
  EXPECT_EQ(LotCountOfAllSites("PASS"), 0);
}

// The UI thread busy for longer than a run (a loaded machine, eight sites redrawing) from the moment it has handled
// the start: the end of test that came with the start still stops the run the start began, and no module of it
// is counted good.
TEST_P(AbortedStarts, AnEndOfTestStopsTheRunWhileTheUiThreadIsBusy) {
  const auto run =
      std::make_unique<qrv::test::StationProcess>(station_, fresh_.Env({{"QRV_TEST_HOLD_UI_DURING_RUNS", "1"}}));
  ASSERT_TRUE(run->Started());
  handler::HandlerPeer peer;
  ASSERT_TRUE(peer.Connect("127.0.0.1", ports_[0], kConnectMs)) << run->Errors();
  handler::StartOfTest start = ServerStarts(0, GetParam()).front();
  start.bcd = "HELD1";

  const std::optional<std::string> result = peer.RunAbortedTest(start, kResultMs);
  ASSERT_TRUE(result.has_value()) << peer.LastFailure() << "\n" << run->Errors();
  EXPECT_EQ(Field(*result, "RET"), "999") << *result;
  EXPECT_EQ(Field(*result, "MSG"), "STOP") << *result;
  // The run went through while the UI thread served nothing, so the stop cannot have come from it.
  EXPECT_TRUE(run->WaitForText("QRV test UI released", kResultMs * 1ms)) << run->Errors();

  run->Signal(SIGTERM);
  ASSERT_EQ(run->WaitForExit(CloseLimit()), 0) << run->Errors();
  const int sitesPerResult = GetParam() == Starts::Single ? 1 : 2;
  EXPECT_EQ(LotCountOfAllSites("FAIL"), sitesPerResult);
  EXPECT_EQ(LotCountOfAllSites("PASS"), 0);
}

INSTANTIATE_TEST_SUITE_P(Starts, AbortedStarts, ::testing::Values(Starts::Single, Starts::Dual),
                         [](const auto& info) { return info.param == Starts::Single ? "Single" : "Dual"; });

// The local clock as the station stamps its list log lines, to the millisecond; such stamps sort as text.
std::string Stamp() {
  const port::clock::LocalTime t = port::clock::NowLocal();
  return port::Format("%04d/%02d/%02d %02d:%02d:%02d:%03d", t.year, t.month, t.day, t.hour, t.minute, t.second,
                      t.millisecond);
}

// One result as a handler saw it: whether its own end of test reached the station before the result went out
// (the end of test went out after the start on the same link, and the station acknowledged it before it sent
// the result), with the moments its start went out, its end of test was acknowledged and its result came.
struct SeenResult {
  int server = 0;
  char site = 'A';
  std::string packet;
  bool stoppedHere = false;
  std::string startSent;
  std::string endAcknowledged;
  std::string resultReceived;
  // The station had taken the end of test before the module's item wrote its last line, so before the run's
  // result was decided: the run must end as a stop.
  bool stopBeforeItemEnded = false;
};

// The stamp of the last line the module's item wrote in the run that went from `seen.startSent` to its result,
// or "" when it wrote none. Lines stamped in the start's or the result's millisecond may belong to the run before
// or after; leaving them out only makes the stamp earlier.
std::string ItemEnded(const std::vector<std::string>& listLog, const SeenResult& seen) {
  std::string last;
  for (const std::string& line : listLog) {
    if (line.size() < 25 || line[0] != '[' || line.find("[ModuleTest]") == std::string::npos) continue;
    const std::string stamp = line.substr(1, 23);
    if (stamp > seen.startSent && stamp < seen.resultReceived && stamp > last) last = stamp;
  }
  return last;
}

// Four handlers testing their sites back to back, each asking the status before each start. At random moments
// one of them, picked at random, sends the end of test in the middle of its run.
class StoppingLine {
 public:
  StoppingLine(const std::vector<int>& ports, unsigned seed) : random_(seed) {
    for (int server = 0; server < kServers; ++server)
      handlers_.emplace_back([this, port = ports[static_cast<std::size_t>(server)], server] { Test(server, port); });
  }
  ~StoppingLine() { Finish(); }

  // Until every handler has had a result: a station that starts slowly on a loaded machine would otherwise take
  // the stops before it tests anything.
  [[nodiscard]] ::testing::AssertionResult WaitUntilTesting() {
    return qrv::test::WaitUntilEq(
        [this] {
          const std::lock_guard guard(lock_);
          std::array<bool, kServers> answered{};
          for (const SeenResult& seen : results_) answered[static_cast<std::size_t>(seen.server)] = true;
          return std::count(answered.begin(), answered.end(), true);
        },
        std::ptrdiff_t{kServers});
  }
  // Asks one handler to end its run with an end of test once the line has had one to three more results: another
  // link's result falls anywhere in the picked handler's run, so the stops land at random points of it.
  [[nodiscard]] ::testing::AssertionResult StopAtRandomMoments(int stops) {
    std::uniform_int_distribution<int> gap(1, 3);
    std::uniform_int_distribution<int> server(0, kServers - 1);
    for (int i = 0; i < stops; ++i) {
      const std::size_t after = ResultCount() + static_cast<std::size_t>(gap(random_));
      ::testing::AssertionResult paced =
          qrv::test::WaitUntil([this] { return ResultCount(); }, [after](std::size_t seen) { return seen >= after; });
      if (!paced) return paced << " (stop " << i + 1 << " waited for result " << after << ")";
      stopAsked_[static_cast<std::size_t>(server(random_))].store(true);
    }
    return ::testing::AssertionSuccess();
  }
  void Finish() {
    done_.store(true);
    for (std::thread& handler : handlers_)
      if (handler.joinable()) handler.join();
  }
  std::vector<SeenResult> Results() {
    const std::lock_guard guard(lock_);
    return results_;
  }
  std::size_t ResultCount() {
    const std::lock_guard guard(lock_);
    return results_.size();
  }
  std::string Failures() {
    const std::lock_guard guard(lock_);
    return failures_;
  }

 private:
  // Reads until the result, sending the end of test when asked while the run is under way.
  std::optional<SeenResult> AwaitResult(handler::HandlerPeer& peer, int server, int site, std::string startSent) {
    SeenResult seen;
    seen.server = server;
    seen.site = static_cast<char>('A' + site);
    seen.startSent = std::move(startSent);
    bool endSent = false;
    const auto deadline = std::chrono::steady_clock::now() + qrv::test::kWaitLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::optional<std::string> packet = peer.ReadPacket(10);
      if (!packet) {
        if (!peer.IsConnected()) return std::nullopt;
        if (!endSent && stopAsked_[static_cast<std::size_t>(server)].exchange(false))
          endSent = peer.SendCommand('K', "EOT", "");
        continue;
      }
      const protocol::ProtocolPacket received(*packet);
      if (received.Type() == 'A' && received.IsCommand('K', "EOT")) seen.endAcknowledged = Stamp();
      if (received.Type() == 'C') peer.Respond(*packet);
      if (received.Type() == 'N' && received.IsCommand('R', "RET")) {
        seen.resultReceived = Stamp();
        peer.Acknowledge(*packet, "@RET=1");
        seen.packet = *packet;
        seen.stoppedHere = endSent && !seen.endAcknowledged.empty();
        return seen;
      }
    }
    return std::nullopt;
  }

  void Test(int server, int port) {
    handler::HandlerPeer peer;
    if (!peer.Connect("127.0.0.1", port, kConnectMs)) return Fail(port::Format("server %d did not connect; ", server));
    for (int module = 0; !done_.load(); ++module) {
      handler::StartOfTest start;
      start.site = server + (module % 2) * kServers;
      start.usb = server;
      start.bcd = qrv::test::ModuleCode(start.site, module);
      if (!qrv::test::WaitUntilTesterReady(peer)) return Fail(port::Format("server %d: never ready; ", server));
      std::string startSent = Stamp();
      if (!peer.SendStartOfTest(start)) return Fail(port::Format("server %d: no start; ", server));
      const std::optional<SeenResult> seen = AwaitResult(peer, server, start.site, std::move(startSent));
      if (!seen) return Fail(port::Format("server %d: no result for %s; ", server, start.bcd.c_str()));
      const std::lock_guard guard(lock_);
      results_.push_back(*seen);
    }
  }

  void Fail(const std::string& why) {
    const std::lock_guard guard(lock_);
    failures_ += why;
  }

  std::mt19937 random_;
  std::array<std::atomic<bool>, kServers> stopAsked_{};
  std::atomic<bool> done_{false};
  std::mutex lock_;
  std::vector<SeenResult> results_;
  std::string failures_;
  std::vector<std::thread> handlers_;
};

struct LineStopCase {
  const char* name;
  const char* faults;  // QRV_SIM_FAULTS, "" for none
  // The failure the fault gives the sites of its board, as the handler hears it.
  const char* faultCode;
  const char* faultText;
};

void PrintTo(const LineStopCase& c, std::ostream* out) { *out << c.name; }

class StopsWhileTheLineTests : public StoppedRuns, public ::testing::WithParamInterface<LineStopCase> {};

// What the stop may give a result: RET=999 with "STOP", or with the text of a failure the module had on its
// own before the stop; the module's own pass or the fault's own failure, unless the station had taken its own
// handler's end of test before the item ended. Never a failure that the stop made.
std::string WrongResult(const SeenResult& seen, const LineStopCase& c) {
  const std::string ret = Field(seen.packet, "RET");
  const std::string msg = Field(seen.packet, "MSG");
  const bool faultText = *c.faultText != '\0' && msg == c.faultText;
  if (ret == "999" && (msg == "STOP" || faultText)) return "";
  if (!seen.stopBeforeItemEnded && ret == "1" && msg == "PASS") return "";
  if (!seen.stopBeforeItemEnded && ret == c.faultCode && faultText) return "";
  return port::Format("server %d site %c%s: ", seen.server, seen.site,
                      seen.stopBeforeItemEnded ? " (its end of test was taken before its item ended)" : "") +
         seen.packet;
}

// The handler's end of test at random moments while eight sites test on four links: every run under way at a
// stop ends as one, the stop cuts short a power-up or a sensor script without failing the module for it, and the
// lot counts hold exactly the results the handlers received.
TEST_P(StopsWhileTheLineTests, EveryRunUnderWayEndsAsAStopAndNoneFailsByIt) {
  const LineStopCase& c = GetParam();
  constexpr int kStops = 12;
  // A sensor script that pauses in every module: most stops come while a script or a power-up waits.
  ASSERT_NO_FATAL_FAILURE(WaitInSensorScript("SLEEP 400"));
  std::map<std::string, std::string> env = fresh_.Env();
  if (*c.faults != '\0') env["QRV_SIM_FAULTS"] = c.faults;
  qrv::test::StationProcess run(station_, env);
  ASSERT_TRUE(run.Started());
  const unsigned seed = std::random_device{}();
  StoppingLine line(ports_, seed);
  ASSERT_TRUE(line.WaitUntilTesting()) << line.Failures() << run.Errors();
  ASSERT_TRUE(line.StopAtRandomMoments(kStops));
  line.Finish();
  EXPECT_EQ(line.Failures(), "") << run.Errors();

  std::vector<SeenResult> results = line.Results();
  std::map<char, std::vector<std::string>> listLogs;
  for (SeenResult& seen : results) {
    if (!seen.stoppedHere) continue;
    auto [log, added] = listLogs.try_emplace(seen.site);
    if (added) log->second = qrv::test::ListLogLines(station_, seen.site);
    // Both stamps to the millisecond: the end of test was taken before its acknowledgement reached the handler,
    // and the item's line was written before the run was decided.
    const std::string itemEnded = ItemEnded(log->second, seen);
    seen.stopBeforeItemEnded = seen.endAcknowledged < itemEnded;
  }
  std::vector<std::string> wrong;
  int stoppedHere = 0;
  int stoppedBeforeItemEnded = 0;
  int pass = 0;
  for (const SeenResult& seen : results) {
    if (const std::string why = WrongResult(seen, c); !why.empty()) wrong.push_back(why);
    stoppedHere += seen.stoppedHere ? 1 : 0;
    stoppedBeforeItemEnded += seen.stopBeforeItemEnded ? 1 : 0;
    pass += Field(seen.packet, "RET") == "1" ? 1 : 0;
  }
  EXPECT_EQ(wrong, std::vector<std::string>{}) << "seed " << seed;
  EXPECT_GE(stoppedBeforeItemEnded, 1) << "no handler's end of test came in the middle of its run; seed " << seed;
  std::printf("[ line ] %s: %zu results, %d pass, %d under way at their own handler's end of test, %d of them taken "
              "before their item ended (seed %u)\n",
              c.name, results.size(), pass, stoppedHere, stoppedBeforeItemEnded, seed);

  run.Signal(SIGTERM);
  ASSERT_EQ(run.WaitForExit(CloseLimit()), 0) << run.Errors();
  EXPECT_EQ(LotCountOfAllSites("TOTAL"), static_cast<int>(results.size()));
  EXPECT_EQ(LotCountOfAllSites("PASS"), pass);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StopsWhileTheLineTests,
    ::testing::Values(LineStopCase{"NoFault", "", "", ""},
                      LineStopCase{"BadCrcOnBoard1", "bad_crc_lines=5,77@1", "106", "Line CRC fail"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the handler of one server received before the station closed.
struct Received {
  int pass = 0;
  int fail = 0;
  int stops = 0;
};

// One handler per server testing its two sites in turn, as the line does, until the station closes the link.
class Line {
 public:
  Line(const std::vector<int>& ports, std::string& errors) : errors_(errors) {
    for (int server = 0; server < kServers; ++server)
      handlers_.emplace_back([this, port = ports[static_cast<std::size_t>(server)], server] { Test(server, port); });
  }
  ~Line() { Join(); }

  void Join() {
    for (std::thread& handler : handlers_)
      if (handler.joinable()) handler.join();
  }
  int Results() const { return results_.load(); }
  // How each handler's last module ended.
  std::string Ends() {
    const std::lock_guard lock(lock_);
    return ends_;
  }
  Received Total() {
    const std::lock_guard lock(lock_);
    return total_;
  }

 private:
  void Test(int server, int port) {
    handler::HandlerPeer peer;
    if (!peer.Connect("127.0.0.1", port, kConnectMs)) {
      const std::lock_guard lock(lock_);
      errors_ += port::Format("server %d did not connect\n", server);
      return;
    }
    for (int module = 0;; ++module) {
      handler::StartOfTest start;
      start.site = server + (module % 2) * kServers;
      start.usb = server;
      start.bcd = qrv::test::ModuleCode(start.site, module);
      const std::optional<std::string> result = peer.RunTest(start, kResultMs);
      const std::lock_guard lock(lock_);
      if (!result) {
        ends_ += port::Format("server %d: %s; ", server, peer.LastFailure().c_str());
        return;
      }
      const std::string ret = Field(*result, "RET");
      ret == "1" ? ++total_.pass : ++total_.fail;
      if (ret == "999" && Field(*result, "MSG") == "STOP") ++total_.stops;
      ++results_;
    }
  }

  std::string& errors_;
  std::mutex lock_;
  Received total_;
  std::string ends_;
  std::atomic<int> results_ = 0;
  std::vector<std::thread> handlers_;
};

struct CloseCase {
  const char* name;
  const char* powerDelayMs;  // nullptr: the model's own
  // A line each run writes once in the middle of its module, and how many results come before the close.
  const char* midRun;
  int resultsBefore;
  int signal;  // what asks for the close: a service manager's SIGTERM, a closed terminal's SIGHUP
  // What holds each module's set-up for a few seconds and more, so that the close is sure to come in the middle of
  // every server's run: a line of the sensor script in place of its pause of 1 ms.
  const char* sensorWait = "SLEEP 3000";
  // The lines of the script that takes the module's own regulators down, nullptr for a model without them.
  const char* regulatorsOff = nullptr;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class CloseWhileSitesTest : public StoppedRuns, public ::testing::WithParamInterface<CloseCase> {};

// SIGTERM or SIGHUP while eight sites test on four servers: each running site stops, its result (the stop code) reaches its
// handler before the servers close, and the lot counts hold exactly the results the handlers received.
TEST_P(CloseWhileSitesTest, EveryCountedRunIsAResultTheHandlerReceived) {
  const CloseCase& c = GetParam();
  if (c.powerDelayMs != nullptr) {
    ASSERT_NO_FATAL_FAILURE(SetPowerDelays(c.powerDelayMs));
  }
  ASSERT_NO_FATAL_FAILURE(WaitInSensorScript(c.sensorWait));
  if (c.regulatorsOff != nullptr) {
    ASSERT_NO_FATAL_FAILURE(PowerTheRegulators(c.regulatorsOff));
  }
  const std::chrono::milliseconds closeLimit = CloseLimit();
  const auto run = Start();
  ASSERT_TRUE(run->Started());
  std::string lineErrors;
  Line line(ports_, lineErrors);

  // Every server's site in the middle of a run whose result has not come.
  const auto everyServerMidRun = [&] {
    run->ReadErrors(5ms);
    const int results = line.Results();
    return results >= c.resultsBefore && ListLogCountOfAllSites(c.midRun) == results + kServers;
  };
  ASSERT_TRUE(qrv::test::WaitUntil(everyServerMidRun, [](bool seen) { return seen; }))
      << run->Errors() << lineErrors << line.Ends();

  const auto signalled = std::chrono::steady_clock::now();
  run->Signal(c.signal);
  const int exitCode = run->WaitForExit(qrv::test::kWaitLimit);
  const auto closeTime = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
  line.Join();
  ASSERT_EQ(exitCode, 0) << run->Errors();
  EXPECT_LT(closeTime, closeLimit) << "the close took " << closeTime.count() << " ms";
  std::printf("[ close ] %s: %lld ms\n", c.name, static_cast<long long>(closeTime.count()));
  EXPECT_EQ(lineErrors, "");

  const Received received = line.Total();
  EXPECT_EQ(LotCountOfAllSites("TOTAL"), received.pass + received.fail) << run->Errors();
  EXPECT_EQ(LotCountOfAllSites("PASS"), received.pass);
  EXPECT_EQ(LotCountOfAllSites("FAIL"), received.fail);
  int stopsSent = 0;
  for (int site = 0; site < kSites; ++site)
    stopsSent += qrv::test::ListLogCount(station_, static_cast<char>('A' + site), "---SendResultCode---999 STOP");
  EXPECT_GE(received.stops, 1) << "no run was stopped by the close; stop results sent: " << stopsSent
                               << "; the handlers: " << line.Ends();
  EXPECT_EQ(received.stops, stopsSent);
  EXPECT_EQ(received.fail, received.stops) << "the simulated modules fail only by a stop";
}

INSTANTIATE_TEST_SUITE_P(Delays, CloseWhileSitesTest,
                         ::testing::Values(CloseCase{"ModelDelays", nullptr, "Register Set Key :: [REGISTER]", kSites,
                                                     SIGTERM},
                                           CloseCase{"LongestDelays", "10000", "[PowerUpSequence] ORDER: 2", 0, SIGTERM},
                                           CloseCase{"HangUp", nullptr, "Register Set Key :: [REGISTER]", kSites,
                                                     SIGHUP},
                                           // A poll that would hold each module some 45 s: the close ends it.
                                           CloseCase{"RegisterPoll", nullptr, "Check Addr:5 = ab max 30000 times", 0,
                                                     SIGTERM, "RDCH 0x0005=0xAB 30000"},
                                           // Each module's power-down pauses 30 s: a site's power-down serves them
                                           // at the close, as it serves the settles.
                                           CloseCase{"RegulatorPauses", nullptr, "Register Set Key :: [REGISTER]", 0,
                                                     SIGTERM, "SLEEP 3000",
                                                     "SLEEP 10000\nSLEEP 10000\nSLEEP 10000\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
