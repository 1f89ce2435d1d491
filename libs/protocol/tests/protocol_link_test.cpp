#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qrv_test/build_date.h"
#include "port/clock.h"
#include "port/message_box.h"
#include "port/window_message.h"
#include "port/text.h"
#include "protocol_packet.h"
#include "protocol_station_fixture.h"
#include "server_line.h"

namespace protocol_test {
namespace {

using handler::HandlerPeer;
using handler::StartOfTest;

// Bytes waiting unread in the station's end of the established connections to the port, as the kernel
// counts them (the rx_queue of /proc/net/tcp and tcp6); -1 when there is no such connection.
long UnreadAtStation(int port) {
  long unread = -1;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues;
      fields >> slot >> local >> remote >> state >> queues;
      const auto colon = local.rfind(':');
      if (state != "01" || colon == std::string::npos || std::stoi(local.substr(colon + 1), nullptr, 16) != port)
        continue;
      unread = std::max(unread, 0L) + std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
  }
  return unread;
}

std::string Sot(int site, int usb, int para = 0, const std::string& extra = "") {
  StartOfTest start;
  start.site = site;
  start.usb = usb;
  start.para = para;
  start.extra = extra;
  return HandlerPeer::CommandPacket(7, 'K', "SOT", HandlerPeer::StartOfTestData(start));
}

std::string Data(const std::optional<std::string>& packet) {
  return packet ? std::string(protocol::ProtocolPacket(*packet).Data()) : "<none>";
}

using ProtocolLink = ProtocolStation;

TEST_F(ProtocolLink, TableSlotsAreTheExportsOfThoseNames) {
  EXPECT_EQ(table_->m_hModule, module_);
#define CHECK_SLOT(name, result, params) EXPECT_EQ(reinterpret_cast<void*>(table_->name), Symbol(#name)) << #name;
  QRV_PROTOCOL_FUNCTIONS(CHECK_SLOT)
#undef CHECK_SLOT
  // Every slot is bound, so loading showed no box.
  for (const auto& box : port::ShownMessageBoxes()) ADD_FAILURE() << box.text;
  EXPECT_NE(table_->GetBarCodeData, nullptr);
  EXPECT_NE(table_->SetPauseStatus, nullptr);
  auto version = Resolve<std::string (*)()>("GetDllVersion");
  ASSERT_NE(version, nullptr);
  EXPECT_THAT(version(), testing::MatchesRegex(std::string("Release - ") + qrv::test::kBuildDatePattern));
}

TEST_F(ProtocolLink, EntriesGiveTheirFailureValueForAServerThatDoesNotExist) {
  for (const int server : {-1, 4, 1000}) {
    EXPECT_EQ(table_->GetPara(server), -1);
    EXPECT_EQ(table_->GetTestCNT(server), -1);
    EXPECT_FLOAT_EQ(table_->GetDistance_Target(server), -1.0f);
    EXPECT_EQ(table_->GetBarCodeData(server), nullptr);
    EXPECT_EQ(table_->GetI1Pro(server), nullptr);
    EXPECT_EQ(table_->SetPauseStatus(server, 2), 0);
    EXPECT_EQ(Resolve<int (*)(int)>("SendStatus")(server), 0);
    Resolve<void (*)(int, int, std::string)>("SendResultCode")(server, 0, "PASS");
  }
  EXPECT_EQ(table_->SetPauseStatus(0, 1), 0);
  EXPECT_EQ(table_->GetPauseStatus(0), 0);
}

TEST_F(ProtocolLink, StartOfTestReachesTheStationAndTheResultReachesTheHandler) {
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 2));
  EXPECT_EQ(AnswersBeforeMarker(peer, Sot(1, 3, 2, "@TESTCNT=5@DISTANCE_TARGET=1.25")), Packets{});
  ASSERT_TRUE(PumpUntil([] { return Station().Starts().size() == 1; }));
  EXPECT_EQ(Station().Starts()[0], (StartCall{1, 3, 2, 0}));
  EXPECT_EQ(table_->GetPara(2), 2);
  EXPECT_EQ(table_->GetTestCNT(2), 5);
  EXPECT_FLOAT_EQ(table_->GetDistance_Target(2), 1.25f);
  EXPECT_STREQ(table_->GetBarCodeData(2)->BCD, "BCD0001");

  auto sendResult = Resolve<void (*)(int, int, std::string)>("SendResultCode");
  auto sendStatus = Resolve<int (*)(int)>("SendStatus");
  int status = -1;
  std::thread site([&] {
    sendResult(2, 0, "PASS");
    status = sendStatus(2);
  });
  const auto result = OnOtherThread([&] { return peer.WaitFor('R', "RET", kWaitMs); });
  site.join();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, "$HCN00001RRET@RET=1@MSG=PASS@BCD=BCD0001@VCM=VCM0001");
  EXPECT_EQ(status, 2);
  EXPECT_EQ(sendStatus(2), 0);

  // Ready again: the next start is taken, and the sequence starts over at 1.
  EXPECT_EQ(AnswersBeforeMarker(peer, Sot(0, 1)), Packets{});
  ASSERT_TRUE(PumpUntil([] { return Station().Starts().size() == 2; }));
  std::thread second([&] { sendResult(2, 2041, "FAIL"); });
  const auto failed = OnOtherThread([&] { return peer.WaitFor('R', "RET", kWaitMs); });
  second.join();
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(*failed, "$HCN00001RRET@RET=2041@MSG=FAIL@BCD=BCD0001@VCM=VCM0001");
}

// RET 1 is the handler's pass: a site that failed with code 1 reaches it as 0, never as a pass.
TEST_F(ProtocolLink, AFailureWithCodeOneIsNeverSentAsAPass) {
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 0));
  auto sendResult = Resolve<void (*)(int, int, std::string)>("SendResultCode");
  const struct {
    int code;
    const char* sent;
  } cases[] = {{1, "@RET=0@MSG=Item NG"}, {0, "@RET=1@MSG=Item NG"}, {2, "@RET=2@MSG=Item NG"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::size_t starts = Station().Starts().size();
    EXPECT_EQ(AnswersBeforeMarker(peer, Sot(0, 0)), Packets{});
    ASSERT_TRUE(PumpUntil([&] { return Station().Starts().size() == starts + 1; }));
    std::thread site([&] { sendResult(0, c.code, "Item NG"); });
    const auto result = OnOtherThread([&] { return peer.WaitFor('R', "RET", kWaitMs); });
    site.join();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(Data(result), std::string(c.sent) + "@BCD=BCD0001@VCM=VCM0001");
    EXPECT_EQ(Resolve<int (*)(int)>("SendStatus")(0), 2);
  }
}

