// The chart builders against figures the test gives: the Pareto's order and shares, the values each chart
// carries, and the page-ready SVG they are drawn into.
#include <gtest/gtest.h>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBoxPlotSeries>
#include <QBoxSet>
#include <QLineSeries>

#include "records/charts/ChartSvg.h"
#include "records/charts/YieldCharts.h"
#include "qrv_test/test_application.h"

namespace records::charts {
namespace {

YieldRow Row(const char* key, qint64 passed, qint64 failed, qint64 stopped = 0) {
  YieldRow row;
  row.key = QString::fromLatin1(key);
  row.passed = passed;
  row.failed = failed;
  row.stopped = stopped;
  row.runs = passed + failed + stopped;
  row.yield = row.runs > 0 ? static_cast<double>(passed) / static_cast<double>(row.runs) : -1;
  return row;
}

template <typename T>
T* OnlySeries(QChart& chart) {
  for (QAbstractSeries* series : chart.series())
    if (auto* typed = qobject_cast<T*>(series)) return typed;
  return nullptr;
}

QStringList Categories(QChart& chart) {
  for (QAbstractAxis* axis : chart.axes(Qt::Horizontal))
    if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis)) return categories->categories();
  return {};
}

std::vector<double> Values(const QBarSet& set) {
  std::vector<double> values;
  for (int i = 0; i < set.count(); ++i) values.push_back(set.at(i));
  return values;
}

struct ParetoCase {
  const char* name;
  std::vector<YieldRow> rows;
  std::vector<std::pair<QString, qint64>> bars;  // in order
};

TEST(ParetoOrderTest, MostFailuresFirstTiesByNameNoneLeftOutAndTheRestAsOthers) {
  std::vector<YieldRow> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back(Row(qPrintable(QStringLiteral("I%1").arg(i, 2, 10, QChar('0'))), 5, 12 - i));
  const ParetoCase cases[] = {
      {"falling order", {Row("a", 9, 1), Row("b", 1, 9), Row("c", 5, 4)}, {{"b", 9}, {"c", 4}, {"a", 1}}},
      {"ties by name", {Row("z", 0, 3), Row("m", 0, 3), Row("k", 0, 5)}, {{"k", 5}, {"m", 3}, {"z", 3}}},
      {"no failures, no bar", {Row("a", 9, 0), Row("b", 0, 2, 4)}, {{"b", 2}}},
      {"nothing failed", {Row("a", 9, 0)}, {}},
      // 12 down to 1: the nine largest, then the last three (3 + 2 + 1) as one bar
      {"past ten bars",
       twelve,
       {{"I00", 12}, {"I01", 11}, {"I02", 10}, {"I03", 9}, {"I04", 8}, {"I05", 7}, {"I06", 6}, {"I07", 5}, {"I08", 4},
        {"others", 6}}},
  };
  for (const ParetoCase& c : cases) {
    const std::vector<ParetoBar> bars = ParetoOrder(c.rows);
    std::vector<std::pair<QString, qint64>> seen;
    for (const ParetoBar& bar : bars) seen.emplace_back(bar.key, bar.failed);
    EXPECT_EQ(seen, c.bars) << c.name;
    qint64 total = 0, running = 0;
    for (const ParetoBar& bar : bars) total += bar.failed;
    for (const ParetoBar& bar : bars) {
      running += bar.failed;
      EXPECT_DOUBLE_EQ(bar.cumulativeShare, static_cast<double>(running) / static_cast<double>(total))
          << c.name << " at " << bar.key.toStdString();
    }
    if (!bars.empty()) {
      EXPECT_DOUBLE_EQ(bars.back().cumulativeShare, 1.0) << c.name;
    }
  }
}

class ChartsTest : public ::testing::Test {
 protected:
  ChartsTest() { qrv::test::TestApplication(); }
  const ChartLook look{};
};

