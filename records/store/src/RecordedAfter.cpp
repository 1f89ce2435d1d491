#include "records/RecordedAfter.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "ReadingConnection.h"
#include "records/CarryUnderWay.h"
#include "records/SqlErrorText.h"

namespace records {
namespace {

// One pass over the lot's runs: each run is held to its own site's time. The file is the station's, shared by
// every model it tests and kept across a copy from another station: only this station's runs of the model count.
QString GroupedSql(int asked) {
  QStringList sites;
  for (int i = 0; i < asked; ++i) sites << QStringLiteral("(?, ?, ?)");
  return QStringLiteral("WITH asked(site, after, counted) AS (VALUES %1) "
                        "SELECT r.site, COUNT(*), COALESCE(SUM(r.passed = 1), 0), MAX(r.end_utc_ms) FROM runs r "
                        "JOIN asked a ON r.site = a.site WHERE r.lot = ? AND r.model = ? AND r.end_utc_ms > a.after "
                        "AND r.start_utc_ms <> a.counted AND r.end_utc_ms <= ? "
                        "AND r.station_id = (SELECT station_id FROM station ORDER BY rowid DESC LIMIT 1) "
                        "GROUP BY r.site")
      .arg(sites.join(QLatin1String(", ")));
}

}  // namespace

std::optional<std::vector<RecordedRuns>> RunsRecordedAfter(const QString& recordsPath, const CountedRuns& whose,
                                                           const std::vector<qint64>& afterUtcMsBySite,
                                                           const std::vector<qint64>& lastStartBySite,
                                                           QString* error) {
  std::vector<RecordedRuns> found(afterUtcMsBySite.size());
  QVariantList values;
  for (std::size_t site = 0; site < afterUtcMsBySite.size(); ++site) {
    if (afterUtcMsBySite[site] <= 0) continue;
    const qint64 counted = site < lastStartBySite.size() ? lastStartBySite[site] : 0;
    values << QVariant(static_cast<qint64>(site)) << QVariant(afterUtcMsBySite[site]) << QVariant(counted);
  }
  if (values.isEmpty()) return found;
  // A carry under way holds the runs in a file of its own until it takes the path.
  if (const QString carrying = CarryUnderWay(recordsPath); !carrying.isEmpty()) {
    if (error != nullptr) *error = carrying;
    return std::nullopt;
  }
  if (!QFileInfo(recordsPath).isFile()) return found;
  const ReadingConnection reading(recordsPath, QStringLiteral("qrv_records_after_"));
  QSqlQuery query(reading.Db());
  query.prepare(GroupedSql(static_cast<int>(values.size() / 3)));
  for (const QVariant& value : values) query.addBindValue(value);
  query.addBindValue(whose.lot);
  query.addBindValue(whose.model);
  query.addBindValue(whose.endedByUtcMs);
  if (!reading.IsOpen() || !query.exec()) {
    if (error != nullptr) *error = SqlErrorText(query.lastError());
    return std::nullopt;
  }
  while (query.next()) {
    const qint64 site = query.value(0).toLongLong();
    if (site < 0 || site >= static_cast<qint64>(found.size())) continue;
    found[static_cast<std::size_t>(site)] = {query.value(1).toLongLong(), query.value(2).toLongLong(),
                                             query.value(3).toLongLong()};
  }
  return found;
}

}  // namespace records