// Packets of one server leave the pause apart, so the handler never gets two at once: two requests sent one
// after the other, each answered at once, reach the handler no closer together than the pause.
TEST_F(ProtocolLink, PacketsOfAServerLeaveThePauseApart) {
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 0));
  std::vector<std::chrono::steady_clock::time_point> arrivals;
  std::atomic<bool> done{false};
  std::thread handler([&] {
    while (!done.load()) {
      if (const auto packet = peer.ServeNext(10); packet && packet->find("FXY") != std::string::npos)
        arrivals.push_back(std::chrono::steady_clock::now());
    }
  });
  std::chrono::steady_clock::time_point firstAsked;
  EXPECT_EQ(OnOtherThread([&] {
              firstAsked = std::chrono::steady_clock::now();
              return table_->MoveXY(0, 1.0, 2.0, kWaitMs);
            }),
            1);
  EXPECT_EQ(OnOtherThread([&] { return table_->MoveXY(0, 3.0, 4.0, kWaitMs); }), 1);
  done = true;
  handler.join();
  ASSERT_EQ(arrivals.size(), 2u);
  // The first request left after it was asked, the second no sooner than the pause after the first: however
  // late the handler's thread saw either, the second arrived at least the pause after the first was asked.
  // Without the pause the two are one round trip apart.
  EXPECT_GE(arrivals[1] - firstAsked, protocol::kSendPause);
}

struct Refusal {
  const char* name;
  std::string request;
  std::string answer;
};

// Every request out of range is refused with its own answer, starts nothing, and the line goes on.
TEST_F(ProtocolLink, RequestsOutOfRangeAreRefusedAndTheLineGoesOn) {
  const std::string startFail = "@RET=0@MSG=Platform START FAIL";
  const std::vector<Refusal> refusals = {
      {"site beyond the configured sites", Sot(4, 0), startFail},
      {"negative site", Sot(-1, 0), startFail},
      {"huge site", HandlerPeer::CommandPacket(7, 'K', "SOT", "@Site=99999999999999@Usb=0"), startFail},
      {"board beyond 3", Sot(0, 4), startFail},
      {"negative board", Sot(0, -2), startFail},
      {"para out of range", Sot(0, 0, 99), startFail},
      {"dual right site out of range", Sot(0, 0, 0, "@DUAL=1@DUAL_SITE_L=0@DUAL_SITE_R=9"), startFail},
      {"dual right board out of range", Sot(0, 3, 0, "@DUAL=1@DUAL_SITE_L=0@DUAL_SITE_R=1"), startFail},
      {"standby with a bad site", HandlerPeer::CommandPacket(8, 'H', "SBY", "@Para=0@Site=12@Usb=0"), "@RET=0"},
      {"standby with a bad board", HandlerPeer::CommandPacket(8, 'H', "SBY", "@Para=0@Site=0@Usb=77"), "@RET=0"},
      {"clock with a short time", HandlerPeer::CommandPacket(9, 'S', "TIM", "@TIME=2024"),
       "@RET=0@MSG=LENGTH_FAIL@TIME=2024"},
  };
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 0));
  for (const auto& refusal : refusals) {
    EXPECT_EQ(Data(Request(peer, refusal.request)), refusal.answer) << refusal.name;
  }
  // Garbage, unknown commands and headers cut short are dropped without an answer.
  EXPECT_EQ(AnswersBeforeMarker(peer, "garbage\r\n$\r$THC1\r$THC00001ZZZZ@X=1\r"), Packets{});
  EXPECT_TRUE(Station().Starts().empty());
  EXPECT_TRUE(Station().LogHas("0: Protocol - START FAIL"));
  EXPECT_EQ(Data(Request(peer, HandlerPeer::CommandPacket(10, 'I', "IOT", ""))),
            "@RET=000@MSG=Platform Ready@TIME=00000000");
}

// The main program may refuse a start (while it loads its items): the handler hears of it at once and may
// start again.
TEST_F(ProtocolLink, StartThatTheStationRefusesIsAnsweredAsARefusalAndTheLineStaysReady) {
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 0));
  Station().startStatus = -1;
  EXPECT_EQ(Data(Request(peer, Sot(1, 1))), "@RET=0@MSG=Platform START FAIL");
  EXPECT_TRUE(Station().LogHas("1: Protocol - START FAIL"));
  EXPECT_EQ(Data(Request(peer, HandlerPeer::CommandPacket(10, 'I', "IOT", ""))),
            "@RET=000@MSG=Platform Ready@TIME=00000000");

  Station().startStatus = 0;
  EXPECT_EQ(AnswersBeforeMarker(peer, Sot(1, 1)), Packets{}) << "an accepted start is not answered";
  EXPECT_TRUE(PumpUntil([] { return Station().Starts().size() == 2u; })) << Station().Starts().size();
}

TEST_F(ProtocolLink, StartWhileWorkingIsRefusedWithoutDisturbingTheRunningTest) {
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 0));
  EXPECT_EQ(AnswersBeforeMarker(peer, Sot(0, 0)), Packets{});
  EXPECT_EQ(Data(Request(peer, Sot(1, 1))), "@RET=0@MSG=Platform START FAIL");
  EXPECT_EQ(Station().Starts().size(), 1u);
  EXPECT_EQ(Data(Request(peer, HandlerPeer::CommandPacket(10, 'I', "IOT", ""))),
            "@RET=002@MSG=Platform Workiing..@TIME=00000000");
}

TEST_F(ProtocolLink, OversizedTextsAreCutToTheirFields) {
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 0));
  const std::string longBcd(30000, 'b');  // long, yet within one packet
  const std::string sot =
      HandlerPeer::CommandPacket(7, 'K', "SOT", "@Site=0@Usb=0@Para=0@BCD=" + longBcd + "@TIME=" + std::string(40, 't'));
  EXPECT_EQ(AnswersBeforeMarker(peer, sot), Packets{});
  ASSERT_TRUE(PumpUntil([] { return Station().Starts().size() == 1; }));
  const BarCodeData* codes = table_->GetBarCodeData(0);
  EXPECT_EQ(std::string(codes->BCD), std::string(63, 'b'));
  EXPECT_EQ(std::string(codes->TIME), std::string(15, 't'));
}

