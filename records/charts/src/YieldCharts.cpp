#include "records/charts/YieldCharts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBoxPlotSeries>
#include <QBoxSet>
#include <QCategoryAxis>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsTextItem>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <optional>

namespace records::charts {
namespace {

// Light enough for black text, which also reads where a short bar leaves its label on the plot's white.
const QColor kPassBarColour(0x7d, 0xce, 0xa0);
const QColor kFailColour(0xf1, 0x94, 0x8a);
const QColor kLineColour(0x1f, 0x4e, 0x9a);
const QColor kBoxColour(0x9e, 0xc5, 0xe8);
// Past this many keys the axis text stands upright, so that neighbours never overlap.
constexpr int kFlatLabels = 12;
// The hour axis names this many hours at most until it knows its width, each with its date.
constexpr qint64 kHourLabels = 5;
// Room either side of a named hour, beyond its text.
constexpr double kHourLabelPadding = 12;
// Room between two neighbouring points' yields.
constexpr double kPointLabelPadding = 8;
// Above the plot's own items, as a bar's label is.
constexpr qreal kBarLabelZ = 100;
constexpr qint64 kHourMs = 3'600'000;

QFont Font(int pointSize, bool bold = false) {
  QFont font;
  font.setPointSize(pointSize);
  font.setBold(bold);
  return font;
}

std::unique_ptr<QChart> NewChart(const QString& title, const ChartLook& look) {
  auto chart = std::make_unique<QChart>();
  chart->setTitle(title);
  chart->setTitleFont(Font(look.titlePointSize, true));
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setBackgroundRoundness(0);
  chart->setMargins(QMargins(4, 4, 4, 4));
  // The chart's white fills its view: the layout's own margins took rows that eight sites' labels need.
  chart->layout()->setContentsMargins(0, 0, 0, 0);
  chart->legend()->setFont(Font(look.labelPointSize));
  chart->legend()->setAlignment(Qt::AlignBottom);
  return chart;
}

QBarCategoryAxis* CategoryAxis(const QStringList& keys, const ChartLook& look) {
  auto* axis = new QBarCategoryAxis;
  axis->append(keys);
  axis->setLabelsFont(Font(look.labelPointSize));
  if (keys.size() > kFlatLabels) axis->setLabelsAngle(-90);
  return axis;
}

QValueAxis* ValueAxis(const QString& title, double top, const ChartLook& look, const QString& format = "%d") {
  auto* axis = new QValueAxis;
  axis->setRange(0, top);
  axis->setLabelFormat(format);
  axis->setTitleText(title);
  axis->setTitleFont(Font(look.labelPointSize));
  axis->setLabelsFont(Font(look.labelPointSize));
  axis->applyNiceNumbers();
  return axis;
}

// 0 to 110 %, room above a full point for its label, marked every 20 %: a mark every 10 % left a short chart
// less than a line of text between two marks, and the axis cut every label.
QValueAxis* PercentAxis(const ChartLook& look) {
  auto* axis = ValueAxis(QStringLiteral("yield %"), 110, look);
  axis->setRange(0, 110);
  axis->setTickType(QValueAxis::TicksDynamic);
  axis->setTickAnchor(0);
  axis->setTickInterval(20);
  return axis;
}

void Attach(QChart& chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y, Qt::Alignment yAt = Qt::AlignLeft) {
  chart.addSeries(series);
  if (chart.axes(Qt::Horizontal).isEmpty()) chart.addAxis(x, Qt::AlignBottom);
  chart.addAxis(y, yAt);
  series->attachAxis(x);
  series->attachAxis(y);
}

// An empty chart says why in its title rather than drawing axes around nothing.
std::unique_ptr<QChart> EmptyChart(const QString& title, const ChartLook& look, const QString& why = QStringLiteral("no runs")) {
  auto chart = NewChart(title + QStringLiteral(": ") + why, look);
  chart->legend()->hide();
  return chart;
}

// A yield as its bar or point shows it, cut as the station cuts it.
double Shown(double yield) { return YieldPercent(yield, 1); }

// An hour key as the queries tell it, "2026-12-12 19:00" in UTC; nullopt for any other text.
std::optional<qint64> HourUtcMs(const QString& key) {
  const QDateTime time(QDate::fromString(key.left(10), Qt::ISODate), QTime::fromString(key.mid(11), QStringLiteral("HH:mm")),
                       Qt::UTC);
  if (key.size() != 16 || !time.isValid()) return std::nullopt;
  return time.toMSecsSinceEpoch();
}

// Whole hours between named hours: 1, 2, 3, 4, 6 or 12, then whole days; at most `most` names.
qint64 HourStep(qint64 hours, qint64 most) {
  for (const qint64 step : {1, 2, 3, 4, 6, 12, 24})
    if (hours / step < most) return step;
  return (hours / (most * 24) + 1) * 24;
}

// The room a named hour takes along the axis: its wider line and some air either side.
double HourLabelWidth(const QFont& font) {
  const QFontMetricsF metrics(font);
  return std::max(metrics.horizontalAdvance(QStringLiteral("00:00")), metrics.horizontalAdvance(QStringLiteral("28 May"))) +
         kHourLabelPadding;
}

// How many named hours fit side by side along a plot `width` wide: the axis gives each of them an equal share,
// one share more than it has names.
qint64 HourLabelsThatFit(double width, const QFont& font) {
  return std::max<qint64>(1, static_cast<qint64>(width / HourLabelWidth(font)) - 1);
}

// Names every few hours from the first one, each with its date under it (a span of two days holds the same
// hour of the day twice); leaves the axis alone when it already names those.
void NameHours(QCategoryAxis& axis, qint64 firstMs, qint64 hours, qint64 most) {
  const qint64 step = HourStep(hours, most);
  QStringList labels;
  for (qint64 at = 0; at <= hours; at += step) {
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(firstMs + at * kHourMs, Qt::UTC);
    labels << time.toString(QStringLiteral("HH:mm")) + QStringLiteral("<br>") + time.toString(QStringLiteral("d MMM"));
  }
  if (labels == axis.categoriesLabels()) return;
  for (const QString& old : axis.categoriesLabels()) axis.remove(old);
  for (qsizetype i = 0; i < labels.size(); ++i) axis.append(labels[i], static_cast<double>(i * step));
}

// The hours since the first one along the axis. The chart's width is known only once it is laid out, so the
// axis names as many hours as fit then, and anew at every other width.
QCategoryAxis* HourAxis(QChart& chart, qint64 firstMs, qint64 hours, const ChartLook& look) {
  auto* axis = new QCategoryAxis;
  axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  axis->setLabelsFont(Font(look.labelPointSize));
  NameHours(*axis, firstMs, hours, kHourLabels);
  QObject::connect(&chart, &QChart::plotAreaChanged, axis, [axis, firstMs, hours](const QRectF& plot) {
    NameHours(*axis, firstMs, hours, HourLabelsThatFit(plot.width(), axis->labelsFont()));
  });
  // Half an hour either side, so the first and last points stand clear of the frame.
  axis->setRange(-0.5, static_cast<double>(hours) + 0.5);
  return axis;
}

// Texts at the base of the rows of a horizontal series, over their bars, laid out again with the plot: an empty
// text leaves its row to the series' own label.
void PutRowTexts(QChart& chart, QAbstractBarSeries& series, const QStringList& texts, const QFont& font) {
  for (qsizetype row = 0; row < texts.size(); ++row) {
    if (texts[row].isEmpty()) continue;
    auto* text = new QGraphicsTextItem(texts[row], &chart);
    text->setFont(font);
    text->setDefaultTextColor(Qt::black);
    text->setZValue(kBarLabelZ);
    QObject::connect(&chart, &QChart::plotAreaChanged, text, [&chart, &series, text, row] {
      const QPointF at = chart.mapToPosition(QPointF(0, static_cast<double>(row)), &series);
      text->setPos(at.x(), at.y() - text->boundingRect().height() / 2);
    });
  }
}

// Qt Charts draws no label on a bar of no length: a 0 % row gets its text where the label of its bar would stand.
void LabelEmptyBars(QChart& chart, QAbstractBarSeries& series, const QBarSet& set) {
  QStringList texts;
  for (int row = 0; row < set.count(); ++row) texts << (set.at(row) == 0 ? QStringLiteral("0 %") : QString());
  PutRowTexts(chart, series, texts, set.labelFont());
}

QLineSeries* HourLine(const ChartLook& look) {
  auto* line = new QLineSeries;
  line->setName(QStringLiteral("yield %"));
  line->setPen(QPen(kLineColour, 3));
  line->setPointsVisible(true);
  line->setPointLabelsVisible(true);
  line->setPointLabelsFont(Font(look.labelPointSize));
  line->setPointLabelsFormat(QStringLiteral("@yPoint %"));
  line->setPointLabelsClipping(false);
  return line;
}

// The hours at their places, a line a run of hours side by side: an hour without runs leaves a gap, and an hour
// alone between two gaps is its point.
std::vector<QLineSeries*> HourLines(const std::vector<YieldRow>& hours, const std::vector<qint64>& at, const ChartLook& look) {
  std::vector<QLineSeries*> lines;
  for (std::size_t i = 0; i < hours.size(); ++i) {
    if (lines.empty() || at[i] != at[i - 1] + 1) lines.push_back(HourLine(look));
    lines.back()->append(static_cast<double>(at[i]), Shown(hours[i].yield));
  }
  return lines;
}

// A yield stands over its point where it keeps clear of the last one shown on its left and of the percent axis's
// labels, so that neighbouring hours' yields never run into each other; the rest are read off the axis.
void ShowYieldsThatFit(QChart& chart, const std::vector<QLineSeries*>& lines, qint64 hours, const QFont& font) {
  QObject::connect(&chart, &QChart::plotAreaChanged, &chart, [lines, hours, font](const QRectF& plot) {
    const QFontMetricsF metrics(font);
    const double hourWidth = plot.width() / static_cast<double>(hours + 1);
    std::optional<double> shownRight;
    for (QLineSeries* line : lines)
      for (int i = 0; i < line->count(); ++i) {
        const double half = metrics.horizontalAdvance(QString::number(line->at(i).y()) + QStringLiteral(" %")) / 2;
        const double x = (line->at(i).x() + 0.5) * hourWidth;  // from the plot's left edge, half an hour before the first
        const bool shown = x >= half && (!shownRight || x - half >= *shownRight + kPointLabelPadding);
        line->setPointConfiguration(i, QXYSeries::PointConfiguration::LabelVisibility, shown);
        if (shown) shownRight = x + half;
      }
  });
}

}  // namespace

std::vector<ParetoBar> ParetoOrder(const std::vector<YieldRow>& rows) {
  std::vector<ParetoBar> bars;
  qint64 total = 0;
  for (const YieldRow& row : rows) {
    if (row.failed <= 0) continue;
    bars.push_back({row.key, row.failed, 0});
    total += row.failed;
  }
  std::sort(bars.begin(), bars.end(), [](const ParetoBar& a, const ParetoBar& b) {
    return a.failed != b.failed ? a.failed > b.failed : a.key < b.key;
  });
  if (bars.size() > kParetoBars) {
    ParetoBar others{QStringLiteral("others"), 0, 0};
    for (std::size_t i = kParetoBars - 1; i < bars.size(); ++i) others.failed += bars[i].failed;
    bars.resize(kParetoBars - 1);
    bars.push_back(others);
  }
  qint64 running = 0;
  for (ParetoBar& bar : bars) {
    running += bar.failed;
    bar.cumulativeShare = static_cast<double>(running) / static_cast<double>(total);
  }
  return bars;
}

QString BarCategory(const YieldRow& row) {
  // No-break spaces: the axis draws its text as rich text, which would fold plain ones into one.
  return row.key + QString(2, QChar::Nbsp) + QString::number(row.passed) + QStringLiteral("/") +
         QString::number(row.runs);
}

// A row a key, the first on top: the key and its counts stand whole beside the bar at any width, where under a
// column they had only the column's width, and each yield sits at its bar's base, where no neighbour's can reach.
// The bars carry their yields, so the yield axis is not drawn and leaves its height to the rows.
std::unique_ptr<QChart> YieldBarChart(const QString& title, const std::vector<YieldRow>& rows, const ChartLook& look) {
  if (rows.empty()) return EmptyChart(title, look);
  auto chart = NewChart(title, look);
  auto* set = new QBarSet(QStringLiteral("Yield %"));
  set->setColor(kPassBarColour);
  set->setLabelColor(Qt::black);
  set->setLabelFont(Font(look.labelPointSize, true));
  QStringList keys;
  // A horizontal series draws its first category at the bottom.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    set->append(Shown(row->yield));
    keys << BarCategory(*row);
  }
  auto* series = new QHorizontalBarSeries;
  series->append(set);
  series->setBarWidth(0.7);
  series->setLabelsVisible(true);
  series->setLabelsPosition(QAbstractBarSeries::LabelsInsideBase);
  series->setLabelsFormat(QStringLiteral("@value %"));
  auto* yield = ValueAxis(QString(), 100, look);
  yield->setVisible(false);
  auto* keysAxis = CategoryAxis(keys, look);
  // The axis would cut a key's text to fit 1/(n+1) of the axis's height less its padding, well short of the
  // row each key has; a text too tall for its row is left out instead, never cut.
  keysAxis->setTruncateLabels(false);
  Attach(*chart, series, yield, keysAxis);
  LabelEmptyBars(*chart, *series, *set);
  chart->legend()->hide();
  return chart;
}

