// The line's database end to end: a station on simulated boards with LINE_DB naming a PostgreSQL server of
// the test's own, tested through the handler links. The server is down through the station's first life, so
// every run waits in the station's file; the station's second start sends each of them once, and the runs of
// its second life follow while the server is killed and started again under them. A station folder copied
// with its records, as lines clone stations, runs beside its original into the same server. A records folder put
// back from a backup numbers its runs again: the line keeps them all. A table locked on the server while modules
// are tested stalls nothing of the station's, and its runs arrive once the lock goes.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "RecordsFixture.h"
#include "SimModelStation.h"
#include "StationRun.h"
#include "StationSetup.h"
#include "handler/handler_peer.h"
#include "port/ini.h"
#include "qrv_test/free_ports.h"
#include "qrv_test/postgres_server.h"
#include "qrv_test/postgres_session.h"
#include "qrv_test/temp_dir.h"
#include "qrv_test/wait.h"

using namespace std::chrono_literals;

namespace {

using qrv::test::kConnectMs;
using qrv::test::kResultMs;
using qrv::test::kServers;

constexpr int kModulesPerServer = 4;

class RecordsLineE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(fresh_.Failure(), "");
    // The server runs as nobody when the test is root: it must pass through the test's folder.
    std::filesystem::create_directories(dir_.File("line"));
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                                 std::filesystem::perm_options::add);
    ASSERT_TRUE(server_.Init()) << server_.Error();
    port::ini::WriteString(station_ + "/Config/QRV_Config.ini", "RECORDS", "LINE_DB", server_.ConnInfo().c_str());
  }

  // Each handler link tests kModulesPerServer modules on its two sites; the number of results.
  int TestModules(int first) { return TestModules(first, ports_); }
  static int TestModules(int first, const std::vector<int>& ports) {
    return qrv::test::TestModulesOnServers(ports, first, kModulesPerServer);
  }

  std::string StationRuns() { return StationRuns(station_); }
  static std::string StationRuns(const std::string& station) {
    records::test::Connection db(QString::fromStdString(station + "/Log/Records/records.sqlite"));
    return db.One("SELECT COUNT(*) FROM runs");
  }
  // Lines of the platform error log that hold `text`.
  int ErrorLogLines(const std::string& text) const { return ErrorLogLines(station_, text); }
  static int ErrorLogLines(const std::string& station, const std::string& text) {
    std::istringstream log(qrv::test::PlatformErrorLog(station));
    int count = 0;
    for (std::string line; std::getline(log, line);) count += line.find(text) != std::string::npos;
    return count;
  }
  static std::string Mark(const std::string& station) {
    records::test::Connection db(QString::fromStdString(station + "/Log/Records/records.sqlite"));
    return db.One("SELECT COALESCE(MAX(forwarded_upto), 0) FROM line_mark");
  }
  long long LineRuns() { return server_.Number("SELECT count(*) FROM runs").value_or(-1); }

  const qrv::test::FreshStation fresh_{qrv::test::FreshStation::Model::SimModule};
  const qrv::test::TempDir& dir_ = fresh_.Dir();
  const std::string& station_ = fresh_.Path();
  const std::vector<int>& ports_ = fresh_.Ports();
  qrv::test::PostgresServer server_{dir_.File("line")};
};