TEST_F(ProtocolLink, LotIsMadeSafeBeforeItReachesThePanel) {
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 0));
  EXPECT_EQ(AnswersBeforeMarker(peer, HandlerPeer::CommandPacket(3, 'M', "LOT", "@LOT=../../x/LOT9\r\n")), Packets{});
  ASSERT_TRUE(PumpUntil([] { return !Station().PanelCommands().empty(); }));
  EXPECT_EQ(Station().PanelCommands()[0], "LOT_NUMBER,.._.._x_LOT9");
  EXPECT_TRUE(Station().LogHas("LotChange old : LOT-OLD new : .._.._x_LOT9"));
}

// A lot is new when it differs from the lot the station holds: repeated before the station took it (between
// tests), it is new again; once the station holds it, the same lot changes nothing. It reaches the panel
// whole each time.
TEST_F(ProtocolLink, ALotIsNewAgainstTheLotTheStationHolds) {
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 0));
  const std::string lot = "LOT-" + std::string(50, '7');
  const std::vector<std::pair<const char*, int>> steps = {{"LOT-OLD", 1}, {"LOT-OLD", 2}, {nullptr, 2}};
  int id = 4;
  for (const auto& [held, changes] : steps) {
    if (held == nullptr) port::CopyText(record_->m_szLotNumber, lot);
    EXPECT_EQ(AnswersBeforeMarker(peer, HandlerPeer::CommandPacket(id++, 'M', "LOT", "@LOT=" + lot)), Packets{})
        << "a lot is not answered";
    ASSERT_TRUE(PumpUntil([&] { return Station().PanelCommands().size() == static_cast<std::size_t>(id - 4); }));
    EXPECT_EQ(Station().PanelCommands().back(), "LOT_NUMBER," + lot);
    EXPECT_EQ(Station().LogCount("LotChange old : LOT-OLD new : " + lot), changes) << "lot held: " << (held ? held : "new");
  }
}

// The site panel takes lots on the UI thread while the handler's lot commands arrive: every lot change the
// line logs names a lot the panel held, whole.
TEST_F(ProtocolLink, ALotCommandReadsTheStationsLotWhileThePanelChangesIt) {
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 0));
  const std::vector<std::string> held = {"LOT-" + std::string(40, 'a'), "LOT-" + std::string(8, 'b')};
  port::CopyText(record_->m_szLotNumber, held[0]);
  std::size_t next = 1;
  QTimer panel;
  panel.setInterval(0);
  QObject::connect(&panel, &QTimer::timeout,
                   [&] { port::CopyText(record_->m_szLotNumber, held[next++ % held.size()]); });
  panel.start();
  constexpr int kCommands = 40;
  OnOtherThread([&] {
    for (int id = 1; id <= kCommands; ++id) peer.SendRaw(HandlerPeer::CommandPacket(id, 'M', "LOT", "@LOT=LOT-NEW"));
    return 0;
  });
  ASSERT_TRUE(PumpUntil([] { return Station().PanelCommands().size() == kCommands; }))
      << Station().PanelCommands().size() << " lot commands reached the panel";
  panel.stop();
  const std::string logged = "LotChange old : ";
  std::vector<std::string> olds;
  {
    const std::lock_guard lock(Station().mutex);
    for (const std::string& line : Station().logLines) {
      const std::size_t at = line.find(logged);
      if (at != std::string::npos) olds.push_back(line.substr(at + logged.size()));
    }
  }
  ASSERT_EQ(olds.size(), static_cast<std::size_t>(kCommands));
  for (const std::string& old : olds) {
    EXPECT_TRUE(old == held[0] + " new : LOT-NEW" || old == held[1] + " new : LOT-NEW") << old;
  }
}

// Two handlers send their lots at the same moment, and the panel takes each lot it is sent into the station's
// lot, as the site panel does: every lot change either line logs names, whole, a lot the station held.
TEST_F(ProtocolLink, LotsFromTwoHandlersAtOnceLogOnlyWholeLots) {
  std::array<HandlerPeer, 2> peers;
  for (int server = 0; server < 2; ++server) ASSERT_TRUE(Connect(peers[server], server));
  const std::array<std::string, 2> lots = {"LOT-" + std::string(40, 'a'), "LOT-" + std::string(8, 'b')};
  port::RegisterMessageHandler(sitePanel_.get(), [this](unsigned, std::uintptr_t text, std::intptr_t) -> std::intptr_t {
    const std::string command = reinterpret_cast<const char*>(text);
    constexpr std::string_view kLotCommand = "LOT_NUMBER,";
    if (command.rfind(kLotCommand, 0) == 0) port::CopyText(record_->m_szLotNumber, command.substr(kLotCommand.size()));
    const std::lock_guard lock(Station().mutex);
    Station().panelCommands.push_back(command);
    return 0;
  });
  constexpr int kCommandsEach = 40;
  OnOtherThread([&] {
    std::array<std::thread, 2> handlers;
    for (int h = 0; h < 2; ++h) {
      handlers[h] = std::thread([&, h] {
        for (int id = 1; id <= kCommandsEach; ++id)
          peers[h].SendRaw(HandlerPeer::CommandPacket(id, 'M', "LOT", "@LOT=" + lots[h]));
      });
    }
    for (std::thread& handler : handlers) handler.join();
    return 0;
  });
  ASSERT_TRUE(PumpUntil([] { return Station().PanelCommands().size() == 2 * kCommandsEach; }))
      << Station().PanelCommands().size() << " lot commands reached the panel";
  const std::string logged = "LotChange old : ";
  std::vector<std::string> changes;
  {
    const std::lock_guard lock(Station().mutex);
    for (const std::string& line : Station().logLines) {
      const std::size_t at = line.find(logged);
      if (at != std::string::npos) changes.push_back(line.substr(at + logged.size()));
    }
  }
  ASSERT_FALSE(changes.empty());
  for (const std::string& change : changes) {
    const bool whole = std::any_of(lots.begin(), lots.end(), [&](const std::string& newLot) {
      return change == "LOT-OLD new : " + newLot || change == lots[0] + " new : " + newLot ||
             change == lots[1] + " new : " + newLot;
    });
    EXPECT_TRUE(whole) << change;
  }
}

