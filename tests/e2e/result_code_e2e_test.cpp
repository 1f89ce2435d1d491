// No failure reaches the handler as a pass. A fresh station whose ErrorCode.ini holds the stop code 1 and
// reports its item's code 2 to the handler as 1; the handler peer starts two modules on sites A and E:
// the failures with code 1 go out as RET=0, the stopped run with the default stop code, and the pass as 1.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "StationRun.h"
#include "StationSetup.h"
#include "handler/handler_peer.h"
#include "port/ini.h"
#include "port/text.h"
#include "protocol_packet.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using qrv::test::kServers;
using qrv::test::kSites;
constexpr int kModules = 2;
constexpr char kItem[] = "HandlerCodeItem.dll";

bool WriteModel(const std::string& station) {
  const std::string model = station + "/Ref/Init_Model/";
  std::error_code error;
  fs::copy_file(HANDLER_CODE_ITEM, station + "/Dll/" + kItem, fs::copy_options::overwrite_existing, error);
  if (error) return false;
  bool ok = true;
  auto write = [&ok](const std::string& file, const std::string& section, const char* key, const std::string& value) {
    ok = ok && port::ini::WriteString(file, section.c_str(), key, value.c_str());
  };
  for (int site = 0; site < kSites; ++site) {
    const std::string list = port::Format("%c.QRV_DLL_LOAD", 'A' + site);
    write(model + "DllManager.ini", list, "Count", "1");
    write(model + "DllManager.ini", list, "0", std::string(kItem) + ",1,1");
  }
  write(model + "ErrorCode.ini", "CODE", "STOP_CODE", "1");
  write(model + "ErrorCode.ini", kItem, "count", "1");
  write(model + "ErrorCode.ini", kItem, "0", "1,2,1,Two reported as one");
  return ok;
}

TEST(ResultCodeE2eTest, NoFailureReachesTheHandlerAsAPass) {
  const qrv::test::FreshStation fresh;
  ASSERT_EQ(fresh.Failure(), "");
  ASSERT_TRUE(WriteModel(fresh.Path())) << "the model could not be written";
  const std::string& station = fresh.Path();
  const std::vector<int>& ports = fresh.Ports();

  qrv::test::StationProcess run(station, fresh.Env({{"QRV_EXIT_AFTER_MS", "120000"}}));
  ASSERT_TRUE(run.Started());
  std::map<std::pair<int, int>, std::string> sent;  // (site, module) -> RET
  std::vector<std::string> failures;
  qrv::test::DriveServers(run, 1, [&](int server) {
    handler::HandlerPeer peer;
    failures = qrv::test::TestSiteModules(peer, server, ports[0], kModules,
                                          [&](int site, int module, const std::string& result) {
                                            const protocol::ProtocolPacket packet(result);
                                            sent[{site, module}] = protocol::GetPacketField(packet.Data(), "RET");
                                            return std::string();
                                          });
  });
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
  const std::map<std::pair<int, int>, std::string> expected = {
      {{0, 0}, "0"},    // the item's own code 1
      {{4, 0}, "999"},  // stopped: the stored stop code 1 reads as the default
      {{0, 1}, "0"},    // the item's code 2, which the table reports as 1
      {{4, 1}, "1"},    // a pass
  };
  EXPECT_EQ(sent, expected);
  run.WaitForExit(0ms);
  EXPECT_EQ(qrv::test::ListLogCount(station, 'A', "---SendResultCode---1 "), kModules)
      << "the station's own code stays 1 in its logs";
  EXPECT_EQ(qrv::test::ListLogCount(station, 'E', "---SendResultCode---999 "), 1);
  EXPECT_NE(qrv::test::PlatformErrorLog(station).find("[CODE] STOP_CODE=1 would report a stopped run as a pass: 999 is used."),
            std::string::npos)
      << qrv::test::PlatformErrorLog(station);
  if (HasFailure()) ADD_FAILURE() << run.Errors();
}

}  // namespace
