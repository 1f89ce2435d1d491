// Stopping the servers ahead of an ordered shutdown, and servers whose settings are wrong.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHostAddress>
#include <QListWidget>
#include <QTcpServer>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "port/message_box.h"
#include "protocol_packet.h"
#include "protocol_station_fixture.h"

namespace protocol_test {
namespace {

using handler::AckBehaviour;
using handler::HandlerPeer;

using ServerStop = ProtocolStation;

// The station's shutdown: the servers stop while an item waits for the handler; the item's request ends
// at once with its failure value, the item may go on calling the table (every entry fails), and the
// library unloads cleanly once the item is done.
TEST_F(ServerStop, StopEndsAWaitingRequestAndTheTableStaysCallableUntilUnload) {
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 0));
  peer.SetBehaviour('F', "FMC", {AckBehaviour::Kind::Silent, 0, std::nullopt});
  MesRecord* mes = table_->GetMesData(0);
  ASSERT_NE(mes, nullptr);

  std::atomic<bool> requested{false};
  std::atomic<bool> stopped{false};
  auto item = std::async(std::launch::async, [&] {
    requested = true;
    const int moved = table_->MoveCylinder(0, 1, 60000);
    while (!stopped.load()) std::this_thread::yield();
    // After the stop, as an item's Item_OnDelete would: every entry gives its failure value, and the
    // records read before stay readable.
    const bool failing = table_->GetPara(0) == -1 && table_->MoveXY(0, 1.0, 1.0, 60000) == 0 &&
                         table_->GetMesData(0) == nullptr && mes->LOT[sizeof mes->LOT - 1] == '\0';
    return std::make_pair(moved, failing);
  });
  ASSERT_TRUE(OnOtherThread([&] { return peer.WaitFor('F', "FMC", kWaitMs).has_value(); }));
  Resolve<LoadOnDelete_Fn>("StopProtocolServers")(record_.get());
  stopped = true;
  ASSERT_TRUE(PumpUntil([&] { return item.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(item.get(), std::make_pair(0, true));
  // The handler sees its connection closed, and nothing listens any more.
  EXPECT_FALSE(OnOtherThread([&] { return peer.ReadPacket(kWaitMs).has_value(); }));
  EXPECT_FALSE(peer.IsConnected()) << "no packet and no close within the wait limit";
  HandlerPeer late;
  EXPECT_FALSE(OnOtherThread([&] { return late.Connect("127.0.0.1", ports_[0], 500); }));
  EXPECT_TRUE(Station().LogHas("MoveCylinder Start"));
  EXPECT_FALSE(Station().LogHas("MoveCylinder fail - timeout!"));
}

// A result after the stop finds no server: the status list says so, and nothing else is written.
TEST_F(ServerStop, AResultAfterTheStopLeavesOnlyTheStatusLine) {
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 1));
  OnOtherThread([&] { return peer.SendRaw(HandlerPeer::CommandPacket(3, 'K', "SOT", "@Site=1@Usb=1@Para=1")); });
  ASSERT_TRUE(PumpUntil([] { return Station().Starts().size() == 1; }));
  Resolve<LoadOnDelete_Fn>("StopProtocolServers")(record_.get());
  std::thread site([&] { Resolve<void (*)(int, int, std::string)>("SendResultCode")(1, 2041, "FAIL"); });
  site.join();
  QListWidget* status = nullptr;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (widget->objectName() == "4017") status = qobject_cast<QListWidget*>(widget);
  }
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(PumpUntil([&] {
    return status->count() > 0 && status->item(status->count() - 1)->text() == "Protocol Server Create fail [Server : B]";
  }));
  EXPECT_FALSE(Station().LogHas("2041"));
  EXPECT_EQ(Resolve<int (*)(int)>("SendStatus")(1), 0);
}

