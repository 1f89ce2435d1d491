// The station's records against a kill at any moment: eight sites test through the handler links and the
// station is killed (SIGKILL, no close at all) six times at different points of its runs. After each kill every
// run the lot counts hold has its record, a site has at most the one record beyond its count whose count the
// kill cut off, passes and failures agree with the counts, and the file is whole. Then another program locks the
// file while the sites test, and the station is killed while runs wait for it.
#include <gtest/gtest.h>
#include <signal.h>

#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RecordsFixture.h"
#include "StationRun.h"
#include "StationSetup.h"
#include "handler/handler_peer.h"
#include "port/ini.h"
#include "qrv_test/wait.h"

using namespace std::chrono_literals;

namespace {

using qrv::test::kConnectMs;
using qrv::test::kResultMs;
using qrv::test::kServers;
using qrv::test::kSites;

constexpr char kWaiting[] = "Records: runs wait for the records file";
constexpr char kKeptWithoutRecord[] = "runs counted before their record was written have no record";

struct SiteFigures {
  int total = 0, pass = 0, fail = 0;
  bool operator==(const SiteFigures&) const = default;
};

void PrintTo(const SiteFigures& f, std::ostream* out) { *out << f.total << "/" << f.pass << "/" << f.fail; }

// One handler per server testing its two sites in turn until the station goes.
class Line {
 public:
  explicit Line(const std::vector<int>& ports) {
    for (int server = 0; server < kServers; ++server)
      handlers_.emplace_back([this, port = ports[static_cast<size_t>(server)], server] { Test(server, port); });
  }
  ~Line() {
    for (std::thread& handler : handlers_) handler.join();
  }
  int Results() const { return results_.load(); }
  int Connected() const { return connected_.load(); }

 private:
  void Test(int server, int port) {
    handler::HandlerPeer peer;
    if (!peer.Connect("127.0.0.1", port, kConnectMs)) return;
    ++connected_;
    for (int module = 0;; ++module) {
      handler::StartOfTest start;
      start.site = server + (module % 2) * kServers;
      start.usb = server;
      start.bcd = qrv::test::ModuleCode(start.site, module);
      if (!peer.RunTest(start, kResultMs)) return;
      ++results_;
    }
  }
  std::atomic<int> results_{0}, connected_{0};
  std::vector<std::thread> handlers_;
};

// Where a kill falls: after this many results of the station's life, and, when midRun is set, once every server's
// site is inside a module again (its sensor set up) rather than between two.
struct KillPoint {
  int results;
  bool midRun;
};

class RecordsKill : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(fresh_.Failure(), ""); }

  SiteFigures Counted(int site) const {
    return {fresh_.LotCount(site, "TOTAL"), fresh_.LotCount(site, "PASS"), fresh_.LotCount(site, "FAIL")};
  }

  std::vector<SiteFigures> Recorded(records::test::Connection& db) const {
    std::vector<SiteFigures> figures(kSites);
    QSqlQuery query(db.db());
    EXPECT_TRUE(query.exec("SELECT site, COUNT(*), SUM(passed) FROM runs GROUP BY site"));
    while (query.next()) {
      const int site = query.value(0).toInt();
      if (site < 0 || site >= kSites) continue;
      figures[static_cast<size_t>(site)] = {query.value(1).toInt(), query.value(2).toInt(),
                                            query.value(1).toInt() - query.value(2).toInt()};
    }
    return figures;
  }

  std::vector<int> PerSite(records::test::Connection& db, const char* table) const {
    std::vector<int> counts(kSites);
    QSqlQuery query(db.db());
    EXPECT_TRUE(query.exec(QStringLiteral("SELECT site, COUNT(*) FROM %1 GROUP BY site").arg(table)));
    while (query.next())
      if (const int site = query.value(0).toInt(); site >= 0 && site < kSites)
        counts[static_cast<size_t>(site)] = query.value(1).toInt();
    return counts;
  }

  // Tests until the line has `more` results beyond `from`.
  ::testing::AssertionResult Reach(const Line& line, qrv::test::StationProcess& run, int more) const {
    const int from = line.Results();
    return qrv::test::WaitUntil([&] {
      run.ReadErrors(5ms);
      return line.Results();
    }, [&](int results) { return results >= from + more; });
  }

  // The platform error log says for the `outage`th time that runs wait for the records file.
  ::testing::AssertionResult SaysWaiting(int outage = 1) const {
    return qrv::test::WaitUntil([&] {
      const std::string log = qrv::test::PlatformErrorLog(station_);
      int said = 0;
      for (std::size_t at = log.find(kWaiting); at != std::string::npos; at = log.find(kWaiting, at + 1)) ++said;
      return said;
    }, [&](int said) { return said >= outage; });
  }

  // How many lines of every site's list logs hold the text.
  int ListLogCount(const std::string& text) const {
    int count = 0;
    for (int site = 0; site < kSites; ++site) count += qrv::test::ListLogCount(station_, static_cast<char>('A' + site), text);
    return count;
  }

  const qrv::test::FreshStation fresh_{qrv::test::FreshStation::Model::SimModule};
  const std::string& station_ = fresh_.Path();
  const std::vector<int>& ports_ = fresh_.Ports();
};

