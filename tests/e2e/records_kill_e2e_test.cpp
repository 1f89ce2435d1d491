// The station's records against a kill at any moment: eight sites test through the handler links and the
// station is killed (SIGKILL, no close at all) six times at different points of its runs. After each kill every
// run the lot counts hold has its record, a site has at most the one record beyond its count whose count the
// kill cut off, passes and failures agree with the counts, and the file is whole. Then another program locks the
// file while the sites test, and the station is killed while runs wait for it. Last, kills fall 0 to 20 ms after
// a handler received a result: every result a handler received is counted, and recorded or kept as a run without
// record, by the next start, which says how many runs it added.
#include <gtest/gtest.h>
#include <signal.h>

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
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

// The lines a start says of the runs it added: to the counts by their mark or by their record, to the records as
// runs without record. Each names its number of runs just before `after`, on a line that holds `tag`.
struct SaidLine {
  const char* tag;
  const char* after;
};
constexpr SaidLine kAddedByMark{"Counts: ", " runs whose result may have reached the handler had no count"};
constexpr SaidLine kAddedByRecord{" lacked ", " recorded runs"};
constexpr SaidLine kKeptByRecords{"Records: ", " runs counted before their record was written have no record"};

// The sum of the numbers the log's lines of that kind say.
int SaidRuns(const std::string& log, const SaidLine& said) {
  int runs = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t after = line.find(said.after);
    if (after == std::string::npos || line.find(said.tag) == std::string::npos) continue;
    std::size_t digits = after;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(line[digits - 1]))) --digits;
    if (digits < after) runs += std::stoi(line.substr(digits, after - digits));
  }
  return runs;
}

struct SiteFigures {
  int total = 0, pass = 0, fail = 0;
  bool operator==(const SiteFigures&) const = default;
};

void PrintTo(const SiteFigures& f, std::ostream* out) { *out << f.total << "/" << f.pass << "/" << f.fail; }

// One handler per server testing its two sites in turn until the station goes, its modules numbered from
// `firstModule`. Each result it receives is kept by its site, and `received`, when given, is told of it on the
// handler's thread with the number of results so far.
class Line {
 public:
  using OnResult = std::function<void(int results)>;
  explicit Line(const std::vector<int>& ports, int firstModule = 0, OnResult received = {})
      : received_(std::move(received)) {
    for (int server = 0; server < kServers; ++server)
      handlers_.emplace_back(
          [this, port = ports[static_cast<size_t>(server)], server, firstModule] { Test(server, port, firstModule); });
  }
  ~Line() { Join(); }
  int Results() const { return results_.load(); }
  int Connected() const { return connected_.load(); }
  // Once the station has gone: the barcodes of the modules whose result a handler received, by site, in the order
  // they came, a result still in a link's buffer among them.
  std::vector<std::vector<std::string>> Received() {
    Join();
    const std::lock_guard lock(lock_);
    return got_;
  }

 private:
  void Test(int server, int port, int firstModule) {
    handler::HandlerPeer peer;
    if (!peer.Connect("127.0.0.1", port, kConnectMs)) return;
    ++connected_;
    for (int module = firstModule;; ++module) {
      handler::StartOfTest start;
      start.site = server + (module % 2) * kServers;
      start.usb = server;
      start.bcd = qrv::test::ModuleCode(start.site, module);
      if (!peer.RunTest(start, kResultMs)) return;
      {
        const std::lock_guard lock(lock_);
        got_[static_cast<size_t>(start.site)].push_back(start.bcd);
      }
      const int results = ++results_;
      if (received_) received_(results);
    }
  }
  void Join() {
    for (std::thread& handler : handlers_)
      if (handler.joinable()) handler.join();
  }

  const OnResult received_;
  std::atomic<int> results_{0}, connected_{0};
  mutable std::mutex lock_;
  std::vector<std::vector<std::string>> got_ = std::vector<std::vector<std::string>>(kSites);  // under lock_
  std::vector<std::thread> handlers_;
};

// What a site's counts and records held at a moment, with the barcodes of the file's runs.
struct Held {
  std::vector<int> counted = std::vector<int>(kSites), unrecorded = std::vector<int>(kSites);
  std::vector<SiteFigures> recorded;
  std::set<std::string> codes;
};

// The results a kill left neither counted nor recorded: a site's last result of the start the kill ended, when the
// site counted fewer runs in that start than its handler received and the file lacks the module's barcode.
int NeitherCountedNorRecorded(const std::vector<std::vector<std::string>>& got, const Held& before, const Held& atKill) {
  int neither = 0;
  for (size_t site = 0; site < got.size(); ++site) {
    const int counted = atKill.counted[site] - before.counted[site];
    if (!got[site].empty() && counted < static_cast<int>(got[site].size()) && !atKill.codes.count(got[site].back()))
      ++neither;
  }
  return neither;
}