TEST_F(ProtocolLink, SplitMergedAndUnterminatedPacketsOverTheWire) {
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 1));
  const std::string iot = HandlerPeer::CommandPacket(21, 'I', "IOT", "");
  const std::string eot = HandlerPeer::CommandPacket(22, 'K', "EOT", "@X=1");
  const std::string marker = HandlerPeer::CommandPacket(23, 'I', "IOT", "");
  const auto answers = OnOtherThread([&] {
    std::vector<std::string> got;
    peer.SendRaw("$THC00020KEOT");  // never ends
    peer.SendRaw(iot.substr(0, 5));
    // The station has taken the first piece off its socket before the second leaves: two reads of their own.
    EXPECT_TRUE(qrv::test::WaitUntilEq([&] { return UnreadAtStation(ports_[1]); }, 0L));
    peer.SendRaw(iot.substr(5) + eot);
    // Answers come in the order of their requests: whatever the unended packet caused arrives before the
    // marker's answer.
    peer.SendRaw(marker);
    while (got.empty() || got.back().find("$HBA00023") != 0) {
      const auto packet = peer.ReadPacket(kWaitMs);
      if (!packet) break;
      got.push_back(*packet);
    }
    return got;
  });
  const std::string ready = "IIOT@RET=000@MSG=Platform Ready@TIME=00000000";
  EXPECT_EQ(answers, (std::vector<std::string>{"$HBA00021" + ready, "$HBA00022KEOT@X=1", "$HBA00023" + ready}));
  EXPECT_EQ(Station().PanelCommands(), std::vector<std::string>{"STOP (runs stopped)"});
}

TEST_F(ProtocolLink, ReconnectMidStreamLosesAndDuplicatesNothing) {
  auto sendResult = Resolve<void (*)(int, int, std::string)>("SendResultCode");
  auto sendStatus = Resolve<int (*)(int)>("SendStatus");
  {
    HandlerPeer first;
    ASSERT_TRUE(Connect(first, 0));
    // A start sent right before the close is still handled, even by a worker busy with an earlier packet.
    OnOtherThread([&] {
      first.SendRaw(Sot(0, 0));
      first.SendRaw("$THC00030KS");  // cut off by the disconnect
      first.Close();
      return 0;
    });
  }
  ASSERT_TRUE(PumpUntil([] { return Station().Starts().size() == 1; }));
  // The result of the test started before the drop finds no handler and is dropped; nothing breaks.
  std::thread site([&] {
    sendResult(0, 0, "PASS");
    sendStatus(0);
  });
  site.join();

  HandlerPeer second;
  ASSERT_TRUE(Connect(second, 0));
  EXPECT_EQ(AnswersBeforeMarker(second, Sot(1, 1)), Packets{});
  ASSERT_TRUE(PumpUntil([] { return Station().Starts().size() == 2; }));
  std::thread site2([&] { sendResult(0, 0, "PASS"); });
  const auto result = OnOtherThread([&] { return second.WaitFor('R', "RET", kWaitMs); });
  site2.join();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, "$HAN00001RRET@RET=1@MSG=PASS@BCD=BCD0001@VCM=VCM0001");
  EXPECT_EQ(AnswersBeforeMarker(second, ""), Packets{}) << "one result, sent once";
  EXPECT_EQ(Station().Starts(), (std::vector<StartCall>{{0, 0, 0, 0}, {1, 1, 0, 0}}));
}

TEST_F(ProtocolLink, DualResultIsSentOnceWhenBothSitesReportTogether) {
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 3));
  EXPECT_EQ(AnswersBeforeMarker(peer, Sot(0, 2, 0, "@DUAL=1@DUAL_SITE_L=2@DUAL_SITE_R=3")), Packets{});
  ASSERT_TRUE(PumpUntil([] { return Station().Starts().size() == 2; }));
  EXPECT_EQ(Station().Starts(), (std::vector<StartCall>{{2, 2, 3, 0}, {3, 3, 3, 0}}));
  table_->SetDualResultCode(3, 7);
  auto sendResult = Resolve<void (*)(int, int, std::string)>("SendResultCode");
  auto sendStatus = Resolve<int (*)(int)>("SendStatus");
  std::atomic<int> go{0};
  std::vector<std::thread> sites;
  for (int i = 0; i < 2; ++i) {
    sites.emplace_back([&, i] {
      go.fetch_add(1);
      while (go.load() < 2) std::this_thread::yield();
      sendResult(3, i, "FAIL");
    });
  }
  OnOtherThread([&] {
    for (auto& t : sites) t.join();
    return 0;
  });
  const auto packets = AnswersBeforeMarker(peer, "");
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(Data(packets[0]), "@RET=7@MSG=FAIL@BCD=BCD0001@VCM=VCM0001");
  EXPECT_EQ(sendStatus(3), 2);
  EXPECT_EQ(sendStatus(3), 0);
}

struct SiteResult {
  int code;
  const char* message;
};
const SiteResult kPass{0, "PASS"};
const SiteResult kOverCurrent{108, "Current out of limit"};
const SiteResult kSensorNak{103, "Sensor register set fail"};

struct PairCase {
  const char* name;
  std::optional<int> earlierPairCode;  // a test item set it in the pair started before this one
  std::optional<int> itemCode;         // a test item sets it in this pair
  SiteResult first, second;            // in the order the two sites report
  std::string sent;                    // RET and MSG of the pair's one notice
};

