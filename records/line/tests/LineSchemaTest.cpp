// The line's schema and a station user's rights: a station adds runs, never changes one, and without the
// right to create the schema it waits for the owner's.
#include <QFile>
#include <QSqlDatabase>

#include "LineTestFixture.h"
#include "qrv_test/station_records_file.h"
#include "qrv_test/wait.h"
#include "records/LineConnInfo.h"
#include "records/LineSchema.h"

namespace qrv::test {
namespace {

constexpr const char* kStation = "qrv_station";

// The owner brings the schema to this build's version through the stations' own code.
bool OwnerPreparesSchema(PostgresServer& server, QString* error) {
  bool ok = false;
  {
    const auto info = records::ParseLineConnInfo(QString::fromStdString(server.ConnInfo()), error);
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "owner");
    db.setConnectOptions(info ? info->connectOptions : QString());
    ok = info && db.open() && records::PrepareLineSchema(db, error);
  }
  QSqlDatabase::removeDatabase("owner");
  return ok;
}

std::string GrantsFor(const char* role) {
  QFile file(QStringLiteral(QRV_LINE_GRANTS_SQL));
  if (!file.open(QIODevice::ReadOnly)) return "cannot read the grants";
  return QString::fromUtf8(file.readAll()).replace("qrv_station", role).toStdString();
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
  ASSERT_TRUE(OwnerPreparesSchema(m_server, &error)) << error.toStdString();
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
}

TEST_F(LineTest, NewerSchemaOnTheServerStopsTheStationSending) {
  QString error;
  ASSERT_TRUE(OwnerPreparesSchema(m_server, &error)) << error.toStdString();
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
