/*
 * Test helpers for a line-records server. AskLine opens a named connection, runs a query callback
 * and turns its result into a short string that tests can compare. Several functions build SQL
 * text that grants a station role, assigns machines, or moves station and file ownership between
 * roles, splicing their arguments directly into quoted literals. The LineTest fixture brings up
 * the server in SetUp, then counts rows, creates roles and starts forwarders against it. PrintTo
 * lets gtest show a LineState in failure messages.
 */
#include "LineTestFixture.h"

#include <QFile>

#include <ostream>

#include "LineOpen.h"
#include "qrv_test/line_schema_owner.h"
#include "records/Connections.h"

namespace qrv::test {

std::string AskLine(const std::string& conninfo, const std::function<std::string(const records::Query&)>& ask) {
  std::string said;
  {
    QString error;
    const std::optional<QSqlDatabase> line =
        records::cli::OpenLineDatabase(QString::fromStdString(conninfo), "line_asked", &error);
    said = line ? ask(records::Query(*line)) : "<" + error.toStdString() + ">";
  }
  records::RemoveConnection("line_asked");
  return said;
}

std::string Gap(const records::Query& query) {
  // Each row becomes "kind:runs " with a trailing space, so for example two rows render as "lost:2
  // A:5 ".
  const auto gap = query.UnrecordedBySite({});
  if (!gap) return "<" + query.Error().toStdString() + ">";
  std::string said;
  for (const records::Unrecorded& row : *gap) {
    // lostWithDamage wins over itemsUnread, and only rows with neither flag show their site
    // letter.
    const std::string kind = row.lostWithDamage ? "lost" : row.itemsUnread ? "items" : row.siteLetter.toStdString();
    said += kind + ":" + std::to_string(row.runs) + " ";
  }
  return said;
}

std::string LineGap(const std::string& conninfo) { return AskLine(conninfo, Gap); }

std::string StationGrants(const std::string& role) {
  QFile file(QStringLiteral(QRV_LINE_GRANTS_SQL));
  if (!file.open(QIODevice::ReadOnly)) return "cannot read the grants";
  // Every occurrence of qrv_station in the grants script is replaced, so the same file grants to
  // any role name.
  return QString::fromUtf8(file.readAll()).replace("qrv_station", QString::fromStdString(role)).toStdString();
}

std::string GiveMachine(const std::string& role, const std::string& machine) {
  return "INSERT INTO station_machines(role_name, machine_name) VALUES ('" + role + "', '" + machine + "')";
}

// Hands the station id to the role, then clears station_id on runs, lost_runs and unrecorded rows
// whose machine is not assigned to that role, all in one transaction.
std::string GiveStationId(const std::string& role, const QString& id) {
  const auto setApart = [&](const std::string& table) {
    return "UPDATE " + table + " SET station_id = NULL WHERE station_id = '" + id.toStdString() +
           "' AND NOT EXISTS (SELECT 1 FROM station_machines m WHERE m.role_name = '" + role +
           "' AND m.machine_name = " + table + ".machine_name)";
  };
  return "BEGIN; UPDATE station_owners SET owner_role = '" + role + "' WHERE station_id = '" + id.toStdString() +
         "'; " + setApart("runs") + "; " + setApart("lost_runs") + "; " + setApart("unrecorded") + "; COMMIT";
}

// Clears the station id only on rows whose file_id appears in runs under the clone machine.
// Because only station_id changes, the later subqueries still find those files in runs.
std::string PartClone(const QString& id, const std::string& clone) {
  const auto setApart = [&](const std::string& table) {
    return "UPDATE " + table + " SET station_id = NULL WHERE station_id = '" + id.toStdString() +
           "' AND file_id IN (SELECT file_id FROM runs WHERE machine_name = '" + clone + "')";
  };
  return "BEGIN; " + setApart("runs") + "; " + setApart("lost_runs") + "; " + setApart("unrecorded") + "; COMMIT";
}

std::string MoveStation(const std::string& from, const std::string& to, const std::string& machine) {
  // %1 is filled with a column name by QString::arg, giving the ids seen on that machine in either
  // runs or lost_runs.
  const std::string sent = "(SELECT %1 FROM runs WHERE machine_name = '" + machine + "' UNION SELECT %1 FROM lost_runs "
                           "WHERE machine_name = '" + machine + "')";
  const auto of = [&](const char* column) { return QString::fromStdString(sent).arg(column).toStdString(); };
  // Moves the machine to the new role, then moves only the station and file ownerships that the
  // old role held for ids seen on that machine.
  return "BEGIN; UPDATE station_machines SET role_name = '" + to + "' WHERE role_name = '" + from +
         "' AND machine_name = '" + machine + "'; UPDATE station_owners SET owner_role = '" + to +
         "' WHERE owner_role = '" + from + "' AND station_id IN " + of("station_id") +
         "; UPDATE file_owners SET owner_role = '" + to + "' WHERE owner_role = '" + from + "' AND file_id IN " +
         of("file_id") + "; COMMIT";
}

std::string LineTest::Figures(const QString& station) {
  // The result reads like "7/10, 2 without record", where the last number sums runs over every
  // unrecorded row for the station.
  return AskLine(m_server.ConnInfo(), [&](const records::Query& query) {
    records::Span span;
    span.station = station;
    const auto total = query.Total(span);
    const auto gap = query.UnrecordedBySite(span);
    if (!total || !gap) return "<" + query.Error().toStdString() + ">";
    qint64 unrecorded = 0;
    for (const records::Unrecorded& row : *gap) unrecorded += row.runs;
    return std::to_string(total->passed) + "/" + std::to_string(total->runs) + ", " + std::to_string(unrecorded) +
           " without record";
  });
}

void LineTest::SetUp() { ASSERT_TRUE(m_server.Init()) << m_server.Error(); }

long long LineTest::ServerRuns(const QString& fileId) {
  // Returns -1 when the count query yields no value.
  return m_server.Number("SELECT count(*) FROM runs WHERE file_id = '" + fileId.toStdString() + "'").value_or(-1);
}

long long LineTest::ServerItems(const QString& fileId) {
  return m_server.Number("SELECT count(*) FROM run_items WHERE file_id = '" + fileId.toStdString() + "'").value_or(-1);
}

::testing::AssertionResult LineTest::MakeStationRole(const std::string& role) {
  QString error;
  // The schema must be prepared before the role and its grants are created, and the chain stops at
  // the first failing statement.
  if (!OwnerPreparesLineSchema(m_server, &error)) return ::testing::AssertionFailure() << error.toStdString();
  if (!m_server.Exec("CREATE ROLE " + role + " LOGIN; GRANT USAGE ON SCHEMA public TO " + role) ||
      !m_server.Exec(StationGrants(role)) || !m_server.Exec(GiveMachine(role, kFileMachine)))
    return ::testing::AssertionFailure() << m_server.Error();
  return ::testing::AssertionSuccess();
}

std::unique_ptr<records::LineForwarder> LineTest::Forwarder(const QString& file, const std::string& user, LogLines* log,
                                                            qint64 batchRuns, std::function<bool(qint64)> afterCommit) {
  records::LineForwarderOptions options;
  options.recordsFile = file;
  options.conninfo = QString::fromStdString(m_server.ConnInfo(user));
  if (log) options.log = log->Sink();
  options.poll = std::chrono::milliseconds(20);
  options.retry = std::chrono::milliseconds(50);
  options.batchRuns = batchRuns;
  options.statementTimeout = m_statementTimeout;
  options.afterServerCommit = std::move(afterCommit);
  auto forwarder = std::make_unique<records::LineForwarder>(std::move(options));
  QString error;
  // EXPECT rather than ASSERT, so the forwarder is still returned when Start fails and the test
  // continues.
  EXPECT_TRUE(forwarder->Start(&error)) << error.toStdString();
  return forwarder;
}

}  // namespace qrv::test

namespace records {
void PrintTo(const LineState& state, std::ostream* out) {
  *out << "{connected " << state.connected << ", waiting " << state.waiting << ", error \""
       << state.lastError.toStdString() << "\" since " << state.errorSinceUtcMs << "}";
}
}  // namespace records
