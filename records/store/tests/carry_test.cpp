// A damaged file's carry: whole or not there, stopped by a close and finished at the next start, reading what its
// indexes no longer reach, and counting each run a damage cost once, where the yield's readers see it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RecordsFixture.h"
#include "qrv_test/temp_dir.h"
#include "records/Query.h"
#include "records/Store.h"

namespace records {
namespace {

std::string Text(const QString& text) { return text.toStdString(); }

// The barcode of the run that started at `start`.
QByteArray Barcode(qint64 start) { return "M" + QByteArray::number(start); }

// `runs` passing runs of lot L on sites A to H, two items each, numbered after those the file has.
void AddRuns(const QString& folder, int runs, qint64 firstStart) {
  Store store;
  ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << Text(store.Error());
  std::vector<RunRecord> records;
  for (int i = 0; i < runs; ++i) {
    records.push_back(test::MakeRun(i % 8, "L", firstStart + i, {0, 0}));
    records.back().barcode = Barcode(firstStart + i);
  }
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
    said += (row.itemsUnread ? std::string("items") : row.lostWithDamage ? std::string("lost") : Text(row.siteLetter)) +
            ":" + std::to_string(row.runs) + " ";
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

// A damaged page of items costs no run whose own row reads: each is carried with its site, result and barcode,
// marked as without its items, and counted in the yield with its result; the readers of the yield and of a
// module's runs say that its items did not read. Every other run keeps its items.
TEST(RecordsCarry, ARunWhoseItemsDoNotReadIsKeptWithItsResult) {
  constexpr int kRuns = 3000;
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  AddRuns(folder, kRuns, 1);
  qint64 itemRows = 0;
  ASSERT_TRUE(test::DamageMiddleLeaf(LivePath(folder), QStringLiteral("run_items"), &itemRows));
  qint64 withoutItems = 0;
  {
    Store store;
    ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << Text(store.Error());
    ASSERT_EQ(store.StartAnew(), Store::OpenResult::Ok) << Text(store.Error());
    EXPECT_EQ(store.Carried().carried, kRuns);
    EXPECT_EQ(store.Carried().lost, 0);
    withoutItems = store.Carried().withoutItems;
  }
  // The page's rows are two a run; a run at either end of it may have its other row on the next page.
  EXPECT_GE(withoutItems, itemRows / 2);
  EXPECT_LE(withoutItems, itemRows / 2 + 2);
  test::Connection c(LivePath(folder), QStringLiteral("QSQLITE_OPEN_READONLY"));
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM runs WHERE items_unread = 1"), std::to_string(withoutItems));
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM runs r WHERE r.site_letter = char(65 + (r.run_no - 1) % 8) AND r.passed = 1 "
                  "AND r.lot = 'L' AND r.barcode = CAST('M' || r.start_utc_ms AS BLOB) AND r.start_utc_ms = r.run_no"),
            std::to_string(kRuns))
      << "every run keeps its site, result, barcode and start";
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM runs r WHERE (SELECT COUNT(*) FROM run_items i WHERE i.run_no = r.run_no) <> "
                  "CASE r.items_unread WHEN 1 THEN 0 ELSE 2 END"),
            "0")
      << "a run has its two items, or is marked as without them";
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM lost_runs"), "0");

  EXPECT_EQ(Gap(folder), "items:" + std::to_string(withoutItems) + " ");
  const Query query(c.db());
  const std::optional<Totals> total = query.Total({});
  ASSERT_TRUE(total) << Text(query.Error());
  EXPECT_EQ(total->runs, kRuns);
  EXPECT_EQ(total->passed, kRuns);
  const qint64 marked = std::stoll(c.One("SELECT MIN(run_no) FROM runs WHERE items_unread = 1"));
  for (const auto& [start, unread] : {std::pair{marked, true}, std::pair{marked > 1 ? marked - 1 : kRuns, false}}) {
    const auto runs = query.Module(Barcode(start));
    ASSERT_TRUE(runs && runs->size() == 1) << Text(query.Error());
    EXPECT_EQ(runs->front().itemsUnread, unread) << "run " << start;
    EXPECT_TRUE(runs->front().passed) << "run " << start;
    EXPECT_EQ(Text(runs->front().siteLetter), std::string(1, static_cast<char>('A' + (start - 1) % 8)));
  }
}