// What one kill left and what the start after it said it added, over the eight sites.
struct KillFigures {
  int received = 0;  // results the handlers received in the start the kill ended
  int neither = 0;   // of them, neither counted nor recorded at the kill
  int byMark = 0, byRecord = 0, kept = 0;
  KillFigures& operator+=(const KillFigures& other) {
    received += other.received;
    neither += other.neither;
    byMark += other.byMark;
    byRecord += other.byRecord;
    kept += other.kept;
    return *this;
  }
};

// The trials so far: every result the handlers received, by site, and what the last start left.
struct Trials {
  std::vector<std::vector<std::string>> received = std::vector<std::vector<std::string>>(kSites);
  Held held;
};

// Every result a handler ever received is counted, and recorded or kept as a run without record; a site counts
// its records and its runs without record, never more, never fewer.
void ExpectEveryResultKept(const std::vector<std::vector<std::string>>& received, const Held& held) {
  for (size_t site = 0; site < received.size(); ++site) {
    const auto unrecorded = std::count_if(received[site].begin(), received[site].end(),
                                          [&](const std::string& code) { return !held.codes.count(code); });
    EXPECT_LE(static_cast<int>(received[site].size()), held.counted[site]) << "site " << site << ": a result uncounted";
    EXPECT_LE(unrecorded, held.unrecorded[site]) << "site " << site << ": a result neither recorded nor kept";
    EXPECT_EQ(held.counted[site], held.recorded[site].total + held.unrecorded[site]) << "site " << site;
  }
}

int Sum(const std::vector<int>& values) {
  int sum = 0;
  for (const int value : values) sum += value;
  return sum;
}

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

  Held HeldNow() const {
    Held held;
    for (int site = 0; site < kSites; ++site) held.counted[static_cast<size_t>(site)] = Counted(site).total;
    const std::string file = station_ + "/Log/Records/records.sqlite";
    held.recorded.resize(kSites);
    // A station that has tested nothing yet has no file.
    if (!std::filesystem::exists(file)) return held;
    records::test::Connection db(QString::fromStdString(file));
    held.recorded = Recorded(db);
    held.unrecorded = PerSite(db, "unrecorded");
    held.codes = RecordedCodes(db);
    return held;
  }

  // The barcodes of the runs the station's file holds.
  std::set<std::string> RecordedCodes(records::test::Connection& db) const {
    std::set<std::string> codes;
    QSqlQuery query(db.db());
    EXPECT_TRUE(query.exec("SELECT CAST(barcode AS TEXT) FROM runs WHERE barcode IS NOT NULL"));
    while (query.next()) codes.insert(query.value(0).toString().toStdString());
    return codes;
  }

  // The station tests until a handler has received the `at`th result of this start, and is killed as it arrives
  // (the other links' runs are then at any point of theirs); the results the handlers received.
  std::vector<std::vector<std::string>> TestUntilKilled(int firstModule, int at) const {
    qrv::test::StationProcess run(station_, fresh_.Env());
    EXPECT_TRUE(run.Started());
    std::atomic<bool> killed = false;
    Line line(ports_, firstModule, [&](int results) {
      if (results != at) return;
      run.Signal(SIGKILL);
      killed = true;
    });
    EXPECT_TRUE(qrv::test::WaitUntil([&] {
      run.ReadErrors(5ms);
      return killed.load();
    }, [](bool seen) { return seen; })) << "results " << line.Results() << "\n" << run.Errors();
    EXPECT_EQ(run.WaitForExit(qrv::test::kWaitLimit), 128 + SIGKILL);
    return line.Received();
  }

  // One trial: the kill as the `at`th result of a start arrives, then a start after it, which must leave every
  // result received so far counted and recorded or kept, and say every run it added.
  KillFigures KillAndStart(int firstModule, int at, Trials& trials) const {
    KillFigures figures;
    const std::vector<std::vector<std::string>> got = TestUntilKilled(firstModule, at);
    for (size_t site = 0; site < got.size(); ++site) {
      trials.received[site].insert(trials.received[site].end(), got[site].begin(), got[site].end());
      figures.received += static_cast<int>(got[site].size());
    }
    const Held atKill = HeldNow();
    figures.neither = NeitherCountedNorRecorded(got, trials.held, atKill);
    const std::size_t logBefore = qrv::test::PlatformErrorLog(station_).size();
    StartAndClose();
    const std::string said = qrv::test::PlatformErrorLog(station_).substr(logBefore);
    trials.held = HeldNow();
    ExpectEveryResultKept(trials.received, trials.held);
    figures.byMark = SaidRuns(said, kAddedByMark);
    figures.byRecord = SaidRuns(said, kAddedByRecord);
    figures.kept = SaidRuns(said, kKeptByRecords);
    EXPECT_EQ(Sum(trials.held.counted) - Sum(atKill.counted), figures.byMark + figures.byRecord) << said;
    EXPECT_EQ(Sum(trials.held.unrecorded) - Sum(atKill.unrecorded), figures.kept) << said;
    EXPECT_GE(figures.byMark, figures.neither) << "a result neither counted nor recorded is added by its mark";
    return figures;
  }

  // A start after a kill, closed once its first handler link is up: what a start makes of what the kill left.
  void StartAndClose() const {
    qrv::test::StationProcess run(station_, fresh_.Env());
    ASSERT_TRUE(run.Started());
    handler::HandlerPeer peer;
    ASSERT_TRUE(peer.Connect("127.0.0.1", ports_[0], kConnectMs)) << run.Errors();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.WaitForExit(qrv::test::kWaitLimit), 0) << run.Errors();
  }

  const qrv::test::FreshStation fresh_{qrv::test::FreshStation::Model::SimModule};
  const std::string& station_ = fresh_.Path();
  const std::vector<int>& ports_ = fresh_.Ports();
};