// A bar's text: its key, its failures and the share of all failures that the bars down to it hold.
QString ParetoLabel(const ParetoBar& bar) {
  return QStringLiteral("%1: %2  (\u03a3 %3 %)")
      .arg(bar.key, QString::number(bar.failed), QString::number(YieldPercent(bar.cumulativeShare, 0)));
}

// A row a failing key, the most failures on top, each bar with its key, count and cumulative share as its text:
// the text starts at the bar's base and has the plot's whole width, where under a column a long item name had
// only the column's width, and beside the rows Qt Charts gives the keys at most two fifths of the chart.
std::unique_ptr<QChart> ParetoChart(const QString& title, const std::vector<YieldRow>& rows, qint64 runs,
                                    const ChartLook& look) {
  const std::vector<ParetoBar> bars = ParetoOrder(rows);
  if (bars.empty()) return EmptyChart(title, look, runs > 0 ? QStringLiteral("none failed") : QStringLiteral("no runs"));
  auto chart = NewChart(title, look);
  auto* set = new QBarSet(QStringLiteral("failures"));
  set->setColor(kFailColour);
  QStringList keys, texts;
  // A horizontal series draws its first category at the bottom.
  for (auto bar = bars.rbegin(); bar != bars.rend(); ++bar) {
    set->append(static_cast<double>(bar->failed));
    keys << bar->key;
    texts << ParetoLabel(*bar);
  }
  auto* series = new QHorizontalBarSeries;
  series->append(set);
  series->setBarWidth(0.7);
  auto* keysAxis = CategoryAxis(keys, look);
  keysAxis->setVisible(false);
  // The most failures reach across the plot.
  auto* count = ValueAxis(QString(), static_cast<double>(bars.front().failed), look);
  count->setRange(0, static_cast<double>(bars.front().failed));
  count->setVisible(false);
  Attach(*chart, series, count, keysAxis);
  PutRowTexts(*chart, *series, texts, Font(look.labelPointSize));
  chart->legend()->hide();
  return chart;
}

