#include "records/charts/LotList.h"
#include "records/SqlErrorText.h"

#include <QSqlError>
#include <QSqlQuery>

namespace records::charts {

std::optional<QStringList> LotList(QSqlDatabase db, QString* error) {
  // Each step asks the index for the least lot above the last one; SQLite and PostgreSQL both run it.
  QSqlQuery query(db);
  query.setForwardOnly(true);
  const bool ran = query.prepare(QStringLiteral(
                       "WITH RECURSIVE lots(lot, n) AS ("
                       " SELECT (SELECT MIN(lot) FROM runs WHERE lot > ''), 1"
                       " UNION ALL SELECT (SELECT MIN(lot) FROM runs WHERE lot > lots.lot), n + 1 FROM lots"
                       " WHERE lots.lot IS NOT NULL AND n < :most)"
                       " SELECT lot FROM lots WHERE lot IS NOT NULL")) &&
                   (query.bindValue(QStringLiteral(":most"), kMaxListedLots), query.exec());
  if (!ran) {
    *error = SqlErrorText(query.lastError());
    return std::nullopt;
  }
  QStringList lots;
  while (query.next()) lots << query.value(0).toString();
  return lots;
}

}  // namespace records::charts
