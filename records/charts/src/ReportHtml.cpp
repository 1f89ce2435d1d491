/*
 * Builds one self-contained HTML yield report page from figures already read, with its stylesheet
 * embedded and each chart inlined as SVG. ReportHtml writes the parts in a fixed order: the
 * heading, the totals table, a warning about unrecorded runs when there is one, the charts in
 * kFigureCharts order, then the tables by site, item and code. Every text that comes from the
 * figures or the heading is HTML-escaped, either through Cell or directly. The chart SVG is
 * inserted as it comes. SpanText turns a Span's filters into a readable phrase.
 */
#include "records/charts/ReportHtml.h"

#include <QDateTime>

#include "records/charts/ChartSvg.h"
#include "records/charts/YieldCharts.h"

namespace records::charts {
namespace {

// Drawn at this size; the page scales each chart to its width, on screen and on A4 alike.
constexpr QSize kChartSize(1000, 460);

// The stylesheet is embedded so the page needs no other file. Declaring thead as a
// table-header-group repeats the header row on each printed page, and break-inside: avoid keeps a
// chart or a table row whole across a page break.
const char kStyle[] = R"css(
body { font-family: sans-serif; color: #111; margin: 16px auto; max-width: 1100px; }
h1 { font-size: 24px; margin: 0 0 4px; }
h2 { font-size: 19px; margin: 20px 0 6px; }
p.heading { margin: 0 0 12px; color: #333; }
p.unrecorded { margin: 0 0 12px; color: #a00; font-weight: bold; }
.chart { margin: 0 0 14px; break-inside: avoid; page-break-inside: avoid; }
.chart svg { display: block; width: 100%; height: auto; }
table { border-collapse: collapse; width: 100%; margin: 0 0 12px; font-size: 15px; }
thead { display: table-header-group; }
tr { break-inside: avoid; page-break-inside: avoid; }
th, td { border: 1px solid #999; padding: 3px 8px; text-align: right; }
th:first-child, td:first-child { text-align: left; }
th { background: #e8eef6; }
@page { size: A4; margin: 12mm; }
@media print {
  body { margin: 0; max-width: none; }
  h2 { break-after: avoid; page-break-after: avoid; }
}
)css";

// The text is escaped but the tag is not, so only literal tag names are passed. For example,
// Cell("a<b") gives "<td>a&lt;b</td>".
QString Cell(const QString& text, const char* tag = "td") {
  return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), text.toHtmlEscaped());
}

// One header row and one data row. A negative yield shows as "-" because of Percent.
QString TotalsTable(const Totals& totals) {
  QString html = QStringLiteral("<table class=\"totals\"><thead><tr>");
  for (const char* head : {"runs", "passed", "failed", "stopped", "yield", "first-pass yield"})
    html += Cell(QLatin1String(head), "th");
  html += QStringLiteral("</tr></thead><tbody><tr>");
  for (const qint64 count : {totals.runs, totals.passed, totals.failed, totals.stopped})
    html += Cell(QString::number(count));
  html += Cell(Percent(totals.yield)) + Cell(Percent(totals.firstPassYield)) + QStringLiteral("</tr></tbody></table>\n");
  return html;
}

// The key goes in the first column, which the stylesheet aligns left, followed by the same counts
// and percentages as the totals table, one row per entry in the order given.
QString YieldTable(const char* id, const char* keyName, const std::vector<YieldRow>& rows) {
  QString html = QStringLiteral("<table id=\"%1\"><thead><tr>").arg(QLatin1String(id));
  for (const char* head : {keyName, "runs", "passed", "failed", "stopped", "yield", "first-pass yield"})
    html += Cell(QLatin1String(head), "th");
  html += QStringLiteral("</tr></thead><tbody>\n");
  for (const YieldRow& row : rows) {
    html += QStringLiteral("<tr>") + Cell(row.key);
    for (const qint64 count : {row.runs, row.passed, row.failed, row.stopped}) html += Cell(QString::number(count));
    html += Cell(Percent(row.yield)) + Cell(Percent(row.firstPassYield)) + QStringLiteral("</tr>\n");
  }
  return html + QStringLiteral("</tbody></table>\n");
}

// Each chart is drawn at kChartSize and inlined unescaped as UTF-8 SVG inside a div that the
// stylesheet keeps from splitting across pages.
QString Charts(const YieldFigures& figures) {
  const ChartLook look{18, 14};
  QString html;
  for (const FigureChart which : kFigureCharts)
    html += QStringLiteral("<div class=\"chart\">") +
            QString::fromUtf8(InlineSvg(MakeChart(which, figures, look), kChartSize)) + QStringLiteral("</div>\n");
  return html;
}

// The time is always shown in UTC to the minute, whatever the local zone. For example, 0 gives
// "1970-01-01 00:00 UTC".
QString UtcText(qint64 utcMs) {
  return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
         QStringLiteral(" UTC");
}

}  // namespace

// Only filters that are set are named: an empty lot or station, or a negative time, means unset.
// For example, lot "L1" with since 0 gives "lot L1, since 1970-01-01 00:00 UTC", and nothing set
// gives "all runs".
QString SpanText(const Span& span) {
  QStringList parts;
  if (!span.lot.isEmpty()) parts << QStringLiteral("lot ") + span.lot;
  if (!span.station.isEmpty()) parts << QStringLiteral("station ") + span.station;
  if (span.sinceUtcMs >= 0) parts << QStringLiteral("since ") + UtcText(span.sinceUtcMs);
  if (span.untilUtcMs >= 0) parts << QStringLiteral("until ") + UtcText(span.untilUtcMs);
  return parts.isEmpty() ? QStringLiteral("all runs") : parts.join(QStringLiteral(", "));
}

QString ReportHtml(const YieldFigures& figures, const ReportHeading& heading) {
  QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>Yield report");
  html += QStringLiteral(" - ") + heading.span.toHtmlEscaped() + QStringLiteral("</title>\n<style>") +
          QLatin1String(kStyle) + QStringLiteral("</style></head><body>\n");
  html += QStringLiteral("<h1>Yield report</h1>\n<p class=\"heading\">") + heading.station.toHtmlEscaped() +
          QStringLiteral(" &middot; ") + heading.span.toHtmlEscaped() + QStringLiteral(" &middot; up to run ") +
          QString::number(figures.lastRunNo) + QStringLiteral(" &middot; written ") + heading.madeUtc.toHtmlEscaped() +
          QStringLiteral("</p>\n");
  html += TotalsTable(figures.totals);
  // The red paragraph appears only when UnrecordedText returns text, which happens when some
  // counted runs have no record.
  if (const QString gap = UnrecordedText(figures.unrecorded); !gap.isEmpty())
    html += QStringLiteral("<p class=\"unrecorded\">") + gap.toHtmlEscaped() + QStringLiteral("</p>\n");
  html += Charts(figures);
  html += QStringLiteral("<h2>By site</h2>\n") + YieldTable("by-site", "site", figures.bySite);
  html += QStringLiteral("<h2>By item</h2>\n") + YieldTable("by-item", "item", figures.byItem);
  html += QStringLiteral("<h2>By code</h2>\n") + YieldTable("by-code", "code", figures.byCode);
  return html + QStringLiteral("</body></html>\n");
}

}  // namespace records::charts