// One notice per pair: the code a test item set for it, else the first failure of its two sites with that
// site's text, else the pass. A code set for an earlier pair is gone at the next dual start.
TEST_F(ProtocolLink, DualStartSendsTheItemsCodeOrTheFirstFailureOfItsSites) {
  const PairCase cases[] = {
      {"both pass", {}, {}, kPass, kPass, "@RET=1@MSG=PASS"},
      {"the second fails", {}, {}, kPass, kOverCurrent, "@RET=108@MSG=Current out of limit"},
      {"the first fails", {}, {}, kOverCurrent, kPass, "@RET=108@MSG=Current out of limit"},
      {"both fail", {}, {}, kOverCurrent, kSensorNak, "@RET=108@MSG=Current out of limit"},
      {"item code over the first failure", {}, 7, kOverCurrent, kPass, "@RET=7@MSG=PASS"},
      {"item code over the second failure", {}, 7, kPass, kOverCurrent, "@RET=7@MSG=Current out of limit"},
      {"item code 0 over a failure", {}, 0, kOverCurrent, kPass, "@RET=1@MSG=PASS"},
      {"item code 1 over two passes", {}, 1, kPass, kPass, "@RET=0@MSG=PASS"},
      {"a site failing with code 1", {}, {}, kPass, {1, "One NG"}, "@RET=0@MSG=One NG"},
      {"earlier code over two passes", 7, {}, kPass, kPass, "@RET=1@MSG=PASS"},
      {"earlier code 0 over the first failure", 0, {}, kOverCurrent, kPass, "@RET=108@MSG=Current out of limit"},
      {"earlier code over the second failure", 7, {}, kPass, kOverCurrent, "@RET=108@MSG=Current out of limit"},
  };
  auto sendResult = Resolve<prototable::SendResultTold_Fn>("SendResultTold");
  auto awaitPair = Resolve<prototable::AwaitPairResult_Fn>("AwaitPairResult");
  auto sendStatus = Resolve<int (*)(int)>("SendStatus");
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 1));
  const auto toldText = [](const prototable::ResultTold& told) {
    return port::Format("@RET=%d@MSG=%s", prototable::HandlerResult(told.code), told.message.c_str());
  };
  // Starts a pair on server 1, lets the item set its code, reports both sites and returns the one notice. Each
  // half hears what went out for the pair: the second at its report, the first once it has gone out.
  const auto runPair = [&](std::optional<int> itemCode, SiteResult first, SiteResult second) -> std::string {
    const std::size_t starts = Station().Starts().size();
    if (!OnOtherThread([&] { return peer.SendRaw(Sot(0, 0, 0, "@DUAL=1@DUAL_SITE_L=0@DUAL_SITE_R=1")); }) ||
        !PumpUntil([&] { return Station().Starts().size() == starts + 2; }))
      return "<not started>";
    if (itemCode) table_->SetDualResultCode(1, *itemCode);
    prototable::ResultTold firstTold, secondTold;
    int awaited = -2;
    std::thread sites([&] {
      const std::uint64_t start = Station().LinkStartOf(0);
      EXPECT_NE(start, 0u) << "the link numbered the start";
      EXPECT_EQ(Station().LinkStartOf(1), start) << "both sites of a pair have its one number";
      EXPECT_EQ(sendResult(1, start, 0, first.code, first.message, &firstTold), 0);
      EXPECT_TRUE(firstTold.pending) << "the pair's result goes with the second report";
      EXPECT_EQ(sendStatus(1), 2) << "working until the pair is done";
      std::thread firstHalf([&] { awaited = awaitPair(1, &firstTold); });
      EXPECT_EQ(sendResult(1, start, 1, second.code, second.message, &secondTold), 0);
      EXPECT_EQ(sendStatus(1), 2);
      firstHalf.join();
    });
    OnOtherThread([&] {
      sites.join();
      return 0;
    });
    const auto packets = AnswersBeforeMarker(peer, "");
    EXPECT_EQ(sendStatus(1), 0) << "ready once the pair is done";
    if (packets.size() != 1) return port::Format("<%zu notices>", packets.size());
    const std::string data = Data(packets[0]);
    const std::string tail = "@BCD=BCD0001@VCM=VCM0001";
    const std::string sent = data.size() > tail.size() && data.ends_with(tail) ? data.substr(0, data.size() - tail.size()) : data;
    EXPECT_EQ(awaited, 0);
    EXPECT_FALSE(secondTold.pending || firstTold.pending);
    EXPECT_EQ(toldText(firstTold), sent) << "the first half heard the pair's result";
    EXPECT_EQ(toldText(secondTold), sent) << "the second half heard the pair's result";
    return sent;
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.earlierPairCode) {
      const std::string earlier = port::Format("@RET=%d@MSG=PASS", *c.earlierPairCode == 0 ? 1 : *c.earlierPairCode);
      ASSERT_EQ(runPair(c.earlierPairCode, kPass, kPass), earlier);
    }
    EXPECT_EQ(runPair(c.itemCode, c.first, c.second), c.sent);
  }
}

// A half waiting for its pair's result is let go, with nothing heard, when the server closes: the pair's other
// half will never report on it.
TEST_F(ProtocolLink, AHalfWaitingForItsPairIsLetGoWhenTheServerCloses) {
  auto sendResult = Resolve<prototable::SendResultTold_Fn>("SendResultTold");
  auto awaitPair = Resolve<prototable::AwaitPairResult_Fn>("AwaitPairResult");
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 1));
  ASSERT_TRUE(OnOtherThread([&] { return peer.SendRaw(Sot(0, 0, 0, "@DUAL=1@DUAL_SITE_L=0@DUAL_SITE_R=1")); }));
  ASSERT_TRUE(PumpUntil([&] { return Station().Starts().size() == 2; }));
  prototable::ResultTold told;
  ASSERT_EQ(sendResult(1, Station().LinkStartOf(0), 0, 0, "PASS", &told), 0);
  ASSERT_TRUE(told.pending);
  std::atomic<int> awaited{-2};
  std::thread firstHalf([&] { awaited = awaitPair(1, &told); });
  Resolve<LoadOnDelete_Fn>("StopProtocolServers")(record_.get());
  OnOtherThread([&] {
    firstHalf.join();
    return 0;
  });
  EXPECT_EQ(awaited.load(), -1);
  EXPECT_TRUE(told.pending) << "nothing was heard for the pair";
}

// A half waits for its pair only while the link holds the pair's start. Each event that gives the start up lets
// it go with nothing heard: the handler's link closing, and the station's close (after the grace the close gives,
// when the other half never reports).
TEST_F(ProtocolLink, AHalfWaitingForItsPairIsLetGoByEveryEventThatEndsThePair) {
  auto sendResult = Resolve<prototable::SendResultTold_Fn>("SendResultTold");
  auto awaitPair = Resolve<prototable::AwaitPairResult_Fn>("AwaitPairResult");
  auto endWaits = Resolve<prototable::EndPairWaits_Fn>("EndPairWaits");
  struct EndCase {
    const char* name;
    std::function<void(HandlerPeer&)> end;
  };
  const EndCase cases[] = {
      {"the handler closes its link", [](HandlerPeer& peer) { peer.Close(); }},
      {"the station closes", [&](HandlerPeer&) { endWaits(200); }},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReloadWithPorts(PortTexts());
    HandlerPeer peer;
    ASSERT_TRUE(Connect(peer, 1));
    const std::size_t starts = Station().Starts().size();
    ASSERT_TRUE(OnOtherThread([&] { return peer.SendRaw(Sot(0, 0, 0, "@DUAL=1@DUAL_SITE_L=0@DUAL_SITE_R=1")); }));
    ASSERT_TRUE(PumpUntil([&] { return Station().Starts().size() == starts + 2; }));
    prototable::ResultTold told;
    ASSERT_EQ(sendResult(1, Station().LinkStartOf(1), 0, 0, "PASS", &told), 0);
    ASSERT_TRUE(told.pending);
    std::atomic<int> awaited{-2};
    std::thread half([&] { awaited = awaitPair(1, &told); });
    c.end(peer);
    EXPECT_TRUE(PumpUntil([&] { return awaited.load() != -2; })) << "the half still waits";
    OnOtherThread([&] {
      half.join();
      return 0;
    });
    EXPECT_EQ(awaited.load(), -1);
    EXPECT_TRUE(told.pending) << "nothing was heard for the pair";
  }
}