// A kill between a run's record and its count leaves a site one run short; the next start adds it from the records,
// so no site is ever more than the run of the last kill short, and a start after the last kill leaves none short.
TEST_F(RecordsKill, EveryCountedRunHasItsRecordAfterSixKills) {
  const std::vector<KillPoint> kills = {{1, false}, {6, true}, {3, false}, {10, true}, {0, true}, {8, false}};
  const std::string file = station_ + "/Log/Records/records.sqlite";
  std::vector<SiteFigures> recordedBefore(kSites);
  int midRunLinesBefore = 0;
  const auto expectShort = [&](const std::vector<SiteFigures>& recorded, int most) {
    for (int site = 0; site < kSites; ++site) {
      const SiteFigures counted = Counted(site);
      const SiteFigures& record = recorded[static_cast<size_t>(site)];
      const int pass = record.pass - counted.pass, fail = record.fail - counted.fail;
      EXPECT_TRUE(pass >= 0 && fail >= 0 && pass + fail <= most && record.total - counted.total == pass + fail)
          << "site " << site << ": recorded " << ::testing::PrintToString(record) << ", counted "
          << ::testing::PrintToString(counted);
    }
  };
  for (size_t k = 0; k < kills.size(); ++k) {
    SCOPED_TRACE("kill " + std::to_string(k + 1));
    const KillPoint at = kills[k];
    auto run = std::make_unique<qrv::test::StationProcess>(station_, fresh_.Env());
    ASSERT_TRUE(run->Started());
    {
      Line line(ports_);
      const auto reached = [&] {
        run->ReadErrors(5ms);
        if (line.Results() < at.results) return false;
        // Each server's next module has begun since the results counted: the kill falls inside four runs.
        return !at.midRun || ListLogCount("Register Set Key :: [REGISTER]") - midRunLinesBefore >= line.Results() + kServers;
      };
      ASSERT_TRUE(qrv::test::WaitUntil(reached, [](bool seen) { return seen; }))
          << "results " << line.Results() << ", connected " << line.Connected() << "\n" << run->Errors();
      run->Signal(SIGKILL);
      EXPECT_EQ(run->WaitForExit(qrv::test::kWaitLimit), 128 + SIGKILL);
    }
    midRunLinesBefore = ListLogCount("Register Set Key :: [REGISTER]");
    run.reset();

    records::test::Connection db(QString::fromStdString(file));
    EXPECT_EQ(db.One("PRAGMA integrity_check"), "ok");
    recordedBefore = Recorded(db);
    std::printf("[ kill %zu ] after %d results%s: %s runs recorded in all\n", k + 1, at.results,
                at.midRun ? " and inside four runs" : "", db.One("SELECT COUNT(*) FROM runs").c_str());
    expectShort(recordedBefore, 1);
  }
  {
    SCOPED_TRACE("a start after the last kill, and one more module");
    qrv::test::StationProcess run(station_, fresh_.Env());
    ASSERT_TRUE(run.Started());
    handler::HandlerPeer peer;
    ASSERT_TRUE(peer.Connect("127.0.0.1", ports_[0], qrv::test::kConnectMs));
    handler::StartOfTest start;
    start.site = 0;
    start.usb = 0;
    start.bcd = qrv::test::ModuleCode(0, 1000);
    ASSERT_TRUE(peer.RunTest(start, qrv::test::kResultMs)) << peer.LastFailure() << "\n" << run.Errors();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.WaitForExit(qrv::test::kWaitLimit), 0) << run.Errors();
    records::test::Connection db(QString::fromStdString(file));
    recordedBefore = Recorded(db);
    expectShort(recordedBefore, 0);
  }
  int total = 0;
  for (const SiteFigures& f : recordedBefore) total += f.total;
  // Each record says where its start came from, as the handler sent it, and holds the items the run executed.
  records::test::Connection db(QString::fromStdString(file));
  EXPECT_EQ(db.One("SELECT COUNT(*) FROM runs WHERE source <> 'handler' OR barcode IS NULL"
                   " OR json_extract(start_fields, '$.BCD') <> CAST(barcode AS TEXT)"
                   " OR NOT EXISTS (SELECT 1 FROM run_items i WHERE i.run_no = runs.run_no AND i.item <> '')"),
            "0");
  std::string ports;
  for (const int port : ports_) ports += (ports.empty() ? "" : ",") + std::to_string(port);
  EXPECT_EQ(db.One("SELECT group_concat(port) FROM (SELECT DISTINCT port FROM runs ORDER BY port)"), ports);
  std::printf("[ records ] %d runs recorded over %zu kills\n", total, kills.size());
  EXPECT_GT(total, 0);
}