// A kill between a run's record and its count leaves a site one run short; the next start adds it from the records,
// so no site is ever more than the run of the last kill short, and a start after the last kill leaves none short. A
// kill after a run's result and before its record leaves a run the next start counts by its mark and keeps as a run
// without record: a site's records and runs without record are its count, or one run more.
TEST_F(RecordsKill, EveryCountedRunHasItsRecordAfterSixKills) {
  const std::vector<KillPoint> kills = {{1, false}, {6, true}, {3, false}, {10, true}, {0, true}, {8, false}};
  const std::string file = station_ + "/Log/Records/records.sqlite";
  std::vector<SiteFigures> recordedBefore(kSites);
  int midRunLinesBefore = 0;
  const auto expectShort = [&](const std::vector<SiteFigures>& recorded, int most) {
    records::test::Connection db(QString::fromStdString(file));
    const std::vector<int> unrecorded = PerSite(db, "unrecorded");
    for (int site = 0; site < kSites; ++site) {
      const SiteFigures counted = Counted(site);
      const SiteFigures& record = recorded[static_cast<size_t>(site)];
      const int without = unrecorded[static_cast<size_t>(site)];
      const int beyond = record.total + without - counted.total;
      EXPECT_TRUE(beyond >= 0 && beyond <= most && record.pass + without >= counted.pass &&
                  record.fail + without >= counted.fail)
          << "site " << site << ": recorded " << ::testing::PrintToString(record) << ", " << without
          << " without record, counted " << ::testing::PrintToString(counted);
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
    int oldRuns = qrv::test::TestModulesOnServers(ports_, 0, kModules);
    holder.emplace(QString::fromStdString(file));
    ASSERT_TRUE(QSqlQuery(holder->db()).exec("BEGIN EXCLUSIVE"));
    oldRuns += qrv::test::TestModulesOnServers(ports_, kModules, kModules);
    ASSERT_TRUE(SaysWaiting()) << run.Errors();
    ASSERT_TRUE(qrv::test::WaitUntilEq(counted, oldRuns, reading)) << run.Errors();

    handler::HandlerPeer peer;
    ASSERT_TRUE(peer.Connect("127.0.0.1", ports_[0], kConnectMs));
    ASSERT_TRUE(peer.SendCommand('M', "LOT", std::string("@LOT=") + kNextLot));
    ASSERT_TRUE(qrv::test::WaitUntilEq(counted, 0, reading)) << "the old lot's counts start again\n" << run.Errors();
    peer.Close();
    const int newRuns = qrv::test::TestModulesOnServers(ports_, 2 * kModules, kModules);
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

// A kill as a handler receives a result may find that run, and others whose result went out just before, neither
// recorded nor counted: a run's record commits and its count is written after its result went out. The mark the site wrote before the result has the
// next start count it, and keep it as a run without record unless its record committed, and say so.
TEST_F(RecordsKill, AResultReceivedJustBeforeAKillIsCountedAndRecordedOrSaid) {
  constexpr int kKills = 18;
  Trials trials;
  trials.held = HeldNow();
  KillFigures all;
  int kills = 0, leavingKills = 0;
  for (int k = 0; k < kKills; ++k) {
    const int at = 2 + k % 6;
    SCOPED_TRACE("kill " + std::to_string(k + 1) + " at result " + std::to_string(at));
    const KillFigures one = KillAndStart(1000 * k, at, trials);
    ASSERT_FALSE(HasFatalFailure());
    std::printf("[ kill %d ] at result %d: %d received, %d neither counted nor recorded at the kill; the start added "
                "%d by their mark, %d by their record, kept %d without record\n",
                k + 1, at, one.received, one.neither, one.byMark, one.byRecord, one.kept);
    all += one;
    ++kills;
    leavingKills += one.neither > 0 ? 1 : 0;
  }
  std::printf("[ told kills ] %d kills as a result arrived, %d received: %d kills left %d received results "
              "neither counted nor recorded; the next starts added %d runs by their mark and %d by their record and "
              "kept %d without record, and said so\n",
              kills, all.received, leavingKills, all.neither, all.byMark, all.byRecord, all.kept);
}

}  // namespace
