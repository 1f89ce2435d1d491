// The chart builders against figures the test gives: the Pareto's order and shares, the values each chart
// carries, and the page-ready SVG they are drawn into.
#include <gtest/gtest.h>

#include <algorithm>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBoxPlotSeries>
#include <QBoxSet>
#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QTextDocument>

#include "qrv_test/screenshot.h"
#include "qrv_test/test_application.h"
#include "records/charts/ChartSvg.h"
#include "records/charts/YieldCharts.h"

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

QStringList Categories(QChart& chart, Qt::Orientation along = Qt::Horizontal) {
  for (QAbstractAxis* axis : chart.axes(along))
    if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis)) return categories->categories();
  return {};
}

const QGraphicsTextItem* TextItem(const QGraphicsScene& scene, const QString& text) {
  for (const QGraphicsItem* item : scene.items()) {
    const auto* shown = dynamic_cast<const QGraphicsTextItem*>(item);
    // A document's plain text gives its no-break spaces as plain ones.
    if (shown != nullptr && shown->isVisible() && shown->toPlainText() == QString(text).replace(QChar::Nbsp, u' '))
      return shown;
  }
  return nullptr;
}

int Drawn(const QGraphicsScene& scene, const QString& text) {
  int drawn = 0;
  for (const QGraphicsItem* item : scene.items()) {
    const auto* shown = dynamic_cast<const QGraphicsTextItem*>(item);
    if (shown != nullptr && shown->isVisible() && shown->toPlainText() == text) ++drawn;
  }
  return drawn;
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

  // Gives the chart to `scene` at the size the window's charts have, laid out as drawn.
  static QChart* Drawn600x300(std::unique_ptr<QChart> owned, QGraphicsScene& scene) {
    QChart* chart = owned.get();
    scene.addItem(owned.release());
    chart->resize(600, 300);
    QCoreApplication::processEvents();
    return chart;
  }

  const ChartLook look{};
};

// Drawn in a scene as the window and the report draw it: the keys' texts and their bars from the top in the
// rows' order, each text the key with its passed and tested counts, each bar as long as its yield and labelled
// with it, a bar of none too.
TEST_F(ChartsTest, YieldBarsListTheKeysFromTheTopWithTheirCountsAndYields) {
  const std::vector<YieldRow> rows = {Row("A", 29, 1), Row("B", 26, 4, 2), Row("C", 0, 0, 3)};
  QGraphicsScene scene;
  QChart* chart = Drawn600x300(YieldBarChart(QStringLiteral("Yield per site"), rows, look), scene);
  auto* bars = OnlySeries<QHorizontalBarSeries>(*chart);
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(bars->count(), 1);
  EXPECT_TRUE(bars->isLabelsVisible()) << "each bar says its yield";
  const QBarSet& set = *bars->barSets().front();
  const QStringList keys = Categories(*chart, Qt::Vertical);
  ASSERT_EQ(set.count(), 3);
  ASSERT_EQ(keys.size(), 3);
  const QString nbsp2(2, QChar::Nbsp);
  struct Expected {
    QString text;
    double yield;
    QString label;
  };
  // The station's yield, cut as it cuts it: 29/30 is 96.6, B's stopped runs count against it (26/32).
  const Expected expected[] = {{"A" + nbsp2 + "29/30", 96.6, "96.6 %"},
                               {"B" + nbsp2 + "26/32", 81.2, "81.2 %"},
                               {"C" + nbsp2 + "0/3", 0, "0 %"}};
  qreal above = -1;
  for (const auto& row : expected) {
    const int at = static_cast<int>(keys.indexOf(row.text));
    ASSERT_GE(at, 0) << row.text.toStdString() << " is not a key";
    EXPECT_DOUBLE_EQ(set.at(at), row.yield) << row.text.toStdString();
    const qreal y = chart->mapToPosition(QPointF(0, at), bars).y();
    const QGraphicsTextItem* text = TextItem(scene, row.text);
    ASSERT_NE(text, nullptr) << row.text.toStdString() << " is not drawn";
    EXPECT_GT(y, above) << row.text.toStdString() << "'s bar is not below the row before";
    EXPECT_NEAR(text->sceneBoundingRect().center().y(), y, 2) << row.text.toStdString() << " is not beside its bar";
    const QGraphicsTextItem* label = TextItem(scene, row.label);
    ASSERT_NE(label, nullptr) << row.label.toStdString() << " is not drawn";
    EXPECT_NEAR(label->sceneBoundingRect().center().y(), y, 2) << row.label.toStdString() << " is not on its bar";
    EXPECT_GE(label->sceneBoundingRect().left(), chart->plotArea().left() - 1) << row.label.toStdString();
    EXPECT_EQ(Drawn(scene, row.label), 1) << row.label.toStdString() << " is drawn more than once";
    above = y;
  }
}

