#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "StationRun.h"
#include "StationSetup.h"
#include "qrv_test/station_copy.h"
#include "port/ini.h"
#include "qrv_test/temp_dir.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr auto kStartTimeout = qrv::test::kWaitLimit;

class StartupTest : public ::testing::Test {
 protected:
  // A station copy whose screen settings hide the task bar, so a run that got past the single-instance
  // check says so on standard error before its main window opens.
  std::string Station(const std::string& name) {
    const std::string folder = dir.File(name);
    if (!qrv::test::CopyBuiltStation(folder) ||
        !qrv::test::WriteFreeHandlerPorts(folder + "/Ref/Init_Model/Protocol.ini", qrv::test::kServers))
      return {};
    port::ini::WriteString(folder + "/Ref/Init_Model/Controller.ini", "USER_INTERFACE_WINDOW_LEV", "LEV", "3");
    return folder;
  }
  qrv::test::TempDir dir;
};

TEST_F(StartupTest, RunsHeadlessAndRestoresTheTaskBarAtExit) {
  const std::string station = Station("A");
  ASSERT_FALSE(station.empty()) << "the built station is missing";
  qrv::test::StationProcess run(station, {{"QRV_EXIT_AFTER_MS", "200"}});
  ASSERT_TRUE(run.Started());
  EXPECT_EQ(run.WaitForExit(kStartTimeout), 0) << run.Errors();
  const std::string& errors = run.Errors();
  const auto hidden = errors.find("taskbar: state auto-hide");
  ASSERT_NE(hidden, std::string::npos) << errors;
  EXPECT_NE(errors.find("taskbar: state always-on-top", hidden), std::string::npos) << errors;
}

// The second copy is refused whatever runtime and temporary folders it is given: a service or a timed start
// beside a desktop start. Another folder starts beside it, even with a copy of the running one's lock file.
TEST_F(StartupTest, SecondCopyInTheSameFolderRefusesWhateverItsEnvironmentAndAnotherFolderStarts) {
  const std::string first = Station("A");
  ASSERT_FALSE(first.empty()) << "the built station is missing";
  // Runs until the test ends it, however long the copies beside it take to start under load.
  qrv::test::StationProcess running(first, {{"QRV_EXIT_AFTER_MS", "600000"}});
  ASSERT_TRUE(running.WaitForText("taskbar: state auto-hide", kStartTimeout)) << running.Errors();

  for (const char* folder : {"other-runtime", "other-tmp"}) fs::create_directory(dir.File(folder));
  const std::map<std::string, std::string> environments[] = {
      {},
      {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", dir.File("other-tmp")}},
      {{"XDG_RUNTIME_DIR", dir.File("other-runtime")}, {"TMPDIR", dir.File("other-tmp")}},
  };
  for (std::map<std::string, std::string> environment : environments) {
    SCOPED_TRACE(::testing::PrintToString(environment));
    environment.emplace("QRV_EXIT_AFTER_MS", "100");
    qrv::test::StationProcess second(first, environment);
    EXPECT_NE(second.WaitForExit(kStartTimeout), 0);
    EXPECT_NE(second.Errors().find("[Error] Same PGM already execute!!!"), std::string::npos) << second.Errors();
    EXPECT_EQ(second.Errors().find("taskbar:"), std::string::npos) << "the refused copy opened no window";
  }

  const std::string other = Station("B");
  ASSERT_FALSE(other.empty());
  // Over the lock file that a station folder keeps once it has run, when the built one has.
  std::error_code error;
  fs::copy_file(first + "/QRVBase.lock", other + "/QRVBase.lock", fs::copy_options::overwrite_existing, error);
  ASSERT_FALSE(error) << "the running station's lock file: " << error.message();
  qrv::test::StationProcess beside(other, {{"QRV_EXIT_AFTER_MS", "100"}});
  EXPECT_EQ(beside.WaitForExit(kStartTimeout), 0) << beside.Errors();
  EXPECT_NE(beside.Errors().find("taskbar: state always-on-top"), std::string::npos) << beside.Errors();
}

// A station that was killed leaves its lock file, and the next start from its folder runs all the same.
TEST_F(StartupTest, AKilledStationsLockFileDoesNotRefuseTheNextStart) {
  const std::string station = Station("A");
  ASSERT_FALSE(station.empty()) << "the built station is missing";
  {
    qrv::test::StationProcess killed(station, {{"QRV_EXIT_AFTER_MS", "600000"}});
    ASSERT_TRUE(killed.WaitForText("taskbar: state auto-hide", kStartTimeout)) << killed.Errors();
    killed.Signal(SIGKILL);
    EXPECT_EQ(killed.WaitForExit(kStartTimeout), 128 + SIGKILL) << killed.Errors();
  }
  ASSERT_TRUE(fs::exists(station + "/QRVBase.lock"));
  qrv::test::StationProcess next(station, {{"QRV_EXIT_AFTER_MS", "100"}});
  EXPECT_EQ(next.WaitForExit(kStartTimeout), 0) << next.Errors();
  EXPECT_NE(next.Errors().find("taskbar: state always-on-top"), std::string::npos) << next.Errors();
}

// A lock that cannot be made is reported with its path and reason, not as a second copy, and no window opens:
// the lock file beside the program, or the folder of the settings files' locks.
TEST_F(StartupTest, ALockThatCannotBeMadeIsReportedWithItsPathNotAsASecondCopy) {
  const std::string station = Station("A");
  ASSERT_FALSE(station.empty()) << "the built station is missing";
  const std::string runtime = dir.File("runtime");
  std::ofstream(runtime) << "a file where the runtime folder should be";
  fs::create_directory(dir.File("usable-runtime"));
  struct Case {
    std::map<std::string, std::string> environment;
    bool lockFileIsAFolder;
    std::string error;
  };
  const Case cases[] = {
      {{{"XDG_RUNTIME_DIR", runtime}},
       false,
       "[Error] Lock folder " + runtime + "/qrv-locks-" + std::to_string(::getuid()) +
           " is not usable: " + std::strerror(ENOTDIR)},
      {{{"XDG_RUNTIME_DIR", dir.File("usable-runtime")}},
       true,
       "[Error] Cannot create the single-instance lock " + station + "/QRVBase.lock: " + std::strerror(EISDIR)},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.error);
    fs::remove_all(station + "/QRVBase.lock");
    if (c.lockFileIsAFolder) fs::create_directory(station + "/QRVBase.lock");
    c.environment.emplace("QRV_EXIT_AFTER_MS", "100");
    qrv::test::StationProcess run(station, c.environment);
    EXPECT_NE(run.WaitForExit(kStartTimeout), 0);
    const std::string& errors = run.Errors();
    EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Same PGM already execute!!!"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("taskbar:"), std::string::npos) << "the refused start opened no window";
  }
}

}  // namespace
