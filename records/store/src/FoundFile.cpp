#include "FoundFile.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <optional>

#include "ReadingConnection.h"

namespace records {
namespace {

// The runs a file holds, and the runs it counts without their record.
constexpr const char* kRunTables[] = {"runs", "unrecorded", "lost_runs"};

// Whether the table has rows; nullopt when it cannot be read.
std::optional<bool> HasRows(QSqlDatabase& db, const QLatin1String table) {
  QSqlQuery query(db);
  query.prepare(QStringLiteral("SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'table' AND name = ?"));
  query.addBindValue(table);
  if (!query.exec() || !query.next()) return std::nullopt;
  if (query.value(0).toInt() == 0) return false;
  if (!query.exec(QStringLiteral("SELECT EXISTS(SELECT 1 FROM main.%1)").arg(table)) || !query.next())
    return std::nullopt;
  return query.value(0).toBool();
}

}  // namespace

FoundRuns RunsIn(const QString& path) {
  const ReadingConnection reading(path, QStringLiteral("qrv_records_found_"));
  QSqlDatabase db = reading.Db();
  if (!db.isOpen()) return FoundRuns::Unread;
  FoundRuns found = FoundRuns::None;
  for (const char* table : kRunTables) {
    const std::optional<bool> rows = HasRows(db, QLatin1String(table));
    if (rows == true) return FoundRuns::Some;
    if (!rows) found = FoundRuns::Unread;
  }
  return found;
}

}  // namespace records