// The station's close meets packets it has read but not yet handled: the pause in hand gets its answer, and
// the starts waiting behind it (a single and a dual one) are refused, every answer before the link closes.
// Nothing waiting starts a site.
TEST_F(ServerStop, EveryStartReadBeforeTheStopIsAnsweredBeforeTheLinkCloses) {
  ReloadWithPorts(PortTexts(), "PACKET_SAVE=1\n");
  HandlerPeer peer;
  ASSERT_TRUE(Connect(peer, 0));
  const std::string first = HandlerPeer::CommandPacket(10, 'K', "SOT", "@Site=0@Usb=0@Para=0@BCD=FIRST");
  OnOtherThread([&] { return peer.SendRaw(first); });
  ASSERT_TRUE(PumpUntil([] { return Station().Starts().size() == 1; }));
  const std::string pause = HandlerPeer::CommandPacket(11, 'K', "PAU", "@PauseStatus=1@TIMEOUT_SEC=600");
  OnOtherThread([&] { return peer.SendRaw(pause); });
  ASSERT_TRUE(PumpUntil([&] { return table_->GetPauseStatus(0) == 1; }));
  const std::string single = HandlerPeer::CommandPacket(12, 'K', "SOT", "@Site=0@Usb=0@Para=0@BCD=QUEUED1");
  const std::string dual = HandlerPeer::CommandPacket(
      13, 'K', "SOT", "@Site=2@Usb=2@Para=0@BCD=QUEUED2@DUAL=1@DUAL_SITE_L=2@DUAL_SITE_R=3");
  OnOtherThread([&] { return peer.SendRaw(single + dual); });
  ASSERT_TRUE(PumpUntil([&] { return PacketLogText(0).find("QUEUED2") != std::string::npos; }));

  Resolve<LoadOnDelete_Fn>("StopProtocolServers")(record_.get());
  // Each answer as its type, the id it answers, its command and its data.
  const Packets answers = OnOtherThread([&] {
    Packets got;
    while (const auto packet = peer.ReadPacket(kWaitMs)) {
      const protocol::ProtocolPacket answer(*packet);
      got.push_back(std::string(1, answer.Type()) + " " + std::string(answer.Id()) + " " + answer.Code() +
                    std::string(answer.Ext()) + std::string(answer.Data()));
    }
    return got;
  });
  EXPECT_FALSE(peer.IsConnected()) << "no close within the wait limit";
  EXPECT_EQ(answers, (Packets{"A 00011 KPAU@RET=3@Status=0@MSG=PAUSE_SET_TIMEOUT",
                              "A 00012 KSOT@RET=0@MSG=Platform START FAIL",
                              "A 00013 KSOT@RET=0@MSG=Platform START FAIL"}));
  EXPECT_EQ(Station().Starts().size(), 1u);
  EXPECT_EQ(Station().LogCount("Protocol - START FAIL"), 2);
}

// A port text that is no port never listens where nobody looks: it is refused, and a server that does not
// listen says why on standard error and in the platform error log. A server that listens is no fault and
// writes no line of its own beyond its status list's "Create server socket pass".
TEST_F(ServerStop, PortTextsThatAreNoPortAreRefusedAndReported) {
  testing::internal::CaptureStderr();
  ReloadWithPorts({"T", "70000", std::to_string(ports_[2]), "4294967297"});
  const std::string stderrText = testing::internal::GetCapturedStderr();
  const std::vector<std::pair<int, std::string>> refused = {
      {0, "Protocol Server A not listening : Port [T] not a port number from 1 to 65535"},
      {1, "Protocol Server B not listening : Port [70000] not a port number from 1 to 65535"},
      {3, "Protocol Server D not listening : Port [4294967297] not a port number from 1 to 65535"},
  };
  for (const auto& [server, line] : refused) {
    EXPECT_EQ(table_->GetPara(server), -1) << line;
    EXPECT_TRUE(Station().ErrorLogHas(line)) << line;
    EXPECT_NE(stderrText.find(line), std::string::npos) << line;
  }
  EXPECT_NE(table_->GetPara(2), -1);
  EXPECT_FALSE(Station().ErrorLogHas("Protocol Server C "));
  EXPECT_EQ(stderrText.find("Protocol Server C "), std::string::npos) << stderrText;
  EXPECT_FALSE(Station().LogHas("Protocol Server C "));
  HandlerPeer peer;
  EXPECT_TRUE(Connect(peer, 2));
}

// A row without a port or a site code is a server the station does not use: nothing starts and nothing is
// reported, while the rows filled in start as usual.
TEST_F(ServerStop, AnEmptyPortOrSiteCodeStartsNothingAndReportsNothing) {
  const auto texts = PortTexts();
  {
    const std::lock_guard lock(Station().mutex);
    Station().logLines.clear();
  }
  testing::internal::CaptureStderr();
  ReloadWithPorts({"", texts[1], texts[2], texts[3]}, "", {"A", "", "C", "D"});
  const std::string stderrText = testing::internal::GetCapturedStderr();
  EXPECT_EQ(stderrText, "");
  {
    const std::lock_guard lock(Station().mutex);
    EXPECT_TRUE(Station().errorLogLines.empty()) << Station().errorLogLines.front();
  }
  for (const auto& box : port::ShownMessageBoxes()) ADD_FAILURE() << box.text;
  EXPECT_FALSE(Station().LogHas("Protocol Server A"));
  EXPECT_FALSE(Station().LogHas("Protocol Server B"));
  EXPECT_EQ(table_->GetPara(0), -1);
  EXPECT_EQ(table_->GetPara(1), -1);
  EXPECT_NE(table_->GetPara(2), -1);
  EXPECT_NE(table_->GetPara(3), -1);
  HandlerPeer peer;
  EXPECT_FALSE(OnOtherThread([&] { return peer.Connect("127.0.0.1", ports_[1], 300); }));
}

TEST_F(ServerStop, APortThatIsTakenIsReportedWithItsReason) {
  Resolve<LoadOnDelete_Fn>("Load_OnDelete")(record_.get());
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::Any, static_cast<quint16>(ports_[0])));
  table_ = Resolve<LoadProtocol_Fn>("Load_Protocol")(record_.get(), &module_);
  EXPECT_EQ(table_->GetPara(0), -1);
  EXPECT_NE(table_->GetPara(1), -1);
  EXPECT_TRUE(Station().ErrorLogHas("Protocol Server A not listening : Port [" + std::to_string(ports_[0]) + "] "));
}

}  // namespace
}  // namespace protocol_test