// Ends the station when the test failed before it could: the line's handlers then end too, rather than test on.
class EndOnFailure {
 public:
  explicit EndOnFailure(qrv::test::StationProcess& run) : run_(run) {}
  ~EndOnFailure() {
    if (::testing::Test::HasFailure()) run_.Signal(SIGKILL);
  }
  EndOnFailure(const EndOnFailure&) = delete;
  EndOnFailure& operator=(const EndOnFailure&) = delete;

 private:
  qrv::test::StationProcess& run_;
};

// Another program holds the file's write lock while eight sites test: the runs wait and every one is written
// once the lock goes. Then the station is killed while runs wait: at its next start each counted run is in the
// file or kept as a run without record.
TEST_F(RecordsKill, ALockedFileLosesNoRecordAndAKillWhileRunsWaitLeavesThemCounted) {
  const std::string file = station_ + "/Log/Records/records.sqlite";
  const auto lockFile = [&](std::optional<records::test::Connection>& holder) {
    holder.emplace(QString::fromStdString(file));
    return QSqlQuery(holder->db()).exec("BEGIN EXCLUSIVE");
  };
  {
    qrv::test::StationProcess run(station_, fresh_.Env());
    ASSERT_TRUE(run.Started());
    Line line(ports_);
    const EndOnFailure end(run);
    ASSERT_TRUE(Reach(line, run, kSites)) << run.Errors();
    std::optional<records::test::Connection> holder;
    ASSERT_TRUE(lockFile(holder));
    ASSERT_TRUE(SaysWaiting()) << run.Errors();
    ASSERT_TRUE(Reach(line, run, kSites)) << "the sites test on while the file is locked\n" << run.Errors();
    holder.reset();
    ASSERT_TRUE(Reach(line, run, kSites)) << run.Errors();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.WaitForExit(qrv::test::kWaitLimit), 0) << run.Errors();
  }
  EXPECT_NE(qrv::test::PlatformErrorLog(station_).find("Records: recording again"), std::string::npos)
      << qrv::test::PlatformErrorLog(station_);
  {
    records::test::Connection db(QString::fromStdString(file));
    const std::vector<SiteFigures> recorded = Recorded(db);
    for (int site = 0; site < kSites; ++site)
      EXPECT_EQ(recorded[static_cast<size_t>(site)], Counted(site)) << "site " << site;
    EXPECT_EQ(db.One("SELECT COUNT(*) FROM unrecorded"), "0");
  }
  {
    qrv::test::StationProcess run(station_, fresh_.Env());
    ASSERT_TRUE(run.Started());
    std::optional<records::test::Connection> holder;
    {
      Line line(ports_);
      const EndOnFailure end(run);
      ASSERT_TRUE(Reach(line, run, kSites)) << run.Errors();
      ASSERT_TRUE(lockFile(holder));
      ASSERT_TRUE(SaysWaiting(2)) << run.Errors();
      ASSERT_TRUE(Reach(line, run, kSites)) << run.Errors();
      run.Signal(SIGKILL);
      EXPECT_EQ(run.WaitForExit(qrv::test::kWaitLimit), 128 + SIGKILL);
    }
  }
  {
    qrv::test::StationProcess run(station_, fresh_.Env());
    ASSERT_TRUE(run.Started());
    EXPECT_TRUE(qrv::test::WaitUntil([&] { return qrv::test::PlatformErrorLog(station_); },
                                     [](const std::string& log) { return log.find(kKeptWithoutRecord) != std::string::npos; }))
        << "the runs the counts took while they waited are kept as runs without record at the start\n"
        << run.Errors();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.WaitForExit(qrv::test::kWaitLimit), 0) << run.Errors();
  }
  records::test::Connection db(QString::fromStdString(file));
  EXPECT_EQ(db.One("PRAGMA integrity_check"), "ok");
  const std::vector<SiteFigures> recorded = Recorded(db);
  const std::vector<int> unrecorded = PerSite(db, "unrecorded");
  int gap = 0;
  for (int site = 0; site < kSites; ++site) {
    const size_t s = static_cast<size_t>(site);
    // A run waits with its count, in the same write: the kill leaves no run without record that was not counted.
    EXPECT_EQ(recorded[s].total + unrecorded[s], Counted(site).total)
        << "site " << site << ": recorded " << recorded[s].total << ", without record " << unrecorded[s];
    gap += unrecorded[s];
  }
  std::printf("[ lock and kill ] %s runs recorded, %d kept without record\n", db.One("SELECT COUNT(*) FROM runs").c_str(),
              gap);
  EXPECT_GT(gap, 0) << "the kill fell while runs waited";
}

