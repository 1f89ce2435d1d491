// The line's schema and a station user's rights: a station adds runs, never changes one, reads no more of
// other stations' runs than their keys, and without the right to create the schema it waits for the owner's.
#include <unistd.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "LineTestFixture.h"
#include "qrv_test/line_schema_owner.h"
#include "qrv_test/station_records_file.h"
#include "qrv_test/wait.h"
#include "records/LineConnInfo.h"
#include "records/LineSchema.h"

namespace qrv::test {
namespace {

constexpr const char* kStation = "qrv_station";

std::string GrantsFor(const char* role) {
  QFile file(QStringLiteral(QRV_LINE_GRANTS_SQL));
  if (!file.open(QIODevice::ReadOnly)) return "cannot read the grants";
  return QString::fromUtf8(file.readAll()).replace("qrv_station", role).toStdString();
}

// The station's file says the server has none of its runs: the forwarder offers them all again.
void ForgetTheMark(const QString& path) {
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "mark");
    db.setDatabaseName(path);
    QSqlQuery query(db);
    EXPECT_TRUE(db.open() && query.exec("UPDATE line_mark SET forwarded_upto = 0")) << path.toStdString();
  }
  QSqlDatabase::removeDatabase("mark");
}

TEST_F(LineTest, StationUserWithoutCreateRightWaitsForTheOwnersSchemaThenOnlyAdds) {
  ASSERT_TRUE(m_server.Exec(std::string("CREATE ROLE ") + kStation + " LOGIN")) << m_server.Error();
  StationRecordsFile file(File("station"));
  ASSERT_TRUE(file.AddRuns(10, 2)) << file.Error().toStdString();
  LogLines log;
  const auto forwarder = Forwarder(file.Path(), kStation, &log);

  ASSERT_TRUE(WaitUntil([&] { return forwarder->State(); }, [](const auto& s) {
    return !s.connected && s.waiting == 10 && s.lastError.contains("owner creates it once");
  }));
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM pg_tables WHERE tablename IN ('runs', 'schema_version')"), 0);

  QString error;
  ASSERT_TRUE(OwnerPreparesLineSchema(m_server, &error)) << error.toStdString();
  ASSERT_TRUE(m_server.Exec(GrantsFor(kStation))) << m_server.Error();
  EXPECT_TRUE(WaitUntilEq([&] { return ServerRuns(file.FileId()); }, 10LL));
  EXPECT_TRUE(WaitUntil([&] { return forwarder->State(); }, [](const auto& s) { return s.connected && s.waiting == 0; }));
  const QStringList lines = log.Lines();
  ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].contains(kStation)) << lines[0].toStdString();

  // Nothing a station sends can change or remove what is there.
  const char* const refused[] = {
      "UPDATE runs SET lot = 'X'",
      "DELETE FROM run_items",
      "DELETE FROM runs",
      "TRUNCATE runs CASCADE",
      "INSERT INTO runs(file_id, run_no, lot) VALUES ('x', 1, 'X') ON CONFLICT (file_id, run_no) DO UPDATE SET lot = 'X'",
      "UPDATE schema_version SET version = 9",
      "DROP TABLE run_items",
      "ALTER TABLE runs ADD COLUMN x INTEGER",
      "UPDATE run_digests SET digest = 'x'",
      "DELETE FROM run_digests",
      // Another station's runs are kept from it: no column but the keys.
      "SELECT * FROM runs",
      "SELECT lot FROM runs",
      "SELECT count(barcode) FROM runs",
      "SELECT message FROM runs WHERE file_id <> ''",
      "SELECT * FROM run_items",
      "SELECT item FROM run_items",
  };
  for (const char* statement : refused) {
    EXPECT_FALSE(m_server.Exec(statement, kStation)) << statement;
    EXPECT_TRUE(m_server.Error().find("permission denied") != std::string::npos ||
                m_server.Error().find("must be owner") != std::string::npos)
        << statement << ": " << m_server.Error();
  }
  EXPECT_EQ(ServerRuns(file.FileId()), 10);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs WHERE lot = 'LOT-1'"), 10);
  EXPECT_EQ(ServerItems(file.FileId()), 20);
  EXPECT_EQ(m_server.Number("SELECT count(run_no) FROM runs WHERE file_id = '" + file.FileId().toStdString() + "'",
                            kStation),
            10);
}

// The station's role tells its runs sent again from another run under the same key with what it may read.
TEST_F(LineTest, StationUserTellsItsOwnRunsFromOtherRunsUnderItsKeys) {
  QString error;
  ASSERT_TRUE(OwnerPreparesLineSchema(m_server, &error)) << error.toStdString();
  ASSERT_TRUE(m_server.Exec(std::string("CREATE ROLE ") + kStation + " LOGIN")) << m_server.Error();
  ASSERT_TRUE(m_server.Exec(GrantsFor(kStation))) << m_server.Error();
  StationRecordsFile file(File("station"));
  ASSERT_TRUE(file.AddRuns(10, 2)) << file.Error().toStdString();
  {
    const auto first = Forwarder(file.Path(), kStation);
    ASSERT_TRUE(WaitUntilEq([&] { return file.Mark(); }, qint64{10}));
  }
  // Run 3 on the server stands for another station's run that took this file's key.
  ASSERT_TRUE(m_server.Exec("UPDATE run_digests SET digest = 'another' WHERE run_no = 3")) << m_server.Error();
  ForgetTheMark(file.Path());

  LogLines log;
  const auto again = Forwarder(file.Path(), kStation, &log);
  EXPECT_TRUE(WaitUntilEq([&] { return file.Mark(); }, qint64{10}));
  const records::LineCounters counters = again->Counters();
  EXPECT_EQ(counters.offered, 10);
  EXPECT_EQ(counters.inserted, 0);
  EXPECT_EQ(counters.otherContent, 1);
  EXPECT_EQ(counters.failures, 0);
  const QStringList lines = log.Lines();
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].contains("1 run(s) numbered 3 to 3") && lines[0].contains(file.FileId()))
      << lines[0].toStdString();
  EXPECT_EQ(ServerRuns(file.FileId()), 10);
}

TEST_F(LineTest, NewerSchemaOnTheServerStopsTheStationSending) {
  QString error;
  ASSERT_TRUE(OwnerPreparesLineSchema(m_server, &error)) << error.toStdString();
  ASSERT_TRUE(m_server.Exec("UPDATE schema_version SET version = " + std::to_string(records::kLineSchemaVersion + 1)));
  StationRecordsFile file(File("station"));
  ASSERT_TRUE(file.AddRuns(4, 1)) << file.Error().toStdString();
  const auto forwarder = Forwarder(file.Path(), PostgresServer::kOwner);

  EXPECT_TRUE(WaitUntil([&] { return forwarder->State(); }, [](const auto& s) {
    return !s.connected && s.waiting == 4 && s.lastError.contains("newer than this station's");
  }));
  EXPECT_EQ(ServerRuns(file.FileId()), 0);
  EXPECT_EQ(m_server.Number("SELECT version FROM schema_version"), records::kLineSchemaVersion + 1);
}

}  // namespace
}  // namespace qrv::test