// A damaged interior page of the runs' tree hides the leaves below it from every read SQLite makes through the
// tree: the runs on them are lost (the readers of the yield count them), and every other run is carried whole.
TEST(RecordsCarry, ADamagedInteriorPageOfRunsCostsTheRunsBelowItAlone) {
  constexpr int kRuns = 3000;
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  {
    // Runs with a long message, a few a page, so that the runs' tree has a level between its root and its leaves.
    Store store;
    ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << Text(store.Error());
    std::vector<RunRecord> records;
    for (int i = 1; i <= kRuns; ++i) {
      records.push_back(test::MakeRun(i % 8, "L", i, {0, 0}));
      records.back().message = QString(1500, QChar('m'));
    }
    std::vector<const RunRecord*> pointers;
    for (const RunRecord& run : records) pointers.push_back(&run);
    ASSERT_TRUE(store.Write(pointers)) << Text(store.Error());
  }
  qint64 below = 0;
  ASSERT_TRUE(test::DamageMiddleInterior(LivePath(folder), QStringLiteral("runs"), &below));
  ASSERT_GT(below, 0);
  ASSERT_LT(below, kRuns);
  {
    Store store;
    ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << Text(store.Error());
    ASSERT_EQ(store.StartAnew(), Store::OpenResult::Ok) << Text(store.Error());
    EXPECT_EQ(store.Carried().carried, kRuns - below);
    EXPECT_EQ(store.Carried().lost, below);
  }
  test::Connection c(LivePath(folder), QStringLiteral("QSQLITE_OPEN_READONLY"));
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM runs r WHERE (SELECT COUNT(*) FROM run_items i WHERE i.run_no = r.run_no) = 2"),
            std::to_string(kRuns - below));
  EXPECT_EQ(Gap(folder), "lost:" + std::to_string(below) + " ");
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

// A carry whose own file is damaged is kept aside as any damaged file is, not thrown away, and the station records
// on into a new file.
TEST(RecordsCarry, ACarryWhoseOwnFileIsDamagedIsKeptAside) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  AddRuns(folder, 3000, 1);
  qint64 lost = 0;
  ASSERT_TRUE(test::DamageMiddleLeaf(LivePath(folder), QStringLiteral("runs"), &lost));
  {
    Store store;
    store.SetCarryHooks([asked = 0]() mutable { return asked++ == 1; }, {});
    ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << Text(store.Error());
    ASSERT_EQ(store.StartAnew(), Store::OpenResult::Stopped) << Text(store.Error());
  }
  QByteArray carried;
  {
    QFile carry(QDir(folder).filePath(kCarryFileName));
    ASSERT_TRUE(carry.open(QIODevice::ReadWrite));
    ASSERT_EQ(carry.write(QByteArray(100, 'x')), 100);  // its header: no longer a database
    ASSERT_TRUE(carry.seek(0));
    carried = carry.readAll();
  }
  Store store;
  ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << Text(store.Error());
  const QStringList aside = QDir(folder).entryList({"records-corrupt-*.sqlite"});
  ASSERT_EQ(aside.size(), 2) << Text(aside.join(' '));
  int kept = 0;
  for (const QString& name : aside) {
    QFile file(QDir(folder).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    kept += file.readAll() == carried ? 1 : 0;
  }
  EXPECT_EQ(kept, 1) << "the damaged carry is kept as it was found";
  const RunRecord next = test::MakeRun(0, "L", 99999);
  EXPECT_TRUE(store.Write({&next})) << Text(store.Error());
}

