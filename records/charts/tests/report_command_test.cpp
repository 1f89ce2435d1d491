// `qrv-records report` against `qrv-records yield` on the same records: every table row of the page is the row
// the yield command gives for the same span, to the run; and the requests the command refuses.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "ChartsFixture.h"
#include "RecordsCommand.h"
#include "qrv_test/temp_dir.h"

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
    const QStringList cells = lines[i].split(QLatin1Char(','));
    if (cells.size() < 6) continue;
    rows.push_back({cells[0], cells[1].toLongLong(), cells[2].toLongLong(), cells[3].toLongLong(), cells[4].toLongLong(),
                    cells[5].toDouble()});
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
        EXPECT_NEAR(cells[4].chopped(2).toDouble(), row.yieldPct, 0.051) << span.name << ", " << by << " " << row.key.toStdString();
      }
      EXPECT_EQ(html.mid(html.indexOf(QStringLiteral("<table id=\"%1\"").arg(table))).section(QStringLiteral("</table>"), 0, 0)
                    .count(QStringLiteral("<tr><td>")),
                static_cast<qsizetype>(rows.size()))
          << span.name << ": the page has rows the yield command does not";
    }
  }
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
      {"a folder that is not there", {"report", "--db", records, "--out", QString::fromStdString(dir.File("no/such/r.html"))}, 1},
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
