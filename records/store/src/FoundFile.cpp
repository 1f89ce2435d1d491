#include "FoundFile.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include "ReadingConnection.h"

namespace records {
namespace {

// The runs a file holds, and the runs it counts without their record.
constexpr const char* kRunTables[] = {"runs", "unrecorded", "lost_runs"};

// A table that cannot be read is taken to have rows.
bool HasRows(QSqlDatabase& db, const QLatin1String table) {
  QSqlQuery query(db);
  query.prepare(QStringLiteral("SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'table' AND name = ?"));
  query.addBindValue(table);
  if (!query.exec() || !query.next()) return true;
  if (query.value(0).toInt() == 0) return false;
  return !query.exec(QStringLiteral("SELECT EXISTS(SELECT 1 FROM main.%1)").arg(table)) || !query.next() ||
         query.value(0).toBool();
}

bool Empty(QSqlDatabase& db) {
  if (!db.isOpen()) return false;
  for (const char* table : kRunTables)
    if (HasRows(db, QLatin1String(table))) return false;
  return true;
}

}  // namespace

bool HoldsNoRuns(const QString& path) {
  const ReadingConnection reading(path, QStringLiteral("qrv_records_found_"));
  QSqlDatabase db = reading.Db();
  return Empty(db);
}

}  // namespace records
