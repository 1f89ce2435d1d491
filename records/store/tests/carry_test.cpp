// A damaged file's carry: whole or not there, stopped by a close and finished at the next start, reading what its
// indexes no longer reach, and counting each run a damage cost once, where the yield's readers see it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <filesystem>
#include <vector>

#include "RecordsFixture.h"
#include "qrv_test/temp_dir.h"
#include "records/Query.h"
#include "records/Store.h"

namespace records {
namespace {

std::string Text(const QString& text) { return text.toStdString(); }

// `runs` passing runs of lot L, two items each, numbered after those the file has.
void AddRuns(const QString& folder, int runs, qint64 firstStart) {
  Store store;
  ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << Text(store.Error());
  std::vector<RunRecord> records;
  for (int i = 0; i < runs; ++i) records.push_back(test::MakeRun(i % 8, "L", firstStart + i, {0, 0}));
  std::vector<const RunRecord*> pointers;
  for (const RunRecord& run : records) pointers.push_back(&run);
  ASSERT_TRUE(store.Write(pointers)) << Text(store.Error());
}

QString LivePath(const QString& folder) { return QDir(folder).filePath(kRecordsFileName); }

// What the yield's readers are given of the file's counted runs without record: "site:runs" or "lost:runs".
std::string Gap(const QString& folder, const Span& span = {}) {
  test::Connection c(LivePath(folder), QStringLiteral("QSQLITE_OPEN_READONLY"));
  const Query query(c.db());
  const auto gap = query.UnrecordedBySite(span);
  if (!gap) return "<" + Text(query.Error()) + ">";
  std::string said;
  for (const Unrecorded& row : *gap)
    said += (row.lostWithDamage ? std::string("lost") : Text(row.siteLetter)) + ":" + std::to_string(row.runs) + " ";
  return said;
}

// A station damaged twice: the second move aside counts only what the second damage cost, and every reader of
// the yield sees both, once each.
TEST(RecordsCarry, RunsLostToTwoDamagesAreCountedOnceEach) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  AddRuns(folder, 3000, 1);
  qint64 first = 0, second = 0;
  ASSERT_TRUE(test::DamageMiddleLeaf(LivePath(folder), QStringLiteral("runs"), &first));
  {
    Store store;
    ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << Text(store.Error());
    ASSERT_EQ(store.StartAnew(), Store::OpenResult::Ok) << Text(store.Error());
    EXPECT_EQ(store.Carried().lost, first);
    EXPECT_EQ(store.Carried().carried, 3000 - first);
  }
  AddRuns(folder, 1000, 10000);
  ASSERT_TRUE(test::DamageMiddleLeaf(LivePath(folder), QStringLiteral("runs"), &second));
  {
    Store store;
    ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << Text(store.Error());
    ASSERT_EQ(store.StartAnew(), Store::OpenResult::Ok) << Text(store.Error());
    EXPECT_EQ(store.Carried().lost, second) << "the first damage's runs are not lost again";
    EXPECT_EQ(store.Carried().carried, 4000 - first - second);
  }
  const qint64 lost = first + second;
  test::Connection c(LivePath(folder));
  EXPECT_EQ(c.One("SELECT COUNT(*) || '/' || COUNT(DISTINCT run_no) || '/' || COUNT(DISTINCT damaged_file) "
                  "FROM lost_runs"),
            std::to_string(lost) + "/" + std::to_string(lost) + "/2");
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM runs r JOIN lost_runs l USING (run_no)"), "0");
  const std::string said = "lost:" + std::to_string(lost) + " ";
  EXPECT_EQ(Gap(folder), said);
  Span lot;
  lot.lot = QStringLiteral("L");
  EXPECT_EQ(Gap(folder, lot), said) << "a lost run is in its lot's span";
  lot.lot = QStringLiteral("OTHER");
  EXPECT_EQ(Gap(folder, lot), "");
}

// The carry reads item rows in the table's order, where a run's rows follow each other; a row stored elsewhere (its
// run's rows written again, as no station build does) is still carried, through the index.
TEST(RecordsCarry, ItemRowsOutOfTheirRunsOrderAreCarried) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  AddRuns(folder, 2500, 1);
  {
    test::Connection c(LivePath(folder));
    QSqlQuery moved(c.db());
    ASSERT_TRUE(moved.exec("CREATE TEMP TABLE keep AS SELECT * FROM run_items WHERE run_no = 500"));
    ASSERT_TRUE(moved.exec("DELETE FROM run_items WHERE run_no = 500"));
    ASSERT_TRUE(moved.exec("INSERT INTO run_items SELECT * FROM keep"));
    ASSERT_EQ(c.One("SELECT MIN(rowid) > (SELECT MAX(rowid) FROM run_items WHERE run_no = 2500) FROM run_items "
                    "WHERE run_no = 500"),
              "1");
  }
  Store store;
  ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << Text(store.Error());
  ASSERT_EQ(store.StartAnew(), Store::OpenResult::Ok) << Text(store.Error());
  EXPECT_EQ(store.Carried().carried, 2500);
  store.Close();
  test::Connection c(LivePath(folder));
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM run_items"), "5000");
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM run_items WHERE run_no = 500"), "2");
}

