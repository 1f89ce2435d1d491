// qrv-records as a line engineer runs it: the answers in each format, and a clear error with its exit code
// for each wrong way of asking.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "RecordsFixture.h"
#include "qrv_test/line_schema_owner.h"
#include "qrv_test/postgres_server.h"
#include "qrv_test/temp_dir.h"
#include "records/LineSchema.h"
#include "records/Schema.h"
#include "records/Store.h"

namespace records {
namespace {

struct Output {
  int exitCode = -1;
  std::string out, err;
};

Output RunCli(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral(QRV_RECORDS_CLI), args);
  Output output;
  if (!process.waitForFinished(120000)) {
    output.err = "did not finish: " + process.errorString().toStdString();
    return output;
  }
  output.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  output.out = process.readAllStandardOutput().toStdString();
  output.err = process.readAllStandardError().toStdString();
  return output;
}

class RecordsCli : public ::testing::Test {
 protected:
  // Lot L1: A passes M1, A fails M2 with code 7, B passes M2, B is stopped on M3.
  void SetUp() override {
    Store store;
    ASSERT_EQ(store.Open(QString::fromStdString(dir.path())), Store::OpenResult::Ok);
    std::vector<RunRecord> runs = {Run(0, 1000, "M1", {0, 0}), Run(0, 2000, "M2", {0, 7}), Run(1, 3000, "M2", {0, 0}),
                                   Run(1, 4000, "M3", {0})};
    runs.back().passed = false;
    runs.back().stopped = true;
    runs[1].items[1].message = "Sensor, \"NAK\"";
    for (const RunRecord& run : runs) ASSERT_TRUE(store.Write({&run}));
  }
  static RunRecord Run(int site, qint64 start, const char* barcode, const std::vector<int>& codes) {
    RunRecord run = test::MakeRun(site, "L1", start, codes);
    run.barcode = QByteArray(barcode);
    return run;
  }
  QString db() const { return QString::fromStdString(dir.File("records.sqlite")); }
  qrv::test::TempDir dir;
};

TEST_F(RecordsCli, YieldBySiteAsCsvJsonAndTable) {
  const Output csv = RunCli({"yield", "--db", db(), "--lot", "L1", "--by", "site", "--format", "csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "site,runs,passed,failed,stopped,yield_pct,first_pass_yield_pct\n"
            "A,2,1,1,0,50,50\n"
            "B,2,1,0,1,50,\n");  // the station's yield: B's stopped run counts against it

  const Output json = RunCli({"--format", "json", "yield", "--db", db(), "--by", "item"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).array();
  ASSERT_EQ(rows.size(), 2) << json.out;
  EXPECT_EQ(rows[0].toObject()["item"].toString(), "I1");
  EXPECT_EQ(rows[0].toObject()["stopped"].toInt(), 1) << json.out;
  EXPECT_EQ(rows[1].toObject()["failed"].toInt(), 1) << json.out;
  EXPECT_TRUE(rows[1].toObject()["first_pass_yield_pct"].isNull()) << json.out;

  const Output table = RunCli({"yield", "--db", db()});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_NE(table.out.find("total     4       2       1        1         50                    50"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("Yield is passed / runs, as the station's screen counts it"), std::string::npos) << table.out;
}

// A span without a run has no yield: the command prints none rather than a yield of 0.
TEST_F(RecordsCli, AnEmptySpanHasNoYield) {
  const Output table = RunCli({"yield", "--db", db(), "--lot", "NO-SUCH-LOT"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_NE(table.out.find("\ntotal     0       0       0        0\n"), std::string::npos) << table.out;
  const Output json = RunCli({"yield", "--db", db(), "--lot", "L1", "--since", "2026-01-01", "--format", "json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).array().size(), 0) << json.out;
}

// Runs the station counted but could not record: said under the table, and on standard error beside data.
TEST_F(RecordsCli, YieldSaysHowManyCountedRunsOfItsSpanHaveNoRecord) {
  {
    Store store;
    ASSERT_EQ(store.Open(QString::fromStdString(dir.path())), Store::OpenResult::Ok);
    ASSERT_TRUE(store.Write({}, {{1, 5000, "B", "L1", "ST-1"}, {1, 6000, "B", "L1", "ST-1"}, {0, 7000, "A", "L2", "ST-1"}}));
  }
  const Output table = RunCli({"yield", "--db", db(), "--lot", "L1"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_NE(table.out.find("\n2 counted runs have no record (site B 2)\n"), std::string::npos) << table.out;

  const Output csv = RunCli({"yield", "--db", db(), "--format", "csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_EQ(csv.out.find("no record"), std::string::npos) << csv.out;
  EXPECT_EQ(csv.err, "qrv-records: 3 counted runs have no record (site A 1, site B 2)\n");

  const Output none = RunCli({"yield", "--db", db(), "--lot", "L1", "--since", "6001"});
  ASSERT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(none.out.find("no record"), std::string::npos) << none.out;
}

TEST_F(RecordsCli, ModuleListsEveryRunOldestFirst) {
  const Output csv = RunCli({"module", "M2", "--db", db(), "--format", "csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "start_utc,station,site,board,lot,source,result,code,run_ms,message,failed_items\n"
            "1970-01-01 00:00:02.000,ST-1,A,0,L1,handler,FAIL,7,400,,\"I2 (7: Sensor, \"\"NAK\"\")\"\n"
            "1970-01-01 00:00:03.000,ST-1,B,1,L1,handler,PASS,0,400,,\n");
  const Output none = RunCli({"module", "NOPE", "--db", db()});
  ASSERT_EQ(none.exitCode, 0) << none.err;
  EXPECT_NE(none.out.find("0 run(s) of NOPE"), std::string::npos) << none.out;
}

TEST_F(RecordsCli, WrongRequestsExitWithTheirCodeAndSayWhy) {
  const QString garbage = QString::fromStdString(dir.File("garbage.sqlite"));
  {
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'g'));
  }
  struct Case {
    QStringList args;
    int exitCode;
    std::string says;
  };
  // The station's file of a newer program, and one the station has not yet brought to this version.
  const QString newer = QString::fromStdString(dir.File("newer.sqlite"));
  const QString older = QString::fromStdString(dir.File("older.sqlite"));
  for (const auto& [path, sql] : {std::pair{newer, "UPDATE schema_version SET version = " + std::to_string(records::kSchemaVersion + 1)}, std::pair{older, std::string("DELETE FROM schema_version")}}) {
    ASSERT_TRUE(QFile::copy(db(), path));
    test::Connection connection(path);
    ASSERT_EQ(connection.One(QStringLiteral("%1 RETURNING 'done'").arg(QString::fromStdString(sql))), "done");
  }
  const std::vector<Case> cases = {
      {{}, 1, "no command given"},
      {{"frobnicate", "--db", db()}, 1, "unknown command 'frobnicate'"},
      {{"yield", "--db", db(), "--by", "colour"}, 1, "--by 'colour'"},
      {{"yield", "--db", db(), "--since", "yesterday"}, 1, "--since 'yesterday'"},
      {{"yield", "--db", db(), "--format", "xml"}, 1, "--format is table, csv or json"},
      {{"yield", "--db", db(), "--no-such-option"}, 1, "no-such-option"},
      {{"yield", "--db", db(), "--line", "host=127.0.0.1"}, 1, "give one"},
      {{"module", "--db", db()}, 1, "one barcode"},
      {{"module", "M1", "--db", db(), "--lot", "L1"}, 1, "--lot is not an option"},
      {{"yield", "--db", QString::fromStdString(dir.File("missing.sqlite"))}, 2, "no records file"},
      {{"yield", "--db", garbage}, 2, "not a records file"},
      {{"yield", "--line", "host=127.0.0.1 port=1 connect_timeout=2"}, 3, "line"},
      {{"yield", "--line", "host=db bogus=1"}, 1, "bogus"},
      {{"yield", "--db", newer}, 5, "is of version " + std::to_string(records::kSchemaVersion + 1) + ", newer than this program's " + std::to_string(records::kSchemaVersion)},
      {{"module", "M1", "--db", newer}, 5, "newer than this program's " + std::to_string(records::kSchemaVersion)},
      {{"yield", "--db", older}, 2, "not a records file of version " + std::to_string(records::kSchemaVersion) + " but of 0"},
      {{"yield", "--db", db(), "--out", "yield.csv"}, 1, "--out is not an option of this command"},
      {{"module", "M1", "--db", db(), "--out", "m.csv"}, 1, "--out is not an option of this command"},
  };
  for (const Case& c : cases) {
    const Output output = RunCli(c.args);
    EXPECT_EQ(output.exitCode, c.exitCode) << c.args.join(' ').toStdString() << "\n" << output.err;
    EXPECT_NE(output.err.find(c.says), std::string::npos) << c.args.join(' ').toStdString() << "\n" << output.err;
    EXPECT_TRUE(output.out.empty()) << output.out;
  }
  const Output help = RunCli({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Exit codes: 0 done, 1 bad argument"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("5 records of a newer version than this program reads"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("6 the output file could not be written"), std::string::npos) << help.out;
}

// A page in the middle of the runs damaged: a query that meets it fails with its code, and the command says the
// file is damaged, with SQLite's finding, rather than only that a query failed.
TEST_F(RecordsCli, AQueryThatMeetsDamageSaysTheFileIsDamaged) {
  const QString folder = QString::fromStdString(dir.File("damaged"));
  const QString path = folder + QStringLiteral("/records.sqlite");
  {
    Store store;
    ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << store.Error().toStdString();
    std::vector<RunRecord> runs;
    for (int i = 0; i < 600; ++i) runs.push_back(Run(i % 8, 10000 + i, "M9", {0, 0}));
    std::vector<const RunRecord*> pointers;
    for (const RunRecord& run : runs) pointers.push_back(&run);
    ASSERT_TRUE(store.Write(pointers)) << store.Error().toStdString();
  }
  qint64 rows = 0;
  ASSERT_TRUE(test::DamageMiddleLeaf(path, QStringLiteral("runs"), &rows));
  const QString report = QString::fromStdString(dir.File("damaged.html"));
  for (const QStringList& args : {QStringList{"yield", "--db", path}, QStringList{"report", "--db", path, "--out", report}}) {
    const Output output = RunCli(args);
    EXPECT_EQ(output.exitCode, 4) << args.join(' ').toStdString() << "\n" << output.err;
    EXPECT_NE(output.err.find(path.toStdString() + " is damaged ("), std::string::npos) << output.err;
    EXPECT_NE(output.err.find("btreeInitPage"), std::string::npos) << output.err;
  }
}

// --line against a server of the test's own, as its schema changes: each state gets its own word and exit code,
// and a password in the connection string is said to be unused and never shown.
TEST(RecordsCliLine, TheLineDatabasesSchemaAndAPasswordGetTheirOwnWordAndCode) {
  const qrv::test::TempDir dir;
  qrv::test::PostgresServer server(dir.path());
  ASSERT_TRUE(server.Init()) << server.Error();
  const QString line = QString::fromStdString(server.ConnInfo());
  const QString secret = QStringLiteral("Pa%ss_secret");
  struct Case {
    const char* state;
    QString conninfo;
    int exitCode;
    std::string says;
  };
  const auto check = [&](const Case& c) {
    const Output output = RunCli({"yield", "--line", c.conninfo});
    EXPECT_EQ(output.exitCode, c.exitCode) << c.state << "\n" << output.err;
    EXPECT_NE(output.err.find(c.says), std::string::npos) << c.state << "\n" << output.err;
    EXPECT_EQ((output.out + output.err).find(secret.toStdString()), std::string::npos) << c.state << " shows the password";
  };
  const std::string ours = std::to_string(records::kLineSchemaVersion);
  const std::string next = std::to_string(records::kLineSchemaVersion + 1);
  check({"no schema yet", line, 2, "has schema version 0, this command reads " + ours});
  QString error;
  ASSERT_TRUE(OwnerPreparesLineSchema(server, &error)) << error.toStdString();
  check({"a password", line + QStringLiteral(" password=") + secret, 0, "the password in --line is not used"});
  ASSERT_TRUE(server.Exec("UPDATE schema_version SET version = " + next)) << server.Error();
  check({"a newer schema", line, 5, "has schema version " + next + ", newer than this program's " + ours});
}

}  // namespace
}  // namespace records