std::unique_ptr<QChart> HourlyYieldChart(const std::vector<YieldRow>& hours, const ChartLook& look) {
  const QString title = QStringLiteral("Yield per hour (UTC)");
  if (hours.empty()) return EmptyChart(title, look);
  std::vector<qint64> times;
  for (const YieldRow& hour : hours) {
    const std::optional<qint64> ms = HourUtcMs(hour.key);
    if (!ms) return EmptyChart(title, look, QStringLiteral("no hour in \"%1\"").arg(hour.key));
    times.push_back(*ms);
  }
  const auto [first, last] = std::minmax_element(times.begin(), times.end());
  const qint64 span = (*last - *first) / kHourMs;
  std::vector<qint64> at;
  for (const qint64 time : times) at.push_back((time - *first) / kHourMs);
  auto chart = NewChart(title, look);
  const std::vector<QLineSeries*> lines = HourLines(hours, at, look);
  QCategoryAxis* hourAxis = HourAxis(*chart, *first, span, look);
  QValueAxis* percent = PercentAxis(look);
  chart->addAxis(hourAxis, Qt::AlignBottom);
  chart->addAxis(percent, Qt::AlignLeft);
  for (QLineSeries* line : lines) {
    chart->addSeries(line);
    line->attachAxis(hourAxis);
    line->attachAxis(percent);
  }
  ShowYieldsThatFit(*chart, lines, span, Font(look.labelPointSize));
  chart->legend()->hide();
  // The last hour's name stands centred under its point, half of it past the plot's right edge.
  QMargins margins = chart->margins();
  margins.setRight(static_cast<int>(HourLabelWidth(hourAxis->labelsFont()) / 2));
  chart->setMargins(margins);
  return chart;
}

