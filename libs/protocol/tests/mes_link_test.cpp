// The handler's MES data and NVM requests over loopback: the record the items read, MES.ini, the lot
// passed to the site panel, and the answers the handler gets.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableWidget>

#include <fstream>

#include "port/ini.h"
#include "protocol_packet.h"
#include "protocol_station_fixture.h"
#include "qrv_test/screenshot.h"

namespace protocol_test {
namespace {

using handler::HandlerPeer;

std::string Data(const std::optional<std::string>& packet) {
  return packet ? std::string(protocol::ProtocolPacket(*packet).Data()) : "<none>";
}

// Every test starts with the handler peer connected to server index 1, so the record under test is
// table_->GetMesData(1).
class MesData : public ProtocolStation {
 protected:
  void SetUp() override {
    ProtocolStation::SetUp();
    ASSERT_TRUE(Connect(peer_, 1));
  }
  // Reads a key of the MES_DATA section of the test folder's MES.ini; "<missing>" tells an absent
  // key from an empty value.
  std::string MesIni(const char* key) {
    return port::ini::ReadString((folder_ / "Ref" / "Model" / "MES.ini").string(), "MES_DATA", key, "<missing>");
  }
  HandlerPeer peer_;
};

TEST_F(MesData, MesPacketFillsTheRecordMesIniAndTheLot) {
  // Before any MES packet the text fields hold "NULL" and TEST_MODE is 1; the same pointer is read
  // again after the packet.
  const MesRecord* mes = table_->GetMesData(1);
  ASSERT_NE(mes, nullptr);
  EXPECT_STREQ(mes->LOT, "NULL");
  EXPECT_STREQ(mes->GROUP[9].STIFFENER, "NULL");
  EXPECT_EQ(mes->TEST_MODE, 1);

  // Indexed names go to arrays: BCD_PosNo_4 fills BCD_PosNo[4] and LENSID3 fills GROUP[3].LENSID.
  // SWVERSION is 40 characters long, and VENDOR_NOTE has no field in the record.
  const std::string fields = "@LOT=LOT123@EQUIPMENT=EQ-7@BCD_Length=12@BCD_PosNo_4=9@TEST_MODE=0@LENSID3=LNS3"
                             "@SWVERSION=" + std::string(40, 'v') + "@VENDOR_NOTE=abc";
  const auto ack = Request(peer_, HandlerPeer::CommandPacket(61, 'M', "MES", fields), kWaitMs);
  ASSERT_TRUE(ack.has_value());
  // The ack repeats the packet number and every field behind the "HBA" header.
  EXPECT_EQ(*ack, "$HBA00061MMES" + fields);

  EXPECT_STREQ(mes->LOT, "LOT123");
  EXPECT_STREQ(mes->EQUIPMENT, "EQ-7");
  EXPECT_EQ(mes->BCD_Length, 12);
  EXPECT_EQ(mes->BCD_PosNo[4], 9);
  EXPECT_EQ(mes->TEST_MODE, 0);
  EXPECT_STREQ(mes->GROUP[3].LENSID, "LNS3");
  // The record keeps only 31 of the 40 characters, while MES.ini below keeps all 40.
  EXPECT_EQ(std::string(mes->SWVERSION), std::string(31, 'v'));
  // A field the packet does not name keeps its "NULL".
  EXPECT_STREQ(mes->FACTORY, "NULL");

  EXPECT_EQ(MesIni("LOT"), "LOT123");
  EXPECT_EQ(MesIni("LENSID3"), "LNS3");
  EXPECT_EQ(MesIni("VENDOR_NOTE"), "abc");
  EXPECT_EQ(MesIni("SWVERSION"), std::string(40, 'v'));
  // The lot reaches the site panel as the single command "LOT_NUMBER,LOT123".
  EXPECT_EQ(Station().PanelCommands(), std::vector<std::string>{"LOT_NUMBER,LOT123"});
  // Other servers keep their own record.
  EXPECT_STREQ(table_->GetMesData(0)->LOT, "NULL");
}

// A MES packet ending in "\r\n" has no final '\r': it is stored and answered, and the status answer
// reports MES_ERROR until a whole MES packet arrives.
TEST_F(MesData, MesWithoutItsFinalReturnIsReportedUntilAWholeOneArrives) {
  const std::string iot = HandlerPeer::CommandPacket(70, 'I', "IOT", "");
  // Written by hand because CommandPacket would end the packet properly.
  EXPECT_TRUE(Request(peer_, "$THC00062MMES@LOT=L1\r\n", kWaitMs).has_value());
  EXPECT_EQ(Data(Request(peer_, iot, kWaitMs)), "@RET=004@MSG=MES_ERROR@TIME=00000000");
  // Asking again does not clear the error.
  EXPECT_EQ(Data(Request(peer_, iot, kWaitMs)), "@RET=004@MSG=MES_ERROR@TIME=00000000");
  EXPECT_EQ(Station().PanelCommands().at(0), "LOT_NUMBER,L1");
  EXPECT_EQ(MesIni("LOT"), "L1");
  // Only a whole MES packet clears MES_ERROR and replaces the lot.
  EXPECT_TRUE(Request(peer_, HandlerPeer::CommandPacket(63, 'M', "MES", "@LOT=L2"), kWaitMs).has_value());
  EXPECT_EQ(Data(Request(peer_, iot, kWaitMs)), "@RET=000@MSG=Platform Ready@TIME=00000000");
  EXPECT_STREQ(table_->GetMesData(1)->LOT, "L2");
}

TEST_F(MesData, MesNamesThatWouldBreakMesIniAreNotWritten) {
  // "[X]" would read as a section header and the empty name would leave a bare "=v" line. The LOT
  // value holds a line break, and FACTORY is an ordinary field.
  const std::string fields = "@[X]=1@LOT=L\nOT@=v@FACTORY=F1";
  ASSERT_TRUE(Request(peer_, HandlerPeer::CommandPacket(64, 'M', "MES", fields), kWaitMs).has_value());
  EXPECT_STREQ(table_->GetMesData(1)->FACTORY, "F1");
  // The value with the line break reads back on one line as "LOT".
  EXPECT_EQ(MesIni("LOT"), "LOT");
  EXPECT_EQ(MesIni("FACTORY"), "F1");
  std::ifstream file(folder_ / "Ref" / "Model" / "MES.ini");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("[X]"), std::string::npos);
}

TEST_F(MesData, LotPacketSetsTheRecordsLot) {
  // A LOT packet gets no answer before the marker. The lot reaches the panel later, so the test
  // pumps events until a panel command arrives.
  EXPECT_EQ(AnswersBeforeMarker(peer_, HandlerPeer::CommandPacket(65, 'M', "LOT", "@LOT=NEWLOT")), Packets{});
  ASSERT_TRUE(PumpUntil([] { return !Station().PanelCommands().empty(); }));
  EXPECT_STREQ(table_->GetMesData(1)->LOT, "NEWLOT");
}

TEST_F(MesData, NvmIsAnsweredFromSensorIniAndThePlatformVersion) {
  // Appends the sections that NVM answers read from.
  std::ofstream(folder_ / "Ref" / "Model" / "Sensor.ini", std::ios::app)
      << "[OTP_WRITE]\nCameraBuild=10\nConfig=3\nVENDOR=QRV\n[LOG]\nLAST_STRING=E1234\n";
  // CONFIG_BYTE comes from Config with "Ca" in front (3 gives Ca3), BUILD_TYPE from CameraBuild,
  // and EEEER from LOG LAST_STRING. A key found nowhere, such as MISSING, gets NULL.
  const auto answer = Request(peer_, HandlerPeer::CommandPacket(
                                         66, 'M', "NVM",
                                         "@CONFIG_BYTE=0@BUILD_TYPE=0@EEEER=0@PLATFORM_VERSION=0@VENDOR=0@MISSING=0"),
                              kWaitMs);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->substr(0, 13), "$HBA00066MNVM");
  // GetPlatformVer of this station is "QRV Platform 1.0.0.1": its last eight characters.
  EXPECT_EQ(Data(answer),
            "@CONFIG_BYTE=Ca3@BUILD_TYPE=10@EEEER=E1234@PLATFORM_VERSION= 1.0.0.1@VENDOR=QRV@MISSING=NULL");
  std::string many;
  // 200 keys make an answer longer than one packet holds; its data is cut to 1023 characters,
  // beginning with the first key.
  for (int i = 0; i < 200; ++i) many += "@KEY_" + std::to_string(i) + "=0";
  const std::string cut = Data(Request(peer_, HandlerPeer::CommandPacket(67, 'M', "NVM", many), kWaitMs));
  EXPECT_EQ(cut.size(), 1023u);
  EXPECT_EQ(cut.substr(0, 16), "@KEY_0=NULL@KEY_");
}

}  // namespace
}  // namespace protocol_test

