// The station's owner of the line link: LINE_DB of the program folder's QRV_Config.ini decides whether runs
// go to a line server, and what the engineer and the platform error log are told.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "RecordsLine.h"
#include "qrv_test/file_text.h"
#include "qrv_test/postgres_server.h"
#include "qrv_test/silent_server.h"
#include "qrv_test/station_folder.h"
#include "qrv_test/station_records_file.h"
#include "qrv_test/wait.h"

namespace {

using qrv::test::StationFolder;

// Joins the text of every file in the station's System/PlatformErrorLog folder, and gives an empty
// string when that folder does not exist, so a test that expects nothing logged can compare with
// "".
std::string ErrorLogText(const StationFolder& station) {
  std::string text;
  const std::filesystem::path folder = station.Path("System/PlatformErrorLog");
  if (!std::filesystem::exists(folder)) return text;
  for (const auto& file : std::filesystem::directory_iterator(folder)) text += qrv::test::ReadFile(file.path());
  return text;
}

TEST(RecordsLine, LineDbOfTheSettingsSendsTheStationsRunsAndNeverLogsItsPassword) {
  StationFolder station;
  qrv::test::TempDir serverDir;
  qrv::test::PostgresServer server(serverDir.path());
  ASSERT_TRUE(server.Init()) << server.Error();
  // Appending a password setting after the server's own connection settings gives LINE_DB a
  // password, which the link still uses but the log must name without its value.
  station.Write("Config/QRV_Config.ini", "[QRV_Equip]\r\nModel_Name=M\r\n[RECORDS]\r\nLINE_DB=" + server.ConnInfo() +
                                             " password=topsecret\r\n");
  qrv::test::StationRecordsFile file(QString::fromStdString(station.Path("Log/Records")));
  // The count of 6 asked of the server below is the first number given here.
  ASSERT_TRUE(file.AddRuns(6, 2)) << file.Error().toStdString();

  records_line::Start(file.Path().toStdString());
  // A link not yet started reads as a default LineState, so the wait goes on until the link is
  // connected with nothing waiting, and only then are the server's rows counted.
  EXPECT_TRUE(qrv::test::WaitUntil([] { return records_line::State().value_or(records::LineState{}); },
                                   [](const records::LineState& s) { return s.connected && s.waiting == 0; }));
  EXPECT_EQ(server.Number("SELECT count(*) FROM runs"), 6);
  // Stop ends the link: State() is empty afterwards.
  records_line::Stop();
  EXPECT_FALSE(records_line::State().has_value());

  const std::string log = ErrorLogText(station);
  EXPECT_NE(log.find("LINE_DB holds a password"), std::string::npos) << log;
  EXPECT_EQ(log.find("topsecret"), std::string::npos) << log;
}

// A line server that took the connection and never answers holds up nothing of the station's close.
TEST(RecordsLine, CloseNeverWaitsOnASilentLineServer) {
  StationFolder station;
  qrv::test::SilentServer silent;
  // A port of 0 means the silent server has no port to connect to.
  ASSERT_NE(silent.Port(), 0);
  // Its connect time-out outlasts every wait of the test: a close that waited on the server would fail it.
  station.Write("Config/QRV_Config.ini", "[QRV_Equip]\r\nModel_Name=M\r\n[RECORDS]\r\nLINE_DB=host=127.0.0.1 port=" +
                                             std::to_string(silent.Port()) + " dbname=line connect_timeout=600\r\n");
  qrv::test::StationRecordsFile file(QString::fromStdString(station.Path("Log/Records")));
  ASSERT_TRUE(file.AddRuns(2, 1)) << file.Error().toStdString();
  records_line::Start(file.Path().toStdString());
  // Waiting until the server hears the station makes sure Stop below meets a connection in
  // progress, not one that has yet to start.
  ASSERT_TRUE(silent.WaitForClientsWords(qrv::test::kWaitLimit)) << "the station never spoke to the server";

  std::atomic<bool> closed{false};
  // Stop runs on its own thread so that the main thread can put a time limit on the close.
  std::thread closing([&] {
    records_line::Stop();
    closed = true;
  });
  EXPECT_TRUE(qrv::test::WaitUntilEq([&] { return closed.load(); }, true));
  closing.join();
  // The close hangs up on the server, and the silent server is no reason for an error line.
  EXPECT_TRUE(silent.WaitForClientToHangUp(qrv::test::kWaitLimit));
  EXPECT_EQ(ErrorLogText(station), "");
}

// One LINE_DB value that must start no link, with the text its log line must hold.
struct Refusal {
  const char* name;
  const char* settings;  // the [RECORDS] section's lines
  const char* logHolds;  // empty: nothing said
};

class RecordsLineOff : public ::testing::TestWithParam<Refusal> {};

TEST_P(RecordsLineOff, NoLinkStartsAndTheReasonIsLogged) {
  StationFolder station;
  station.Write("Config/QRV_Config.ini", std::string("[QRV_Equip]\r\nModel_Name=M\r\n[RECORDS]\r\n") + GetParam().settings);
  records_line::Start(station.Path("Log/Records/records.sqlite"));
  EXPECT_FALSE(records_line::State().has_value());
  const std::string log = ErrorLogText(station);
  // An empty logHolds asks for a log with nothing in it, as for a missing or blank LINE_DB.
  if (*GetParam().logHolds == '\0')
    EXPECT_EQ(log, "");
  else
    EXPECT_NE(log.find(GetParam().logHolds), std::string::npos) << log;
  // Whatever its shape, a password's pieces (Sq7x, Zr9k) reach no line of the log.
  for (const char* piece : {"Sq7x", "Zr9k"}) EXPECT_EQ(log.find(piece), std::string::npos) << log;
  // Stop is called even though no link started.
  records_line::Stop();
}

// Positions count from 1 over the LINE_DB value: in "host=db password=Sq7x Zr9k user=st" the third
// space-separated setting, Zr9k, starts at character 23, and in the URI case the '%' is character
// 19.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordsLineOff,
    ::testing::Values(Refusal{"NoKey", "", ""}, Refusal{"Blank", "LINE_DB=  \r\n", ""},
                      Refusal{"UnknownSetting", "LINE_DB=host=db bogus=1\r\n", "LINE_DB is no PostgreSQL connection"},
                      Refusal{"Semicolon", "LINE_DB=host=db application_name='a;b'\r\n", "holds a ';'"},
                      Refusal{"UriPasswordWithPercent", "LINE_DB=postgresql://st:Pa%ss_Sq7x@db/line\r\n",
                              "the URI's password has a '%' at character 19"},
                      Refusal{"UnquotedSpaceInPassword", "LINE_DB=host=db password=Sq7x Zr9k user=st\r\n",
                              "setting 3 (at character 23) has no '='"},
                      Refusal{"PasswordWithoutItsKey", "LINE_DB=host=db user=station_07 Sq7x_Zr9k\r\n",
                              "setting 3 (at character 25) has no '='"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