// Each server tests `modules` modules on its two sites; the number of results.
int TestModules(const std::vector<int>& ports, int first, int modules) {
  std::atomic<int> results{0};
  std::vector<std::thread> handlers;
  for (int server = 0; server < kServers; ++server)
    handlers.emplace_back([&, server] {
      handler::HandlerPeer peer;
      if (!peer.Connect("127.0.0.1", ports[static_cast<size_t>(server)], kConnectMs)) return;
      for (int module = first; module < first + modules; ++module) {
        handler::StartOfTest start;
        start.site = server + (module % 2) * kServers;
        start.usb = server;
        start.bcd = qrv::test::ModuleCode(start.site, module);
        if (peer.RunTest(start, kResultMs)) ++results;
      }
    });
  for (std::thread& handler : handlers) handler.join();
  return results;
}

// The lot changes while runs wait for a locked file, and the station is killed before the file frees: at the next
// start every run the old lot's counts took is in the file or kept as a run without record of that lot, as are the
// new lot's, though the old lot's counts started again at the change.
TEST_F(RecordsKill, ALotChangeWhileRunsWaitLeavesTheOldLotsRunsRecordedOrSaidAfterAKill) {
  constexpr int kModules = 4;
  constexpr char kNextLot[] = "LOT_AFTER_OUTAGE";
  const std::string file = station_ + "/Log/Records/records.sqlite";
  const std::string config = fresh_.ModelFile("Config.ini");
  const std::string oldLot = port::ini::ReadString(config, "LOT_NUMBER", "number", "");
  const auto counted = [&] {
    int total = 0;
    for (int site = 0; site < kSites; ++site) total += Counted(site).total;
    return total;
  };
  std::optional<records::test::Connection> holder;
  {
    qrv::test::StationProcess run(station_, fresh_.Env());
    ASSERT_TRUE(run.Started());
    const EndOnFailure end(run);
    const qrv::test::WaitOptions reading{qrv::test::kWaitLimit, [&] { run.ReadErrors(5ms); }};
    int oldRuns = TestModules(ports_, 0, kModules);
    holder.emplace(QString::fromStdString(file));
    ASSERT_TRUE(QSqlQuery(holder->db()).exec("BEGIN EXCLUSIVE"));
    oldRuns += TestModules(ports_, kModules, kModules);
    ASSERT_TRUE(SaysWaiting()) << run.Errors();
    ASSERT_TRUE(qrv::test::WaitUntilEq(counted, oldRuns, reading)) << run.Errors();

    handler::HandlerPeer peer;
    ASSERT_TRUE(peer.Connect("127.0.0.1", ports_[0], kConnectMs));
    ASSERT_TRUE(peer.SendCommand('M', "LOT", std::string("@LOT=") + kNextLot));
    ASSERT_TRUE(qrv::test::WaitUntilEq(counted, 0, reading)) << "the old lot's counts start again\n" << run.Errors();
    peer.Close();
    const int newRuns = TestModules(ports_, 2 * kModules, kModules);
    ASSERT_TRUE(qrv::test::WaitUntilEq(counted, newRuns, reading)) << run.Errors();
    run.Signal(SIGKILL);
    EXPECT_EQ(run.WaitForExit(qrv::test::kWaitLimit), 128 + SIGKILL);
    holder.reset();
    std::printf("[ lot change under a lock ] %d runs of the old lot, %d of the new\n", oldRuns, newRuns);

    qrv::test::StationProcess again(station_, fresh_.Env());
    ASSERT_TRUE(again.Started());
    EXPECT_TRUE(qrv::test::WaitUntil([&] { return qrv::test::PlatformErrorLog(station_); },
                                     [](const std::string& log) { return log.find(kKeptWithoutRecord) != std::string::npos; }))
        << again.Errors();
    again.Signal(SIGTERM);
    EXPECT_EQ(again.WaitForExit(qrv::test::kWaitLimit), 0) << again.Errors();
    records::test::Connection db(QString::fromStdString(file));
    const auto ofLot = [&](const char* table, const std::string& lot) {
      return std::stoi(db.One(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE lot = '%2'")
                                  .arg(QLatin1String(table), QString::fromStdString(lot))));
    };
    EXPECT_EQ(ofLot("runs", oldLot) + ofLot("unrecorded", oldLot), oldRuns) << "lot " << oldLot;
    EXPECT_EQ(ofLot("runs", kNextLot) + ofLot("unrecorded", kNextLot), newRuns);
    EXPECT_GT(ofLot("unrecorded", oldLot), 0) << "the old lot's runs waited for the file";
  }
}

}  // namespace