TEST_F(RecordsLineE2e, RunsOfAnOutageGoAtTheNextStartAndRunsUnderAKillArriveOnce) {
  const int perLife = kServers * kModulesPerServer;
  server_.Stop();
  {
    qrv::test::StationProcess run(station_, fresh_.Env());
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(TestModules(0), perLife) << run.Errors();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.WaitForExit(qrv::test::kWaitLimit), 0) << run.Errors();
  }
  EXPECT_EQ(StationRuns(), std::to_string(perLife));
  // The outage was said once, however often the station tried.
  EXPECT_EQ(ErrorLogLines("sent later"), 1);

  ASSERT_TRUE(server_.Start()) << server_.Error();
  qrv::test::StationProcess run(station_, fresh_.Env());
  ASSERT_TRUE(run.Started());
  const qrv::test::WaitOptions reading{qrv::test::kWaitLimit, [&] { run.ReadErrors(5ms); }};
  EXPECT_TRUE(qrv::test::WaitUntilEq([&] { return LineRuns(); }, static_cast<long long>(perLife), reading))
      << run.Errors();

  std::thread killer([&] {
    server_.Kill();
    std::this_thread::yield();
    EXPECT_TRUE(server_.Start()) << server_.Error();
  });
  EXPECT_EQ(TestModules(kModulesPerServer), perLife) << run.Errors();
  killer.join();
  EXPECT_TRUE(qrv::test::WaitUntilEq([&] { return LineRuns(); }, 2LL * perLife, reading)) << run.Errors();
  run.Signal(SIGTERM);
  EXPECT_EQ(run.WaitForExit(qrv::test::kWaitLimit), 0) << run.Errors();

  // Each outage of the second life was said once and its end too.
  EXPECT_EQ(ErrorLogLines("sent later") - 1, ErrorLogLines("takes runs again"));
  std::printf("[ line ] outages said: %d\n", ErrorLogLines("sent later"));
  // The line holds the station's file exactly: each run once, the same passes, each run's items.
  EXPECT_EQ(StationRuns(), std::to_string(2 * perLife));
  EXPECT_EQ(server_.Number("SELECT count(DISTINCT (file_id, run_no)) FROM runs"), 2 * perLife);
  records::test::Connection db(QString::fromStdString(station_ + "/Log/Records/records.sqlite"));
  EXPECT_EQ(std::to_string(server_.Number("SELECT sum(passed) FROM runs").value_or(-1)),
            db.One("SELECT SUM(passed) FROM runs"));
  EXPECT_EQ(std::to_string(server_.Number("SELECT count(*) FROM run_items").value_or(-1)),
            db.One("SELECT COUNT(*) FROM run_items"));
}

