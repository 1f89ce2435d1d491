/*
 * Describes where a records file lives, and adds the station row that gives a file its new id and
 * first run number.
 */
#include "records/FileIds.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSysInfo>
#include <QVariant>

#include "StationId.h"

namespace records {

QString FileHome(const QString& folder) {
  const QFileInfo info(folder);
  const QString path = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
  return QStringLiteral("host %1 machine %2 folder %3")
      .arg(QSysInfo::machineHostName(), QString::fromLatin1(QSysInfo::machineUniqueId().toHex()), path);
}

QString StartFileId(QSqlDatabase& db, const QString& stationId, const QString& home, std::optional<qint64> firstRunNo,
                    QSqlError* error) {
  QSqlQuery query(db);
  // Without a given first run number, a station table that already has a row starts the new id one
  // past the highest number in runs and lost_runs. Highs of 40 and 37 give 41, and both tables
  // empty give 1. An empty station table starts at 1.
  query.prepare(QStringLiteral(
      "INSERT INTO station(station_id, file_id, created_utc_ms, first_run_no, home) VALUES(?, ?, ?, COALESCE(?, "
      "CASE WHEN EXISTS (SELECT 1 FROM station) THEN (SELECT COALESCE(MAX(n), 0) + 1 FROM (SELECT MAX(run_no) AS n "
      "FROM runs UNION ALL SELECT MAX(run_no) FROM lost_runs)) ELSE 1 END), ?)"));
  const QString fileId = NewId();
  query.addBindValue(stationId);
  query.addBindValue(fileId);
  query.addBindValue(QDateTime::currentMSecsSinceEpoch());
  query.addBindValue(firstRunNo ? QVariant(*firstRunNo) : QVariant(QMetaType::fromType<qint64>()));
  query.addBindValue(home);
  if (query.exec()) return fileId;
  *error = query.lastError();
  return {};
}

}  // namespace records