std::unique_ptr<QChart> RunTimeChart(const std::vector<TimeSpread>& spreads, const ChartLook& look) {
  const QString title = QStringLiteral("Test time per site (s)");
  if (spreads.empty()) return EmptyChart(title, look);
  auto chart = NewChart(title, look);
  auto* series = new QBoxPlotSeries;
  series->setBrush(kBoxColour);
  series->setPen(QPen(kLineColour, 2));
  QStringList keys;
  double top = 0;
  for (const TimeSpread& spread : spreads) {
    auto* box = new QBoxSet(spread.minMs / 1000.0, spread.q1Ms / 1000.0, spread.medianMs / 1000.0,
                            spread.q3Ms / 1000.0, spread.maxMs / 1000.0, spread.key);
    series->append(box);
    keys << spread.key;
    top = std::max(top, spread.maxMs / 1000.0);
  }
  auto* y = ValueAxis(QStringLiteral("seconds"), top > 0 ? top * 1.1 : 1, look, QStringLiteral("%.2f"));
  Attach(*chart, series, CategoryAxis(keys, look), y);
  chart->legend()->hide();
  return chart;
}

std::unique_ptr<QChart> MakeChart(FigureChart which, const YieldFigures& figures, const ChartLook& look) {
  switch (which) {
    case FigureChart::Site: return YieldBarChart(QStringLiteral("Yield per site"), figures.bySite, look);
    case FigureChart::Board: return YieldBarChart(QStringLiteral("Yield per board"), figures.byBoard, look);
    case FigureChart::Item: return ParetoChart(QStringLiteral("Failing items"), figures.byItem, figures.totals.runs, look);
    case FigureChart::Code: return ParetoChart(QStringLiteral("Error codes"), figures.byCode, figures.totals.runs, look);
    case FigureChart::Hour: return HourlyYieldChart(figures.byHour, look);
    case FigureChart::RunTime: return RunTimeChart(figures.runTimes, look);
  }
  return nullptr;
}

