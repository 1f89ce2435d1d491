// The lot each site's records go to across lot changes: which file of which lot a site closes, with what
// summary, and where a run's failures are counted, also when lots change again during one long run.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "ErrorList.h"
#include "SiteLots.h"
#include "qrv_test/station_folder.h"
#include "qrv_test/wait.h"

namespace {

constexpr char kConfig[] = "Ref/M/Config.ini";

// What the station's hooks would do with a site's test log file: the fixture keeps, per site, the lot whose
// file is open, and every file closed with the summary written into it.
class LotFiles {
 public:
  struct Closed {
    int site;
    std::string lot;  // the lot of the file the summary went into
    bool summaries;
    std::vector<std::string> failures;  // "item=count" of the summary's error list
    bool operator==(const Closed&) const = default;
  };

  // Every site's file of the first lot is open, as after the station's start.
  LotFiles(int sites, const std::string& firstLot) : m_stationLot(firstLot), m_open(sites, firstLot) {}

  SiteLots::Hooks Hooks() {
    SiteLots::Hooks hooks;
    hooks.close = [this](int site, const SiteLots::Ending& ending) {
      const std::lock_guard lock(m_lock);
      m_closed.push_back({site, m_open[static_cast<std::size_t>(site)], ending.summaries, Failures(ending.errors)});
      m_open[static_cast<std::size_t>(site)].clear();
    };
    hooks.open = [this](int site) {
      const std::lock_guard lock(m_lock);
      m_open[static_cast<std::size_t>(site)] = m_stationLot;
    };
    return hooks;
  }
  // What the lot change's store writes.
  void Store(const std::string& lot) {
    const std::lock_guard lock(m_lock);
    m_stationLot = lot;
  }
  std::string OpenLot(int site) const {
    const std::lock_guard lock(m_lock);
    return m_open[static_cast<std::size_t>(site)];
  }
  std::vector<Closed> ClosedFiles() const {
    const std::lock_guard lock(m_lock);
    return m_closed;
  }

  static std::vector<std::string> Failures(const std::vector<ErrorListRow>& rows) {
    std::vector<std::string> failures;
    for (const ErrorListRow& row : rows) failures.push_back(row.itemName + "=" + std::to_string(row.count));
    return failures;
  }

 private:
  mutable std::mutex m_lock;
  std::string m_stationLot;
  std::vector<std::string> m_open;
  std::vector<Closed> m_closed;
};

void PrintTo(const LotFiles::Closed& closed, std::ostream* out) {
  *out << "site " << closed.site << " " << closed.lot << (closed.summaries ? " with" : " without") << " summaries {";
  for (const std::string& failure : closed.failures) *out << " " << failure;
  *out << " }";
}

std::vector<ItemRow> FailedItem(const std::string& item) {
  ItemRow row;
  row.item = item;
  row.code = "7";
  row.errorMsg = item + " NG";
  return {row};
}

struct Begin { int site; };
struct Fail { int site; const char* item; };
struct End { int site; };
struct Change { const char* lot; bool summaries; };
using Step = std::variant<Begin, Fail, End, Change>;

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<LotFiles::Closed> closed;
  std::vector<std::string> stationErrors;  // the station's error list at the end
  std::vector<std::string> openLots;       // the lot of each site's open file at the end
};

const Case kCases[] = {
    {"one change while site 0 runs",
     {Begin{0}, Begin{1}, Fail{1, "X1"}, End{1}, Change{"LOT2", true}, Begin{1}, Fail{1, "X2"}, End{1},
      Fail{0, "X0"}, End{0}},
     {{1, "LOT1", true, {"X1=1"}}, {0, "LOT1", true, {"X1=1", "X0=1"}}},
     {"X2=1"},
     {"LOT2", "LOT2"}},
    {"two changes during one run: the run's lot ends with its own list",
     {Begin{0}, Begin{1}, Fail{1, "X1"}, End{1}, Change{"LOT2", true}, Begin{1}, Fail{1, "X2"}, End{1},
      Change{"LOT3", true}, Fail{0, "X0"}, End{0}, Begin{0}, Fail{0, "X3"}, End{0}},
     {{1, "LOT1", true, {"X1=1"}}, {1, "LOT2", true, {"X2=1"}}, {0, "LOT1", true, {"X1=1", "X0=1"}}},
     {"X3=1"},
     {"LOT3", "LOT3"}},
    {"each lot keeps its own way of ending",
     {Begin{0}, Begin{1}, Fail{1, "X1"}, Change{"LOT2", true}, Fail{0, "X0"}, End{0}, Change{"LOT3", false},
      Fail{1, "X1"}, End{1}},
     {{0, "LOT1", true, {"X1=1", "X0=1"}}, {0, "LOT2", false, {}}, {1, "LOT1", true, {"X1=2", "X0=1"}}},
     {},
     {"LOT3", "LOT3"}},
};

