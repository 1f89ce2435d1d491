#include "ServerSide.h"

#include <QSqlError>
#include <QSqlQuery>

namespace records {
namespace {

// The rows travel as one JSON array a table: the server spreads it over the table's own columns, so a
// batch is two statements whatever its size, and a column the file has and the server lacks is ignored.
bool InsertRows(QSqlDatabase& db, const char* table, const QByteArray& json, qint64* inserted, QString* error) {
  QSqlQuery query(db);
  query.prepare(QStringLiteral("INSERT INTO %1 SELECT * FROM json_populate_recordset(NULL::%1, CAST(? AS json)) "
                               "ON CONFLICT DO NOTHING")
                    .arg(QLatin1String(table)));
  query.addBindValue(QString::fromUtf8(json));
  if (!query.exec()) {
    *error = QStringLiteral("[RECORDS] line database: adding %1: %2")
                 .arg(QLatin1String(table), query.lastError().text().trimmed());
    return false;
  }
  if (inserted) *inserted = query.numRowsAffected();
  return true;
}

}  // namespace

std::optional<qint64> ServerUpto(QSqlDatabase& db, const QString& fileId, QString* error) {
  QSqlQuery query(db);
  query.prepare(QStringLiteral("SELECT COALESCE(MAX(run_no), 0) FROM runs WHERE file_id = ?"));
  query.addBindValue(fileId);
  if (!query.exec() || !query.next()) {
    *error = QStringLiteral("[RECORDS] line database: reading where this file's runs stand: %1")
                 .arg(query.lastError().text().trimmed());
    return std::nullopt;
  }
  return query.value(0).toLongLong();
}

bool SendBatch(QSqlDatabase& db, const Batch& batch, qint64* inserted, QString* error) {
  if (!db.transaction()) {
    *error = QStringLiteral("[RECORDS] line database: %1").arg(db.lastError().text().trimmed());
    return false;
  }
  const bool added = InsertRows(db, "runs", batch.runsJson, inserted, error) &&
                     (batch.items == 0 || InsertRows(db, "run_items", batch.itemsJson, nullptr, error));
  if (added && db.commit()) return true;
  if (added) *error = QStringLiteral("[RECORDS] line database: committing a batch: %1").arg(db.lastError().text().trimmed());
  db.rollback();
  return false;
}

}  // namespace records
