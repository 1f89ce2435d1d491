#pragma once
// The records file's schema version and the runner that brings an older file up to it in place.

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <vector>

namespace records {

inline constexpr int kSchemaVersion = 6;

// One step brings a file from version `to - 1` to `to`; it runs inside the runner's transaction.
struct MigrationStep {
  int to = 0;
  std::function<bool(QSqlDatabase& db, QString* error)> apply;
};

// The steps of this program, in order.
const std::vector<MigrationStep>& Migrations();

// The file's version: 0 for a file without a version row (new, or made before versions were kept),
// -1 when it cannot be read (error says why).
int FileVersion(QSqlDatabase& db, QString* error);

enum class MigrateResult { Ok, TooNew, Failed };

// What a program whose newest version is `newest` says of a file of a newer `version`.
QString TooNewText(int version, int newest);

// Runs every step above the file's version, each in its own transaction with the new version row, so a step
// that fails leaves the file at the version before it with every record it had. A file newer than the last
// step is refused untouched.
MigrateResult Migrate(QSqlDatabase& db, const std::vector<MigrationStep>& steps, QString* error);

// Runs each ';'-separated statement of `sql`; stops at the first failure.
bool ExecScript(QSqlDatabase& db, const QString& sql, QString* error);

}  // namespace records