TEST_F(ChartsTest, YieldBarsCarryEachKeysYieldAndItsCounts) {
  const std::vector<YieldRow> rows = {Row("A", 29, 1), Row("B", 26, 4, 2), Row("C", 0, 0, 3)};
  std::unique_ptr<QChart> chart = YieldBarChart(QStringLiteral("Yield per site"), rows, look);
  auto* bars = OnlySeries<QBarSeries>(*chart);
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(bars->count(), 1);
  // The station's yield, cut as it cuts it: 29/30 is 96.6, B's stopped runs count against it (26/32).
  EXPECT_EQ(Values(*bars->barSets().front()), (std::vector<double>{96.6, 81.2, 0}));
  EXPECT_EQ(Categories(*chart), (QStringList{"A<br>29/30", "B<br>26/32", "C<br>0/3"}));
  EXPECT_TRUE(bars->isLabelsVisible()) << "the counts and yields stand on the bars";
}

TEST_F(ChartsTest, ParetoChartHasFallingBarsAndTheCumulativeLineOnItsOwnAxis) {
  const std::vector<YieldRow> rows = {Row("7", 0, 3), Row("12", 0, 6), Row("30", 0, 1)};
  std::unique_ptr<QChart> chart = ParetoChart(QStringLiteral("Error codes"), rows, look);
  auto* bars = OnlySeries<QBarSeries>(*chart);
  auto* line = OnlySeries<QLineSeries>(*chart);
  ASSERT_NE(bars, nullptr);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(Values(*bars->barSets().front()), (std::vector<double>{6, 3, 1}));
  EXPECT_EQ(Categories(*chart), (QStringList{"12", "7", "30"}));
  ASSERT_EQ(line->count(), 3);
  EXPECT_DOUBLE_EQ(line->at(0).y(), 60);
  EXPECT_DOUBLE_EQ(line->at(1).y(), 90);
  EXPECT_DOUBLE_EQ(line->at(2).y(), 100);
  ASSERT_EQ(line->attachedAxes().size(), 2);
  EXPECT_EQ(chart->axes(Qt::Vertical).size(), 2) << "counts on the left, the cumulative share on the right";
}

TEST_F(ChartsTest, RunTimeBoxesHoldEachSitesSpreadInSeconds) {
  const std::vector<TimeSpread> spreads = {{"A", 10, 400, 420, 450, 480, 900, 470}, {"B", 3, 500, 500, 510, 520, 530, 510}};
  std::unique_ptr<QChart> chart = RunTimeChart(spreads, look);
  auto* boxes = OnlySeries<QBoxPlotSeries>(*chart);
  ASSERT_NE(boxes, nullptr);
  ASSERT_EQ(boxes->count(), 2);
  const QBoxSet* a = boxes->boxSets().front();
  EXPECT_EQ(a->label(), "A");
  const double expected[] = {0.4, 0.42, 0.45, 0.48, 0.9};
  const QBoxSet::ValuePositions at[] = {QBoxSet::LowerExtreme, QBoxSet::LowerQuartile, QBoxSet::Median,
                                        QBoxSet::UpperQuartile, QBoxSet::UpperExtreme};
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(a->at(at[i]), expected[i]) << i;
}

TEST_F(ChartsTest, AParetoOfRunsWithoutAFailureSaysNoneFailed) {
  std::unique_ptr<QChart> chart = ParetoChart(QStringLiteral("Failing items"), {Row("I1", 30, 0), Row("I2", 29, 0, 1)}, look);
  EXPECT_EQ(chart->title(), "Failing items: none failed");
  EXPECT_TRUE(chart->series().isEmpty());
}

TEST_F(ChartsTest, AChartWithoutRunsSaysSoInsteadOfDrawingEmptyAxes) {
  const YieldFigures none;
  for (const FigureChart which : kFigureCharts) {
    std::unique_ptr<QChart> chart = MakeChart(which, none, look);
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->title().endsWith(": no runs")) << chart->title().toStdString();
    EXPECT_TRUE(chart->series().isEmpty()) << chart->title().toStdString();
  }
}

