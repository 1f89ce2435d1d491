#include "StationSide.h"

#include <sys/stat.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

#include <limits>

namespace records {
namespace {

// A site's commit waits for our write lock at most this long; ours waits for theirs as long.
constexpr int kBusyTimeoutMs = 5000;

QJsonValue JsonOf(const QVariant& value) {
  if (value.isNull()) return QJsonValue(QJsonValue::Null);
  switch (value.typeId()) {
    case QMetaType::QByteArray:  // bytea's hex input form
      return QString::fromLatin1("\\x" + value.toByteArray().toHex());
    case QMetaType::LongLong:
    case QMetaType::Int:
      return QJsonValue(value.toLongLong());
    case QMetaType::Double:
      return QJsonValue(value.toDouble());
    default:
      return QJsonValue(value.toString());
  }
}

QJsonObject RowOf(const QSqlRecord& record, const QString& fileId) {
  QJsonObject row;
  row.insert(QStringLiteral("file_id"), fileId);
  for (int i = 0; i < record.count(); ++i) row.insert(record.fieldName(i), JsonOf(record.value(i)));
  return row;
}

bool Fail(const QSqlQuery& query, const char* what, QString* error) {
  *error = QStringLiteral("[RECORDS] station's records file: %1: %2")
               .arg(QLatin1String(what), query.lastError().text().trimmed());
  return false;
}

std::optional<qint64> Scalar(QSqlDatabase& db, const QString& sql, qint64 bound, const char* what, QString* error) {
  QSqlQuery query(db);
  query.prepare(sql);
  if (bound >= 0) query.addBindValue(bound);
  if (!query.exec()) return Fail(query, what, error), std::nullopt;
  return query.next() ? query.value(0).toLongLong() : 0;
}

// The runs after `after` and before `below`, oldest first.
bool ReadRuns(QSqlDatabase& db, const QString& fileId, qint64 after, qint64 below, qint64 maxRuns, Batch* batch,
              QString* error) {
  QSqlQuery query(db);
  query.setForwardOnly(true);
  query.prepare(QStringLiteral("SELECT * FROM runs WHERE run_no > ? AND run_no < ? ORDER BY run_no LIMIT ?"));
  query.addBindValue(after);
  query.addBindValue(below);
  query.addBindValue(maxRuns);
  if (!query.exec()) return Fail(query, "reading runs", error);
  QJsonArray rows;
  while (query.next()) {
    if (rows.isEmpty()) batch->firstRunNo = query.value(QStringLiteral("run_no")).toLongLong();
    rows.append(RowOf(query.record(), fileId));
    batch->lastRunNo = query.value(QStringLiteral("run_no")).toLongLong();
  }
  batch->runs = rows.size();
  batch->runsJson = QJsonDocument(rows).toJson(QJsonDocument::Compact);
  return true;
}

// The items of the batch's runs; -1 when they all fit, else the run at which they overflow.
std::optional<qint64> ReadItems(QSqlDatabase& db, const QString& fileId, Batch* batch, QString* error) {
  QSqlQuery query(db);
  query.setForwardOnly(true);
  query.prepare(QStringLiteral(
      "SELECT * FROM run_items WHERE run_no >= ? AND run_no <= ? ORDER BY run_no, idx LIMIT ?"));
  query.addBindValue(batch->firstRunNo);
  query.addBindValue(batch->lastRunNo);
  query.addBindValue(kMaxItemsPerBatch + 1);
  if (!query.exec()) return Fail(query, "reading items", error), std::nullopt;
  QJsonArray rows;
  while (query.next()) {
    if (rows.size() == kMaxItemsPerBatch) return query.value(QStringLiteral("run_no")).toLongLong();
    rows.append(RowOf(query.record(), fileId));
  }
  batch->items = rows.size();
  batch->itemsJson = QJsonDocument(rows).toJson(QJsonDocument::Compact);
  return -1;
}

}  // namespace

bool OpenStation(QSqlDatabase& db, const QString& file, const QString& connection, QString* error) {
  if (!db.isValid()) db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
  // mode=rw: the store makes the file; an empty one of ours in its place would be a file without an id.
  db.setDatabaseName(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
  db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
  if (!db.open()) {
    *error = QStringLiteral("[RECORDS] cannot open the station's records file %1: %2")
                 .arg(file, db.lastError().text().trimmed());
    return false;
  }
  // The mark is only a shortcut (the server's own newest run decides where sending resumes), so its write
  // need not wait for the disk and holds the file's write lock for the least time.
  QSqlQuery pragma(db);
  if (!pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"))) return Fail(pragma, "setting up", error);
  return true;
}

QString StationFileId(QSqlDatabase& db, QString* error) {
  QSqlQuery query(db);
  if (!db.tables().contains(QStringLiteral("station"))) return {};
  if (!query.exec(QStringLiteral("SELECT file_id FROM station"))) return Fail(query, "reading its id", error), QString();
  return query.next() ? query.value(0).toString() : QString();
}

quint64 FileIdentity(const QString& path) {
  struct stat status {};
  return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? static_cast<quint64>(status.st_ino) : 0;
}

qint64 ReadMark(QSqlDatabase& db, QString* error) {
  return Scalar(db, QStringLiteral("SELECT COALESCE(MAX(forwarded_upto), 0) FROM line_mark"), -1, "reading the mark",
                error)
      .value_or(-1);
}

bool WriteMark(QSqlDatabase& db, qint64 upto, QString* error) {
  QSqlQuery query(db);
  query.prepare(QStringLiteral("UPDATE line_mark SET forwarded_upto = ?"));
  query.addBindValue(upto);
  if (!query.exec()) return Fail(query, "writing the mark", error);
  if (query.numRowsAffected() > 0) return true;
  query.prepare(QStringLiteral("INSERT INTO line_mark(forwarded_upto) VALUES (?)"));
  query.addBindValue(upto);
  return query.exec() || Fail(query, "writing the mark", error);
}

qint64 CountAfter(QSqlDatabase& db, qint64 after, QString* error) {
  return Scalar(db, QStringLiteral("SELECT COUNT(*) FROM runs WHERE run_no > ?"), after, "counting waiting runs", error)
      .value_or(-1);
}

std::optional<Batch> ReadBatch(QSqlDatabase& db, const QString& fileId, qint64 after, qint64 maxRuns, QString* error) {
  qint64 below = std::numeric_limits<qint64>::max();
  for (;;) {
    Batch batch;
    batch.lastRunNo = after;
    if (!ReadRuns(db, fileId, after, below, maxRuns, &batch, error)) return std::nullopt;
    if (batch.runs == 0) return batch;
    const std::optional<qint64> overflow = ReadItems(db, fileId, &batch, error);
    if (!overflow) return std::nullopt;
    if (*overflow < 0) return batch;
    // The items of the runs before the overflowing one fit: the batch ends before it.
    if (*overflow == batch.firstRunNo) {
      *error = QStringLiteral("[RECORDS] run %1 of the station's records file has more than %2 items: it is not sent")
                   .arg(*overflow)
                   .arg(kMaxItemsPerBatch);
      return std::nullopt;
    }
    below = *overflow;
  }
}

}  // namespace records
