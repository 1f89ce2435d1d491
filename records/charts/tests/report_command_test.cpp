// `qrv-records report` against `qrv-records yield` on the same records: every table row of the page is the row
// the yield command gives for the same span, to the run; both, and the window's figures, give the station's own
// yield; and the requests the command refuses.
#include <gtest/gtest.h>

#include <QAbstractBarSeries>
#include <QBarSet>
#include <QFile>
#include <QFileInfo>

#include "ChartsFixture.h"
#include "RecordsCommand.h"
#include "RecordsFixture.h"
#include "records/charts/YieldCharts.h"
#include "records/charts/YieldFigures.h"
#include "qrv_test/temp_dir.h"
#include "qrv_test/test_application.h"

namespace records::charts {
namespace {

struct CsvRow {
  QString key;
  qint64 runs, passed, failed, stopped;
  double yieldPct;
};

// The yield command's CSV rows; a failure names the command's output.
std::vector<CsvRow> YieldRows(const QStringList& spanOptions, const char* by) {
  QString output;
  const int code = test::RunRecordsCommand(QStringList{QStringLiteral("yield"), QStringLiteral("--by"), QLatin1String(by),
                                                       QStringLiteral("--format"), QStringLiteral("csv")} + spanOptions,
                                           &output);
  EXPECT_EQ(code, 0) << output.toStdString();
  std::vector<CsvRow> rows;
  const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    // The figures are the row's last six cells: by code, the handler's codes between them and the key may hold commas.
    const QStringList cells = lines[i].split(QLatin1Char(','));
    if (cells.size() < 7) continue;
    const qsizetype at = cells.size() - 6;
    rows.push_back({cells[0], cells[at].toLongLong(), cells[at + 1].toLongLong(), cells[at + 2].toLongLong(),
                    cells[at + 3].toLongLong(), cells[at + 4].toDouble()});
  }
  return rows;
}

// The page's row of that key in its table: runs, passed, failed, stopped and the yield's text.
QStringList PageRow(const QString& page, const char* table, const QString& key) {
  const qsizetype start = page.indexOf(QStringLiteral("<table id=\"%1\"").arg(QLatin1String(table)));
  const qsizetype end = page.indexOf(QStringLiteral("</table>"), start);
  const QString head = QStringLiteral("<tr><td>%1</td>").arg(key.toHtmlEscaped());
  const qsizetype at = page.indexOf(head, start);
  if (start < 0 || at < 0 || at > end) return {};
  QString row = page.mid(at + head.size(), page.indexOf(QStringLiteral("</tr>"), at) - at - head.size());
  row.remove(QStringLiteral("<td>"));
  return row.split(QStringLiteral("</td>"), Qt::SkipEmptyParts);
}

struct SpanCase {
  const char* name;
  QStringList options;
};

TEST(ReportCommandTest, EveryTableRowIsTheYieldCommandsRowForTheSameSpan) {
  const qrv::test::TempDir dir;
  const QString records = test::WriteFixtureRecords(dir);
  ASSERT_FALSE(records.isEmpty());
  const QString lot = QString::fromLatin1(test::kLot);
  const SpanCase spans[] = {
      {"the lot", {"--lot", lot}},
      {"the lot's second hour", {"--lot", lot, "--since", "2025-12-12T09:00", "--until", "2025-12-12T10:00"}},
      {"every run", {}},
      {"one station", {"--station", "ST-1"}},
  };
  for (const SpanCase& span : spans) {
    const QString page = QString::fromStdString(dir.File("report.html"));
    QString output;
    ASSERT_EQ(test::RunRecordsCommand(QStringList{"report", "--db", records, "--out", page} + span.options, &output), 0)
        << span.name << ": " << output.toStdString();
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << span.name;
    const QString html = QString::fromUtf8(file.readAll());
    for (const char* by : {"site", "item", "code"}) {
      const std::vector<CsvRow> rows = YieldRows(QStringList{"--db", records} + span.options, by);
      EXPECT_FALSE(rows.empty()) << span.name << " by " << by;
      const QString table = QStringLiteral("by-") + QLatin1String(by);
      for (const CsvRow& row : rows) {
        const QStringList cells = PageRow(html, table.toLatin1().constData(), row.key);
        ASSERT_GE(cells.size(), 5) << span.name << ": no row " << row.key.toStdString() << " by " << by;
        const QStringList expected = {QString::number(row.runs), QString::number(row.passed), QString::number(row.failed),
                                      QString::number(row.stopped)};
        EXPECT_EQ(cells.mid(0, 4), expected) << span.name << ", " << by << " " << row.key.toStdString();
        // The same yield, the page's cut to one place where the command's is cut to two.
        EXPECT_EQ(cells[4], Percent(row.yieldPct / 100.0)) << span.name << ", " << by << " " << row.key.toStdString();
      }
      EXPECT_EQ(html.mid(html.indexOf(QStringLiteral("<table id=\"%1\"").arg(table))).section(QStringLiteral("</table>"), 0, 0)
                    .count(QStringLiteral("<tr><td>")),
                static_cast<qsizetype>(rows.size()))
          << span.name << ": the page has rows the yield command does not";
    }
  }
}

// The station counts a stopped run under FAIL and shows PASS / TOTAL cut, not rounded ("86.66%"). The fixture's
// site D has one stopped run of thirty: a yield that left stops out would read 100 there.
TEST(ReportCommandTest, TheYieldIsTheStationsPassOverTotalInTheWindowTheReportAndTheCommand) {
  qrv::test::TestApplication();
  const qrv::test::TempDir dir;
  const QString records = test::WriteFixtureRecords(dir);
  ASSERT_FALSE(records.isEmpty());
  const QString lot = QString::fromLatin1(test::kLot);
  struct Site {
    QString key;
    qint64 total, pass;  // the station's lot counts
    double station;      // its yield text, without the '%'
    QString shown;       // the window's and the report's text: the same, cut to one place
  };
  const Site sites[] = {{"A", 30, 30, 100, "100.0 %"}, {"B", 30, 26, 86.66, "86.6 %"},
                        {"C", 30, 27, 90, "90.0 %"},   {"D", 30, 29, 96.66, "96.6 %"}};

  const std::vector<CsvRow> command = YieldRows({"--db", records, "--lot", lot}, "site");
  ASSERT_EQ(command.size(), std::size(sites));
  records::test::Connection connection(records);
  Span span;
  span.lot = lot;
  QString error;
  const std::optional<YieldFigures> figures = ReadFigures(connection.db(), span, &error);
  ASSERT_TRUE(figures) << error.toStdString();
  ASSERT_EQ(figures->bySite.size(), std::size(sites));
  const std::unique_ptr<QChart> chart = MakeChart(FigureChart::Site, *figures, ChartLook{});
  const QBarSet* bars = nullptr;
  for (QAbstractSeries* series : chart->series())
    if (auto* found = qobject_cast<QAbstractBarSeries*>(series)) bars = found->barSets().value(0);
  ASSERT_NE(bars, nullptr);
  const QString page = QString::fromStdString(dir.File("lot.html"));
  QString output;
  ASSERT_EQ(test::RunRecordsCommand({"report", "--db", records, "--lot", lot, "--out", page}, &output), 0) << output.toStdString();
  QFile file(page);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(file.readAll());

  for (std::size_t i = 0; i < std::size(sites); ++i) {
    const Site& site = sites[i];
    const std::string name = site.key.toStdString();
    EXPECT_EQ(command[i].key, site.key);
    EXPECT_EQ(command[i].runs, site.total) << name;
    EXPECT_EQ(command[i].passed, site.pass) << name;
    EXPECT_DOUBLE_EQ(command[i].yieldPct, site.station) << "the command, site " << name;
    const YieldRow& row = figures->bySite[i];
    EXPECT_DOUBLE_EQ(row.yield, static_cast<double>(site.pass) / static_cast<double>(site.total)) << "the window, site " << name;
    EXPECT_EQ(Percent(row.yield), site.shown) << "the window, site " << name;
    // The rows stand from the top, and the series counts its bars from the bottom.
    EXPECT_DOUBLE_EQ(bars->at(static_cast<int>(std::size(sites) - 1 - i)), site.shown.chopped(2).toDouble()) << "the window's bar, site " << name;
    EXPECT_EQ(PageRow(html, "by-site", site.key).value(4), site.shown) << "the report, site " << name;
  }
  // The lot's total as the station adds its sites up: 112 of 120, 93.33%.
  EXPECT_EQ(Percent(figures->totals.yield), "93.3 %");
  EXPECT_TRUE(html.contains(QStringLiteral("<td>120</td><td>112</td><td>7</td><td>1</td><td>93.3 %</td>"))) << "the report's totals";
}

TEST(ReportCommandTest, RefusesWhatItCannotDoWithItsExitCodeAndWritesNothing) {
  const qrv::test::TempDir dir;
  const QString records = test::WriteFixtureRecords(dir);
  ASSERT_FALSE(records.isEmpty());
  const QString out = QString::fromStdString(dir.File("report.html"));
  struct Case {
    const char* name;
    QStringList arguments;
    int code;
  };
  const Case cases[] = {
      {"no --out", {"report", "--db", records}, 1},
      {"an argument", {"report", "--db", records, "--out", out, "extra"}, 1},
      {"--by is yield's", {"report", "--db", records, "--out", out, "--by", "item"}, 1},
      {"a time that is none", {"report", "--db", records, "--out", out, "--since", "yesterday"}, 1},
      {"no records file", {"report", "--db", QString::fromStdString(dir.File("none.sqlite")), "--out", out}, 2},
      {"a folder that is not there", {"report", "--db", records, "--out", QString::fromStdString(dir.File("no/such/r.html"))}, 6},
  };
  for (const Case& c : cases) {
    QString output;
    EXPECT_EQ(test::RunRecordsCommand(c.arguments, &output), c.code) << c.name << ": " << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("qrv-records: "))) << c.name << " says why: " << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out)) << c.name;
  }
}

}  // namespace
}  // namespace records::charts
