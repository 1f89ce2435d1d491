#include "records/charts/YieldCharts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBoxPlotSeries>
#include <QBoxSet>
#include <QCategoryAxis>
#include <QDateTime>
#include <QFontMetricsF>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <optional>

namespace records::charts {
namespace {

const QColor kPassColour(0x2e, 0x8b, 0x57);
const QColor kFailColour(0xc0, 0x39, 0x2b);
const QColor kLineColour(0x1f, 0x4e, 0x9a);
const QColor kBoxColour(0x9e, 0xc5, 0xe8);
// Past this many keys the axis text stands upright, so that neighbours never overlap.
constexpr int kFlatLabels = 12;
// The hour axis names this many hours at most until it knows its width, each with its date.
constexpr qint64 kHourLabels = 5;
// Room either side of a named hour, beyond its text.
constexpr double kHourLabelPadding = 12;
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

// 0 to 110 % in steps of ten: room above a full bar or point for its label.
QValueAxis* PercentAxis(const ChartLook& look) {
  auto* axis = ValueAxis(QStringLiteral("yield %"), 110, look);
  axis->setRange(0, 110);
  axis->setTickCount(12);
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

// The counts without spaces: eight sites' labels of three-digit counts still fit under their bars.
QString BarCategory(const YieldRow& row) {
  return row.key + QStringLiteral("<br>") + QString::number(row.passed) + QStringLiteral("/") +
         QString::number(row.runs);
}

std::unique_ptr<QChart> YieldBarChart(const QString& title, const std::vector<YieldRow>& rows, const ChartLook& look) {
  if (rows.empty()) return EmptyChart(title, look);
  auto chart = NewChart(title, look);
  auto* set = new QBarSet(QStringLiteral("Yield %"));
  set->setColor(kPassColour);
  set->setLabelColor(Qt::black);
  set->setLabelFont(Font(look.labelPointSize));
  QStringList keys;
  for (const YieldRow& row : rows) {
    set->append(Shown(row.yield));
    keys << BarCategory(row);
  }
  auto* series = new QBarSeries;
  series->append(set);
  series->setLabelsVisible(true);
  series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
  // The number alone: the axis says it is a percentage, and eight labels of "100 %" would touch each other.
  series->setLabelsFormat(QStringLiteral("@value"));
  if (rows.size() > kFlatLabels) series->setLabelsAngle(-90);
  Attach(*chart, series, CategoryAxis(keys, look), PercentAxis(look));
  chart->legend()->hide();
  return chart;
}

std::unique_ptr<QChart> ParetoChart(const QString& title, const std::vector<YieldRow>& rows, const ChartLook& look) {
  const std::vector<ParetoBar> bars = ParetoOrder(rows);
  if (bars.empty()) return EmptyChart(title, look, rows.empty() ? QStringLiteral("no runs") : QStringLiteral("none failed"));
  auto chart = NewChart(title, look);
  auto* set = new QBarSet(QStringLiteral("failures"));
  set->setColor(kFailColour);
  set->setLabelColor(Qt::black);
  set->setLabelFont(Font(look.labelPointSize, true));
  auto* cumulative = new QLineSeries;
  cumulative->setName(QStringLiteral("cumulative %"));
  cumulative->setPen(QPen(kLineColour, 3));
  cumulative->setPointsVisible(true);
  QStringList keys;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    set->append(static_cast<double>(bars[i].failed));
    cumulative->append(static_cast<double>(i), bars[i].cumulativeShare * 100.0);
    keys << bars[i].key;
  }
  auto* series = new QBarSeries;
  series->append(set);
  series->setLabelsVisible(true);
  series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
  auto* x = CategoryAxis(keys, look);
  // Room above the tallest bar, so the cumulative line's first point does not sit on its label.
  Attach(*chart, series, x, ValueAxis(QStringLiteral("failures"), static_cast<double>(bars.front().failed) * 1.15, look));
  auto* share = ValueAxis(QStringLiteral("cumulative %"), 100, look);
  share->setRange(0, 100);
  share->setTickCount(6);
  Attach(*chart, cumulative, x, share, Qt::AlignRight);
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
  auto chart = NewChart(title, look);
  auto* line = new QLineSeries;
  line->setName(QStringLiteral("yield %"));
  line->setPen(QPen(kLineColour, 3));
  line->setPointsVisible(true);
  for (std::size_t i = 0; i < hours.size(); ++i)
    line->append(static_cast<double>((times[i] - *first) / kHourMs), Shown(hours[i].yield));
  line->setPointLabelsVisible(hours.size() <= kFlatLabels);
  line->setPointLabelsFont(Font(look.labelPointSize));
  line->setPointLabelsFormat(QStringLiteral("@yPoint %"));
  line->setPointLabelsClipping(false);
  QCategoryAxis* hourAxis = HourAxis(*chart, *first, (*last - *first) / kHourMs, look);
  Attach(*chart, line, hourAxis, PercentAxis(look));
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
    case FigureChart::Item: return ParetoChart(QStringLiteral("Failing items"), figures.byItem, look);
    case FigureChart::Code: return ParetoChart(QStringLiteral("Error codes"), figures.byCode, look);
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
    case FigureChart::Item: return RowsData(figures.byItem);
    case FigureChart::Code: return RowsData(figures.byCode);
    case FigureChart::Hour: return RowsData(figures.byHour);
    case FigureChart::RunTime: return SpreadsData(figures.runTimes);
  }
  return {};
}

}  // namespace records::charts
