// qrv-records as a line engineer runs it: the answers in each format, and a clear error with its exit code
// for each wrong way of asking.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>

#include "RecordsFixture.h"
#include "qrv_test/line_schema_owner.h"
#include "qrv_test/postgres_server.h"
#include "qrv_test/station_records_file.h"
#include "qrv_test/temp_dir.h"
#include "qrv_test/wait.h"
#include "records/LineForwarder.h"
#include "records/LineSchema.h"
#include "records/Schema.h"
#include "records/Store.h"

namespace records {
namespace {

struct Output {
  int exitCode = -1;
  std::string out, err;
};

Output RunProgram(const QString& program, const QStringList& args,
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, args);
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

Output RunCli(const QStringList& args) { return RunProgram(QStringLiteral(QRV_RECORDS_CLI), args); }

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
// By code: the module's own code, with what the handler was sent for its failures beside it.
TEST_F(RecordsCli, YieldByCodeKeysTheModulesCodeWithTheHandlersBeside) {
  {
    Store store;
    ASSERT_EQ(store.Open(QString::fromStdString(dir.path())), Store::OpenResult::Ok);
    for (const std::optional<qint64> told : {std::optional<qint64>(207), std::optional<qint64>()}) {
      RunRecord run = Run(1, told ? 5000 : 6000, "M4", {0, 7});
      run.handlerCode = told;
      ASSERT_TRUE(store.Write({&run})) << store.Error().toStdString();
    }
  }
  const Output csv = RunCli({"yield", "--db", db(), "--by", "code", "--format", "csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "code,handler_codes,runs,passed,failed,stopped,yield_pct,first_pass_yield_pct\n"
            "7,\"7 1, 207 1, none 1\",3,0,3,0,0,\n");
  const Output table = RunCli({"yield", "--db", db(), "--by", "code"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_NE(table.out.find("7      7 1, 207 1, none 1     3"), std::string::npos) << table.out;
}

TEST_F(RecordsCli, AnEmptySpanHasNoYield) {
  const Output table = RunCli({"yield", "--db", db(), "--lot", "NO-SUCH-LOT"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_NE(table.out.find("\ntotal     0       0       0        0\n"), std::string::npos) << table.out;
  const Output json = RunCli({"yield", "--db", db(), "--lot", "L1", "--since", "2026-01-01", "--format", "json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).array().size(), 0) << json.out;
}

// Runs the station counted but could not record, or lost with a damaged file: said under the table, and on
// standard error beside data.
TEST_F(RecordsCli, YieldSaysHowManyCountedRunsOfItsSpanHaveNoRecord) {
  {
    Store store;
    ASSERT_EQ(store.Open(QString::fromStdString(dir.path())), Store::OpenResult::Ok);
    ASSERT_TRUE(store.Write({}, {{1, 5000, "B", "L1", "ST-1"}, {1, 6000, "B", "L1", "ST-1"}, {0, 7000, "A", "L2", "ST-1"}}));
  }
  {
    test::Connection c(db());
    QSqlQuery lost(c.db());
    ASSERT_TRUE(lost.exec("INSERT INTO lost_runs(run_no, lot, machine_name, start_utc_ms, damaged_file, found_utc_ms) "
                          "VALUES (900, 'L1', 'ST-1', 5500, 'records-corrupt-x.sqlite', 1), "
                          "(901, 'L1', 'ST-1', 5500, 'records-corrupt-x.sqlite', 1), "
                          "(902, 'L2', 'ST-1', 7000, 'records-corrupt-x.sqlite', 1)"));
  }
  const Output table = RunCli({"yield", "--db", db(), "--lot", "L1"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_NE(table.out.find("\n4 counted runs have no record (site B 2; 2 lost with a damaged records file)\n"),
            std::string::npos)
      << table.out;

  const Output csv = RunCli({"yield", "--db", db(), "--format", "csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_EQ(csv.out.find("no record"), std::string::npos) << csv.out;
  EXPECT_EQ(csv.err, "qrv-records: 6 counted runs have no record (site A 1, site B 2; 3 lost with a damaged "
                     "records file)\n");

  const Output none = RunCli({"yield", "--db", db(), "--lot", "L1", "--since", "6001"});
  ASSERT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(none.out.find("no record"), std::string::npos) << none.out;
}

// A PC cloned with the station's folder and started before its MachineName was changed goes on under the station's
// id: the yield says which ids have runs of more than one machine name, and only where the span holds them.
TEST_F(RecordsCli, YieldSaysAStationIdWithRunsOfMoreThanOneMachineName) {
  QString stationId;
  {
    Store store;
    ASSERT_EQ(store.Open(QString::fromStdString(dir.path())), Store::OpenResult::Ok);
    RunRecord run = Run(0, 9000, "M9", {0});
    run.machineName = QStringLiteral("ST-1 CLONE");
    run.lot = QStringLiteral("L2");
    ASSERT_TRUE(store.Write({&run})) << store.Error().toStdString();
    stationId = store.StationId();
  }
  const std::string said = "Station id " + stationId.toStdString() + " has runs of the machine names 'ST-1', "
                           "'ST-1 CLONE' here";
  const Output table = RunCli({"yield", "--db", db()});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_NE(table.out.find("\n" + said), std::string::npos) << table.out;
  const Output csv = RunCli({"yield", "--db", db(), "--format", "csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_EQ(csv.err.rfind("qrv-records: " + said, 0), 0u) << csv.err;
  const Output oneLot = RunCli({"yield", "--db", db(), "--lot", "L1"});
  ASSERT_EQ(oneLot.exitCode, 0) << oneLot.err;
  EXPECT_EQ(oneLot.out.find("machine names"), std::string::npos) << oneLot.out;
}

// A run a damaged file's carry kept without its items: counted with its result, and said to lack its items under
// the yield and among the module's runs, where its failing items would be.
TEST_F(RecordsCli, ARunCarriedWithoutItsItemsIsCountedAndSaidToLackThem) {
  {
    test::Connection c(db());
    QSqlQuery marked(c.db());
    ASSERT_TRUE(marked.exec("UPDATE runs SET items_unread = 1 WHERE start_utc_ms = 2000"));
    ASSERT_TRUE(marked.exec("DELETE FROM run_items WHERE run_no = (SELECT run_no FROM runs WHERE start_utc_ms = 2000)"));
  }
  const std::string said =
      "1 run is counted with its result but without its items, which did not read in a damaged records file";
  const Output table = RunCli({"yield", "--db", db(), "--lot", "L1"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_NE(table.out.find("\n" + said + "\n"), std::string::npos) << table.out;
  const Output csv = RunCli({"yield", "--db", db(), "--by", "site", "--format", "csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_EQ(csv.err, "qrv-records: " + said + "\n");
  EXPECT_NE(csv.out.find("\nA,2,1,1,0,"), std::string::npos) << "the run counts as failed on its site\n" << csv.out;
  const Output none = RunCli({"yield", "--db", db(), "--lot", "L1", "--since", "2001"});
  ASSERT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(none.out.find("items"), std::string::npos) << none.out;

  const Output module = RunCli({"module", "M2", "--db", db(), "--format", "csv"});
  ASSERT_EQ(module.exitCode, 0) << module.err;
  EXPECT_EQ(module.out,
            "start_utc,station,site,board,lot,source,result,code,run_ms,message,failed_items\n"
            "1970-01-01 00:00:02.000,ST-1,A,0,L1,handler,FAIL,7,400,,(not known: its items did not read in a damaged "
            "records file)\n"
            "1970-01-01 00:00:03.000,ST-1,B,1,L1,handler,PASS,0,400,,\n");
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

// A records file as the schema's steps up to `version` make it (0: as the first builds made it, before versions
// were kept), in WAL mode as the station keeps it, holding the runs and items of the file at `from` in the
// columns it has.
void MakeOlderFile(const QString& path, int version, const QString& from) {
  test::Connection c(path, {}, test::Connection::Missing::Make);
  QSqlQuery q(c.db());
  ASSERT_TRUE(q.exec("PRAGMA journal_mode=WAL")) << q.lastError().text().toStdString();
  q.finish();
  const std::vector<MigrationStep> steps(Migrations().begin(), Migrations().begin() + std::max(version, 1));
  QString error;
  ASSERT_EQ(Migrate(c.db(), steps, &error), MigrateResult::Ok) << error.toStdString();
  if (version == 0) {
    ASSERT_TRUE(q.exec("DROP TABLE schema_version"));
  }
  ASSERT_TRUE(q.prepare("ATTACH DATABASE ? AS current"));
  q.addBindValue(from);
  ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  for (const QString table : {"runs", "run_items"}) {
    QStringList columns;
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT name FROM pragma_table_info('%1', 'main')").arg(table)));
    while (q.next()) columns << q.value(0).toString();
    const QString copy = QStringLiteral("INSERT INTO main.%1(%2) SELECT %2 FROM current.%1");
    ASSERT_TRUE(q.exec(copy.arg(table, columns.join(',')))) << q.lastError().text().toStdString();
  }
  ASSERT_TRUE(q.exec("DETACH DATABASE current"));
}

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A file of each older version, as a station that has not yet started on this version holds it: the command
// answers from it as from the file the station brought up to date, and never writes to it.
TEST_F(RecordsCli, OlderFilesAreReadAsTheyAreAndLeftUntouched) {
  const std::vector<QStringList> requests = {{"yield", "--by", "site", "--format", "csv"},
                                             {"yield", "--by", "item"},
                                             {"yield", "--by", "code", "--format", "json"},
                                             {"module", "M2", "--format", "csv"}};
  std::vector<std::string> answers;
  for (const QStringList& request : requests) {
    const Output output = RunCli(request + QStringList{"--db", db()});
    ASSERT_EQ(output.exitCode, 0) << output.err;
    answers.push_back(output.out);
  }
  for (int version = 0; version < kSchemaVersion; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    const QString path = QString::fromStdString(dir.File("v" + std::to_string(version) + ".sqlite"));
    MakeOlderFile(path, version, db());
    const QByteArray before = Bytes(path);
    for (size_t i = 0; i < requests.size(); ++i) {
      const Output output = RunCli(requests[i] + QStringList{"--db", path});
      EXPECT_EQ(output.exitCode, 0) << output.err;
      EXPECT_EQ(output.out, answers[i]) << requests[i].join(' ').toStdString();
    }
    const QString html = QString::fromStdString(dir.File("v" + std::to_string(version) + ".html"));
    const Output report = RunCli({"report", "--db", path, "--lot", "L1", "--out", html});
    EXPECT_EQ(report.exitCode, 0) << report.err;
    EXPECT_NE(report.out.find("(4 runs)"), std::string::npos) << report.out;
    EXPECT_TRUE(Bytes(path) == before) << "the command wrote to the file";
    test::Connection c(path);
    QString error;
    EXPECT_EQ(FileVersion(c.db(), &error), version) << error.toStdString();
  }
}

// The command with `barcode` as its argument's very bytes, which a QProcess argument (text) cannot carry.
Output RunCliWithBarcode(const QByteArray& barcode, const QStringList& args) {
  QString octal;
  for (const char byte : barcode) octal += QStringLiteral("\\%1").arg(static_cast<uchar>(byte), 3, 8, QLatin1Char('0'));
  return RunProgram("/bin/sh", QStringList{"-c", R"(b=$(printf "$1"); shift; exec "$0" module "$b" "$@")",
                                           QRV_RECORDS_CLI, octal} +
                                   args);
}

// The store keeps a barcode as the handler sent it, text or not: the command finds it by those bytes, given as
// they are or in hex, and never by another barcode that only reads the same once decoded.
TEST_F(RecordsCli, ModuleFindsABarcodeOfAnyBytes) {
  const QByteArray latin1("BC\xff" "01"), other("BC\xfe" "01"), zero("\x00\xff\x10" "5", 4);
  {
    Store store;
    ASSERT_EQ(store.Open(QString::fromStdString(dir.path())), Store::OpenResult::Ok);
    qint64 start = 10000;
    for (const QByteArray& barcode : {latin1, other, zero}) {
      RunRecord run = Run(2, start, "", {0});
      run.barcode = barcode;
      run.message = QString::fromLatin1(barcode.toHex());
      start += 1000;
      ASSERT_TRUE(store.Write({&run}));
    }
  }
  struct Case {
    const char* name;
    Output output;
    std::string message;  // of the one run found
  };
  const std::vector<Case> cases = {
      {"as given", RunCliWithBarcode(latin1, {"--db", db(), "--format", "csv"}), "4243ff3031"},
      {"in hex", RunCli({"module", "--hex", "4243ff3031", "--db", db(), "--format", "csv"}), "4243ff3031"},
      {"in upper-case hex", RunCli({"module", "--hex", "4243FE3031", "--db", db(), "--format", "csv"}), "4243fe3031"},
      {"with a zero byte", RunCli({"module", "--db", db(), "--hex", "00ff1035", "--format", "csv"}), "00ff1035"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.output.exitCode, 0) << c.name << "\n" << c.output.err;
    EXPECT_NE(c.output.out.find(c.message), std::string::npos) << c.name << "\n" << c.output.out;
    EXPECT_EQ(std::count(c.output.out.begin(), c.output.out.end(), '\n'), 2) << c.name << ": one run\n" << c.output.out;
  }
  const Output table = RunCliWithBarcode(latin1, {"--db", db()});
  EXPECT_NE(table.out.find("1 run(s) of --hex 4243ff3031,"), std::string::npos) << table.out;
  for (const char* wrong : {"abc", "4243xx", ""}) {
    const Output output = RunCli({"module", "--hex", wrong, "--db", db()});
    EXPECT_EQ(output.exitCode, 1) << wrong;
    EXPECT_NE(output.err.find("with --hex the barcode is hex digits, two a byte"), std::string::npos) << output.err;
  }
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
  // The station's file of a newer program, and a database of another program.
  const QString newer = QString::fromStdString(dir.File("newer.sqlite"));
  ASSERT_TRUE(QFile::copy(db(), newer));
  {
    test::Connection connection(newer);
    ASSERT_EQ(connection.One(QStringLiteral("UPDATE schema_version SET version = %1 RETURNING 'done'")
                                 .arg(records::kSchemaVersion + 1)),
              "done");
  }
  const QString other = QString::fromStdString(dir.File("other.sqlite"));
  {
    test::Connection connection(other, {}, test::Connection::Missing::Make);
    ASSERT_EQ(connection.One("CREATE TABLE parts(name TEXT) STRICT"), "<no row>");
  }
  // Where the station's file would be while a damaged one's carry, stopped after one of its three ranges, waits.
  const QString carrying = QString::fromStdString(dir.File("carrying"));
  QString carryError;
  ASSERT_TRUE(test::StopCarry(carrying, 3000, 1, &carryError)) << carryError.toStdString();
  // The same with another program's file at the path meanwhile.
  const QString carryingOver = QString::fromStdString(dir.File("carrying-over"));
  ASSERT_TRUE(test::StopCarry(carryingOver, 3000, 1, &carryError)) << carryError.toStdString();
  ASSERT_TRUE(QFile::copy(other, carryingOver + "/records.sqlite"));
  const std::vector<Case> cases = {
      {{}, 1, "no command given"},
      {{"frobnicate", "--db", db()}, 1, "unknown command 'frobnicate'"},
      {{"yield", "--db", db(), "--by", "colour"}, 1, "--by 'colour'"},
      {{"yield", "--db", db(), "--since", "yesterday"}, 1, "--since 'yesterday'"},
      // A span the wrong way round, or of no length, holds no run: said, not answered with an empty table.
      {{"yield", "--db", db(), "--since", "2026-12-31", "--until", "2026-12-01"}, 1,
       "--since '2026-12-31' is not before --until '2026-12-01': the span holds no time"},
      {{"yield", "--db", db(), "--since", "5000", "--until", "5000", "--format", "csv"}, 1, "is not before --until"},
      {{"report", "--db", db(), "--out", "x.html", "--since", "2026-12-31T08:00", "--until", "2026-12-31"}, 1,
       "is not before --until '2026-12-31'"},
      {{"yield", "--db", db(), "--format", "xml"}, 1, "--format is table, csv or json"},
      {{"yield", "--db", db(), "--no-such-option"}, 1, "no-such-option"},
      {{"yield", "--db", db(), "--line", "host=127.0.0.1"}, 1, "give one"},
      {{"module", "--db", db()}, 1, "one barcode"},
      {{"module", "M1", "--db", db(), "--lot", "L1"}, 1, "--lot is not an option"},
      {{"yield", "--db", QString::fromStdString(dir.File("missing.sqlite"))}, 2, "no records file"},
      {{"yield", "--db", carrying + "/records.sqlite"},
       2,
       "A damaged records file is being carried: 1,000 of about 3,000 runs so far"},
      {{"yield", "--db", carryingOver + "/records.sqlite"},
       2,
       "A damaged records file is being carried: 1,000 of about 3,000 runs so far"},
      {{"yield", "--db", garbage}, 2, "not a records file"},
      {{"yield", "--line", "host=127.0.0.1 port=1 connect_timeout=2"}, 3, "line"},
      {{"yield", "--line", "host=db bogus=1"}, 1, "setting 2 (at character 9): its key is none libpq knows"},
      {{"yield", "--db", newer}, 5, "is of version " + std::to_string(records::kSchemaVersion + 1) + ", newer than this program's " + std::to_string(records::kSchemaVersion)},
      {{"module", "M1", "--db", newer}, 5, "newer than this program's " + std::to_string(records::kSchemaVersion)},
      {{"yield", "--db", other}, 2, "is not a records file: it holds no runs"},
      {{"yield", "--db", db(), "--out", "yield.csv"}, 1, "--out is not an option of this command"},
      {{"yield", "--db", db(), "--hex"}, 1, "--hex is not an option of this command"},
      {{"module", "M1", "--db", db(), "--out", "m.csv"}, 1, "--out is not an option of this command"},
      {{"line-schema"}, 1, "line-schema takes --line CONNINFO"},
      {{"line-schema", "--db", db()}, 1, "--db is not an option of this command"},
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

TEST_F(RecordsCli, HelpNamesEveryCommandAndVersionSaysWhichRecordsItReads) {
  const Output help = RunCli({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("command              yield, module, report or line-schema (see below)."), std::string::npos)
      << help.out;
  for (const QStringList& asked : {QStringList{"--version"}, QStringList{"-v"}, QStringList{"yield", "--version"}}) {
    const Output version = RunCli(asked);
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "qrv-records " QRV_STATION_VERSION "\nrecords schema version " + std::to_string(kSchemaVersion) +
                               ", line schema version " + std::to_string(kLineSchemaVersion) + "\n");
    EXPECT_EQ(version.err, "");
  }
}

// Run where no login session names the user's runtime folder (a service, cron, su), the report says its own line
// alone, and leaves no folder behind.
TEST_F(RecordsCli, AReportWithoutARuntimeFolderSaysOnlyItsLineAndLeavesNothingBehind) {
  const QString temp = QString::fromStdString(dir.File("tmp"));
  ASSERT_TRUE(QDir().mkpath(temp));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  environment.insert(QStringLiteral("TMPDIR"), temp);
  const QString page = QString::fromStdString(dir.File("report.html"));
  const Output report = RunProgram(QStringLiteral(QRV_RECORDS_CLI), {"report", "--db", db(), "--out", page}, environment);
  EXPECT_EQ(report.exitCode, 0) << report.err;
  EXPECT_NE(report.out.find("written to"), std::string::npos) << report.out;
  EXPECT_EQ(report.err, "");
  EXPECT_TRUE(QFile::exists(page));
  EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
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

// A PostgreSQL server of the test's own, started; its owner prepares the line's schema where a test asks.
class RecordsCliLine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Init()) << server.Error(); }
  ::testing::AssertionResult PrepareSchema() {
    QString error;
    if (OwnerPreparesLineSchema(server, &error)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << error.toStdString();
  }
  const qrv::test::TempDir dir;
  qrv::test::PostgresServer server{dir.path()};
};

// --line against a server of the test's own, as its schema changes: each state gets its own word and exit code,
// and a password in the connection string is said to be unused and never shown.
TEST_F(RecordsCliLine, TheLineDatabasesSchemaAndAPasswordGetTheirOwnWordAndCode) {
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
  check({"no schema yet", line, 2, "holds no records (schema version 0)"});
  ASSERT_TRUE(PrepareSchema());
  check({"a password", line + QStringLiteral(" password=") + secret, 0, "the password in --line is not used"});
  ASSERT_TRUE(server.Exec("UPDATE schema_version SET version = " + next)) << server.Error();
  check({"a newer schema", line, 5, "has schema version " + next + ", newer than this program's " + ours});
}

// A role given only what the README gives a reading role reads the line: every command answers.
TEST_F(RecordsCliLine, AReadingRoleWithTheReadmesGrantsReads) {
  ASSERT_TRUE(PrepareSchema());
  ASSERT_TRUE(server.Exec("INSERT INTO runs(file_id, run_no, lot, site_letter, barcode, start_utc_ms, passed, stopped) "
                          "VALUES ('f', 1, 'L1', 'A', 'M1', 1000, 1, 0), ('f', 2, 'L1', 'B', 'M2', 2000, 0, 0); "
                          "CREATE ROLE reader LOGIN; GRANT SELECT ON runs, run_items, lost_runs, unrecorded TO reader"))
      << server.Error();
  const QString line = QString::fromStdString(server.ConnInfo("reader"));
  const Output yield = RunCli({"yield", "--line", line, "--by", "site", "--format", "csv"});
  EXPECT_EQ(yield.exitCode, 0) << yield.err;
  EXPECT_EQ(yield.err, "");
  EXPECT_EQ(yield.out,
            "site,runs,passed,failed,stopped,yield_pct,first_pass_yield_pct\n"
            "A,1,1,0,0,100,100\n"
            "B,1,0,1,0,0,0\n");
  const Output module = RunCli({"module", "M2", "--line", line});
  EXPECT_EQ(module.exitCode, 0) << module.err;
  const Output report = RunCli({"report", "--line", line, "--out", QString::fromStdString(dir.File("line.html"))});
  EXPECT_EQ(report.exitCode, 0) << report.err;
}

// The runs without record of the line, read with the README's grants of a reading role; a role given only the runs
// is told that it could not read them, rather than given figures that say none.
TEST_F(RecordsCliLine, AReadingRoleThatMayNotReadTheRunsWithoutRecordIsToldSo) {
  ASSERT_TRUE(PrepareSchema());
  ASSERT_TRUE(server.Exec("INSERT INTO runs(file_id, run_no, lot, site_letter, start_utc_ms, passed, stopped) "
                          "VALUES ('f', 1, 'L1', 'A', 1000, 1, 0); "
                          "INSERT INTO lost_runs(file_id, run_no, lot, start_utc_ms) VALUES ('f', 2, 'L1', 1500); "
                          "INSERT INTO unrecorded(machine_name, site, start_utc_ms, site_letter, lot, file_id) "
                          "VALUES ('M', 1, 2000, 'B', 'L1', 'f'); "
                          "CREATE ROLE reader LOGIN; GRANT SELECT ON runs, run_items, lost_runs, unrecorded TO reader; "
                          "CREATE ROLE runs_reader LOGIN; GRANT SELECT ON runs, run_items TO runs_reader"))
      << server.Error();
  const Output all = RunCli({"yield", "--line", QString::fromStdString(server.ConnInfo("reader"))});
  EXPECT_EQ(all.exitCode, 0) << all.err;
  EXPECT_NE(all.out.find("\n2 counted runs have no record (site B 1; 1 lost with a damaged records file)\n"),
            std::string::npos)
      << all.out;
  const std::string told = "the counted runs without record could not be read (no right to read unrecorded and "
                           "lost_runs): the figures say none of them";
  const Output table = RunCli({"yield", "--line", QString::fromStdString(server.ConnInfo("runs_reader"))});
  EXPECT_EQ(table.exitCode, 0) << table.err;
  EXPECT_NE(table.out.find("\n" + told + "\n"), std::string::npos) << table.out;
  const Output csv =
      RunCli({"yield", "--line", QString::fromStdString(server.ConnInfo("runs_reader")), "--format", "csv"});
  EXPECT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_EQ(csv.err, "qrv-records: " + told + "\n");
}

// The owner's step: line-schema makes or upgrades the line's schema and nothing else; a role that may not create
// it, a newer schema and a server not reached each get their word and code.
TEST_F(RecordsCliLine, LineSchemaBringsTheSchemaToThisVersionAndAddsNothingElse) {
  ASSERT_TRUE(server.Exec("CREATE ROLE station_07 LOGIN")) << server.Error();
  const QString owner = QString::fromStdString(server.ConnInfo());
  const std::string ours = std::to_string(records::kLineSchemaVersion);
  const std::string before = std::to_string(records::kLineSchemaVersion - 1);
  const std::string next = std::to_string(records::kLineSchemaVersion + 1);
  struct Step {
    const char* state;
    QString conninfo;
    std::string before;  // what the owner does first
    int exitCode;
    std::string says;    // on standard output when done, else on standard error
  };
  const Step steps[] = {
      {"a station's role", QString::fromStdString(server.ConnInfo("station_07")), "", 4,
       "this qrv-records makes " + ours + ", and its user station_07 may not create it: run line-schema as the role "
       "that owns the line's schema"},
      {"no schema yet", owner, "", 0, "was brought from schema version 0 to " + ours},
      {"this version", owner, "", 0, "has schema version " + ours + " already"},
      {"the version before", owner, "UPDATE schema_version SET version = " + before, 0,
       "was brought from schema version " + before + " to " + ours},
      {"a newer schema", owner, "UPDATE schema_version SET version = " + next, 5,
       "has schema version " + next + ", newer than this qrv-records' " + ours},
      {"no server", QStringLiteral("host=127.0.0.1 port=1 connect_timeout=2"), "", 3,
       "cannot reach the line's database"},
  };
  for (const Step& step : steps) {
    if (!step.before.empty()) {
      ASSERT_TRUE(server.Exec(step.before)) << step.state << ": " << server.Error();
    }
    const Output output = RunCli({"line-schema", "--line", step.conninfo});
    EXPECT_EQ(output.exitCode, step.exitCode) << step.state << "\n" << output.err;
    EXPECT_NE((step.exitCode == 0 ? output.out : output.err).find(step.says), std::string::npos)
        << step.state << "\n" << output.out << output.err;
    // No station is involved in the owner's step.
    EXPECT_EQ((output.out + output.err).find("this station"), std::string::npos) << step.state << "\n" << output.err;
  }
  EXPECT_EQ(server.Number("SELECT (SELECT count(*) FROM runs) + (SELECT count(*) FROM file_owners) + "
                          "(SELECT count(*) FROM station_owners)"),
            0);
}

// Four characters of `secret` in a row that `said` holds, whatever their case; empty when none.
std::string Echoed(const std::string& said, const std::string& secret) {
  const QString text = QString::fromStdString(said);
  for (size_t at = 0; at + 4 <= secret.size(); ++at) {
    const QString piece = QString::fromStdString(secret.substr(at, 4));
    if (text.contains(piece, Qt::CaseInsensitive)) return piece.toStdString();
  }
  return {};
}

// What a station with `conninfo` as LINE_DB says of it: the platform error log's lines up to its first outage, and
// the link's error, which the Yield window shows; the refusal of its start when it does not start.
std::string ForwarderSays(const QString& recordsFile, const QString& conninfo) {
  std::mutex mutex;
  QStringList lines;
  LineForwarderOptions options;
  options.recordsFile = recordsFile;
  options.conninfo = conninfo;
  options.log = [&](const QString& line) {
    const std::lock_guard lock(mutex);
    lines << line;
  };
  LineForwarder forwarder(options);
  QString error;
  if (!forwarder.Start(&error)) return error.toStdString();
  const auto said = [&] {
    const std::lock_guard lock(mutex);
    return lines.join('\n').toStdString();
  };
  const auto outageSaid = [](const std::string& text) { return text.find("sent later") != std::string::npos; };
  EXPECT_TRUE(qrv::test::WaitUntil(said, outageSaid));
  forwarder.Stop();
  return said() + "\n" + forwarder.State().lastError.toStdString();
}

// A password where it does not belong, in every shape it has been seen in: neither the station nor the command
// repeats four of its characters in a row, and what libpq says that holds none of the text's values is still said.
TEST_F(RecordsCliLine, NoShapeOfAConnectionStringEchoesAPasswordItHolds) {
  ASSERT_TRUE(PrepareSchema());
  qrv::test::StationRecordsFile file(QString::fromStdString(dir.File("station")));
  ASSERT_TRUE(file.AddRuns(1, 1)) << file.Error().toStdString();
  const std::string socket = "host=" + dir.path() + " port=5432 ";
  const std::string owner = socket + "dbname=postgres user=" + qrv::test::PostgresServer::kOwner + " ";
  const std::string secret = "Secr3t_Q9";
  struct Shape {
    const char* name;
    std::string conninfo;
    std::string secret;
    const char* said;  // what the command's error holds
  };
  const Shape shapes[] = {
      // Nothing listens on port 1: a refused connection is said as libpq says it, the address and port left out.
      {"UriPasswordWithAt", "postgresql://station_a:Pa@ssQ9x@127.0.0.1:1/line", "Pa@ssQ9x",
       "could not translate host name \"...\" to address"},
      {"UriPasswordWithSlash", "postgresql://station_a:Pa/ssQ9x@127.0.0.1:1/line", "Pa/ssQ9x",
       "(settings dbname, host, port): invalid integer value \"...\" for connection option \"port\""},
      {"UriHabitInUser", socket + "user=station_a:" + secret, secret, "FATAL: role \"...\" does not exist"},
      {"UserAndPasswordQuoted", socket + "user='station_a " + secret + "'", secret, "role \"...\" does not exist"},
      {"UriAsDbname", "dbname=postgresql://station_a:" + secret + "@127.0.0.1:1/line", secret,
       "the value of dbname is a connection string itself"},
      {"SettingsAsDbname", socket + "dbname='user=station_a password=" + secret + "'", secret,
       "the value of dbname is a connection string itself"},
      {"ClientKeysPassword", socket + "user=nobody_here sslpassword=" + secret, secret,
       "the password in --line is not used"},
      {"DatabaseNameCut", owner + "dbname=" + secret + std::string(70, 'x'), secret, "database \"...\" does not exist"},
      {"OptionsRepeatedBare", owner + "options='" + secret + " x'", secret, "libpq's reason is not shown"},
      {"PasswordAsPort", socket + "port=" + secret, secret, "invalid integer value \"...\" for connection option \"port\""},
      {"PasswordAsSslmode", socket + "sslmode=" + secret, secret, "invalid sslmode value"},
      {"PasswordAsService", "service=" + secret, secret, "definition of service \"...\" not found"},
      {"TcpRefused", "host=127.0.0.1 port=1 user=" + secret, secret, "port ... failed: Connection refused"},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const QString conninfo = QString::fromStdString(shape.conninfo);
    const Output command = RunCli({"yield", "--line", conninfo});
    EXPECT_NE(command.exitCode, 0);
    EXPECT_NE(command.err.find(shape.said), std::string::npos) << command.err;
    const std::string station = ForwarderSays(file.Path(), conninfo);
    for (const std::string& said : {command.out + command.err, station})
      EXPECT_EQ(Echoed(said, shape.secret), "") << said;
  }
}

}  // namespace
}  // namespace records
