// A station as a new user meets it, driven by the handler peer: ended by Ctrl-C or a service manager in the
// middle of a run, it closes in order and its logs and counts hold the last run; with an item library
// missing, every start the handler makes still gets its (failing) result.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "StationRun.h"
#include "StationSetup.h"
#include "handler/handler_peer.h"
#include "port/clock.h"
#include "port/ini.h"
#include "port/text.h"
#include "protocol_packet.h"
#include "qrv_test/wait.h"

using namespace std::chrono_literals;

namespace {

using qrv::test::kConnectMs;
using qrv::test::kResultMs;
// The wait bound each test gives the station to finish closing after a signal.
constexpr auto kCloseTimeout = 60s;

// A copy of the built station on simulated boards with its handler ports on free loopback ports.
class StationEnd : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(fresh_.Failure(), ""); }

  // Each call starts a new process on the same folder, so logs and Config.ini carry over between
  // runs; callers count against values taken before the start.
  std::unique_ptr<qrv::test::StationProcess> Start() const {
    return std::make_unique<qrv::test::StationProcess>(station_, fresh_.Env());
  }

  std::string ModelFile(const std::string& name) const { return fresh_.ModelFile(name); }

  // The lines of site A's list logs, in order.
  std::vector<std::string> ListLogOfSiteA() const {
    // Files are walked recursively under Log/ListLog; a missing folder sets error and yields an
    // empty list, so counts come out 0.
    std::vector<std::string> lines;
    const std::filesystem::path folder = station_ + "/Log/ListLog";
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
      const std::string name = entry.path().filename().string();
      // Names shorter than six characters are skipped so compare cannot read before the start;
      // "0101_A.txt" is kept, "A.txt" is not.
      if (name.size() < 6 || name.compare(name.size() - 6, 6, "_A.txt") != 0) continue;
      std::ifstream file(entry.path());
      for (std::string line; std::getline(file, line);) lines.push_back(line);
    }
    return lines;
  }

  // A line counts once however often it holds the text.
  int CountInSiteALog(const std::string& text) const {
    int count = 0;
    for (const std::string& line : ListLogOfSiteA())
      if (line.find(text) != std::string::npos) ++count;
    return count;
  }

  // station_ and ports_ bind to what fresh_ returns, so fresh_ must be declared first; members are
  // initialised in declaration order.
  const qrv::test::FreshStation fresh_;
  const std::string& station_ = fresh_.Path();
  const std::vector<int>& ports_ = fresh_.Ports();
};

// Only bcd is set; module 1 gives "M001", module 12 "M012".
handler::StartOfTest StartOnSiteA(int module) {
  handler::StartOfTest start;
  start.bcd = port::Format("M%03d", module);
  return start;
}

// Sends the start again while the station refuses it (its site is still finishing) until taken() holds.
template <typename Taken>
[[nodiscard]] ::testing::AssertionResult StartAccepted(handler::HandlerPeer& peer, const handler::StartOfTest& start,
                                                       Taken taken) {
  // The read callback waits up to this long for one packet per poll.
  constexpr int kPollMs = 20;
  bool send = true;
  bool sent = true;
  // The start is sent on the first poll and again after each 'A' answer to K SOT; a failed send
  // ends the wait at once.
  const auto look = [&] {
    if (send) sent = peer.SendStartOfTest(start);
    send = false;
    return !sent || taken();
  };
  const qrv::test::WaitOptions reading{qrv::test::kWaitLimit, [&] {
                                         if (const std::optional<std::string> answer = peer.ReadPacket(kPollMs)) {
                                           const protocol::ProtocolPacket received(*answer);
                                           // Any other packet clears send, so only that answer
                                           // triggers a resend.
                                           send = received.Type() == 'A' && received.IsCommand('K', "SOT");
                                         }
                                       }};
  ::testing::AssertionResult accepted = qrv::test::WaitUntil(look, [](bool done) { return done; }, reading);
  // Checked first because a failed send also ends the wait as if done.
  if (!sent) return ::testing::AssertionFailure() << "the start could not be sent";
  return accepted;
}

