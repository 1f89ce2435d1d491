// The yield per hour over spans that hold the same hour of the day more than once: every hour of the records is
// a point of its own at its time, inside the plot, and the axis names the hours with their date, in the window's
// chart and in the report's alike.
#include <gtest/gtest.h>

#include <algorithm>

#include <QCategoryAxis>
#include <QChartView>
#include <QCoreApplication>
#include <QDateTime>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QFontMetricsF>
#include <QLineSeries>

#include "ChartsFixture.h"
#include "RecordsFixture.h"
#include "records/charts/ReportHtml.h"
#include "records/charts/YieldCharts.h"
#include "qrv_test/screenshot.h"
#include "qrv_test/temp_dir.h"
#include "qrv_test/test_application.h"

namespace records::charts {
namespace {

constexpr qint64 kHourMs = 3'600'000;
constexpr qint64 kDec11 = 1'765'411'200'000;  // 2025-12-11 00:00 UTC
// The window's and the report's look and size of a chart.
constexpr ChartLook kWindowLook{18, 14};
constexpr QSize kWindowChart(620, 400);  // at 1920 x 1080
constexpr QSize kNarrowChart(390, 300);  // at 1200 x 800
constexpr QSize kReportChart(1000, 460);

QString HourKey(qint64 utcMs) {
  return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:00"));
}

qint64 KeyUtcMs(const QString& key) {
  QDateTime time = QDateTime::fromString(key, QStringLiteral("yyyy-MM-dd HH:mm"));
  time.setTimeSpec(Qt::UTC);
  return time.toMSecsSinceEpoch();
}

// `count` hours from `firstMs`, `stepHours` apart; hour i passes 9 - i % 10 of 10.
std::vector<YieldRow> Hours(qint64 firstMs, int count, int stepHours) {
  std::vector<YieldRow> rows;
  for (int i = 0; i < count; ++i) {
    YieldRow row;
    row.key = HourKey(firstMs + i * stepHours * kHourMs);
    row.runs = 10;
    row.passed = 9 - i % 10;
    row.failed = row.runs - row.passed;
    row.yield = static_cast<double>(row.passed) / 10.0;
    rows.push_back(row);
  }
  return rows;
}

// The chart in a scene of its own, laid out at `size` as a view or the report draws it.
struct LaidOut {
  LaidOut(std::unique_ptr<QChart> made, QSize size) : chart(made.release()) {
    scene.addItem(chart);
    chart->resize(size);
    QCoreApplication::processEvents();
  }
  QGraphicsScene scene;
  QChart* chart;
};

// The hours' yields Qt draws over their points, each centred over its point, with where they stand.
std::vector<std::pair<QString, QRectF>> DrawnYields(QChart& chart) {
  std::vector<std::pair<QString, QRectF>> drawn;
  for (QAbstractSeries* series : chart.series()) {
    auto* line = qobject_cast<QLineSeries*>(series);
    if (line == nullptr || !line->pointLabelsVisible()) continue;
    const QFontMetricsF metrics(line->pointLabelsFont());
    for (int i = 0; i < line->count(); ++i) {
      if (!line->pointConfiguration(i).value(QXYSeries::PointConfiguration::LabelVisibility, true).toBool()) continue;
      const QString text = QString::number(line->at(i).y()) + QStringLiteral(" %");
      const QPointF at = chart.mapToPosition(line->at(i), line);
      const double width = metrics.horizontalAdvance(text);
      drawn.emplace_back(text, QRectF(at.x() - width / 2, at.y() - metrics.height(), width, metrics.height()));
    }
  }
  return drawn;
}

// What is wrong with the hourly chart of `rows`; "" when every hour is a point at its time inside the plot, a
// line joins only hours side by side, no two yields drawn run into each other, and the axis names its hours with
// their dates, once each.
std::string HourChartFaults(QChart& chart, const std::vector<YieldRow>& rows) {
  std::vector<std::pair<QLineSeries*, int>> points;
  for (QAbstractSeries* series : chart.series())
    if (auto* line = qobject_cast<QLineSeries*>(series))
      for (int i = 0; i < line->count(); ++i) points.emplace_back(line, i);
  QCategoryAxis* axis = nullptr;
  for (QAbstractAxis* horizontal : chart.axes(Qt::Horizontal)) axis = qobject_cast<QCategoryAxis*>(horizontal);
  if (points.empty() || axis == nullptr) return "no line over an hour axis";
  if (points.size() != rows.size())
    return std::to_string(points.size()) + " points for " + std::to_string(rows.size()) + " hours";
  std::string faults;
  const qint64 firstMs = KeyUtcMs(rows.front().key);
  const QRectF plot = chart.plotArea().adjusted(-0.5, -0.5, 0.5, 0.5);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto [line, index] = points[i];
    const YieldRow& row = rows[i];
    const qint64 atMs = KeyUtcMs(row.key);
    const QPointF point = line->at(index);
    if (point.x() != static_cast<double>((atMs - firstMs) / kHourMs) || point.y() != YieldPercent(row.yield, 1))
      faults += row.key.toStdString() + " is at (" + std::to_string(point.x()) + ", " + std::to_string(point.y()) + "); ";
    if (!plot.contains(chart.mapToPosition(point, line))) faults += row.key.toStdString() + " is off the plot; ";
    if (index > 0 && point.x() != line->at(index - 1).x() + 1)
      faults += "a line runs across the hours without runs before " + row.key.toStdString() + "; ";
  }
  const std::vector<std::pair<QString, QRectF>> yields = DrawnYields(chart);
  for (std::size_t i = 0; i < yields.size(); ++i)
    for (std::size_t j = i + 1; j < yields.size(); ++j)
      if (yields[i].second.intersects(yields[j].second))
        faults += "\"" + yields[i].first.toStdString() + "\" runs into \"" + yields[j].first.toStdString() + "\"; ";
  QStringList labels = axis->categoriesLabels();
  if (labels.isEmpty()) faults += "no hour named; ";
  // The names Qt draws under the plot: each one whole, none cut to an ellipsis for want of room or past the edge.
  for (const QGraphicsItem* item : chart.scene()->items()) {
    const auto* text = dynamic_cast<const QGraphicsTextItem*>(item);
    if (text == nullptr || !text->isVisible() || text->scenePos().y() <= chart.plotArea().bottom()) continue;
    if (text->toPlainText().contains(QChar(0x2026))) faults += "an hour is drawn as \"" + text->toPlainText().toStdString() + "\"; ";
    if (!chart.sceneBoundingRect().contains(text->sceneBoundingRect()))
      faults += "\"" + text->toPlainText().toStdString() + "\" runs past the chart's edge; ";
  }
  const QString first = QDateTime::fromMSecsSinceEpoch(firstMs, Qt::UTC).toString(QStringLiteral("HH:mm<br>d MMM"));
  if (labels.value(0) != first) faults += "the first hour is named \"" + labels.value(0).toStdString() + "\", not \"" + first.toStdString() + "\"; ";
  if (labels.removeDuplicates() != 0) faults += "an hour named twice; ";
  return faults;
}

class HourChartTest : public ::testing::Test {
 protected:
  HourChartTest() { qrv::test::TestApplication(); }
};

TEST_F(HourChartTest, EveryHourIsAPointAtItsTimeInsideThePlot) {
  struct Case {
    const char* name;
    std::vector<YieldRow> rows;
  };
  const Case cases[] = {
      {"one hour", Hours(kDec11 + 9 * kHourMs, 1, 1)},
      {"the last 24 hours of a station that ran a day ago", Hours(kDec11 + 20 * kHourMs, 26, 1)},
      {"hours with none between them", Hours(kDec11 + 8 * kHourMs, 4, 5)},
      {"seven days", Hours(kDec11, 7 * 24, 1)},
      {"a month, a run every nine hours", Hours(kDec11, 80, 9)},
  };
  for (const Case& c : cases)
    for (const QSize size : {kWindowChart, kNarrowChart, kReportChart}) {
      LaidOut laid(HourlyYieldChart(c.rows, kWindowLook), size);
      // The axis names its hours anew once it knows its width, and is laid out again.
      EXPECT_TRUE(qrv::test::ProcessEventsUntil([&] { return HourChartFaults(*laid.chart, c.rows).empty(); }))
          << c.name << " at " << size.width() << " px: " << HourChartFaults(*laid.chart, c.rows);
    }
}

// The chart of the last 24 hours on a station that ran a day ago, in a view at the window's sizes, pictured.
TEST_F(HourChartTest, TheLastDayAsTheWindowShowsIt) {
  const std::vector<YieldRow> rows = Hours(kDec11 + 20 * kHourMs, 26, 1);
  for (const auto& [size, name] : {std::pair{kWindowChart, "yield_hourly_two_days"}, std::pair{kNarrowChart, "yield_hourly_two_days_narrow"}}) {
    QChartView view(HourlyYieldChart(rows, kWindowLook).release());
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(size);
    view.show();
    EXPECT_TRUE(qrv::test::ProcessEventsUntil([&] { return view.isVisible() && HourChartFaults(*view.chart(), rows).empty(); }))
        << size.width() << " px: " << HourChartFaults(*view.chart(), rows);
    EXPECT_FALSE(qrv::test::SaveScreenshot(view, name).empty());
  }
}

// Runs of a lot over two evenings, from 21:00 on one day to 22:00 on the next: the evening hours come twice.
TEST_F(HourChartTest, ATwoDaySpansFiguresChartEveryHourInTheWindowAndTheReport) {
  const qrv::test::TempDir dir;
  const QString path = test::WriteTwoDayRecords(dir);
  ASSERT_FALSE(path.isEmpty());

  records::test::Connection connection(path);
  Span span;
  span.sinceUtcMs = kDec11 + 20 * kHourMs;
  span.untilUtcMs = span.sinceUtcMs + 27 * kHourMs;
  QString error;
  const std::optional<YieldFigures> figures = ReadFigures(connection.db(), span, &error);
  ASSERT_TRUE(figures) << error.toStdString();
  QStringList keys;
  for (const YieldRow& row : figures->byHour) keys << row.key;
  EXPECT_EQ(keys, (QStringList{"2025-12-11 21:00", "2025-12-11 22:00", "2025-12-11 23:00", "2025-12-12 20:00",
                               "2025-12-12 21:00", "2025-12-12 22:00"}));
  LaidOut window(MakeChart(FigureChart::Hour, *figures, kWindowLook), kWindowChart);
  EXPECT_EQ(HourChartFaults(*window.chart, figures->byHour), "") << "the window's chart";

  // The evening of the first day and of the second are two lines, with nothing drawn across the 20 hours between.
  EXPECT_EQ(window.chart->series().size(), 2);
  LaidOut report(MakeChart(FigureChart::Hour, *figures, kWindowLook), kReportChart);
  EXPECT_TRUE(qrv::test::ProcessEventsUntil([&] { return HourChartFaults(*report.chart, figures->byHour).empty(); }))
      << "the report's chart: " << HourChartFaults(*report.chart, figures->byHour);

  // The report draws the same chart: both days named, and the yields that stand clear of each other, some of
  // each evening's.
  const QString html = ReportHtml(*figures, {QStringLiteral("ST-1"), SpanText(span), QStringLiteral("now")});
  const qsizetype start = html.indexOf(QStringLiteral("<title>Yield per hour"));
  ASSERT_GE(start, 0) << "no hourly chart in the report";
  const QString svg = html.mid(start, html.indexOf(QStringLiteral("</svg>"), start) - start);
  for (const char* day : {">11 Dec<", ">12 Dec<"}) EXPECT_TRUE(svg.contains(QLatin1String(day))) << day;
  QStringList drawn;
  for (const auto& [text, place] : DrawnYields(*report.chart)) drawn << text;
  for (const QStringList& evening : {QStringList{"90 %", "80 %", "70 %"}, QStringList{"60 %", "50 %", "40 %"}})
    EXPECT_TRUE(std::any_of(evening.begin(), evening.end(), [&](const QString& yield) { return drawn.contains(yield); }))
        << "none of " << evening.join(QStringLiteral(", ")).toStdString() << " in " << drawn.join(QStringLiteral(", ")).toStdString();
  for (const QString& yield : drawn)
    EXPECT_TRUE(svg.contains(QLatin1Char('>') + yield + QLatin1Char('<'))) << yield.toStdString() << " is not drawn";
}

}  // namespace
}  // namespace records::charts
