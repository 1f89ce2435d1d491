// The station from a copy of the built folder on simulated boards, under four handlers that each ask the status
// before every start, start single sites and pairs anywhere on the station (so a start often names a site another
// port's start holds), and connect again at random moments: before a start, while its module tests, while a pair's
// half waits for the other. Whatever the order:
// - every start a connection sent is answered at most once, with its own barcode, on that connection, and never
//   on a later connection of the same handler; the starts of the last connection each exactly once;
// - the status, asked before each start and again and again while one tests, never answers ready while a start of
//   its connection has no answer, and a start sent without asking while another has no answer is refused.
// The handlers' choices come from seeded generators; a failure names the seed, and QRV_LINK_SEED=<seed> repeats it.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "StationRun.h"
#include "StationSetup.h"
#include "handler/handler_peer.h"
#include "port/clock.h"
#include "port/text.h"
#include "protocol_packet.h"

using namespace std::chrono_literals;

namespace {

using qrv::test::kConnectMs;
using qrv::test::kResultMs;
using qrv::test::kServers;
using qrv::test::kSites;
constexpr int kStartsPerHandler = 24;
constexpr std::uint32_t kSeed = 20261215;
// How often a handler asks again while its connection is working, and how many times at most.
constexpr int kStatusPollMs = 50;
constexpr int kStatusPolls = static_cast<int>(kResultMs / kStatusPollMs);

class RandomHandler {
 public:
  RandomHandler(int server, int port, std::uint32_t seed) : server_(server), port_(port), seed_(seed), rng_(seed) {}

  std::vector<std::string> Run() {
    if (!Connect()) return failures_;
    for (int start = 0; start < kStartsPerHandler && failures_.empty(); ++start) {
      if (Chance(6) && !Connect()) break;
      if (!AwaitReady()) break;
      SendStart(start);
      // A handler that does not wait: its second start finds the first one under way.
      if (Chance(5)) SendStart(kStartsPerHandler + start, true);
      if (Chance(4)) {
        Listen(std::chrono::milliseconds(Pick(1500)));
        if (!Connect()) break;
      } else {
        AwaitAnswers();
      }
    }
    if (failures_.empty()) AwaitAnswers();
    Listen(300ms);
    for (const auto& [bcd, answers] : answers_)
      if (answers == 0) Fail("the start " + bcd + " of the last connection got no answer");
    peer_.Close();
    return failures_;
  }

 private:
  bool Chance(int oneIn) { return std::uniform_int_distribution<int>(1, oneIn)(rng_) == 1; }
  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(rng_); }
  void Fail(const std::string& what) {
    failures_.push_back(port::Format("port %d (seed %u, connection %d): ", port_, seed_, connection_) + what);
  }

  // A new connection: the starts of the one before are its handler's no more.
  bool Connect() {
    peer_.Close();
    answers_.clear();
    ids_.clear();
    refusedOnly_.clear();
    ++connection_;
    if (peer_.Connect("127.0.0.1", port_, kConnectMs)) return true;
    Fail("no connection");
    return false;
  }

  // Asks the status until it answers ready; each answer must hold against the starts of this connection.
  bool AwaitReady() {
    for (int poll = 0; poll < kStatusPolls; ++poll) {
      const std::optional<int> state = AskStatus();
      if (!state) return false;
      if (*state == 0) return true;
      if (*state != 2) {
        Fail(port::Format("the status answered %03d", *state));
        return false;
      }
      Listen(std::chrono::milliseconds(kStatusPollMs));
    }
    Fail("the status never answered ready");
    return false;
  }

