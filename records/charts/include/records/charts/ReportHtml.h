#pragma once
// The yield report as one self-contained HTML page: the charts inline as SVG, the tables by site, item and code
// below them, and a print style for A4. The page refers to nothing outside itself: no script, font, picture
// or style sheet is fetched, so it opens on any PC of the line without a network.
#include <QString>

#include "records/charts/YieldFigures.h"

namespace records::charts {

struct ReportHeading {
  QString station;   // the file's station or machine
  QString span;      // what the figures cover, in words
  QString madeUtc;   // when the report was written
};

// Needs a QApplication: the charts are drawn through Qt Charts.
QString ReportHtml(const YieldFigures& figures, const ReportHeading& heading);

// "Lot L1, since 2026-12-12 08:00 UTC, until ...": the span in words; "all runs" when nothing restricts it.
QString SpanText(const Span& span);

}  // namespace records::charts