TEST_F(RecordsLineE2e, CopiedStationBesideItsOriginalPutsEveryRunOfBothOnTheLineOnce) {
  const int perLife = kServers * kModulesPerServer;
  {
    qrv::test::StationProcess run(station_, fresh_.Env());
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(TestModules(0), perLife) << run.Errors();
    const qrv::test::WaitOptions reading{qrv::test::kWaitLimit, [&] { run.ReadErrors(5ms); }};
    EXPECT_TRUE(qrv::test::WaitUntilEq([&] { return LineRuns(); }, static_cast<long long>(perLife), reading))
        << run.Errors();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.WaitForExit(qrv::test::kWaitLimit), 0) << run.Errors();
  }
  // The folder copied as a line clones a station, with its registry; the copy gets its own name and ports.
  const std::string copy = dir_.File("copy");
  const std::string registryCopy = dir_.File("registry-copy");
  for (const auto& [from, to] : {std::pair(station_, copy), std::pair(fresh_.RegistryPath(), registryCopy)})
    ASSERT_EQ(std::system(("cp -a '" + from + "' '" + to + "'").c_str()), 0) << from;
  const std::vector<int> copyPorts = qrv::test::FreeLoopbackPorts(kServers);
  ASSERT_EQ(copyPorts.size(), static_cast<size_t>(kServers));
  const std::string model = copy + "/Ref/" + qrv::test::kSimModel;
  ASSERT_TRUE(qrv::test::WriteHandlerPorts(model + "/Protocol.ini", copyPorts));
  ASSERT_TRUE(port::ini::WriteString(model + "/Config.ini", "LOG", "MachineName", "COPY-1"));

  qrv::test::StationProcess original(station_, fresh_.Env());
  qrv::test::StationProcess copied(
      copy, fresh_.Env({{"QRV_REGISTRY_DIR", registryCopy}, {"QRV_DRIVE_ROOT", dir_.File("drives-copy")}}));
  ASSERT_TRUE(original.Started() && copied.Started());
  int copyResults = 0;
  std::thread copyHandlers([&] { copyResults = TestModules(kModulesPerServer, copyPorts); });
  EXPECT_EQ(TestModules(kModulesPerServer), perLife) << original.Errors();
  copyHandlers.join();
  EXPECT_EQ(copyResults, perLife) << copied.Errors();
  const qrv::test::WaitOptions reading{qrv::test::kWaitLimit, [&] {
                                         original.ReadErrors(5ms);
                                         copied.ReadErrors(5ms);
                                       }};
  // Both have sent everything they hold (their marks at their newest run), and the line has each run once.
  const auto sent = [&] {
    return std::to_string(LineRuns()) + " on the line, marks " + Mark(station_) + " and " + Mark(copy);
  };
  const std::string all = std::to_string(2 * perLife);
  EXPECT_TRUE(qrv::test::WaitUntilEq(sent, std::to_string(3 * perLife) + " on the line, marks " + all + " and " + all,
                                     reading))
      << original.Errors() << copied.Errors();
  for (qrv::test::StationProcess* run : {&original, &copied}) {
    run->Signal(SIGTERM);
    EXPECT_EQ(run->WaitForExit(qrv::test::kWaitLimit), 0) << run->Errors();
  }

  // Each station's file holds its two lives (the copy's first is the original's); the line holds every run
  // made, each once: the original's own, and the copy's own under the copy's name.
  EXPECT_EQ(StationRuns(station_), std::to_string(2 * perLife));
  EXPECT_EQ(StationRuns(copy), std::to_string(2 * perLife));
  EXPECT_EQ(LineRuns(), 3 * perLife);
  EXPECT_EQ(server_.Number("SELECT count(*) FROM runs WHERE machine_name = 'COPY-1'"), perLife);
  EXPECT_EQ(server_.Number("SELECT count(DISTINCT file_id) FROM runs"), 2);
  records::test::Connection originalDb(QString::fromStdString(station_ + "/Log/Records/records.sqlite"));
  records::test::Connection copyDb(QString::fromStdString(copy + "/Log/Records/records.sqlite"));
  const QString copysOwn = QStringLiteral("SELECT COUNT(*) FROM run_items WHERE run_no > %1").arg(perLife);
  const long long items =
      std::stoll(originalDb.One("SELECT COUNT(*) FROM run_items")) + std::stoll(copyDb.One(copysOwn));
  EXPECT_EQ(server_.Number("SELECT count(*) FROM run_items"), items);
  for (const std::string& station : {station_, copy}) EXPECT_EQ(ErrorLogLines(station, "other content"), 0) << station;
}

