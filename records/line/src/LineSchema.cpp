#include "records/LineSchema.h"

#include <QSqlError>
#include <QSqlQuery>

#include <sys/eventfd.h>
#include <unistd.h>

#include <optional>

#include "LineLink.h"
#include "LineSchemaText.h"
#include "records/SqlErrorText.h"

namespace records {
namespace {

// From the catalog's table under the statement's snapshot: a name look-up's cache could still miss a table
// another station has just made.
constexpr const char* kHasVersionTable =
    "SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = current_schema() AND "
    "tablename = 'schema_version')";
constexpr const char* kVersion = "SELECT COALESCE(MAX(version), 0) FROM schema_version";

// Any number of stations may start at once against an empty server: they queue on this lock and all but
// the first find the schema made.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(5859841032464191045)";  // "QRV_LINE"

QString Value(const LineResult& result, int column) { return QString::fromUtf8(PQgetvalue(result.get(), 0, column)); }

int ReadVersion(LineLink& link, QString* error) {
  const LineResult exists = link.Exec(kHasVersionTable, {}, error);
  if (!exists || PQntuples(exists.get()) != 1) return -1;
  if (Value(exists, 0) != QLatin1String("t")) return 0;
  const LineResult version = link.Exec(kVersion, {}, error);
  return version && PQntuples(version.get()) == 1 ? Value(version, 0).toInt() : -1;
}

// Whether the connection's user may create tables where the schema goes; its name goes to `user`.
std::optional<bool> MayCreate(LineLink& link, QString* user, QString* error) {
  const LineResult result =
      link.Exec("SELECT has_schema_privilege(current_schema(), 'CREATE'), current_user", {}, error);
  if (!result || PQntuples(result.get()) != 1) return std::nullopt;
  *user = Value(result, 1);
  return Value(result, 0) == QLatin1String("t");
}

// In one transaction, under the lock: the version again (another station may have just made it), then every
// missing script with its version row.
bool MigrateLocked(LineLink& link, QString* error) {
  if (!link.ExecScript("BEGIN", error) || !link.Exec(kMigrationLock, {}, error)) return false;
  const int found = ReadVersion(link, error);
  if (found < 0) return false;
  for (int version = found + 1; version <= kLineSchemaVersion; ++version) {
    const QByteArray step = QByteArray(kLineSchemaSql[version - 1]) +
                            QByteArray(";\nDELETE FROM schema_version;\nINSERT INTO schema_version(version) VALUES (") +
                            QByteArray::number(version) + ')';
    if (!link.ExecScript(step, error)) return false;
  }
  return link.ExecScript("COMMIT", error);
}

QString MayNotCreate(int found, const QString& user, SchemaAsker asker) {
  if (asker == SchemaAsker::Owner)
    return QStringLiteral("the line's database has schema version %1, this qrv-records makes %2, and its user %3 may "
                          "not create it: run line-schema as the role that owns the line's schema (see the README's "
                          "records line)")
        .arg(found)
        .arg(kLineSchemaVersion)
        .arg(user);
  return QStringLiteral("[RECORDS] The line's database has schema version %1, this station needs %2, and its user %3 "
                        "may not create it: the database's owner creates it once (see the README's records line)")
      .arg(found)
      .arg(kLineSchemaVersion)
      .arg(user);
}

QString Newer(int found, SchemaAsker asker) {
  if (asker == SchemaAsker::Owner)
    return QStringLiteral("the line's database has schema version %1, newer than this qrv-records' %2: the qrv-records "
                          "of a station of that version upgrades it")
        .arg(found)
        .arg(kLineSchemaVersion);
  return QStringLiteral("[RECORDS] The line's database has schema version %1, newer than this station's %2: the "
                        "station sends nothing there until it is updated")
      .arg(found)
      .arg(kLineSchemaVersion);
}

bool Migrate(LineLink& link, int found, QString* error, SchemaAsker asker) {
  QString user;
  const std::optional<bool> mayCreate = MayCreate(link, &user, error);
  if (!mayCreate) return false;
  if (!*mayCreate) {
    *error = MayNotCreate(found, user, asker);
    return false;
  }
  if (MigrateLocked(link, error)) return true;
  // The caller drops the connection, and the server rolls back what the transaction did.
  *error = QStringLiteral("[RECORDS] line database: the schema could not be brought to version %1: %2")
               .arg(kLineSchemaVersion)
               .arg(error->trimmed());
  return false;
}

}  // namespace

int ReadLineSchemaVersion(QSqlDatabase& db, QString* error) {
  QSqlQuery query(db);
  if (!query.exec(QString::fromLatin1(kHasVersionTable)) || !query.next()) {
    *error = SqlErrorText(query.lastError());
    return -1;
  }
  if (!query.value(0).toBool()) return 0;
  if (!query.exec(QString::fromLatin1(kVersion)) || !query.next()) {
    *error = SqlErrorText(query.lastError());
    return -1;
  }
  return query.value(0).toInt();
}

bool PrepareLineSchema(LineLink& link, QString* error, SchemaAsker asker) {
  const int found = ReadVersion(link, error);
  if (found < 0) return false;
  if (found == kLineSchemaVersion) return true;
  if (found > kLineSchemaVersion) {
    *error = Newer(found, asker);
    return false;
  }
  return Migrate(link, found, error, asker);
}

bool BringLineSchema(const LineConnInfo& line, LineSchemaFound* found, QString* error) {
  // Nothing stops the owner's step but the server's answers, its connect_timeout and statement_timeout, and the
  // owner's own interrupt of the command: a migration of a large line may rightly take minutes.
  const int neverStops = eventfd(0, EFD_CLOEXEC);
  if (neverStops < 0) {
    *error = QStringLiteral("[RECORDS] line database: no event descriptor for the connection");
    return false;
  }
  bool brought = false;
  {
    LineLink link(neverStops);
    found->reached = link.Connect(line, error);
    if (found->reached) found->version = ReadVersion(link, error);
    brought = found->version >= 0 && PrepareLineSchema(link, error, SchemaAsker::Owner);
  }
  close(neverStops);
  return brought;
}

}  // namespace records