// The files a station's folder holds at a moment, copied as a kill would leave them.
void CopyFolder(const QString& from, const QString& to) {
  std::filesystem::copy(from.toStdString(), to.toStdString(), std::filesystem::copy_options::recursive);
}

struct Break {
  const char* name;
  int rangesBefore;  // ranges of runs carried before the break
  bool kill;         // the process dies there (its files as they are) rather than closing
};

// A carry broken off by a close or a kill leaves no live file half carried: the next start goes on from where it
// was, and ends with every readable run once, the lost ones counted once.
TEST(RecordsCarry, ACarryBrokenOffByACloseOrAKillEndsWholeAtTheNextStart) {
  constexpr int kRuns = 5000;
  for (const Break brk : {Break{"close before the first range", 0, false}, Break{"close after two ranges", 2, false},
                          Break{"kill after three ranges", 3, true}}) {
    SCOPED_TRACE(brk.name);
    const qrv::test::TempDir dir;
    const QString folder = QString::fromStdString(dir.File("station"));
    const QString killed = QString::fromStdString(dir.File("killed"));
    AddRuns(folder, kRuns, 1);
    qint64 lost = 0;
    ASSERT_TRUE(test::DamageMiddleLeaf(LivePath(folder), QStringLiteral("runs"), &lost));
    const QString resumed = brk.kill ? killed : folder;
    {
      Store store;
      int asked = 0;
      store.SetCarryHooks(
          [&] {
            if (asked++ != brk.rangesBefore) return false;
            if (brk.kill) CopyFolder(folder, killed);
            return !brk.kill;
          },
          {});
      ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << Text(store.Error());
      const Store::OpenResult result = store.StartAnew();
      if (!brk.kill) {
        ASSERT_EQ(result, Store::OpenResult::Stopped) << Text(store.Error());
        EXPECT_FALSE(store.Carried().done);
      }
    }
    EXPECT_FALSE(QFile::exists(LivePath(resumed))) << "no live file until the carry is whole";
    EXPECT_TRUE(QFile::exists(QDir(resumed).filePath(kCarryFileName)));
    ASSERT_EQ(QDir(resumed).entryList({"records-corrupt-*.sqlite"}).size(), 1);

    Store store;
    ASSERT_EQ(store.Open(resumed), Store::OpenResult::Ok) << Text(store.Error());
    EXPECT_FALSE(store.MovedAside().isEmpty());
    EXPECT_TRUE(store.Carried().done);
    EXPECT_EQ(store.Carried().carried, kRuns - lost);
    EXPECT_EQ(store.Carried().lost, lost);
    const RunRecord next = test::MakeRun(0, "L", 99999);
    ASSERT_TRUE(store.Write({&next})) << Text(store.Error());
    store.Close();
    EXPECT_FALSE(QFile::exists(QDir(resumed).filePath(kCarryFileName)));
    test::Connection c(LivePath(resumed));
    EXPECT_EQ(c.One("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(c.One("SELECT COUNT(*) || '/' || COUNT(DISTINCT run_no) FROM runs WHERE run_no <= 5000"),
              std::to_string(kRuns - lost) + "/" + std::to_string(kRuns - lost));
    EXPECT_EQ(c.One("SELECT COUNT(*) FROM run_items WHERE run_no <= 5000"), std::to_string(2 * (kRuns - lost)));
    EXPECT_EQ(c.One("SELECT COUNT(*) FROM lost_runs"), std::to_string(lost));
    EXPECT_EQ(c.One("SELECT run_no FROM runs WHERE start_utc_ms = 99999"), "5001");
    EXPECT_EQ(c.One("SELECT COUNT(*) FROM sqlite_master WHERE name = 'carry_state'"), "0");
  }
}

}  // namespace
}  // namespace records