// A half of a pair kept behind another run and replaced there by another start never runs: it ends in the stop,
// so the pair is answered once, with the stop, and the half that ran hears it. The line is working until that
// half's run is over, then ready.
TEST_F(ProtocolLink, APairWhoseKeptHalfIsReplacedIsAnsweredWithTheStop) {
  auto sendResult = Resolve<prototable::SendResultTold_Fn>("SendResultTold");
  auto awaitPair = Resolve<prototable::AwaitPairResult_Fn>("AwaitPairResult");
  auto dropStart = Resolve<prototable::DropLinkStart_Fn>("DropLinkStart");
  auto runStatus = Resolve<prototable::SendRunStatus_Fn>("SendRunStatus");
  const auto status = [&](HandlerPeer& peer) {
    return Data(Request(peer, HandlerPeer::CommandPacket(11, 'I', "IOT", "")));
  };
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 1));
  StartOfTest pair;
  pair.dualRight = 1;
  pair.bcd = "PAIRAB";
  ASSERT_TRUE(OnOtherThread([&] { return peer.SendStartOfTest(pair); }));
  ASSERT_TRUE(PumpUntil([&] { return Station().Starts().size() == 2; }));
  const std::uint64_t start = Station().LinkStartOf(1);
  prototable::ResultTold left;
  ASSERT_EQ(sendResult(1, start, 0, 0, "PASS", &left), 0);
  ASSERT_TRUE(left.pending);
  std::atomic<int> awaited{-2};
  std::thread half([&] { awaited = awaitPair(1, &left); });
  dropStart(1, start, 1, 999);
  EXPECT_TRUE(PumpUntil([&] { return awaited.load() != -2; })) << "the half still waits";
  OnOtherThread([&] {
    half.join();
    return 0;
  });
  EXPECT_EQ(awaited.load(), 0);
  EXPECT_EQ(left.code, 999);
  EXPECT_EQ(left.message, "STOP");
  EXPECT_FALSE(left.untold);
  const auto notice = OnOtherThread([&] { return peer.WaitFor('R', "RET", kWaitMs); });
  EXPECT_EQ(Data(notice), "@RET=999@MSG=STOP@BCD=PAIRAB@VCM=VCM0001");
  EXPECT_EQ(status(peer), "@RET=002@MSG=Platform Workiing..@TIME=00000000") << "the half that ran is not over";
  runStatus(1, start, 0);
  EXPECT_EQ(status(peer), "@RET=000@MSG=Platform Ready@TIME=00000000");
  EXPECT_EQ(AnswersBeforeMarker(peer, ""), Packets{}) << "one answer for the pair";
}

// At the station's close the other half of a pair ends in its stopped run and reports: the waiting half hears the
// pair's result, as its handler did.
TEST_F(ProtocolLink, AtTheCloseAHalfStillHearsThePairsResultItsOtherHalfSends) {
  auto sendResult = Resolve<prototable::SendResultTold_Fn>("SendResultTold");
  auto awaitPair = Resolve<prototable::AwaitPairResult_Fn>("AwaitPairResult");
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 1));
  ASSERT_TRUE(OnOtherThread([&] { return peer.SendRaw(Sot(0, 0, 0, "@DUAL=1@DUAL_SITE_L=0@DUAL_SITE_R=1")); }));
  ASSERT_TRUE(PumpUntil([&] { return Station().Starts().size() == 2; }));
  const std::uint64_t start = Station().LinkStartOf(1);
  prototable::ResultTold first, second;
  ASSERT_EQ(sendResult(1, start, 0, 0, "PASS", &first), 0);
  std::atomic<int> awaited{-2};
  std::thread half([&] { awaited = awaitPair(1, &first); });
  // The close's grace is as long as the model's power-down may take: the other half reports within it.
  Resolve<prototable::EndPairWaits_Fn>("EndPairWaits")(60000);
  ASSERT_EQ(sendResult(1, start, 1, 999, "STOP", &second), 0);
  OnOtherThread([&] {
    half.join();
    return 0;
  });
  EXPECT_EQ(awaited.load(), 0);
  EXPECT_FALSE(first.pending || first.untold);
  EXPECT_EQ(first.code, 999);
}

// A handler that connects again and starts anew gets one result per start: the late report of a site of the pair
// its link gave up goes nowhere (and says so), whether the new start is a single or a pair.
TEST_F(ProtocolLink, AStartAfterAReconnectGetsOnlyItsOwnResult) {
  auto sendResult = Resolve<prototable::SendResultTold_Fn>("SendResultTold");
  auto awaitPair = Resolve<prototable::AwaitPairResult_Fn>("AwaitPairResult");
  struct NewStart {
    const char* name;
    StartOfTest start;
    std::vector<int> sites;  // in the order they report
  };
  StartOfTest single;
  single.site = 2;
  single.usb = 2;
  single.bcd = "SINGLEC";
  StartOfTest pair = single;
  pair.dualRight = 3;
  pair.bcd = "PAIRCD";
  for (const NewStart& c : {NewStart{"a single start", single, {2}}, NewStart{"a dual start", pair, {2, 3}}}) {
    SCOPED_TRACE(c.name);
    ReloadWithPorts(PortTexts());
    auto first = std::make_unique<HandlerPeer>();
    ASSERT_TRUE(Connect(*first, 1));
    std::size_t starts = Station().Starts().size();
    ASSERT_TRUE(OnOtherThread([&] { return first->SendRaw(Sot(0, 0, 0, "@DUAL=1@DUAL_SITE_L=0@DUAL_SITE_R=1")); }));
    ASSERT_TRUE(PumpUntil([&] { return Station().Starts().size() == starts + 2; }));
    const std::uint64_t oldStart = Station().LinkStartOf(1);
    prototable::ResultTold halfB;
    ASSERT_EQ(sendResult(1, oldStart, 1, 0, "PASS", &halfB), 0);
    std::atomic<int> awaited{-2};
    std::thread waiting([&] { awaited = awaitPair(1, &halfB); });

    first.reset();  // the handler goes, and comes again
    HandlerPeer again;
    ASSERT_TRUE(Connect(again, 1));
    EXPECT_TRUE(PumpUntil([&] { return awaited.load() == -1; })) << "B still waits for a pair its link gave up";
    OnOtherThread([&] {
      waiting.join();
      return 0;
    });
    starts = Station().Starts().size();
    ASSERT_TRUE(OnOtherThread([&] { return again.SendStartOfTest(c.start); }));
    ASSERT_TRUE(PumpUntil([&] { return Station().Starts().size() == starts + c.sites.size(); }));
    const std::uint64_t newStart = Station().LinkStartOf(2);
    EXPECT_NE(newStart, oldStart);

    prototable::ResultTold lateA;
    ASSERT_EQ(sendResult(1, oldStart, 0, 108, "Current out of limit", &lateA), 0);
    EXPECT_TRUE(lateA.untold && !lateA.pending) << "A's late report neither went out nor joined the new start";
    EXPECT_TRUE(
        Station().LogHas("0: Protocol - result not sent: the handler's link no longer holds the start of this run"))
        << "said in the log of the site whose run it was";
    std::vector<prototable::ResultTold> told(c.sites.size());
    for (std::size_t i = 0; i < c.sites.size(); ++i)
      ASSERT_EQ(sendResult(1, newStart, c.sites[i], 0, "PASS", &told[i]), 0);
    EXPECT_FALSE(told.back().pending || told.back().untold);
    const Packets notices = AnswersBeforeMarker(again, "");
    ASSERT_EQ(notices.size(), 1u) << testing::PrintToString(notices);
    EXPECT_EQ(Data(notices[0]), port::Format("@RET=1@MSG=PASS@BCD=%s@VCM=VCM0001", c.start.bcd.c_str()));
  }
}

