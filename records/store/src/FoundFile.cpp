#include "FoundFile.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

#include "records/Connections.h"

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
  if (!db.open()) return false;
  for (const char* table : kRunTables)
    if (HasRows(db, QLatin1String(table))) return false;
  return true;
}

}  // namespace

bool HoldsNoRuns(const QString& path) {
  static std::atomic<int> counter{0};
  const QString name = QStringLiteral("qrv_records_found_%1").arg(counter.fetch_add(1));
  bool empty = false;
  {
    QSqlDatabase db = AddConnection(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    // Read-only never makes the file; the wait lets a program that has it open finish what it writes.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
    empty = Empty(db);
    db.close();
  }
  RemoveConnection(name);
  return empty;
}

}  // namespace records
