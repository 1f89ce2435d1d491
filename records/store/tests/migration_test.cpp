// The upgrade of an older file in place: no record is dropped, a failing step leaves the file as it was, and a
// newer file is left alone.
#include <gtest/gtest.h>

#include <QDir>
#include <QSqlQuery>

#include "RecordsFixture.h"
#include "qrv_test/temp_dir.h"
#include "records/Schema.h"
#include "records/Store.h"

namespace records {
namespace {

// A file as the first builds made it: the runs and their items, without the version, station, line mark or
// any index.
void MakeVersionZero(const QString& path, int runs) {
  // The tables are made by hand with no schema_version table, so Migrate has to treat the file as
  // the oldest version.
  test::Connection c(path, {}, test::Connection::Missing::Make);
  QSqlQuery q(c.db());
  ASSERT_TRUE(q.exec("CREATE TABLE runs(run_no INTEGER PRIMARY KEY AUTOINCREMENT, station_id TEXT, line_name TEXT,"
                     " machine_name TEXT, host_name TEXT, version TEXT, model TEXT, lot TEXT, site INTEGER,"
                     " site_letter TEXT, board INTEGER, para INTEGER, source TEXT, server INTEGER, port INTEGER,"
                     " barcode BLOB, start_fields TEXT, start_utc_ms INTEGER, end_utc_ms INTEGER, run_ms INTEGER,"
                     " result_code INTEGER, handler_code INTEGER, message TEXT, passed INTEGER, stopped INTEGER,"
                     " dual_pair INTEGER)"));
  ASSERT_TRUE(q.exec("CREATE TABLE run_items(run_no INTEGER NOT NULL, idx INTEGER NOT NULL, item TEXT,"
                     " library TEXT, code INTEGER, result TEXT, message TEXT, attempts INTEGER, time_ms INTEGER,"
                     " PRIMARY KEY(run_no, idx))"));
  // Run i gets start_utc_ms = i and one item at idx 0. AUTOINCREMENT numbers the runs from 1, so
  // runs = 3 gives run_no 1, 2 and 3, each with one item.
  for (int i = 1; i <= runs; ++i) {
    ASSERT_TRUE(q.exec(QString("INSERT INTO runs(lot, site, passed, stopped, start_utc_ms) VALUES('OLD', 0, 1, 0, %1)")
                           .arg(i)));
    ASSERT_TRUE(q.exec(QString("INSERT INTO run_items(run_no, idx, item, code) VALUES(%1, 0, 'I1', 0)").arg(i)));
  }
}

TEST(RecordsMigration, VersionZeroFileIsUpgradedInPlaceKeepingEveryRecord) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  const QString path = QDir(folder).filePath("records.sqlite");
  MakeVersionZero(path, 3);
  {
    Store store;
    // Open upgrades the file where it lies. An empty MovedAside shows the old file was not set
    // aside for a new one.
    ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << store.Error().toStdString();
    EXPECT_TRUE(store.MovedAside().isEmpty());
    const RunRecord run = test::MakeRun(1, "NEW", 10);
    // The write goes through the upgraded schema, so a column or table the upgrade failed to add
    // would fail here.
    ASSERT_TRUE(store.Write({&run})) << store.Error().toStdString();
  }
  test::Connection c(path);
  EXPECT_EQ(c.One("SELECT version FROM schema_version"), std::to_string(kSchemaVersion));
  // The version table holds one row only, not one row per step applied.
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM schema_version"), "1");
  // The old runs keep numbers 1 to 3 and the new run gets 4. The upgrade kept both the rows and
  // the AUTOINCREMENT sequence.
  EXPECT_EQ(c.One("SELECT group_concat(run_no || lot, ',') FROM (SELECT * FROM runs ORDER BY run_no)"), "1OLD,2OLD,3OLD,4NEW");
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM run_items"), "4");
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM runs WHERE items_unread = 0"), "4") << "every run has its items";
  // Its runs, the old ones too, go under its one id.
  EXPECT_EQ(c.One("SELECT COUNT(*) || ':' || MIN(first_run_no) FROM station"), "1:1");
  // All four named objects, the indexes the query plans rely on among them, exist after the
  // upgrade.
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('line_mark', 'runs_lot_start', 'runs_barcode',"
                  " 'unrecorded')"),
            "4");
}

TEST(RecordsMigration, FailingStepRollsBackToThePreviousVersion) {
  const qrv::test::TempDir dir;
  const QString path = QString::fromStdString(dir.File("records.sqlite"));
  MakeVersionZero(path, 2);
  // The real steps come first, so Migrate brings the file to kSchemaVersion before it reaches the
  // extra step.
  std::vector<MigrationStep> steps = Migrations();
  constexpr int kNext = kSchemaVersion + 1;
  // The step changes the file twice before it fails. The checks below find both changes gone, so a
  // failing step's work is undone as a whole.
  steps.push_back({kNext, [](QSqlDatabase& db, QString* error) {
                     QSqlQuery q(db);
                     q.exec("CREATE TABLE half_done(x INTEGER)");
                     q.exec("DELETE FROM runs");
                     *error = "the step broke off";
                     return false;
                   }});
  test::Connection c(path);
  QString error;
  EXPECT_EQ(Migrate(c.db(), steps, &error), MigrateResult::Failed);
  EXPECT_TRUE(error.contains(QStringLiteral("version %1").arg(kNext))) << error.toStdString();
  // Only the failing step is undone. The steps before it stay applied and recorded.
  EXPECT_EQ(c.One("SELECT version FROM schema_version"), std::to_string(kSchemaVersion));
  // The DELETE inside the failing step left no trace: both runs are still there.
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM runs"), "2");
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM sqlite_master WHERE name = 'half_done'"), "0");
  // The next start runs the step again from where the file stands.
  steps.back().apply = [](QSqlDatabase& db, QString*) { return QSqlQuery(db).exec("CREATE TABLE half_done(x)"); };
  // This CREATE TABLE succeeds only because the failed attempt's half_done was rolled back. From
  // kSchemaVersion, only the new step runs.
  EXPECT_EQ(Migrate(c.db(), steps, &error), MigrateResult::Ok) << error.toStdString();
  EXPECT_EQ(c.One("SELECT version FROM schema_version"), std::to_string(kNext));
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM runs"), "2");
}

TEST(RecordsMigration, NewerFileIsRefusedAndLeftUntouched) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  const QString path = QDir(folder).filePath("records.sqlite");
  MakeVersionZero(path, 1);
  {
    // The block closes this connection before Store opens the same file.
    test::Connection c(path);
    QSqlQuery q(c.db());
    ASSERT_TRUE(q.exec("CREATE TABLE schema_version(version INTEGER NOT NULL)"));
    // A version above kSchemaVersion, which makes the file newer than this build.
    ASSERT_TRUE(q.exec("INSERT INTO schema_version VALUES(9)"));
  }
  Store store;
  EXPECT_EQ(store.Open(folder), Store::OpenResult::TooNew);
  EXPECT_TRUE(store.Error().contains("version 9")) << store.Error().toStdString();
  // The store is closed before the file is opened again to check it.
  store.Close();
  test::Connection c(path);
  EXPECT_EQ(c.One("SELECT version FROM schema_version"), "9");
  // Neither the station table nor the runs_lot_start index exists, so the refusal came before any
  // step ran.
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('station', 'runs_lot_start')"), "0");
}

}  // namespace
}  // namespace records