// A result with no handler connected reaches nobody, and the report says so. A run no handler's start asked for
// (the site panel's Start) tells the handler nothing, even while one is connected: its notice would carry the last
// start's barcode, as a second result of that start.
TEST_F(ProtocolLink, AResultWithNoHandlerConnectedOrNoStartIsSaidUntold) {
  auto sendResult = Resolve<prototable::SendResultTold_Fn>("SendResultTold");
  auto sendStatus = Resolve<int (*)(int)>("SendStatus");
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 1));
  const std::size_t starts = Station().Starts().size();
  ASSERT_TRUE(OnOtherThread([&] { return peer.SendRaw(Sot(1, 1)); }));
  ASSERT_TRUE(PumpUntil([&] { return Station().Starts().size() == starts + 1; }));
  const std::uint64_t start = Station().LinkStartOf(1);

  prototable::ResultTold panelRun;
  ASSERT_EQ(sendResult(1, 0, 3, 0, "PASS", &panelRun), 0);
  EXPECT_TRUE(panelRun.untold);
  EXPECT_EQ(AnswersBeforeMarker(peer, ""), Packets{}) << "nothing went out for a run no start asked for";
  EXPECT_TRUE(Station().LogHas("3: Protocol - result not sent: no handler's start asked for this run"));

  peer.Close();
  // Once the station has seen the close, its line holds no start of a connection: the status reads ready.
  EXPECT_TRUE(PumpUntil([&] { return sendStatus(1) == 0; })) << "the line still holds the start";
  prototable::ResultTold numbered;
  ASSERT_EQ(sendResult(1, start, 1, 0, "PASS", &numbered), 0);
  EXPECT_TRUE(numbered.untold) << "the run of a start whose handler went";
}

// The station takes a dual start whole or refuses it whole. Refused (here the close reaches one site of the
// pair while the station takes the other, or that site was already stopping), the handler hears of it once and
// nothing more: neither module ran, so no result follows, and the line is ready for the next start at once.
TEST_F(ProtocolLink, ARefusedDualStartIsAnsweredOnceAndLeavesTheLineReady) {
  auto sendResult = Resolve<void (*)(int, int, std::string)>("SendResultCode");
  auto sendStatus = Resolve<int (*)(int)>("SendStatus");
  const std::string pair = "@DUAL=1@DUAL_SITE_L=2@DUAL_SITE_R=3";
  const std::vector<StartCall> pairCalls{{2, 2, 3, 0}, {3, 3, 3, 0}};
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 3));
  struct RefusalCase {
    const char* name;
    int stoppedBefore;  // a site the close had reached before the pair came; -1 for none
    int closedAtLeft;   // a site the close reaches while the station takes the left one; -1 for none
  };
  for (const RefusalCase& c : {RefusalCase{"the close comes between the two sites", -1, 3},
                               RefusalCase{"the right site was stopping", 3, -1},
                               RefusalCase{"the left site was stopping", 2, -1}}) {
    SCOPED_TRACE(c.name);
    Station().refusedSite = c.stoppedBefore;
    Station().onStart = [&](const StartCall& call) {
      if (call.site == 2 && c.closedAtLeft >= 0) Station().refusedSite = c.closedAtLeft;
    };
    const std::size_t before = Station().Starts().size();
    const Packets answers = AnswersBeforeMarker(peer, Sot(0, 2, 0, pair));
    Station().onStart = nullptr;
    ASSERT_EQ(answers.size(), 1u) << testing::PrintToString(answers);
    EXPECT_EQ(Data(answers[0]), "@RET=0@MSG=Platform START FAIL");
    const std::vector<StartCall> starts = Station().Starts();
    EXPECT_EQ(std::vector<StartCall>(starts.begin() + static_cast<std::ptrdiff_t>(before), starts.end()), pairCalls);
    EXPECT_EQ(Data(Request(peer, HandlerPeer::CommandPacket(10, 'I', "IOT", ""))),
              "@RET=000@MSG=Platform Ready@TIME=00000000");
  }

  // The next pair starts afresh: its one result waits for both of its sites.
  Station().refusedSite = -1;
  EXPECT_EQ(AnswersBeforeMarker(peer, Sot(0, 2, 0, pair)), Packets{}) << "the next start is accepted";
  std::thread sites([&] {
    sendResult(3, kOverCurrent.code, kOverCurrent.message);
    EXPECT_EQ(sendStatus(3), 2) << "the pair is not done after its first site";
    sendResult(3, 0, "PASS");
    EXPECT_EQ(sendStatus(3), 2);
  });
  OnOtherThread([&] {
    sites.join();
    return 0;
  });
  const Packets answers = AnswersBeforeMarker(peer, "");
  ASSERT_EQ(answers.size(), 1u) << testing::PrintToString(answers);
  EXPECT_EQ(Data(answers[0]), "@RET=108@MSG=Current out of limit@BCD=BCD0001@VCM=VCM0001");
  EXPECT_EQ(sendStatus(3), 0);
}

