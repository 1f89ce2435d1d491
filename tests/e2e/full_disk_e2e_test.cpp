// A station whose disk fills while it tests: the run in hand still reports to the handler, the operator hears of
// the lost records once, the next starts are refused with the reason until the records can be written, and then
// the station tests and counts again, the runs the full disk missed among its counts and its records.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RecordsFixture.h"
#include "StationRun.h"
#include "StationSetup.h"
#include "handler/handler_peer.h"
#include "port/ini.h"
#include "port/text.h"
#include "protocol_packet.h"
#include "qrv_test/file_size_limit.h"
#include "qrv_test/wait.h"

using namespace std::chrono_literals;

namespace {

using qrv::test::kConnectMs;
using qrv::test::kResultMs;

constexpr char kOutage[] = "Station records are not written: ";
constexpr char kOutageEnd[] = "Station records are written again";

int Occurrences(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(fresh_.Failure(), ""); }

  std::string ModelFile(const std::string& name) const { return fresh_.ModelFile(name); }

  int SiteATotal() const {
    return std::atoi(port::ini::ReadString(ModelFile("Config.ini"), "LOT_COUNT_0", "TOTAL", "-1").c_str());
  }

  // Site A's result for one module: its RET and MSG.
  std::pair<std::string, std::string> Test(handler::HandlerPeer& peer, qrv::test::StationProcess& run, int module) {
    handler::StartOfTest start;
    start.bcd = port::Format("M%03d", module);
    const std::optional<std::string> result = peer.RunTest(start, kResultMs);
    run.ReadErrors(1ms);
    if (!result) return {"no result: " + peer.LastFailure(), ""};
    const protocol::ProtocolPacket packet(*result);
    return {std::string(protocol::GetPacketField(packet.Data(), "RET")),
            std::string(protocol::GetPacketField(packet.Data(), "MSG"))};
  }

  const qrv::test::FreshStation fresh_;
  const std::string& station_ = fresh_.Path();
  const std::vector<int>& ports_ = fresh_.Ports();
};

TEST_F(FullDisk, TheHandlerGetsEveryResultAndStartsWaitForTheRecords) {
  qrv::test::StationProcess run(station_, fresh_.Env());
  ASSERT_TRUE(run.Started());
  handler::HandlerPeer peer;
  ASSERT_TRUE(peer.Connect("127.0.0.1", ports_[0], kConnectMs)) << run.Errors();
  const auto tested = Test(peer, run, 0);
  ASSERT_TRUE(qrv::test::WaitUntilEq([&] { return SiteATotal(); }, 1)) << tested.first << " " << run.Errors();

  // Nothing more fits on the station's disk.
  ASSERT_TRUE(qrv::test::LimitFileSize(run.Pid(), 0));
  EXPECT_EQ(Test(peer, run, 1), tested) << "the run in hand keeps its result";
  ASSERT_TRUE(run.WaitForText(kOutage, qrv::test::kWaitLimit)) << run.Errors();
  for (int module = 2; module <= 3; ++module)
    EXPECT_EQ(Test(peer, run, module), std::make_pair(std::string("-8"), std::string("Record Write Error")))
        << "module " << module << ": " << run.Errors();
  EXPECT_EQ(SiteATotal(), 1) << "the counts could not be stored";

  ASSERT_TRUE(qrv::test::LiftFileSizeLimit(run.Pid()));
  EXPECT_EQ(Test(peer, run, 4), tested) << run.Errors();
  ASSERT_TRUE(run.WaitForText(kOutageEnd, qrv::test::kWaitLimit)) << run.Errors();
  EXPECT_TRUE(qrv::test::WaitUntilEq([&] { return SiteATotal(); }, 3))
      << "the run the full disk missed is counted with the next";
  std::printf("[ outage ] %s\n", run.Errors().substr(run.Errors().find(kOutage)).c_str());

  run.Signal(SIGTERM);
  EXPECT_EQ(run.WaitForExit(qrv::test::kWaitLimit), 0) << run.Errors();
  EXPECT_EQ(Occurrences(run.Errors(), kOutage), 1) << "said once for the whole outage:\n" << run.Errors();
  EXPECT_EQ(Occurrences(run.Errors(), kOutageEnd), 1) << run.Errors();
  EXPECT_NE(run.Errors().find("could not be written to " + station_ + "/"), std::string::npos)
      << "the outage names the file that was not written";
  // The run the full disk held back from the records file went in once it could.
  records::test::Connection records(QString::fromStdString(station_ + "/Log/Records/records.sqlite"));
  EXPECT_EQ(records.One("SELECT group_concat(CAST(barcode AS TEXT), ',') FROM (SELECT barcode FROM runs"
                        " WHERE site = 0 ORDER BY run_no)"),
            "M000,M001,M004");
  EXPECT_EQ(records.One("SELECT COUNT(*) FROM unrecorded"), "0");
}

}  // namespace
