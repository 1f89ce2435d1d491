/*
 * Reads every figure of a yield report for one span from the database inside a transaction, and
 * turns shares and unrecorded-run notes into text. ReadFigures starts the transaction, and ReadAll
 * calls the Query methods in a fixed order. At the first failure the reads stop and the query's
 * error text is copied out. The transaction is rolled back whether the reads succeed or fail.
 * Percent and UnrecordedText format the results for the report.
 */
#include "records/charts/YieldFigures.h"

#include <QStringList>

namespace records::charts {
namespace {

// On success the value is moved into the field. On nullopt the query's error text is stored and
// false is returned, leaving the field as it was.
template <typename T>
bool Take(std::optional<T> read, T& into, const Query& query, QString* error) {
  if (!read) {
    *error = query.Error();
    return false;
  }
  into = std::move(*read);
  return true;
}

// A negative last run number signals a failure. The reads run as last run number, totals, the five
// yield tables, run times, then unrecorded runs. After a failure the figures are partly filled,
// but ReadFigures discards them.
bool ReadAll(const Query& query, YieldFigures& figures, QString* error) {
  figures.lastRunNo = query.LastRunNo();
  if (figures.lastRunNo < 0) {
    *error = query.Error();
    return false;
  }
  const Span& span = figures.span;
  if (!Take(query.Total(span), figures.totals, query, error)) return false;
  const std::pair<By, std::vector<YieldRow>*> tables[] = {{By::Site, &figures.bySite},  {By::Board, &figures.byBoard},
                                                          {By::Item, &figures.byItem},  {By::Code, &figures.byCode},
                                                          {By::Hour, &figures.byHour}};
  for (const auto& [by, rows] : tables)
    if (!Take(query.Yield(span, by), *rows, query, error)) return false;
  return Take(query.RunTimeBySite(span), figures.runTimes, query, error) &&
         Take(query.UnrecordedBySite(span), figures.unrecorded, query, error);
}

}  // namespace

std::optional<YieldFigures> ReadFigures(QSqlDatabase db, const Span& span, QString* error) {
  YieldFigures figures;
  figures.span = span;
  // If no transaction starts, the reads still run, each on its own.
  const bool inTransaction = db.transaction();
  const bool read = ReadAll(Query(db), figures, error);
  if (inTransaction) db.rollback();  // nothing was written: ending the snapshot is all that is left
  if (!read) return std::nullopt;
  return figures;
}

// A negative share means there is no yield and shows as "-". Otherwise the share is written as a
// percent through YieldPercent with one decimal digit.
QString Percent(double share) {
  if (share < 0) return QStringLiteral("-");
  return QString::number(YieldPercent(share, 1), 'f', 1) + QStringLiteral(" %");
}

// Sites with an unreadable table are named only in the last clause. Sites whose items were unread
// are summed apart, and the remaining sites are counted, pooling those lost with damage. For
// example, site A with 3 runs plus 2 lost gives "5 counted runs have no record (site A 3; 2 lost
// with a damaged records file)". Empty input gives empty text.
QString UnrecordedText(const std::vector<Unrecorded>& bySite) {
  qint64 total = 0, lost = 0, withoutItems = 0;
  QStringList sites, unread;
  for (const Unrecorded& site : bySite) {
    if (!site.unreadTable.isEmpty()) {
      unread << site.unreadTable;
      continue;
    }
    if (site.itemsUnread) {
      withoutItems += site.runs;
      continue;
    }
    total += site.runs;
    if (site.lostWithDamage)
      lost += site.runs;
    else
      sites << QStringLiteral("site %1 %2").arg(site.siteLetter).arg(site.runs);
  }
  QStringList said;
  if (total > 0) {
    QStringList why;
    if (!sites.isEmpty()) why << sites.join(QStringLiteral(", "));
    if (lost > 0) why << QStringLiteral("%1 lost with a damaged records file").arg(lost);
    said << QStringLiteral("%1 counted %2 no record (%3)")
                .arg(total)
                .arg(total == 1 ? QStringLiteral("run has") : QStringLiteral("runs have"), why.join(QStringLiteral("; ")));
  }
  if (withoutItems > 0)
    said << QStringLiteral("%1 %2 counted with %3 result but without %3 items, which did not read in a damaged "
                           "records file")
                .arg(withoutItems)
                .arg(withoutItems == 1 ? QStringLiteral("run is") : QStringLiteral("runs are"),
                     withoutItems == 1 ? QStringLiteral("its") : QStringLiteral("their"));
  if (!unread.isEmpty())
    said << QStringLiteral("the counted runs without record could not be read (no right to read %1): the figures "
                           "say none of them")
                .arg(unread.join(QStringLiteral(" and ")));
  return said.join(QStringLiteral("; "));
}

}  // namespace records::charts