// A chart whose own figures are unchanged draws the same; one changed count of its own rows, or of its spread,
// changes its data, and nothing of another chart's rows does.
TEST(ChartDataTest, ChangesWithTheChartsOwnFiguresAlone) {
  YieldFigures before;
  before.bySite = {Row("A", 29, 1), Row("B", 30, 0)};
  before.byBoard = {Row("0", 59, 1)};
  before.byItem = {Row("I1", 58, 2)};
  before.byCode = {Row("12", 0, 2)};
  before.byHour = {Row("2026-12-12 08:00", 59, 1)};
  before.runTimes = {{"A", 30, 400, 420, 450, 480, 900, 470}};
  struct Case {
    const char* name;
    void (*change)(YieldFigures&);
    FigureChart changed;
  };
  const Case cases[] = {
      {"a site's pass", [](YieldFigures& f) { ++f.bySite[1].passed; }, FigureChart::Site},
      {"a board's stop", [](YieldFigures& f) { ++f.byBoard[0].stopped; }, FigureChart::Board},
      {"an item's failure", [](YieldFigures& f) { ++f.byItem[0].failed; }, FigureChart::Item},
      {"a code's name", [](YieldFigures& f) { f.byCode[0].key = "13"; }, FigureChart::Code},
      {"a new hour", [](YieldFigures& f) { f.byHour.push_back(Row("2026-12-12 09:00", 1, 0)); }, FigureChart::Hour},
      {"a slower run", [](YieldFigures& f) { f.runTimes[0].maxMs = 950; }, FigureChart::RunTime},
  };
  for (const Case& c : cases) {
    YieldFigures after = before;
    c.change(after);
    for (const FigureChart which : kFigureCharts)
      EXPECT_EQ(ChartData(which, after) != ChartData(which, before), which == c.changed)
          << c.name << ", chart " << static_cast<int>(which);
  }
}

TEST_F(ChartsTest, InlineSvgIsTheBareElementSizedByItsViewBox) {
  const QByteArray svg = InlineSvg(YieldBarChart(QStringLiteral("Yield per site"), {Row("A", 29, 1)}, look), QSize(800, 400));
  ASSERT_TRUE(svg.startsWith("<svg")) << svg.left(200).toStdString();
  const QByteArray head = svg.left(svg.indexOf('>'));
  EXPECT_TRUE(head.contains("viewBox=\"0 0 800 400\"")) << head.toStdString();
  for (const char* gone : {" width=", " height=", "xmlns"}) EXPECT_FALSE(head.contains(gone)) << gone << " in " << head.toStdString();
  EXPECT_TRUE(svg.trimmed().endsWith("</svg>"));
  EXPECT_FALSE(svg.contains("http")) << "the drawing refers to nothing outside itself";
  EXPECT_TRUE(svg.contains("Yield per site")) << "the title is drawn as text";
  EXPECT_TRUE(svg.contains(">A<") || svg.contains(">A ")) << "the site's axis text is drawn";
}

TEST(MakeInlineTest, OnlyTheRootElementsSizeAndNamespacesGo) {
  const QByteArray document =
      "<?xml version=\"1.0\"?>\n<svg width=\"10mm\" height=\"5mm\" viewBox=\"0 0 10 5\" xmlns=\"http://www.w3.org/2000/svg\" "
      "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.2\">\n<rect width=\"3\" height=\"4\"/></svg>\n";
  EXPECT_EQ(MakeInline(document), QByteArray("<svg viewBox=\"0 0 10 5\" version=\"1.2\">\n<rect width=\"3\" height=\"4\"/></svg>\n"));
  EXPECT_EQ(MakeInline("no drawing"), QByteArray());
}

}  // namespace
}  // namespace records::charts
