// The station's file: values from the handler come back as sent, and a damaged file is kept aside while a new
// one carries on under the same station id.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <filesystem>

#include "RecordsFixture.h"
#include "qrv_test/temp_dir.h"
#include "records/Query.h"
#include "records/RecordedAfter.h"
#include "records/Store.h"

namespace records {
namespace {

QByteArray AllBytes(int count) {
  QByteArray bytes;
  for (int i = 0; i < count; ++i) bytes.append(static_cast<char>(i * 37 + 11));
  bytes[0] = '\0';  // a NUL first: no text reader stops short of the rest
  return bytes;
}

struct Untrusted {
  const char* name;
  QByteArray barcode;
  QString text;  // the lot and the message carry it too
};

TEST(RecordsStore, UntrustedHandlerValuesAreStoredAndReadBackAsSent) {
  const std::vector<Untrusted> cases = {
      {"quotes", QByteArray("O'Brien\"s \"module\" ''"), QStringLiteral("lot 'a' \"b\"")},
      {"statement", QByteArray("x'); DROP TABLE runs; --"), QStringLiteral("'; DELETE FROM runs; --")},
      {"semicolons", QByteArray(";;;a;b;"), QStringLiteral(";")},
      {"binary", AllBytes(64), QString::fromUtf8("\xc3\xa9\xe2\x82\xac \t\n")},
      {"empty", QByteArray("", 0), QString()},
  };
  const qrv::test::TempDir dir;
  Store store;
  ASSERT_EQ(store.Open(QString::fromStdString(dir.path())), Store::OpenResult::Ok) << store.Error().toStdString();
  qint64 start = 1000;
  for (const Untrusted& c : cases) {
    RunRecord run = test::MakeRun(0, c.text, start++);
    run.barcode = c.barcode;
    run.message = c.text;
    run.startFields = QStringLiteral("{\"BCD\":\"%1\"}").arg(c.text);
    ASSERT_TRUE(store.Write({&run})) << c.name << ": " << store.Error().toStdString();
  }
  store.Close();

  test::Connection connection(QDir(QString::fromStdString(dir.path())).filePath("records.sqlite"));
  EXPECT_EQ(connection.One("SELECT COUNT(*) FROM runs"), std::to_string(cases.size()));
  const Query query(connection.db());
  for (const Untrusted& c : cases) {
    const auto runs = query.Module(c.barcode);
    ASSERT_TRUE(runs) << c.name << ": " << query.Error().toStdString();
    ASSERT_EQ(runs->size(), 1u) << c.name;
    EXPECT_EQ(runs->front().lot, c.text) << c.name;
    EXPECT_EQ(runs->front().message, c.text) << c.name;
    QSqlQuery raw(connection.db());
    raw.prepare("SELECT barcode, typeof(barcode) FROM runs WHERE run_no = ?");
    raw.addBindValue(runs->front().runNo);
    ASSERT_TRUE(raw.exec() && raw.next()) << c.name;
    EXPECT_EQ(raw.value(0).toByteArray(), c.barcode) << c.name;
    // A blob even when empty: an empty field is a value the handler sent, not a missing one.
    EXPECT_EQ(raw.value(1).toString(), "blob") << c.name;
  }
}

TEST(RecordsStore, RunsAndItemsKeepEveryField) {
  const qrv::test::TempDir dir;
  Store store;
  ASSERT_EQ(store.Open(QString::fromStdString(dir.path())), Store::OpenResult::Ok) << store.Error().toStdString();
  RunRecord run = test::MakeRun(5, "LOT7", 1234, {0, 17});
  run.dualPair = 42;
  run.source = "handler";
  run.stopped = false;
  run.items[1].attempts = 3;
  run.items[1].message = "Sensor NAK";
  ASSERT_TRUE(store.Write({&run})) << store.Error().toStdString();
  store.Close();
  test::Connection c(QDir(QString::fromStdString(dir.path())).filePath("records.sqlite"));
  EXPECT_EQ(c.One("SELECT site_letter || '|' || site || '|' || board || '|' || port || '|' || dual_pair || '|' ||"
                  " passed || '|' || handler_code || '|' || (station_id = (SELECT station_id FROM station)) FROM runs"),
            "F|5|1|7703|42|0|17|1");
  EXPECT_EQ(c.One("SELECT group_concat(idx || ':' || item || ':' || code || ':' || attempts || ':' || ifnull(message, ''), ',')"
                  " FROM (SELECT * FROM run_items ORDER BY idx)"),
            "0:I1:0:1:,1:I2:17:3:Sensor NAK");
  EXPECT_EQ(c.One("PRAGMA journal_mode"), "wal");
}

// Lines clone station folders: a copy keeps the runs it carried under the original's id, and the runs it makes
// go under an id of its own, which it keeps from then on.
TEST(RecordsStore, FileCopiedToAnotherFolderTakesANewIdForTheRunsItMakesThere) {
  const qrv::test::TempDir dir;
  const QString original = QString::fromStdString(dir.File("a")), copy = QString::fromStdString(dir.File("b"));
  QString stationId, originalId;
  for (int life = 0; life < 2; ++life) {
    Store store;
    ASSERT_EQ(store.Open(original), Store::OpenResult::Ok) << store.Error().toStdString();
    if (life == 0) originalId = store.FileId();
    EXPECT_EQ(store.FileId(), originalId) << "a file where it was made keeps its id";
    stationId = store.StationId();
    const RunRecord run = test::MakeRun(life, "L", life);
    ASSERT_TRUE(store.Write({&run})) << store.Error().toStdString();
  }
  std::filesystem::copy(dir.File("a"), dir.File("b"), std::filesystem::copy_options::recursive);
  QString copyId;
  for (int life = 0; life < 2; ++life) {
    Store store;
    ASSERT_EQ(store.Open(copy), Store::OpenResult::Ok) << store.Error().toStdString();
    if (life == 0) copyId = store.FileId();
    EXPECT_EQ(store.FileId(), copyId);
    const RunRecord run = test::MakeRun(life, "L", 10 + life);
    ASSERT_TRUE(store.Write({&run})) << store.Error().toStdString();
  }
  EXPECT_NE(copyId, originalId);
  test::Connection c(QDir(copy).filePath("records.sqlite"));
  EXPECT_EQ(c.One("SELECT group_concat(first_run_no || (file_id = '" + copyId + "'), ',') FROM "
                  "(SELECT * FROM station ORDER BY first_run_no)"),
            "10,31");
  EXPECT_EQ(c.One("SELECT COUNT(DISTINCT station_id) FROM station"), "1");
  Store again;
  ASSERT_EQ(again.Open(original), Store::OpenResult::Ok) << again.Error().toStdString();
  EXPECT_EQ(again.FileId(), originalId) << "the original is where it was made";
}

// A copy whose last runs a damage cost counts them under the original's id, as the line has them: its own id
// starts past them, so none of them is counted again under another key.
TEST(RecordsStore, FileCopiedAfterADamageStartsItsIdPastTheRunsItLost) {
  const qrv::test::TempDir dir;
  const QString original = QString::fromStdString(dir.File("a")), copy = QString::fromStdString(dir.File("b"));
  QString originalId;
  {
    Store store;
    ASSERT_EQ(store.Open(original), Store::OpenResult::Ok) << store.Error().toStdString();
    originalId = store.FileId();
    const RunRecord run = test::MakeRun(0, "L", 1);
    ASSERT_TRUE(store.Write({&run, &run})) << store.Error().toStdString();
  }
  {
    // What a carry leaves when the pages of runs 3 and 4 were lost: their numbers counted, never given again.
    test::Connection c(QDir(original).filePath("records.sqlite"));
    QSqlQuery lost(c.db());
    for (const QString& statement :
         {QStringLiteral("INSERT INTO lost_runs(run_no, file_id, damaged_file, found_utc_ms) VALUES (3, '%1', 'd', 1), "
                         "(4, '%1', 'd', 1)")
              .arg(originalId),
          QStringLiteral("UPDATE sqlite_sequence SET seq = 4 WHERE name = 'runs'")})
      ASSERT_TRUE(lost.exec(statement)) << statement.toStdString() << ": " << lost.lastError().text().toStdString();
  }
  std::filesystem::copy(dir.File("a"), dir.File("b"), std::filesystem::copy_options::recursive);
  Store store;
  ASSERT_EQ(store.Open(copy), Store::OpenResult::Ok) << store.Error().toStdString();
  const QString copyId = store.FileId();
  const RunRecord run = test::MakeRun(0, "L", 10);
  ASSERT_TRUE(store.Write({&run})) << store.Error().toStdString();
  store.Close();
  test::Connection c(QDir(copy).filePath("records.sqlite"));
  EXPECT_EQ(c.One("SELECT group_concat(first_run_no || ':' || (file_id = '" + copyId + "'), ',') FROM "
                  "(SELECT * FROM station ORDER BY first_run_no)"),
            "1:0,5:1");
  // Each number under the id the forwarder sends it with: the newest id starting at or before it.
  EXPECT_EQ(c.One("SELECT group_concat(n || ':' || (SELECT s.file_id = '" + copyId + "' FROM station s WHERE "
                  "s.first_run_no <= n ORDER BY s.first_run_no DESC LIMIT 1), ',') FROM (SELECT run_no AS n FROM "
                  "runs UNION SELECT run_no FROM lost_runs ORDER BY 1)"),
            "1:0,2:0,3:0,4:0,5:1");
}

// A file of the version before homes were kept cannot tell whether it was copied: both a clone and its original
// take new ids for the runs they make from then on.
TEST(RecordsStore, FileMadeBeforeHomesWereKeptTakesANewIdForItsNextRuns) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  QString oldId;
  {
    Store store;
    ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << store.Error().toStdString();
    oldId = store.FileId();
    const RunRecord run = test::MakeRun(0, "L", 1);
    ASSERT_TRUE(store.Write({&run, &run})) << store.Error().toStdString();
  }
  {
    test::Connection c(QDir(folder).filePath("records.sqlite"));
    QSqlQuery older(c.db());
    for (const char* statement : {"ALTER TABLE station DROP COLUMN home", "ALTER TABLE station DROP COLUMN first_run_no",
                                  "DROP INDEX runs_items_unread", "ALTER TABLE runs DROP COLUMN items_unread",
                                  "ALTER TABLE line_mark DROP COLUMN unrecorded_upto",
                                  "UPDATE schema_version SET version = 1"})
      ASSERT_TRUE(older.exec(statement)) << statement << ": " << older.lastError().text().toStdString();
  }
  Store store;
  ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << store.Error().toStdString();
  EXPECT_NE(store.FileId(), oldId);
  store.Close();
  test::Connection c(QDir(folder).filePath("records.sqlite"));
  EXPECT_EQ(c.One("SELECT group_concat(first_run_no || ':' || (file_id = '" + oldId + "'), ',') FROM "
                  "(SELECT * FROM station ORDER BY first_run_no)"),
            "1:1,3:0");
}

// What a damage leaves of the file: all of it unreadable, or its pages past the first (the header and the
// schema read well; the runs do not).
struct Damage {
  const char* name;
  qint64 keepBytes;  // the file's first bytes kept as they were
};

TEST(RecordsStore, DamagedFileIsMovedAsideAndANewOneKeepsTheStationId) {
  for (const Damage damage : {Damage{"not a database", 0}, Damage{"damaged pages", 4096}}) {
    SCOPED_TRACE(damage.name);
    const qrv::test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    const QString path = QDir(folder).filePath("records.sqlite");
    QString stationId, fileId;
    {
      Store store;
      ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << store.Error().toStdString();
      stationId = store.StationId();
      fileId = store.FileId();
      std::vector<RunRecord> runs;
      for (int i = 0; i < 300; ++i) runs.push_back(test::MakeRun(i % 8, "L", i, {0, 0, 0}));
      std::vector<const RunRecord*> pointers;
      for (const RunRecord& run : runs) pointers.push_back(&run);
      ASSERT_TRUE(store.Write(pointers)) << store.Error().toStdString();
      // The runs go from the journal into the file itself, where the damage will be.
      test::Connection c(path);
      ASSERT_EQ(c.One("PRAGMA wal_checkpoint(TRUNCATE)"), "0");
    }
    QByteArray damaged;
    {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      damaged = file.readAll();
      ASSERT_GT(damaged.size(), damage.keepBytes + 4096);
      for (qint64 i = damage.keepBytes; i < damaged.size(); ++i) damaged[i] = 'x';
      file.seek(0);
      file.write(damaged);
    }
    Store store;
    const Store::OpenResult opened = store.Open(folder);
    const RunRecord run = test::MakeRun(0, "L", 1);
    const bool written = opened == Store::OpenResult::Ok && store.Write({&run});
    EXPECT_TRUE(written) << store.Error().toStdString();
    ASSERT_FALSE(store.MovedAside().isEmpty());
    EXPECT_TRUE(store.MovedAside().contains("records-corrupt-")) << store.MovedAside().toStdString();
    QFile aside(store.MovedAside());
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << store.MovedAside().toStdString();
    EXPECT_EQ(aside.readAll(), damaged) << "the damaged file must be kept as it was";
    EXPECT_EQ(store.StationId(), stationId);
    EXPECT_NE(store.FileId(), fileId) << "a new file must never reuse the old file's run keys";
    store.Close();
    test::Connection fresh(path);
    EXPECT_EQ(fresh.One("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(fresh.One("SELECT COUNT(*) FROM runs"), "1");
  }
}

// Who still reads the file as the store closes: nobody, or a reader that asked while the runs came (the window,
// the command) and closes only after the store.
struct Closing {
  const char* name;
  bool readerOutlivesTheStore;
};

// The file alone, copied without its -wal and -shm once the store has closed, holds every run the store wrote:
// none of them is left in the journal beside it.
TEST(RecordsStore, AfterTheCloseTheFileAloneHoldsEveryRun) {
  constexpr int kRuns = 48;
  for (const Closing closing : {Closing{"no reader", false}, Closing{"a reader open past the close", true}}) {
    SCOPED_TRACE(closing.name);
    const qrv::test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    const QString path = QDir(folder).filePath("records.sqlite");
    auto store = std::make_unique<Store>();
    ASSERT_EQ(store->Open(folder), Store::OpenResult::Ok) << store->Error().toStdString();
    auto reader = std::make_unique<test::Connection>(path, "QSQLITE_OPEN_READONLY");
    for (int i = 0; i < kRuns; ++i) {
      const RunRecord run = test::MakeRun(i % 8, "L", i, {0, 0});
      ASSERT_TRUE(store->Write({&run})) << store->Error().toStdString();
      ASSERT_EQ(reader->One("SELECT COUNT(*) FROM runs"), std::to_string(i + 1));
    }
    if (!closing.readerOutlivesTheStore) reader.reset();
    store.reset();
    const QString copy = QString::fromStdString(dir.File("copy.sqlite"));
    ASSERT_TRUE(QFile::copy(path, copy));
    reader.reset();
    test::Connection alone(copy);
    EXPECT_EQ(alone.One("SELECT COUNT(*) FROM runs"), std::to_string(kRuns));
    EXPECT_EQ(alone.One("SELECT COUNT(*) FROM run_items"), std::to_string(2 * kRuns));
    EXPECT_EQ(alone.One("PRAGMA quick_check"), "ok");
  }
}


// What a start adds to counts a kill left short: each site's runs of the model's lot that ended after its own
// counts' last run, in one read; a site whose counts keep no time, another lot, another model's runs of a lot of
// the same name (models made from one template share it), another station's runs and a site not asked add nothing.
TEST(RecordsStore, RunsRecordedAfterHoldEachSiteToItsOwnTime) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  const QString path = QDir(folder).filePath("records.sqlite");
  const CountedRuns whose{QStringLiteral("Sim_Model"), QStringLiteral("L")};
  const std::vector<qint64> none(3, 0);
  const auto missing = RunsRecordedAfter(path, whose, {5, 5, 5}, {}, nullptr);
  ASSERT_TRUE(missing && missing->size() == 3);
  EXPECT_EQ((*missing)[0].runs, 0);
  EXPECT_FALSE(QFile::exists(path));
  {
    Store store;
    ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << store.Error().toStdString();
    std::vector<RunRecord> runs;
    for (qint64 start = 0; start < 5000; start += 1000)
      for (int site = 0; site < 4; ++site)
        runs.push_back(test::MakeRun(site, "L", start + site, {start == 2000 ? 7 : 0}));
    runs.push_back(test::MakeRun(0, "OTHER", 9000));
    RunRecord otherModel = test::MakeRun(0, "L", 9100);
    otherModel.model = QStringLiteral("Sim_Model_Copy");
    runs.push_back(otherModel);
    runs.push_back(test::MakeRun(1, "L", 9200));  // made another station's below
    std::vector<const RunRecord*> written;
    for (const RunRecord& run : runs) written.push_back(&run);
    ASSERT_TRUE(store.Write(written)) << store.Error().toStdString();
  }
  {
    test::Connection file(path);
    QSqlQuery other(file.db());
    ASSERT_TRUE(other.exec("UPDATE runs SET station_id = 'another station' WHERE start_utc_ms = 9200"))
        << other.lastError().text().toStdString();
  }
  // Ends at start + 400: site 0's runs after 1400 end at 2400 (failed), 3400, 4400; site 1's after 3401, one.
  QString error;
  const auto found = RunsRecordedAfter(path, whose, {1400, 3401, 0}, {}, &error);
  ASSERT_TRUE(found) << error.toStdString();
  ASSERT_EQ(found->size(), 3u);
  EXPECT_EQ((*found)[0].runs, 3);
  EXPECT_EQ((*found)[0].passed, 2);
  EXPECT_EQ((*found)[0].lastEndUtcMs, 4400);
  EXPECT_EQ((*found)[1].runs, 1);
  EXPECT_EQ((*found)[1].lastEndUtcMs, 4401);
  EXPECT_EQ((*found)[2].runs, 0);
  EXPECT_EQ((*found)[2].lastEndUtcMs, 0);
  // The run a site's counts took last, named by its start, is theirs whatever its end: site 0's run of 3000 is not
  // added again, site 1's of 4001 neither; a start of another site's run (3000 for site 1) or of a run before the
  // site's time (1000 for site 0) leaves the runs as they were.
  const struct {
    std::vector<qint64> lastStarts;
    std::vector<qint64> runs, passed, lastEnds;
  } counted[] = {{{3000, 3000}, {2, 4}, {1, 3}, {4400, 4401}}, {{1000, 4001}, {3, 3}, {2, 2}, {4400, 3401}}};
  for (const auto& c : counted) {
    const auto left = RunsRecordedAfter(path, whose, {1400, 1400}, c.lastStarts, &error);
    ASSERT_TRUE(left) << error.toStdString();
    for (std::size_t site = 0; site < 2; ++site) {
      SCOPED_TRACE("site " + std::to_string(site) + " after its run of " + std::to_string(c.lastStarts[site]));
      EXPECT_EQ((*left)[site].runs, c.runs[site]);
      EXPECT_EQ((*left)[site].passed, c.passed[site]);
      EXPECT_EQ((*left)[site].lastEndUtcMs, c.lastEnds[site]);
    }
  }
  // The copy's own counts take its run, and no run of the model it was copied from.
  const auto copys = RunsRecordedAfter(path, {QStringLiteral("Sim_Model_Copy"), QStringLiteral("L")}, {1, 1}, {}, &error);
  ASSERT_TRUE(copys) << error.toStdString();
  EXPECT_EQ((*copys)[0].runs, 1);
  EXPECT_EQ((*copys)[0].lastEndUtcMs, 9500);
  EXPECT_EQ((*copys)[1].runs, 0);
  const auto nothingAsked = RunsRecordedAfter(path, whose, none, {}, &error);
  ASSERT_TRUE(nothingAsked);
  EXPECT_EQ((*nothingAsked)[1].runs, 0);
}

}  // namespace
}  // namespace records
