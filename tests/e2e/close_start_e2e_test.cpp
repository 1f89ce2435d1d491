// Starts that meet the station's close. Each handler port tests a module, then sends the next start the moment
// the station is ready again, all ports at once, single or dual starts; SIGTERM or SIGHUP follows a set time
// later, from at once to after the runs' end. Every start that reached the station before its link closed gets
// exactly one answer on that link: the run's result (stopped or not) or the refusal, a dual start's too. Each
// site's lot counts then hold exactly the results its handler received for its modules.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "StationRun.h"
#include "StationSetup.h"
#include "handler/handler_peer.h"
#include "port/text.h"
#include "protocol_packet.h"

using namespace std::chrono_literals;

namespace {

using qrv::test::kServers;
constexpr auto kCloseTimeout = 60s;

struct CloseCase {
  int delayMs;  // from the moment every port has sent its start to the signal
  int signal;
  bool dual;
};

std::string Name(const CloseCase& c) {
  return port::Format("%s_%s_after_%03d_ms", c.dual ? "Dual" : "Single", c.signal == SIGHUP ? "SIGHUP" : "SIGTERM",
                      c.delayMs);
}

void PrintTo(const CloseCase& c, std::ostream* out) { *out << Name(c); }

std::vector<CloseCase> Cases() {
  constexpr int kLastMs = 300;
  constexpr int kStepMs = 25;
  std::vector<CloseCase> cases;
  for (const bool dual : {false, true})
    for (int delay = 0; delay <= kLastMs; delay += kStepMs)
      cases.push_back({delay, (delay / kStepMs) % 2 == 0 ? SIGTERM : SIGHUP, dual});
  return cases;
}

// Server i starts site i on board i, or the pair 2i and 2i + 1 on boards 2i and 2i + 1 (modulo the four boards).
handler::StartOfTest StartOf(int server, bool dual, int module) {
  handler::StartOfTest start;
  start.site = dual ? 2 * server : server;
  start.usb = dual ? 2 * server % 4 : server;
  if (dual) start.dualRight = start.site + 1;
  start.bcd = qrv::test::ModuleCode(start.site, module);
  return start;
}

// What one port saw of its last start: the answers that came until the station closed the link.
struct PortRecord {
  std::string failure;
  std::string code;  // the module the start names
  std::vector<std::string> answers;
  bool linkClosed = false;
};

bool IsResult(const protocol::ProtocolPacket& packet) { return packet.Type() == 'N' && packet.IsCommand('R', "RET"); }
bool IsRefusal(const protocol::ProtocolPacket& packet) { return packet.Type() == 'A' && packet.IsCommand('K', "SOT"); }

bool IsAnswer(const std::string& packet) {
  const protocol::ProtocolPacket received(packet);
  return IsResult(received) || IsRefusal(received);
}

// Reads until the station closes the link, answering its requests as a handler does.
void ReadUntilClosed(handler::HandlerPeer& peer, PortRecord& record) {
  const auto deadline = std::chrono::steady_clock::now() + qrv::test::kWaitLimit;
  while (peer.IsConnected() && std::chrono::steady_clock::now() < deadline) {
    const std::optional<std::string> packet = peer.ServeNext(static_cast<int>(qrv::test::kWaitLimit.count()));
    if (!packet) continue;
    if (IsAnswer(*packet)) record.answers.push_back(*packet);
    if (protocol::ProtocolPacket(*packet).IsCommand('R', "RET")) peer.Acknowledge(*packet, "@RET=1");
  }
  record.linkClosed = !peer.IsConnected();
}

class CloseStartE2eTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseStartE2eTest, EveryStartThatReachedTheStationIsAnsweredBeforeItsLinkCloses) {
  const CloseCase& c = GetParam();
  const qrv::test::FreshStation fresh;
  ASSERT_EQ(fresh.Failure(), "");
  qrv::test::StationProcess run(fresh.Path(), fresh.Env());
  ASSERT_TRUE(run.Started());

  std::vector<PortRecord> records(kServers);
  std::atomic<int> ready = 0;
  std::atomic<int> finished = 0;
  std::latch go(1);
  std::latch sent(kServers);
  std::vector<std::thread> ports;
  for (int server = 0; server < kServers; ++server) {
    ports.emplace_back([&, server] {
      PortRecord& record = records[static_cast<std::size_t>(server)];
      handler::HandlerPeer peer;
      if (!peer.Connect("127.0.0.1", fresh.Ports()[static_cast<std::size_t>(server)], qrv::test::kConnectMs))
        record.failure = "no connection";
      else if (!peer.RunTest(StartOf(server, c.dual, 0), qrv::test::kResultMs))
        record.failure = "the first module got no result: " + peer.LastFailure();
      else if (!qrv::test::WaitUntilTesterReady(peer))
        record.failure = "the tester never became ready again";
      ++ready;
      go.wait();
      const handler::StartOfTest start = StartOf(server, c.dual, 1);
      record.code = start.bcd;
      if (record.failure.empty() && !peer.SendStartOfTest(start)) record.failure = "the start could not be sent";
      sent.count_down();
      if (record.failure.empty()) ReadUntilClosed(peer, record);
      ++finished;
    });
  }
  while (ready.load() < kServers) run.ReadErrors(20ms);
  go.count_down();
  sent.wait();
  run.ReadErrors(std::chrono::milliseconds(c.delayMs));
  run.Signal(c.signal);
  while (finished.load() < kServers) run.ReadErrors(20ms);
  for (std::thread& port : ports) port.join();
  EXPECT_EQ(run.WaitForExit(kCloseTimeout), 0) << run.Errors();

  for (int server = 0; server < kServers; ++server) {
    const PortRecord& record = records[static_cast<std::size_t>(server)];
    SCOPED_TRACE(port::Format("server %d, start %s", server, record.code.c_str()));
    ASSERT_EQ(record.failure, "") << run.Errors();
    EXPECT_TRUE(record.linkClosed) << "the station never closed the link";
    // Sent before the signal, the start was in the station's socket before any link closed.
    ASSERT_EQ(record.answers.size(), 1u) << ::testing::PrintToString(record.answers);
    const protocol::ProtocolPacket answer(record.answers[0]);
    const bool result = IsResult(answer);
    if (result) {
      EXPECT_EQ(protocol::GetPacketField(answer.Data(), "BCD"), record.code) << record.answers[0];
    }
    // The first module's result, and the second's unless the start was refused: one result covers both sites
    // of a pair.
    const handler::StartOfTest start = StartOf(server, c.dual, 1);
    for (const int site : c.dual ? std::vector<int>{start.site, start.dualRight} : std::vector<int>{start.site})
      EXPECT_EQ(fresh.LotCount(site, "TOTAL"), result ? 2 : 1) << "site " << site << ": " << record.answers[0];
  }
}

INSTANTIATE_TEST_SUITE_P(SignalMoments, CloseStartE2eTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return Name(info.param); });

}  // namespace
