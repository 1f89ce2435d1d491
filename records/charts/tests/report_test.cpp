// The report page over a records file the test writes: every chart inline, the tables as the queries give
// them, nothing fetched from outside; and the lot list read along the lot index.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

#include "ChartsFixture.h"
#include "RecordsFixture.h"
#include "records/charts/LotList.h"
#include "records/charts/ReportHtml.h"
#include "records/charts/YieldCharts.h"
#include "records/Store.h"
#include "qrv_test/test_application.h"
#include "qrv_test/temp_dir.h"

namespace records::charts {
namespace {

using test::kLot;
using test::kOtherLot;

// Each test gets its own temporary folder holding the fixture's records file, written again before
// every test, so rows a test inserts never reach another test.
class ReportTest : public ::testing::Test {
 protected:
  ReportTest() { qrv::test::TestApplication(); }
  // The records are written here rather than in the constructor so that ASSERT can be used: a
  // fatal failure in SetUp stops the test before its body runs.
  void SetUp() override {
    path = test::WriteFixtureRecords(dir);
    ASSERT_FALSE(path.isEmpty());
  }
  qrv::test::TempDir dir;
  QString path;
};

// The table row the page must hold for a query's row.
QString RowHtml(const YieldRow& row) {
  // The seven cells are in the page's order. The key is escaped as the page escapes it. The two
  // percent texts go in through a single arg call, which fills %6 and %7 in one pass, so a " %"
  // inside the first text is never scanned as a marker.
  return QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td><td>%7</td></tr>")
      .arg(row.key.toHtmlEscaped())
      .arg(row.runs)
      .arg(row.passed)
      .arg(row.failed)
      .arg(row.stopped)
      .arg(Percent(row.yield), Percent(row.firstPassYield));
}

// Returns the text from the table's opening tag up to its closing tag, or an empty string when no
// table has that id.
QString TableOf(const QString& html, const char* id) {
  const qsizetype start = html.indexOf(QStringLiteral("<table id=\"%1\"").arg(QLatin1String(id)));
  return start < 0 ? QString() : html.mid(start, html.indexOf(QStringLiteral("</table>"), start) - start);
}

// The fixture's lot has 120 runs, 7 failed and 1 stopped. The checks below rest on those counts.
TEST_F(ReportTest, ThePageHoldsEveryChartAndEachTableRowOfTheQueriesAndRefersToNothingOutside) {
  records::test::Connection connection(path);
  Span span;
  span.lot = QString::fromLatin1(kLot);
  QString error;
  const std::optional<YieldFigures> figures = ReadFigures(connection.db(), span, &error);
  ASSERT_TRUE(figures) << error.toStdString();
  EXPECT_EQ(figures->totals.runs, 120);
  EXPECT_EQ(figures->totals.failed, 7);
  EXPECT_EQ(figures->totals.stopped, 1);
  const QString html = ReportHtml(*figures, {QStringLiteral("ST-1"), SpanText(span), QStringLiteral("now")});

  // There is one inline drawing per entry of kFigureCharts. Counting the closing tags too catches
  // a drawing that was cut short.
  EXPECT_EQ(html.count(QStringLiteral("<svg")), static_cast<qsizetype>(std::size(kFigureCharts)));
  EXPECT_EQ(html.count(QStringLiteral("</svg>")), static_cast<qsizetype>(std::size(kFigureCharts)));
  const Query query(connection.db());
  const std::pair<const char*, By> tables[] = {{"by-site", By::Site}, {"by-item", By::Item}, {"by-code", By::Code}};
  for (const auto& [id, by] : tables) {
    const std::optional<std::vector<YieldRow>> rows = query.Yield(span, by);
    ASSERT_TRUE(rows) << query.Error().toStdString();
    ASSERT_FALSE(rows->empty()) << id;
    const QString table = TableOf(html, id);
    // The extra row is each table's head row.
    EXPECT_EQ(table.count(QStringLiteral("<tr>")), static_cast<qsizetype>(rows->size()) + 1) << id;
    for (const YieldRow& row : *rows)
      EXPECT_TRUE(table.contains(RowHtml(row))) << id << ": no row " << RowHtml(row).toStdString();
  }
  // Nothing the browser would fetch: no address, script, linked style, imported font or picture (a drawing's
  // fill may name a gradient of its own, url(#...)).
  static const QRegularExpression outside(QStringLiteral(R"((https?:|file:|//|<script|<link|<img|<iframe|@import|url\((?!#)|\ssrc=|\shref=))"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch found = outside.match(html);
  // On a match, the message shows 60 characters on either side of where the match begins.
  EXPECT_FALSE(found.hasMatch()) << "\"" << found.captured(0).toStdString() << "\" at "
                                 << html.mid(found.capturedStart() - 60, 120).toStdString();
  // The print rules must set the page to A4.
  EXPECT_TRUE(html.contains(QStringLiteral("@media print")));
  EXPECT_TRUE(html.contains(QStringLiteral("size: A4")));
}

// The braces end the store's life before the connection opens the same file.
TEST_F(ReportTest, SaysHowManyCountedRunsOfItsSpanHaveNoRecord) {
  {
    Store store;
    ASSERT_EQ(store.Open(QFileInfo(path).absolutePath()), Store::OpenResult::Ok) << store.Error().toStdString();
    const QString lot = QString::fromLatin1(kLot), other = QString::fromLatin1(kOtherLot);
    // Three entries for kLot (two at site B, one at site D) and one for the other lot at site A.
    // The expected lines below count these.
    ASSERT_TRUE(store.Write({}, {{1, test::kLotStartUtcMs + 7, "B", lot, "ST-1"},
                                 {1, test::kLotStartUtcMs + 8, "B", lot, "ST-1"},
                                 {3, test::kLotStartUtcMs + 9, "D", lot, "ST-1"},
                                 {0, test::kLotStartUtcMs - 9, "A", other, "ST-1"}}));
  }
  records::test::Connection connection(path);
  QSqlQuery lost(connection.db());
  // This lost run adds the damaged-file clause to the other lot's line and raises its count from 1
  // to 2.
  ASSERT_TRUE(lost.exec(QStringLiteral("INSERT INTO lost_runs(run_no, lot, start_utc_ms, damaged_file, found_utc_ms) "
                                       "VALUES (9000, '%1', %2, 'records-corrupt-x.sqlite', 1)")
                            .arg(QString::fromLatin1(kOtherLot))
                            .arg(test::kLotStartUtcMs - 9)));
  const std::pair<const char*, QString> cases[] = {
      {kLot, QStringLiteral("3 counted runs have no record (site B 2, site D 1)")},
      {kOtherLot, QStringLiteral("2 counted runs have no record (site A 1; 1 lost with a damaged records file)")},
      {"LOT-NONE", QString()}};
  for (const auto& [lot, line] : cases) {
    Span span;
    span.lot = QString::fromLatin1(lot);
    QString error;
    const std::optional<YieldFigures> figures = ReadFigures(connection.db(), span, &error);
    ASSERT_TRUE(figures) << error.toStdString();
    const QString html = ReportHtml(*figures, {QStringLiteral("ST-1"), SpanText(span), QStringLiteral("now")});
    // An empty expected line means the page must not say "no record" anywhere.
    if (line.isEmpty())
      EXPECT_FALSE(html.contains(QStringLiteral("no record"))) << lot;
    else
      EXPECT_TRUE(html.contains(QStringLiteral("<p class=\"unrecorded\">") + line + QStringLiteral("</p>"))) << lot;
  }
}

TEST_F(ReportTest, TheLotListHoldsEachNamedLotOnceInNameOrder) {
  records::test::Connection connection(path);
  QSqlQuery add(connection.db());
  // A run without a lot and one with an empty lot are no lot to pick.
  ASSERT_TRUE(add.exec(QStringLiteral("INSERT INTO runs(lot, site, passed, stopped) VALUES (NULL, 0, 1, 0), ('', 1, 1, 0), "
                                      "('LOT-0', 2, 0, 0)")));
  QString error;
  const std::optional<QStringList> lots = LotList(connection.db(), &error);
  ASSERT_TRUE(lots) << error.toStdString();
  EXPECT_EQ(*lots, (QStringList{"LOT-0", QString::fromLatin1(kLot), QString::fromLatin1(kOtherLot)}));
}

// With no lot, station or time set, the text reads "all runs". The station comes before the start
// time.
TEST(SpanTextTest, SaysWhatTheFiguresCover) {
  Span lotOnly;
  lotOnly.lot = QStringLiteral("L7");
  Span since;
  // This is kDec11 plus 32 hours, which the text shows as 2025-12-12 08:00 UTC.
  since.sinceUtcMs = 1'765'526'400'000;
  since.station = QStringLiteral("ST-2");
  EXPECT_EQ(SpanText(Span{}), "all runs");
  EXPECT_EQ(SpanText(lotOnly), "lot L7");
  EXPECT_EQ(SpanText(since), "station ST-2, since 2025-12-12 08:00 UTC");
}

}  // namespace
}  // namespace records::charts
