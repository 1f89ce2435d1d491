#include "ServerSide.h"

#include <libpq-fe.h>

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>

namespace records {
namespace {

// One statement, so one transaction, a batch: the runs the server lacks go in, and the items of those runs
// only (a run the server has came with its items in its own batch). The rows travel as one JSON array a
// table, spread by the server over the table's own columns; a column the file has and the server lacks is
// ignored. The arrays go as parameters of libpq's own, which the driver would otherwise quote into the text.
constexpr const char* kInsertBatch =
    "WITH new_runs AS (INSERT INTO runs SELECT * FROM json_populate_recordset(NULL::runs, $1::json) "
    "ON CONFLICT DO NOTHING RETURNING run_no), "
    "new_items AS (INSERT INTO run_items SELECT i.* FROM json_populate_recordset(NULL::run_items, $2::json) i "
    "WHERE i.run_no IN (SELECT run_no FROM new_runs) RETURNING 1) "
    "SELECT (SELECT count(*) FROM new_runs), (SELECT count(*) FROM new_items)";

struct ResultClear {
  void operator()(PGresult* result) const { PQclear(result); }
};

// The driver's own libpq connection (its meta-type is named after libpq's struct).
PGconn* Native(const QSqlDatabase& db) {
  const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
  const char* type = handle.isValid() ? handle.typeName() : "";
  if (qstrcmp(type, "pg_conn*") != 0 && qstrcmp(type, "PGconn*") != 0) return nullptr;
  return *static_cast<PGconn* const*>(handle.constData());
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

bool BeginBatch(QSqlDatabase& db, const Batch& batch, QString* error) {
  PGconn* connection = Native(db);
  const char* const values[] = {batch.runsJson.constData(), batch.items > 0 ? batch.itemsJson.constData() : "[]"};
  if (connection && PQsendQueryParams(connection, kInsertBatch, 2, nullptr, values, nullptr, nullptr, 0) == 1)
    return true;
  *error = QStringLiteral("[RECORDS] line database: sending a batch: %1")
               .arg(connection ? QString::fromUtf8(PQerrorMessage(connection)).trimmed()
                               : QStringLiteral("the connection is gone"));
  return false;
}

bool FinishBatch(QSqlDatabase& db, qint64* inserted, QString* error) {
  PGconn* connection = Native(db);
  bool added = false;
  // Every result of the statement is taken, so the connection is free for the next one.
  while (connection) {
    const std::unique_ptr<PGresult, ResultClear> result(PQgetResult(connection));
    if (!result) break;
    if (PQresultStatus(result.get()) == PGRES_TUPLES_OK && PQntuples(result.get()) == 1) {
      *inserted = QByteArray(PQgetvalue(result.get(), 0, 0)).toLongLong();
      added = true;
    } else {
      *error = QString::fromUtf8(PQresultErrorMessage(result.get())).trimmed();
    }
  }
  if (added) return true;
  *error = QStringLiteral("[RECORDS] line database: adding a batch: %1")
               .arg(error->isEmpty() && connection ? QString::fromUtf8(PQerrorMessage(connection)).trimmed() : *error);
  return false;
}

}  // namespace records