TEST_F(StationEnd, SignalInTheMiddleOfARunClosesInOrderAndKeepsTheLastResult) {
  // Both signals run on the same folder, so each pass measures from counts read at its own start.
  for (const int signal : {SIGINT, SIGTERM}) {
    // A missing TOTAL reads as "0".
    const int totalBefore = std::atoi(port::ini::ReadString(ModelFile("Config.ini"), "LOT_COUNT_0", "TOTAL", "0").c_str());
    const int startsBefore = CountInSiteALog("Receive START : Site - 0,");
    const auto run = Start();
    ASSERT_TRUE(run->Started());
    handler::HandlerPeer peer;
    ASSERT_TRUE(peer.Connect("127.0.0.1", ports_[0], kConnectMs)) << run->Errors();
    const std::optional<std::string> first = peer.RunTest(StartOnSiteA(1), kResultMs);
    ASSERT_TRUE(first.has_value()) << run->Errors();

    // The second start must show in the log before the signal, so the signal lands in the middle
    // of a run.
    ASSERT_TRUE(StartAccepted(peer, StartOnSiteA(2), [&] {
      run->ReadErrors(1ms);
      return CountInSiteALog("Receive START : Site - 0,") == startsBefore + 2;
    })) << run->Errors();
    run->Signal(signal);
    EXPECT_EQ(run->WaitForExit(kCloseTimeout), 0) << "signal " << signal << ": " << run->Errors();
    EXPECT_NE(run->Errors().find(port::Format("Signal %d: the station closes in order", signal)), std::string::npos)
        << run->Errors();

    // Two runs also raise TOTAL by two: from 5 it must read "7".
    const int starts = CountInSiteALog("Receive START : Site - 0,") - startsBefore;
    EXPECT_EQ(starts, 2) << "signal " << signal;
    EXPECT_EQ(CountInSiteALog("Platform Thread END -> SITE : 0,"), CountInSiteALog("Receive START : Site - 0,"))
        << "every run that started ended in the log, signal " << signal;
    EXPECT_EQ(CountInSiteALog("---SendResultCode---"), CountInSiteALog("Receive START : Site - 0,"))
        << "every run's result is in the log, signal " << signal;
    EXPECT_EQ(port::ini::ReadString(ModelFile("Config.ini"), "LOT_COUNT_0", "TOTAL", "<missing>"),
              std::to_string(totalBefore + starts))
        << "the lot count holds the last run, signal " << signal;
    // Reading the expected site count back shows Config.ini was not left cut short by the signal.
    EXPECT_EQ(port::ini::ReadString(ModelFile("Config.ini"), "SITE", "site", "<missing>"), "8")
        << "Config.ini is whole";
  }
}

TEST_F(StationEnd, EveryStartGetsAFailingResultWhenAnItemLibraryIsMissing) {
  // With this library gone, every start the handler makes must come back failing.
  std::filesystem::remove(station_ + "/Dll/InitMemoryItem.dll");
  const auto run = Start();
  ASSERT_TRUE(run->Started());
  handler::HandlerPeer peer;
  ASSERT_TRUE(peer.Connect("127.0.0.1", ports_[0], kConnectMs)) << run->Errors();
  // Modules 0, 1 and 2 give three starts, matching the three load failures and three result codes
  // counted below.
  for (int module = 0; module < 3; ++module) {
    const std::optional<std::string> result = peer.RunTest(StartOnSiteA(module), kResultMs);
    ASSERT_TRUE(result.has_value()) << "start " << module << " got no result: " << run->Errors();
    const protocol::ProtocolPacket packet(*result);
    EXPECT_NE(protocol::GetPacketField(packet.Data(), "RET"), "1") << *result;
  }
  EXPECT_EQ(CountInSiteALog("DLL load fail. Can not start test !!!"), 3);
  // The trailing space keeps a code such as -20 from matching.
  EXPECT_EQ(CountInSiteALog("---SendResultCode----2 "), 3);
  run->Signal(SIGTERM);
  EXPECT_EQ(run->WaitForExit(kCloseTimeout), 0) << run->Errors();
}

}  // namespace