  std::optional<int> AskStatus() {
    if (!peer_.SendCommand('I', "IOT", "")) {
      Fail("the status could not be asked");
      return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kResultMs);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::optional<std::string> packet = peer_.ServeNext(kResultMs);
      if (!packet) break;
      const protocol::ProtocolPacket read(*packet);
      if (!read.IsCommand('I', "IOT")) {
        Heard(*packet);
        continue;
      }
      const int state = protocol::PacketFields(read.Data()).Int("RET");
      for (const auto& [bcd, answers] : answers_)
        if (state == 0 && answers == 0) Fail("the status answered ready while " + bcd + " had no answer");
      return state;
    }
    Fail("the status went unanswered");
    return std::nullopt;
  }

  void SendStart(int number, bool mustBeRefused = false) {
    handler::StartOfTest start;
    const bool pair = Chance(3);
    start.site = pair ? 4 * Pick(2) + Pick(3) : Pick(kSites);
    start.usb = start.site % 4;
    if (pair) start.dualRight = start.site + 1;
    start.bcd = port::Format("S%uP%dN%02d", seed_ % 10000, server_, number);
    const int id = 50000 + number;
    answers_[start.bcd] = 0;
    ids_[id] = start.bcd;
    if (mustBeRefused) refusedOnly_.insert(start.bcd);
    const std::string data = handler::HandlerPeer::StartOfTestData(start);
    if (!peer_.SendRaw(handler::HandlerPeer::CommandPacket(id, 'K', "SOT", data)))
      Fail("the start " + start.bcd + " could not be sent");
  }

  void AwaitAnswers() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kResultMs);
    const auto unanswered = [&] {
      for (const auto& [bcd, answers] : answers_)
        if (answers == 0) return true;
      return false;
    };
    while (unanswered() && failures_.empty() && std::chrono::steady_clock::now() < deadline) {
      Listen(std::chrono::milliseconds(kStatusPollMs * 4));
      if (unanswered() && !AskStatus()) return;
    }
  }

  void Listen(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    for (auto left = time; left > 0ms; left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                            until - std::chrono::steady_clock::now())) {
      if (const std::optional<std::string> packet = peer_.ServeNext(static_cast<int>(left.count()))) Heard(*packet);
    }
  }

  // A result notice or a start's refusal, each of a start of this connection and only once.
  void Heard(const std::string& packet) {
    const protocol::ProtocolPacket read(packet);
    std::string bcd;
    if (read.IsCommand('R', "RET")) {
      bcd = protocol::GetPacketField(read.Data(), "BCD");
      peer_.Acknowledge(packet, "");
      if (refusedOnly_.count(bcd) != 0) Fail("a start sent while another had no answer was taken: " + packet);
    } else if (read.IsCommand('K', "SOT")) {
      const auto id = ids_.find(std::atoi(std::string(read.Id()).c_str()));
      if (id == ids_.end()) return Fail("a refusal of no start of this connection: " + packet);
      bcd = id->second;
    } else {
      return;
    }
    const auto start = answers_.find(bcd);
    if (start == answers_.end()) return Fail("an answer for no start of this connection: " + packet);
    if (++start->second > 1) Fail("a second answer for " + bcd + ": " + packet);
  }

  const int server_;
  const int port_;
  const std::uint32_t seed_;
  std::mt19937 rng_;
  handler::HandlerPeer peer_;
  int connection_ = 0;
  std::map<std::string, int> answers_;  // this connection's starts, by barcode, with the answers they got
  std::map<int, std::string> ids_;      // this connection's starts, by packet ID
  std::set<std::string> refusedOnly_;   // starts of this connection sent while another had no answer
  std::vector<std::string> failures_;
};

std::uint32_t Seed() {
  const char* chosen = std::getenv("QRV_LINK_SEED");
  return chosen ? static_cast<std::uint32_t>(std::strtoul(chosen, nullptr, 10)) : kSeed;
}

TEST(LinkStartsE2eTest, HandlersThatReconnectAtRandomGetEachStartAnsweredOnceAndNoReadyWhileOneWaits) {
  const qrv::test::FreshStation fresh(qrv::test::FreshStation::Model::SimModule);
  ASSERT_EQ(fresh.Failure(), "");
  qrv::test::StationProcess run(fresh.Path(), fresh.Env({{"QRV_EXIT_AFTER_MS", "280000"}}));
  ASSERT_TRUE(run.Started());
  const std::uint32_t seed = Seed();
  std::vector<std::vector<std::string>> failures(kServers);
  qrv::test::DriveServers(run, kServers, [&](int server) {
    failures[server] = RandomHandler(server, fresh.Ports()[server], seed + static_cast<std::uint32_t>(server)).Run();
  });
  for (const auto& handler : failures)
    for (const std::string& failure : handler) ADD_FAILURE() << failure << " (QRV_LINK_SEED=" << seed << " repeats it)";
  run.Signal(SIGTERM);
  EXPECT_EQ(run.WaitForExit(60s), 0) << run.Errors();
}

}  // namespace