// What another program may leave at the live file's place while a carry runs there: a backup tool or a database
// browser opening the path read-write makes an empty file, an older build or a copy put back holds runs.
enum class Found { ZeroBytes, EmptyDatabase, OtherTables, EmptyRecordsFile, Runs };

constexpr int kFoundRuns = 5;

// A records file made in `scratch`, copied to `path`.
void CopyRecordsFile(const QString& scratch, int runs, const QString& path) {
  if (runs == 0) {
    Store store;
    ASSERT_EQ(store.Open(scratch), Store::OpenResult::Ok) << Text(store.Error());
  } else {
    AddRuns(scratch, runs, 500000);
  }
  ASSERT_TRUE(QFile::copy(LivePath(scratch), path));
}

void MakeFound(Found kind, const QString& path, const QString& scratch) {
  switch (kind) {
    case Found::ZeroBytes:
      ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
      return;
    case Found::EmptyRecordsFile:
      return CopyRecordsFile(scratch, 0, path);
    case Found::Runs:
      return CopyRecordsFile(scratch, kFoundRuns, path);
    case Found::EmptyDatabase:
    case Found::OtherTables:
      break;
  }
  test::Connection c(path, QString(), test::Connection::Missing::Make);
  QSqlQuery query(c.db());
  ASSERT_TRUE(query.exec(kind == Found::EmptyDatabase ? "PRAGMA user_version = 7" : "CREATE TABLE notes(text)"));
}

// When the found file comes: during the carry, during a break of it before the next start goes on, or after the
// carry was whole but before it took the place (a kill came between the two).
enum class Moment { DuringTheCarry, BeforeTheCarryGoesOn, BeforeTheWholeCarryTakesThePlace };

// The station's folder before the found file comes: a damaged file to carry, or a whole carry not yet in place.
struct Folders {
  QString damaged, whole;
  qint64 lost = 0;
};

void MakeFolders(const QString& damaged, const QString& whole, int runs, Folders* folders) {
  AddRuns(damaged, runs, 1);
  ASSERT_TRUE(test::DamageMiddleLeaf(LivePath(damaged), QStringLiteral("runs"), &folders->lost));
  CopyFolder(damaged, whole);
  Store store;
  ASSERT_EQ(store.Open(whole), Store::OpenResult::Ok) << Text(store.Error());
  ASSERT_EQ(store.StartAnew(), Store::OpenResult::Ok) << Text(store.Error());
  store.Close();
  ASSERT_TRUE(QFile::rename(LivePath(whole), QDir(whole).filePath(kCarryFileName)));
  folders->damaged = damaged;
  folders->whole = whole;
}

// The file `found` copied to the live file's place in `folder` at `moment`; `store` ends open on what the carry
// left.
void CarryWithAFileFound(Store& store, const Folders& from, const QString& folder, const QString& found,
                         Moment moment) {
  CopyFolder(moment == Moment::BeforeTheWholeCarryTakesThePlace ? from.whole : from.damaged, folder);
  if (moment == Moment::BeforeTheWholeCarryTakesThePlace) {
    ASSERT_TRUE(QFile::copy(found, LivePath(folder)));
    ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << Text(store.Error());
    return;
  }
  int asked = 0;
  bool copied = false;
  store.SetCarryHooks(
      [&] {
        if (asked++ != 1) return false;
        if (moment == Moment::DuringTheCarry) copied = QFile::copy(found, LivePath(folder));
        return moment == Moment::BeforeTheCarryGoesOn;
      },
      {});
  ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << Text(store.Error());
  const Store::OpenResult result = store.StartAnew();
  store.SetCarryHooks({}, {});
  if (moment == Moment::DuringTheCarry) {
    ASSERT_TRUE(copied) << "the carry took fewer ranges than the test needs";
    ASSERT_EQ(result, Store::OpenResult::Ok) << Text(store.Error());
    return;
  }
  ASSERT_EQ(result, Store::OpenResult::Stopped) << Text(store.Error());
  store.Close();
  ASSERT_TRUE(QFile::copy(found, LivePath(folder)));
  ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << Text(store.Error());
}