TEST_F(ProtocolLink, PauseIsConfirmedByATestItemOrTimesOut) {
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 0));
  EXPECT_EQ(Data(Request(peer, HandlerPeer::CommandPacket(40, 'K', "PAU", "@PauseStatus=1"))),
            "@RET=10@Status=0@MSG=IS_NOT_WORKING");
  EXPECT_EQ(AnswersBeforeMarker(peer, Sot(0, 0)), Packets{});
  EXPECT_EQ(Data(Request(peer, HandlerPeer::CommandPacket(41, 'K', "PAU", "@PauseStatus=1@TIMEOUT_SEC=0"))),
            "@RET=3@Status=0@MSG=PAUSE_SET_TIMEOUT");
  std::thread item([&] {
    while (table_->GetPauseStatus(0) != 1) std::this_thread::yield();
    EXPECT_EQ(table_->SetPauseStatus(0, 2), 1);
  });
  EXPECT_EQ(Data(Request(peer, HandlerPeer::CommandPacket(42, 'K', "PAU", "@PauseStatus=1@TIMEOUT_SEC=30"), 4000)),
            "@RET=1@Status=2@MSG=TESTER_PAUSE_STATUS_PAUSE_OK");
  item.join();
  EXPECT_EQ(Data(Request(peer, HandlerPeer::CommandPacket(43, 'K', "PAU", "@PauseStatus=0"))),
            "@RET=1@Status=0@MSG=TESTER_PAUSE_STATUS_READY");
}

// HOF asks the focus library in Cycle home and answers its result; a library that is missing is logged and
// not answered. (A library stays loaded once loaded, so each test has its own.)
TEST_F(ProtocolLink, FocusHomeAnswersTheLibrarysResult) {
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 0));
  EXPECT_EQ(AnswersBeforeMarker(peer, HandlerPeer::CommandPacket(50, 'K', "HOF", "")), Packets{});
  EXPECT_TRUE(Station().LogHas("QRV_InterFace_AutoFocus Null pointer"));
  std::filesystem::create_directories(folder_ / "Cycle");
  std::filesystem::copy_file(AUTOFOCUS_WITH_HOME, folder_ / "Cycle" / "QRV_InterFace_AutoFocus.dll");
  EXPECT_EQ(Data(Request(peer, HandlerPeer::CommandPacket(51, 'K', "HOF", ""))), "@RET=7");
  EXPECT_TRUE(Station().LogHas("AutoFocus Move_Home : Ret=7"));
}

// A focus library without Move_Home: nothing more happens, no answer and no line.
TEST_F(ProtocolLink, FocusHomeWithoutMoveHomeDoesNothing) {
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 0));
  std::filesystem::create_directories(folder_ / "Cycle");
  std::filesystem::copy_file(AUTOFOCUS_WITHOUT_HOME, folder_ / "Cycle" / "QRV_InterFace_AutoFocus.dll");
  const std::string hof = HandlerPeer::CommandPacket(52, 'K', "HOF", "");
  EXPECT_EQ(AnswersBeforeMarker(peer, hof), Packets{});
  EXPECT_TRUE(Station().LogHas(hof.substr(0, hof.size() - 1)));
  EXPECT_FALSE(Station().LogHas("AutoFocus"));
}

// What the handler sent behind a request still in hand is handled for a second after it closed its connection,
// and no later: the pause in hand outlasts that second, so the lot behind it is never handled.
TEST_F(ProtocolLink, PacketsStillQueuedASecondAfterTheHandlerClosedAreDropped) {
  ReloadWithPorts(PortTexts(), "PACKET_SAVE=1\n");
  // The pause's wait moves the station clock on by a millisecond a look; it would time out after a day.
  const port::clock::VirtualTimeScope virtualTime;
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 0));
  EXPECT_EQ(AnswersBeforeMarker(peer, Sot(0, 0)), Packets{});
  const std::string pause = HandlerPeer::CommandPacket(45, 'K', "PAU", "@PauseStatus=1@TIMEOUT_SEC=86400");
  OnOtherThread([&] { return peer.SendRaw(pause); });
  ASSERT_TRUE(PumpUntil([&] { return table_->GetPauseStatus(0) == 1; }));
  OnOtherThread([&] {
    peer.SendRaw(HandlerPeer::CommandPacket(46, 'M', "LOT", "@LOT=LOT-QUEUED"));
    peer.Close();
    return 0;
  });
  ASSERT_TRUE(PumpUntil([&] { return PacketLogText(0).find("Client Close :: Port") != std::string::npos; }));
  const port::clock::TimePoint closed = port::clock::Now();
  ASSERT_TRUE(PumpUntil([&] { return port::clock::Now() - closed > std::chrono::seconds(1); }));
  EXPECT_EQ(table_->SetPauseStatus(0, 2), 1);
  // A lot from the next connection reaches the panel behind anything the server still handled.
  HandlerPeer next;
  ASSERT_TRUE(Connect(next, 0));
  OnOtherThread([&] { return next.SendRaw(HandlerPeer::CommandPacket(47, 'M', "LOT", "@LOT=LOT-NEXT")); });
  ASSERT_TRUE(PumpUntil([] { return !Station().PanelCommands().empty(); }));
  EXPECT_EQ(Station().PanelCommands(), std::vector<std::string>{"LOT_NUMBER,LOT-NEXT"});
  EXPECT_FALSE(Station().LogHas("LOT-QUEUED"));
}

TEST_F(ProtocolLink, UnloadEndsAWorkerThatIsWaitingForAPause) {
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 0));
  EXPECT_EQ(AnswersBeforeMarker(peer, Sot(0, 0)), Packets{});
  // The pause in hand holds the line: its answer is not awaited here.
  const std::string pause = HandlerPeer::CommandPacket(44, 'K', "PAU", "@PauseStatus=1@TIMEOUT_SEC=600");
  OnOtherThread([&] { return peer.SendRaw(pause); });
  ASSERT_TRUE(PumpUntil([&] { return table_->GetPauseStatus(0) == 1; }));
  Resolve<LoadOnDelete_Fn>("Load_OnDelete")(record_.get());
  // The worker gave up its wait for the stop, not for the pause's time-out.
  EXPECT_TRUE(Station().LogHas("Paus Stop. Button Flag"));
  EXPECT_FALSE(Station().LogHas("Paus Timeout"));
}

}  // namespace
}  // namespace protocol_test