// A row a key from the top in falling order, each bar as long as its failures, with its key, its count and the
// share of all failures down to it at its base.
TEST_F(ChartsTest, ParetoChartHasTheMostFailuresOnTopEachWithItsCountAndCumulativeShare) {
  const std::vector<YieldRow> rows = {Row("7", 0, 3), Row("12", 0, 6), Row("30", 0, 1)};
  QGraphicsScene scene;
  QChart* chart = Drawn600x300(ParetoChart(QStringLiteral("Error codes"), rows, 10, look), scene);
  auto* bars = OnlySeries<QHorizontalBarSeries>(*chart);
  ASSERT_NE(bars, nullptr);
  // A horizontal chart counts its rows from the bottom.
  EXPECT_EQ(Values(*bars->barSets().front()), (std::vector<double>{1, 3, 6}));
  EXPECT_EQ(Categories(*chart, Qt::Vertical), (QStringList{"30", "7", "12"}));
  const char* texts[] = {"12: 6  (Σ 60 %)", "7: 3  (Σ 90 %)", "30: 1  (Σ 100 %)"};
  qreal above = -1;
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    const QGraphicsTextItem* text = TextItem(scene, QString::fromUtf8(texts[i]));
    ASSERT_NE(text, nullptr) << texts[i] << " is not drawn";
    const QPointF base = chart->mapToPosition(QPointF(0, static_cast<double>(std::size(texts) - 1 - i)), bars);
    EXPECT_NEAR(text->sceneBoundingRect().center().y(), base.y(), 2) << texts[i] << " is not on its bar";
    EXPECT_GT(base.y(), above) << texts[i] << "'s bar is not below the one before";
    above = base.y();
  }
}

// What a person could not read in the chart: a text cut to an ellipsis, a key left out, two texts over each
// other, a text past the chart's edge; "" when all reads whole.
std::string Unreadable(QChartView& view) {
  std::vector<std::pair<QString, QRectF>> texts;
  for (const QGraphicsItem* item : view.scene()->items()) {
    const auto* text = dynamic_cast<const QGraphicsTextItem*>(item);
    if (text == nullptr || !text->isVisible() || text->toPlainText().trimmed().isEmpty()) continue;
    const qreal margin = text->document()->documentMargin();
    texts.emplace_back(text->toPlainText(), text->mapRectToScene(text->boundingRect().adjusted(margin, margin, -margin, -margin)));
  }
  std::string unreadable;
  // A key stands beside its row, or at the head of its bar's text.
  for (const QString& key : Categories(*view.chart(), Qt::Vertical))
    if (std::none_of(texts.begin(), texts.end(), [&](const auto& text) {
          return text.first == key || text.first.startsWith(key + QLatin1Char(':'));
        }))
      unreadable += "\"" + key.toStdString() + "\" is not drawn; ";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto& [text, place] = texts[i];
    if (text.contains(QStringLiteral("...")) || text.contains(QChar(0x2026))) unreadable += "\"" + text.toStdString() + "\" is cut; ";
    if (!view.mapToScene(view.viewport()->rect()).boundingRect().contains(place)) unreadable += "\"" + text.toStdString() + "\" runs past the chart; ";
    for (std::size_t j = i + 1; j < texts.size(); ++j)
      if (place.intersects(texts[j].second))
        unreadable += "\"" + text.toStdString() + "\" runs into \"" + texts[j].first.toStdString() + "\"; ";
  }
  return unreadable;
}

// Eight items of a line's model, named as long as such names come, in the Pareto at the sizes and looks the window
// gives it on a screen of 1920 x 1080 and of 1200 x 800: every name whole beside its bar, every count and share
// clear of the rest.
TEST_F(ChartsTest, AParetoOfEightLongItemNamesReadsWholeAtTheWindowsSizes) {
  const char* names[] = {"SimModuleTestFocusCentre",  "SimModuleTestFocusCorners", "SimModuleTestDarkCurrent",
                         "SimModuleTestWhiteBalance", "SimModuleTestLensShading",  "SimModuleTestDefectPixels",
                         "SimModuleTestColourTemp",   "SimModuleTestIllumination"};
  std::vector<YieldRow> rows;
  for (std::size_t i = 0; i < std::size(names); ++i) rows.push_back(Row(names[i], 12000, static_cast<qint64>(60 - 7 * i)));
  const struct {
    QSize size;
    ChartLook look;
    const char* picture;
  } views[] = {{QSize(620, 360), ChartLook{18, 14}, "yield_pareto_long_names_1920"},
               {QSize(380, 215), ChartLook{15, 12}, "yield_pareto_long_names_1200"}};
  for (const auto& v : views) {
    QChartView view(ParetoChart(QStringLiteral("Failing items"), rows, 100, v.look).release());
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(v.size);
    view.show();
    EXPECT_TRUE(qrv::test::ProcessEventsUntil([&] { return view.isVisible() && Unreadable(view).empty(); }))
        << v.picture << ": " << Unreadable(view);
    EXPECT_FALSE(qrv::test::SaveScreenshot(view, v.picture).empty());
  }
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

// Runs without a failure: no failing item and no error code, which the charts tell from a span without a run,
// also when their window only redraws a chart whose data changed.
TEST_F(ChartsTest, TheParetosOfRunsWithoutAFailureSayNoneFailed) {
  YieldFigures passed;
  passed.totals.runs = 59;
  passed.totals.stopped = 1;
  passed.byItem = {Row("I1", 30, 0), Row("I2", 29, 0, 1)};
  const YieldFigures none;
  for (const auto& [which, title] : {std::pair{FigureChart::Item, "Failing items: none failed"},
                                     std::pair{FigureChart::Code, "Error codes: none failed"}}) {
    std::unique_ptr<QChart> chart = MakeChart(which, passed, look);
    EXPECT_EQ(chart->title(), title);
    EXPECT_TRUE(chart->series().isEmpty()) << title;
    EXPECT_NE(ChartData(which, passed), ChartData(which, none)) << title;
  }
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
  EXPECT_TRUE(svg.contains(">A") && svg.contains("29/30<")) << "the site's axis text is drawn";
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
