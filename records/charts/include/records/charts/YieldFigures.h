#pragma once
// Everything the Yield window and the report show of one span of the records, read in one go so that both
// show the same figures of the same moment.
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

#include "records/Query.h"

namespace records::charts {

struct YieldFigures {
  Span span;
  qint64 lastRunNo = 0;  // the newest run the figures include (0: none)
  Totals totals;
  std::vector<YieldRow> bySite, byBoard, byItem, byCode, byHour;
  std::vector<TimeSpread> runTimes;  // by site
  std::vector<Unrecorded> unrecorded;  // by site, then the runs lost with a damaged file
};

// Reads every table inside one read transaction, so the figures come from one snapshot of the file even while
// the station adds runs. nullopt with `error` set when any query fails: half a picture would show figures that
// do not add up.
std::optional<YieldFigures> ReadFigures(QSqlDatabase db, const Span& span, QString* error);

// "96.6 %" (cut as the station cuts its yield, not rounded), or "-" when there is nothing to take a share of
// (a negative yield or first-pass yield).
QString Percent(double share);

// "3 counted runs have no record (site A 2, site C 1)", with "; 16 lost with a damaged records file" after the
// sites where a damaged file cost runs, then "; 15 runs are counted with their result but without their items, ..."
// where a damaged file kept runs without their items, and last the tables of them the reader had no right to read;
// empty when every counted run has its whole record.
QString UnrecordedText(const std::vector<Unrecorded>& bySite);

}  // namespace records::charts