namespace {

QString RowsData(const std::vector<YieldRow>& rows) {
  QString text;
  for (const YieldRow& row : rows)
    text += QStringLiteral("%1|%2|%3|%4|%5;").arg(row.key).arg(row.runs).arg(row.passed).arg(row.failed).arg(row.stopped);
  return text;
}

// A Pareto without bars says whether the span has runs.
QString FailuresData(const std::vector<YieldRow>& rows, qint64 runs) {
  return (runs > 0 ? QStringLiteral("runs;") : QStringLiteral("no runs;")) + RowsData(rows);
}

QString SpreadsData(const std::vector<TimeSpread>& spreads) {
  QString text;
  for (const TimeSpread& s : spreads)
    text += QStringLiteral("%1|%2|%3|%4|%5|%6;").arg(s.key).arg(s.minMs).arg(s.q1Ms).arg(s.medianMs).arg(s.q3Ms).arg(s.maxMs);
  return text;
}

}  // namespace

QString ChartData(FigureChart which, const YieldFigures& figures) {
  switch (which) {
    case FigureChart::Site: return RowsData(figures.bySite);
    case FigureChart::Board: return RowsData(figures.byBoard);
    case FigureChart::Item: return FailuresData(figures.byItem, figures.totals.runs);
    case FigureChart::Code: return FailuresData(figures.byCode, figures.totals.runs);
    case FigureChart::Hour: return RowsData(figures.byHour);
    case FigureChart::RunTime: return SpreadsData(figures.runTimes);
  }
  return {};
}

}  // namespace records::charts
