#include "records/LineSchema.h"

#include <QSqlError>
#include <QSqlQuery>

#include <optional>

#include "LineSchemaText.h"
#include "records/Schema.h"

namespace records {
namespace {

// Any number of stations may start at once against an empty server: they queue on this lock and all but
// the first find the schema made.
constexpr qint64 kMigrationLock = 0x5152565F4C494E45;  // "QRV_LINE"

// The steps of the line's schema, in order; the last one's version is kLineSchemaVersion.
const std::vector<MigrationStep>& LineMigrations() {
  static const std::vector<MigrationStep> steps = {
      {1, [](QSqlDatabase& db, QString* error) { return ExecScript(db, QString::fromUtf8(kLineSchemaV1Sql), error); }},
  };
  return steps;
}

bool RunStep(QSqlDatabase& db, const MigrationStep& step, QString* error) {
  return step.apply(db, error) &&
         ExecScript(db, QStringLiteral("DELETE FROM schema_version; INSERT INTO schema_version(version) VALUES (%1)")
                            .arg(step.to),
                    error);
}

// Whether the connection's user may create tables where the schema goes; its name goes to `user`.
std::optional<bool> MayCreate(QSqlDatabase& db, QString* user, QString* error) {
  QSqlQuery query(db);
  if (!query.exec(QStringLiteral("SELECT has_schema_privilege(current_schema(), 'CREATE'), current_user")) ||
      !query.next()) {
    *error = query.lastError().text();
    return std::nullopt;
  }
  *user = query.value(1).toString();
  return query.value(0).toBool();
}

// Under the lock: the version again (another station may have just made it), then every missing script.
bool MigrateLocked(QSqlDatabase& db, QString* error) {
  QSqlQuery lock(db);
  lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
  lock.addBindValue(kMigrationLock);
  if (!lock.exec()) {
    *error = lock.lastError().text();
    return false;
  }
  const int found = ReadLineSchemaVersion(db, error);
  if (found < 0) return false;
  for (const MigrationStep& step : LineMigrations())
    if (step.to > found && !RunStep(db, step, error)) return false;
  return true;
}

bool Migrate(QSqlDatabase& db, int found, QString* error) {
  QString user;
  const std::optional<bool> mayCreate = MayCreate(db, &user, error);
  if (!mayCreate) return false;
  if (!*mayCreate) {
    *error = QStringLiteral(
                 "[RECORDS] The line's database has schema version %1, this station needs %2, and its user %3 may "
                 "not create it: the database's owner creates it once (see the README's records line)")
                 .arg(found)
                 .arg(kLineSchemaVersion)
                 .arg(user);
    return false;
  }
  if (!db.transaction()) {
    *error = db.lastError().text();
  } else if (MigrateLocked(db, error) && db.commit()) {
    return true;
  } else {
    if (error->isEmpty()) *error = db.lastError().text();
    db.rollback();
  }
  *error = QStringLiteral("[RECORDS] line database: the schema could not be brought to version %1: %2")
               .arg(kLineSchemaVersion)
               .arg(error->trimmed());
  return false;
}

}  // namespace

int ReadLineSchemaVersion(QSqlDatabase& db, QString* error) {
  QSqlQuery query(db);
  // From the catalog's table under the statement's snapshot: a name look-up's cache could still miss a table
  // another station has just made.
  if (!query.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = "
                                 "current_schema() AND tablename = 'schema_version')")) ||
      !query.next()) {
    *error = query.lastError().text();
    return -1;
  }
  if (!query.value(0).toBool()) return 0;
  if (!query.exec(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_version")) || !query.next()) {
    *error = query.lastError().text();
    return -1;
  }
  return query.value(0).toInt();
}

bool PrepareLineSchema(QSqlDatabase& db, QString* error) {
  const int found = ReadLineSchemaVersion(db, error);
  if (found < 0) return false;
  if (found == kLineSchemaVersion) return true;
  if (found > kLineSchemaVersion) {
    *error = QStringLiteral(
                 "[RECORDS] The line's database has schema version %1, newer than this station's %2: the station "
                 "sends nothing there until it is updated")
                 .arg(found)
                 .arg(kLineSchemaVersion);
    return false;
  }
  return Migrate(db, found, error);
}

}  // namespace records