// Whatever another program leaves at the live file's place, the carry is never thrown away: a file that holds no
// run gives way to it, one that holds runs is kept whole beside it and named once; recording goes on in the
// carry, with every run it carried.
TEST(RecordsCarry, AFileFoundAtTheLivePlaceGivesWayToTheCarryOrIsKeptBesideIt) {
  constexpr int kRuns = 3000;
  const std::pair<Found, const char*> founds[] = {
      {Found::ZeroBytes, "a 0-byte file"},
      {Found::EmptyDatabase, "an empty database"},
      {Found::OtherTables, "a database without the tables of runs"},
      {Found::EmptyRecordsFile, "a records file without runs"},
      {Found::Runs, "a records file with runs"}};
  const std::pair<Moment, const char*> moments[] = {
      {Moment::DuringTheCarry, "during the carry"},
      {Moment::BeforeTheCarryGoesOn, "while a close broke the carry off"},
      {Moment::BeforeTheWholeCarryTakesThePlace, "after the carry was whole"}};
  const qrv::test::TempDir dir;
  Folders from;
  ASSERT_NO_FATAL_FAILURE(MakeFolders(QString::fromStdString(dir.File("damaged")),
                                      QString::fromStdString(dir.File("whole")), kRuns, &from));
  for (const auto& [found, what] : founds) {
    const QString sample = QString::fromStdString(dir.File(what));
    ASSERT_NO_FATAL_FAILURE(MakeFound(found, sample, QString::fromStdString(dir.File("scratch"))));
    for (const auto& [moment, when] : moments) {
      SCOPED_TRACE(std::string(what) + " " + when);
      const QString folder = QString::fromStdString(dir.File(std::string("station ") + what + " " + when));
      Store store;
      ASSERT_NO_FATAL_FAILURE(CarryWithAFileFound(store, from, folder, sample, moment));
      const QString kept = store.TakeFoundAside().path;
      EXPECT_EQ(Text(store.TakeFoundAside().path), "") << "the kept file is named once";
      const QStringList beside = QDir(folder).entryList({"records-found-*.sqlite"});
      if (found == Found::Runs) {
        ASSERT_EQ(beside.size(), 1) << Text(beside.join(' '));
        EXPECT_EQ(Text(kept), Text(QDir(folder).filePath(beside.front())));
        test::Connection f(kept, QStringLiteral("QSQLITE_OPEN_READONLY"));
        EXPECT_EQ(f.One("SELECT COUNT(*) FROM runs"), std::to_string(kFoundRuns));
      } else {
        EXPECT_TRUE(beside.isEmpty()) << Text(beside.join(' '));
        EXPECT_EQ(Text(kept), "");
      }
      EXPECT_FALSE(QFile::exists(QDir(folder).filePath(kCarryFileName)));
      const RunRecord next = test::MakeRun(0, "L", 99999);
      ASSERT_TRUE(store.Write({&next})) << Text(store.Error());
      store.Close();
      test::Connection c(LivePath(folder));
      EXPECT_EQ(c.One("PRAGMA integrity_check"), "ok");
      EXPECT_EQ(c.One(QStringLiteral("SELECT COUNT(*) FROM runs WHERE run_no <= %1").arg(kRuns)),
                std::to_string(kRuns - from.lost));
      EXPECT_EQ(c.One("SELECT COUNT(*) FROM lost_runs"), std::to_string(from.lost));
      EXPECT_EQ(c.One("SELECT run_no FROM runs WHERE start_utc_ms = 99999"), std::to_string(kRuns + 1));
    }
  }
}

}  // namespace
}  // namespace records