TEST(SiteLotsTest, EachSiteClosesTheLotItsRunBelongsToWithThatLotsSummary) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const qrv::test::StationFolder station;
    ErrorList errors(kConfig);
    LotFiles files(2, "LOT1");
    SiteLots lots(2, errors, files.Hooks());
    for (const Step& step : c.steps) {
      if (const auto* begin = std::get_if<Begin>(&step)) lots.BeginRun(begin->site);
      if (const auto* fail = std::get_if<Fail>(&step)) lots.CountErrors(fail->site, FailedItem(fail->item), "0");
      if (const auto* end = std::get_if<End>(&step)) lots.EndRun(end->site);
      if (const auto* change = std::get_if<Change>(&step))
        lots.Change([&] { files.Store(change->lot); }, change->summaries);
    }
    EXPECT_EQ(files.ClosedFiles(), c.closed);
    EXPECT_EQ(LotFiles::Failures(errors.Rows()), c.stationErrors);
    EXPECT_EQ(files.OpenLot(0), c.openLots[0]);
    EXPECT_EQ(files.OpenLot(1), c.openLots[1]);
  }
}

// Sites test back to back on their own threads while lots change: every summary holds failures of its own lot
// alone, and the last file of a lot to close holds all of them.
TEST(SiteLotsTest, SitesEndingOnTheirThreadsWhileLotsChangeCloseEveryLotWithItsOwnFailures) {
  constexpr int kSites = 4;
  constexpr int kChanges = 30;
  const qrv::test::StationFolder station;
  ErrorList errors(kConfig);
  LotFiles files(kSites, "LOT0");
  SiteLots lots(kSites, errors, files.Hooks());

  std::mutex failedLock;
  std::map<std::string, std::set<std::string>> failed;  // lot -> failures of its runs
  std::atomic<int> ended{0};
  std::atomic<bool> changing{true};
  std::vector<std::thread> sites;
  for (int site = 0; site < kSites; ++site) {
    sites.emplace_back([&, site] {
      for (int run = 0; changing.load(); ++run) {
        lots.BeginRun(site);
        const std::string lot = files.OpenLot(site);
        const std::string item = lot + "/" + std::to_string(site) + "/" + std::to_string(run);
        {
          const std::lock_guard lock(failedLock);
          failed[lot].insert(item + "=1");
        }
        lots.CountErrors(site, FailedItem(item), std::to_string(site));
        lots.EndRun(site);
        ended.fetch_add(1);
      }
    });
  }
  // Each change waits for a run to end after the one before, so runs end in every lot.
  for (int change = 1; change <= kChanges; ++change) {
    const int before = ended.load();
    const std::string lot = "LOT" + std::to_string(change);
    lots.Change([&] { files.Store(lot); }, true);
    EXPECT_TRUE(qrv::test::WaitUntil([&] { return ended.load(); }, [&](int now) { return now > before; }));
  }
  changing.store(false);
  for (std::thread& site : sites) site.join();
  // Every site is idle now, so this closes every lot still open.
  lots.Change([&] { files.Store("LAST"); }, true);

  std::map<std::string, std::set<std::string>> lastSummary;
  std::set<std::pair<int, std::string>> closedOnce;
  for (const LotFiles::Closed& closed : files.ClosedFiles()) {
    SCOPED_TRACE(::testing::PrintToString(closed));
    EXPECT_TRUE(closedOnce.emplace(closed.site, closed.lot).second) << "a site closed a lot twice";
    for (const std::string& failure : closed.failures)
      EXPECT_EQ(failure.substr(0, closed.lot.size() + 1), closed.lot + "/") << "a failure of another lot";
    lastSummary[closed.lot] = {closed.failures.begin(), closed.failures.end()};
  }
  for (const auto& [lot, failures] : failed) EXPECT_EQ(lastSummary[lot], failures) << lot;
}

}  // namespace
