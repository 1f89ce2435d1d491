/*
 * Brings a records file's schema up to the newest version by running numbered migration steps in
 * order. FileVersion reads where the file stands: 0 with no version table or an empty one, -1 on
 * error. Migrate refuses a file newer than the last step, then runs each step above the file's
 * version in a transaction of its own that also rewrites the version row. A failed step rolls
 * back, so the file stays at the last version that committed.
 */
#include "records/Schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "SchemaText.h"
#include "records/SqlErrorText.h"

namespace records {
namespace {

// On failure the error names the first 80 characters of the statement, its whitespace collapsed,
// so a failing statement of a long script can be told apart.
bool Exec(QSqlDatabase& db, const QString& sql, QString* error) {
  QSqlQuery query(db);
  if (query.exec(sql)) return true;
  *error = QStringLiteral("%1: %2").arg(sql.simplified().left(80), SqlErrorText(query.lastError()));
  return false;
}

// The table keeps one row: all old rows are deleted before the new version goes in.
bool SetVersion(QSqlDatabase& db, int version, QString* error) {
  return Exec(db, QStringLiteral("DELETE FROM schema_version"), error) &&
         Exec(db, QStringLiteral("INSERT INTO schema_version(version) VALUES(%1)").arg(version), error);
}

bool RunStep(QSqlDatabase& db, const MigrationStep& step, QString* error) {
  // BEGIN IMMEDIATE takes the write lock before any statement of the step runs.
  if (!Exec(db, QStringLiteral("BEGIN IMMEDIATE"), error)) return false;
  // The version table itself comes with the first step; a later step finds it there.
  const bool done = step.apply(db, error) && SetVersion(db, step.to, error) &&
                    Exec(db, QStringLiteral("COMMIT"), error);
  if (!done) {
    QString ignored;
    // The rollback's own error is dropped, so the step's error is the one the caller sees.
    Exec(db, QStringLiteral("ROLLBACK"), &ignored);
    *error = QStringLiteral("upgrade to version %1 failed: %2").arg(step.to).arg(*error);
  }
  return done;
}

}  // namespace

bool ExecScript(QSqlDatabase& db, const QString& sql, QString* error) {
  // The split is on every ';', so a statement may hold no ';' of its own.
  for (const QString& statement : sql.split(QLatin1Char(';'))) {
    const QString trimmed = statement.trimmed();
    // A piece of comments only is no statement.
    bool onlyComments = true;
    for (const QString& line : trimmed.split(QLatin1Char('\n')))
      if (!line.trimmed().isEmpty() && !line.trimmed().startsWith(QLatin1String("--"))) onlyComments = false;
    if (onlyComments) continue;
    if (!Exec(db, trimmed, error)) return false;
  }
  return true;
}

const std::vector<MigrationStep>& Migrations() {
  const auto script = [](int to, const char* sql) {
    return MigrationStep{to, [sql](QSqlDatabase& db, QString* error) {
                           return ExecScript(db, QString::fromUtf8(sql), error);
                         }};
  };
  // Built once, at the first call; the last step's number is the newest version Migrate accepts.
  static const std::vector<MigrationStep> steps = {
      script(1, kSchemaV1Sql),
      script(2, kSchemaFileHomesSql),
      script(3, kSchemaUnrecordedSql),
      script(4, kSchemaLostRunsSql),
      script(5, kSchemaItemsUnreadSql),
      script(6, kSchemaLineUnrecordedSql),
  };
  return steps;
}

int FileVersion(QSqlDatabase& db, QString* error) {
  QSqlQuery query(db);
  if (!query.exec(QStringLiteral(
          "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'")) ||
      !query.next()) {
    *error = SqlErrorText(query.lastError());
    return -1;
  }
  if (query.value(0).toInt() == 0) return 0;
  if (!query.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) || !query.next()) {
    *error = SqlErrorText(query.lastError());
    return -1;
  }
  // MAX over an empty table is NULL, which counts as version 0.
  return query.value(0).isNull() ? 0 : query.value(0).toInt();
}

QString TooNewText(int version, int newest) {
  return QStringLiteral("the records file is of version %1, newer than this program's %2").arg(version).arg(newest);
}

MigrateResult Migrate(QSqlDatabase& db, const std::vector<MigrationStep>& steps, QString* error) {
  const int version = FileVersion(db, error);
  if (version < 0) return MigrateResult::Failed;
  const int newest = steps.empty() ? 0 : steps.back().to;
  if (version > newest) {
    *error = TooNewText(version, newest);
    return MigrateResult::TooNew;
  }
  for (const MigrationStep& step : steps) {
    // A file at version 3 skips steps 1 to 3 and runs 4, 5 and 6.
    if (step.to <= version) continue;
    if (!RunStep(db, step, error)) return MigrateResult::Failed;
  }
  return MigrateResult::Ok;
}

}  // namespace records
