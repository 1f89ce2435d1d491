#include "records/RecordedAfter.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "ReadingConnection.h"
#include "records/CarryUnderWay.h"

namespace records {

std::optional<RecordedRuns> RunsRecordedAfter(const QString& recordsPath, int site, const QString& lot,
                                              qint64 afterUtcMs, QString* error) {
  // A carry under way holds the runs in a file of its own until it takes the path.
  if (const QString carrying = CarryUnderWay(recordsPath); !carrying.isEmpty()) {
    if (error != nullptr) *error = carrying;
    return std::nullopt;
  }
  if (!QFileInfo(recordsPath).isFile()) return RecordedRuns{};
  const ReadingConnection reading(recordsPath, QStringLiteral("qrv_records_after_"));
  QSqlQuery query(reading.Db());
  query.prepare(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(passed = 1), 0), COALESCE(MAX(end_utc_ms), 0)"
                               " FROM runs WHERE site = ? AND lot = ? AND end_utc_ms > ?"));
  query.addBindValue(site);
  query.addBindValue(lot);
  query.addBindValue(afterUtcMs);
  if (!reading.IsOpen() || !query.exec() || !query.next()) {
    if (error != nullptr) *error = query.lastError().text();
    return std::nullopt;
  }
  return RecordedRuns{query.value(0).toLongLong(), query.value(1).toLongLong(), query.value(2).toLongLong()};
}

}  // namespace records