// The station's records folder put back from a backup taken one life earlier: the runs of the life after it
// take numbers the line already holds, with other content; the line still ends with every run the station tested.
TEST_F(RecordsLineE2e, RecordsPutBackFromABackupLoseNoRunOnTheLine) {
  const int perLife = kServers * kModulesPerServer;
  const std::string records = station_ + "/Log/Records";
  const std::string backup = dir_.File("records-backup");
  for (int life = 0; life < 3; ++life) {
    if (life == 1) {
      ASSERT_EQ(std::system(("cp -a '" + records + "' '" + backup + "'").c_str()), 0);
    }
    if (life == 2) {
      std::filesystem::remove_all(records);
      ASSERT_EQ(std::system(("cp -a '" + backup + "' '" + records + "'").c_str()), 0);
    }
    qrv::test::StationProcess run(station_, fresh_.Env());
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(TestModules(life * kModulesPerServer), perLife) << run.Errors();
    const qrv::test::WaitOptions reading{qrv::test::kWaitLimit, [&] { run.ReadErrors(5ms); }};
    // Everything the file holds is sent (the mark at its newest run), and the line has every run tested.
    const auto sent = [&] { return std::to_string(LineRuns()) + " on the line, mark " + Mark(station_); };
    const int inFile = life == 0 ? perLife : 2 * perLife;
    EXPECT_TRUE(qrv::test::WaitUntilEq(
        sent, std::to_string((life + 1) * perLife) + " on the line, mark " + std::to_string(inFile), reading))
        << run.Errors();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.WaitForExit(qrv::test::kWaitLimit), 0) << run.Errors();
  }
  // The file holds the lives before and after the backup; the line holds all three, each run once, and the
  // station said once that it sends under a new id.
  EXPECT_EQ(StationRuns(), std::to_string(2 * perLife));
  EXPECT_EQ(server_.Number("SELECT count(DISTINCT (start_utc_ms, site)) FROM runs"), 3 * perLife);
  EXPECT_EQ(server_.Number("SELECT count(DISTINCT file_id) FROM runs"), 2);
  EXPECT_EQ(ErrorLogLines("with other content"), 1);
  EXPECT_EQ(ErrorLogLines("new file id"), 1);
}

// Another client holds the runs table locked while the station tests: every module gets its result, the station
// gives its statement up at its bound and says so once, and the runs arrive once the lock goes.
TEST_F(RecordsLineE2e, TableLockedOnTheServerStallsNoModuleAndItsRunsArriveAfter) {
  const int perLife = kServers * kModulesPerServer;
  qrv::test::StationProcess run(station_, fresh_.Env());
  ASSERT_TRUE(run.Started());
  const qrv::test::WaitOptions reading{qrv::test::kWaitLimit, [&] { run.ReadErrors(5ms); }};
  EXPECT_EQ(TestModules(0), perLife) << run.Errors();
  EXPECT_TRUE(qrv::test::WaitUntilEq([&] { return LineRuns(); }, static_cast<long long>(perLife), reading))
      << run.Errors();

  qrv::test::PostgresSession locker(server_);
  ASSERT_TRUE(locker.Exec("BEGIN; LOCK TABLE runs IN ACCESS EXCLUSIVE MODE")) << locker.Error();
  EXPECT_EQ(TestModules(kModulesPerServer), perLife) << run.Errors();
  // A site waits a bounded time for its run's commit before it answers, so on a loaded machine the last runs
  // may reach the file just after their results.
  EXPECT_TRUE(qrv::test::WaitUntilEq([&] { return StationRuns(); }, std::to_string(2 * perLife), reading))
      << run.Errors();
  EXPECT_TRUE(qrv::test::WaitUntilEq([&] { return ErrorLogLines("statement timeout"); }, 1, reading)) << run.Errors();
  EXPECT_EQ(locker.Number("SELECT count(*) FROM runs"), perLife);
  ASSERT_TRUE(locker.Exec("COMMIT")) << locker.Error();

  EXPECT_TRUE(qrv::test::WaitUntilEq([&] { return LineRuns(); }, 2LL * perLife, reading)) << run.Errors();
  // Each outage said (the lock's, and any other a loaded machine adds) is said to end once.
  const auto saidAndEnded = [&] { return std::make_pair(ErrorLogLines("sent later"), ErrorLogLines("takes runs again")); };
  EXPECT_TRUE(qrv::test::WaitUntil(
      saidAndEnded, [](const auto& seen) { return seen.first > 0 && seen.first == seen.second; }, reading))
      << run.Errors();
  run.Signal(SIGTERM);
  EXPECT_EQ(run.WaitForExit(qrv::test::kWaitLimit), 0) << run.Errors();
  EXPECT_EQ(server_.Number("SELECT count(DISTINCT (file_id, run_no)) FROM runs"), 2 * perLife);
  EXPECT_EQ(ErrorLogLines("statement timeout"), 1);
}

}  // namespace