namespace protocol_test {
namespace {

// The menu "Map" of the protocol dialog brings up the MES dialog, whose board grid shows each value
// beside its name.
TEST_F(MesData, MesDialogShowsTheValuesInTheirServersGrid) {
  ASSERT_TRUE(Request(peer_, HandlerPeer::CommandPacket(62, 'M', "MES", "@LOT=LOT77@EQUIPMENT=EQ-9"), kWaitMs));
  // Opens the protocol dialog, found below among the top-level widgets by its object name.
  Resolve<void (*)()>("OnSpecDlg")();
  QWidget* dialog = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == "CProtocolDlg") dialog = widget;
  }
  ASSERT_NE(dialog, nullptr);
  auto* menu = dialog->findChild<QMenuBar*>();
  ASSERT_NE(menu, nullptr);
  QAction* mesEntry = nullptr;
  // The "Mes" entry sits in the first menu of the dialog's menu bar.
  for (QAction* action : menu->actions().front()->menu()->actions()) {
    if (action->text() == "Mes") mesEntry = action;
  }
  ASSERT_NE(mesEntry, nullptr);
  mesEntry->trigger();
  auto* mes = dialog->findChild<QWidget*>("CMesDlg");
  ASSERT_NE(mes, nullptr);
  EXPECT_TRUE(mes->isVisible());
  auto* tabs = mes->findChild<QTabWidget*>("4080");
  ASSERT_EQ(tabs->count(), 4);
  // Tab 1 shows server B, whose grid is "7001"; server A's grid is "7000".
  tabs->setCurrentIndex(1);
  auto* grid = mes->findChild<QTableWidget*>("7001");
  auto valueOf = [grid](const QString& name) {
    for (int r = 0; r < grid->rowCount(); ++r) {
      // Each row holds name and value pairs side by side, so the scan steps two columns at a time
      // and reads the cell to the right of the name.
      for (int c = 0; c + 1 < grid->columnCount(); c += 2) {
        if (grid->item(r, c) && grid->item(r, c)->text() == name) return grid->item(r, c + 1)->text().toStdString();
      }
    }
    return std::string("<missing>");
  };
  // The grid fills through the event loop, so the test pumps events until the lot shows.
  ASSERT_TRUE(PumpUntil([&] { return valueOf("LOT") == "LOT77"; }));
  EXPECT_EQ(valueOf("EQUIPMENT"), "EQ-9");
  EXPECT_EQ(valueOf("FACTORY"), "NULL");
  EXPECT_EQ(mes->findChild<QTableWidget*>("7000")->item(0, 1)->text(), "NULL");
  // The grids have the protocol grids' row look: odd rows light grey, even rows white.
  const QImage shown = grid->viewport()->grab().toImage();
  auto background = [&](int row) {
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    // Samples a pixel 3 pixels inside the right edge of the value cell, at its vertical centre,
    // away from the text.
    return shown.pixelColor(cell.right() - 3, cell.center().y());
  };
  for (const int row : {2, 3, 4, 5}) {
    EXPECT_EQ(background(row), row % 2 ? QColor(230, 230, 230) : QColor(Qt::white)) << "row " << row;
  }
  EXPECT_FALSE(qrv::test::SaveScreenshot(*mes, "protocol_mes_dlg").empty());
}

}  // namespace
}  // namespace protocol_test
