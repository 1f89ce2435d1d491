// A run a site counted while its record had not committed is kept with the site's counts, in the same write: after
// an outage that comes and goes between a run's record, its count and the station's end, and a start, a site's
// counted runs are its records and its runs without record, never more, never fewer.
#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <string>
#include <vector>

#include "CountsLife.h"
#include "RecordsFixture.h"
#include "port/ini.h"
#include "qrv_test/station_folder.h"
#include "qrv_test/wait.h"

namespace {

using namespace counts_life;

TEST(RecordWaitsTest, AfterAnOutageAndARestartEachCountedRunIsARecordOrARunWithoutRecord) {
  enum class Later { None, Stored, Refused };
  enum class Commit { Later, Never };
  const struct Case {
    const char* name;
    bool recorded;  // the run's record committed before its site went on
    bool stored;    // its count was stored
    Later later;    // a later run's count
    Commit commit;  // a record that did not commit: once the file is free again, before the later run, or never
    Figures after;
  } cases[] = {
      {"recorded and counted", true, true, Later::None, Commit::Never, {1, 1, 0}},
      {"recorded, count refused, counted with the next", true, false, Later::Stored, Commit::Never, {2, 2, 0}},
      {"recorded, count refused, station ended", true, false, Later::None, Commit::Never, {1, 1, 0}},
      {"waited, counted, committed before the next count", false, true, Later::Stored, Commit::Later, {2, 2, 0}},
      {"waited, counted, committed, no count after", false, true, Later::None, Commit::Later, {1, 1, 0}},
      {"waited, counted, never committed", false, true, Later::None, Commit::Never, {1, 0, 1}},
      {"waited, counted, the next waited too", false, true, Later::Stored, Commit::Never, {2, 0, 2}},
      {"waited, counted, the next refused", false, true, Later::Refused, Commit::Never, {1, 0, 1}},
      {"waited, count refused, counted with the next", false, false, Later::Stored, Commit::Never, {2, 0, 2}},
      {"waited, count refused, committed before the next", false, false, Later::Stored, Commit::Later, {2, 2, 0}},
      {"waited, count refused, station ended", false, false, Later::None, Commit::Never, {0, 0, 0}},
      {"waited, count and the next refused", false, false, Later::Refused, Commit::Never, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qrv::test::StationFolder station;
    const QString folder = RecordsFolder(station);
    std::optional<records::test::WriteLock> lock;  // outlives the station: its last try meets it too
    {
      Life life(folder);
      ASSERT_TRUE(life.Started());
      if (!c.recorded) {
        lock.emplace(folder);
        ASSERT_TRUE(lock->Take());
      }
      ASSERT_NO_FATAL_FAILURE(life.Run(c.stored));
      if (lock && c.commit == Commit::Later) {
        ASSERT_TRUE(lock->Release());
        lock.reset();
        ASSERT_TRUE(qrv::test::WaitUntilEq([&] { return Seen(station).runs; }, 1));
      }
      if (c.later != Later::None) {
        ASSERT_NO_FATAL_FAILURE(life.Run(c.later == Later::Stored));
      }
      life.End();
    }
    if (lock) {
      ASSERT_TRUE(lock->Release());
    }
    lock.reset();
    const std::vector<std::string> said = Restart(station);
    const Figures seen = Seen(station);
    EXPECT_EQ(seen, c.after);
    EXPECT_EQ(seen.total, seen.runs + seen.unrecorded);
    // Said for the rows really added alone: a run whose record reached the file is no news.
    int told = 0;
    for (const std::string& line : said) told += Occurrences(line, std::to_string(c.after.unrecorded) + kKept);
    EXPECT_EQ(told, c.after.unrecorded > 0 ? 1 : 0) << ::testing::PrintToString(said);
  }
}

// A value the station did not write: each entry that names no start is skipped, said once; the others are kept.
TEST(RecordWaitsTest, AGarbledEntryIsSkippedAndSaidAndTheRestKept) {
  const qrv::test::StationFolder station;
  const std::string config = station.Path(kConfig);
  ASSERT_TRUE(port::ini::WriteString(config, "LOT_COUNT_0", "TOTAL", "3"));
  ASSERT_TRUE(port::ini::WriteString(config, "LOT_COUNT_0", "PASS", "3"));
  ASSERT_TRUE(port::ini::WriteString(config, "LOT_COUNT_0", "RECORD_WAITS",
                                     "1000, x12,-5,1001,,99999999999999999999999,1001 ,12e3,1002,"
                                     "9223372036854775807"));
  const std::vector<std::string> said = Restart(station);
  EXPECT_EQ(Seen(station), (Figures{3, 0, 3}));
  int told = 0;
  for (const std::string& line : said) told += Occurrences(line, "3" + std::string(kKept) + "3)");
  EXPECT_EQ(told, 1) << ::testing::PrintToString(said);
  const std::string log = ErrorLog(station);
  EXPECT_EQ(Occurrences(log, "6 entries of [LOT_COUNT_0] RECORD_WAITS"), 1) << log;
  records::test::Connection c(QDir(RecordsFolder(station)).filePath("records.sqlite"));
  EXPECT_EQ(c.One("SELECT group_concat(start_utc_ms || site_letter || lot || machine_name, ',') FROM"
                  " (SELECT * FROM unrecorded ORDER BY start_utc_ms)"),
            "1000ALOT-9ST-7,1001ALOT-9ST-7,1002ALOT-9ST-7");
}

// A site's waits are read whole, however far past the length a setting's value is cut to.
TEST(RecordWaitsTest, EveryWaitOfALongListIsKept) {
  constexpr int kWaits = 300;
  const qrv::test::StationFolder station;
  const std::string config = station.Path(kConfig);
  std::string waits;
  for (int i = 0; i < kWaits; ++i) waits += (i ? "," : "") + std::to_string(1765000000000LL + i);
  ASSERT_GT(waits.size(), port::ini::kMaxValue);
  ASSERT_TRUE(port::ini::WriteString(config, "LOT_COUNT_0", "TOTAL", std::to_string(kWaits).c_str()));
  ASSERT_TRUE(port::ini::WriteString(config, "LOT_COUNT_0", "PASS", std::to_string(kWaits).c_str()));
  ASSERT_TRUE(port::ini::WriteString(config, "LOT_COUNT_0", "RECORD_WAITS", waits.c_str()));
  Restart(station);
  EXPECT_EQ(Seen(station), (Figures{kWaits, 0, kWaits}));
}

// The lots of the runs without record after a restart, with their counts: "LOT:2,LOT-10:1".
std::string UnrecordedLots(const qrv::test::StationFolder& station) {
  records::test::Connection c(QDir(RecordsFolder(station)).filePath("records.sqlite"));
  return c.One("SELECT COALESCE(group_concat(lot || ':' || n, ','), '') FROM (SELECT lot, COUNT(*) AS n FROM unrecorded "
               "GROUP BY lot ORDER BY MIN(start_utc_ms))");
}

// A lot's change (or the operator's reset) while runs wait for the locked file, and a kill before it frees: the old
// lot's counts start again, and its waits stay with the site under their own lot, so that the next start keeps them
// as that lot's runs without record. One that commits meanwhile leaves them, as at any count.
TEST(RecordWaitsTest, TheCountsStartingAgainKeepTheirWaitsUnderTheirLot) {
  const struct Case {
    const char* name;
    const char* nextLot;
    bool commitsBeforeTheKill;
    const char* leftAfterTheReset;  // RECORD_WAITS_OF_LOTS_LEFT, with the waits' starts as "s1", "s2"
    const char* unrecorded;
  } cases[] = {
      {"a lot change", "LOT 10:A|B", false, "LOT-9:s1,s2", "LOT-9:2,LOT 10:A|B:1"},
      {"the operator's reset of the lot", kLot, false, "LOT-9:s1,s2", "LOT-9:3"},
      {"a lot change, the file freed before the kill", "LOT 10:A|B", true, "LOT-9:s1,s2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qrv::test::StationFolder station;
    const QString folder = RecordsFolder(station);
    std::optional<records::test::WriteLock> lock;
    std::vector<std::int64_t> starts;
    {
      Life life(folder);
      ASSERT_TRUE(life.Started());
      lock.emplace(folder);
      ASSERT_TRUE(lock->Take());
      ASSERT_NO_FATAL_FAILURE(life.Run(true));
      ASSERT_NO_FATAL_FAILURE(life.Run(true));
      const std::string config = station.Path(kConfig);
      const std::string waits = port::ini::ReadString(config, "LOT_COUNT_0", "RECORD_WAITS", "");
      life.ChangeLot(c.nextLot);
      EXPECT_EQ(port::ini::ReadString(config, "LOT_COUNT_0", "TOTAL", ""), "0");
      EXPECT_EQ(port::ini::ReadString(config, "LOT_COUNT_0", "RECORD_WAITS", "gone"), "");
      std::string left = c.leftAfterTheReset;
      const std::size_t comma = waits.find(',');
      ASSERT_NE(comma, std::string::npos) << waits;
      left.replace(left.find("s2"), 2, waits.substr(comma + 1));
      left.replace(left.find("s1"), 2, waits.substr(0, comma));
      EXPECT_EQ(port::ini::ReadString(config, "LOT_COUNT_0", kLeftLotWaitsKey, ""), left);
      ASSERT_NO_FATAL_FAILURE(life.Run(true));
      if (c.commitsBeforeTheKill) {
        ASSERT_TRUE(lock->Release());
        lock.reset();
        ASSERT_TRUE(qrv::test::WaitUntilEq([&] { return Seen(station).runs; }, 3));
        // The writer tells the sites of the commit after the file has it, and says it is recording again after that:
        // only a count that comes later can leave the waits.
        ASSERT_TRUE(qrv::test::WaitUntil([&] { return life.Lines(); }, [](const std::vector<std::string>& lines) {
          return std::any_of(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.find("recording again") != std::string::npos; });
        }));
        ASSERT_NO_FATAL_FAILURE(life.Run(true));
        EXPECT_EQ(port::ini::ReadString(config, "LOT_COUNT_0", kLeftLotWaitsKey, "gone"), "");
      }
      // The writer's last try meets the lock as a kill leaves it: what waits is not written.
      life.End();
    }
    if (lock) {
      ASSERT_TRUE(lock->Release());
    }
    lock.reset();
    Restart(station, c.nextLot);
    EXPECT_EQ(UnrecordedLots(station), c.unrecorded);
  }
}

// What a lot's name holds, the value keeps apart from its own marks; a group that names no lot is skipped, said.
TEST(RecordWaitsTest, LeftLotWaitsReadBackWhateverTheLotsName) {
  const RecordWaits::ParsedLeft parsed =
      RecordWaits::ParseLeft("L%7C1%3A2:1000,1001|1002,1003|LOT%20B:x,1004|:1005", 2000);
  ASSERT_EQ(parsed.lots.size(), 3u);
  EXPECT_EQ(parsed.lots[0].lot, "L|1:2");
  EXPECT_EQ(parsed.lots[0].starts, (std::vector<std::int64_t>{1000, 1001}));
  EXPECT_EQ(parsed.lots[1].lot, "LOT B");
  EXPECT_EQ(parsed.lots[1].starts, (std::vector<std::int64_t>{1004}));
  EXPECT_EQ(parsed.lots[2].lot, "");
  EXPECT_EQ(parsed.garbled, 3u);
  EXPECT_EQ(parsed.beyond, 0u);
}

}  // namespace
