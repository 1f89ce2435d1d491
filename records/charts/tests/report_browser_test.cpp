// The report page that `qrv-records report` writes of a records file, opened in a real browser, headless, as any PC of the line opens it: the
// browser builds every chart and table, complains of nothing, asks for nothing outside the file, shows it
// (a screenshot) and prints it on A4.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "ChartsFixture.h"
#include "HeadlessBrowser.h"
#include "RecordsCommand.h"
#include "records/charts/YieldCharts.h"
#include "qrv_test/screenshot.h"
#include "qrv_test/temp_dir.h"

namespace records::charts {
namespace {

// A4 in PostScript points, as a PDF's page box gives it (rounded).
constexpr int kA4Width = 595;
constexpr int kA4Height = 842;

// The page as the command writes it for the fixture's lot.
QString WriteReport(const qrv::test::TempDir& dir, const QString& records) {
  const QString page = QString::fromStdString(dir.File("report.html"));
  QString output;
  const int code = test::RunRecordsCommand({QStringLiteral("report"), QStringLiteral("--db"), records, QStringLiteral("--lot"),
                                            QString::fromLatin1(test::kLot), QStringLiteral("--out"), page},
                                           &output);
  EXPECT_EQ(code, 0) << output.toStdString();
  return code == 0 ? page : QString();
}

int TableRows(const QString& dom, const char* id) {
  const qsizetype start = dom.indexOf(QStringLiteral("<table id=\"%1\"").arg(QLatin1String(id)));
  if (start < 0) return -1;
  return static_cast<int>(dom.mid(start, dom.indexOf(QStringLiteral("</table>"), start) - start).count(QStringLiteral("<tr>")));
}

TEST(ReportBrowserTest, ChromiumBuildsEveryChartAndTableWithoutAComplaintAndPrintsItOnA4) {
  if (test::ChromiumProgram().isEmpty()) GTEST_SKIP() << "chromium is not installed (scripts/deps installs it)";
  const qrv::test::TempDir dir;
  const QString records = test::WriteFixtureRecords(dir);
  ASSERT_FALSE(records.isEmpty());
  const QString page = WriteReport(dir, records);
  ASSERT_FALSE(page.isEmpty());
  const QString profile = QString::fromStdString(dir.File("browser"));

  QString why;
  const std::optional<test::BrowserView> view = test::OpenPage(page, profile, &why);
  ASSERT_TRUE(view) << why.toStdString();
  EXPECT_EQ(view->dom.count(QStringLiteral("<svg")), static_cast<qsizetype>(std::size(kFigureCharts))) << "charts in the document";
  // Four sites, the two items, the two failure codes of the lot (and each table's head row).
  EXPECT_EQ(TableRows(view->dom, "by-site"), 5);
  EXPECT_EQ(TableRows(view->dom, "by-item"), 3);
  EXPECT_EQ(TableRows(view->dom, "by-code"), 3);
  EXPECT_TRUE(view->errors.isEmpty()) << view->errors.join(QLatin1Char('\n')).toStdString();

  const std::string png = qrv::test::ScreensFile("report_lot_in_browser");
  ASSERT_FALSE(png.empty()) << "QRV_SCREENS_DIR is not set";
  QDir().mkpath(QFileInfo(QString::fromStdString(png)).path());
  EXPECT_TRUE(test::ScreenshotPage(page, QString::fromStdString(png), 1100, 4400, profile, &why)) << why.toStdString();

  const QString pdf = QString::fromStdString(dir.File("report.pdf"));
  ASSERT_TRUE(test::PrintPage(page, pdf, profile, &why)) << why.toStdString();
  QFile printed(pdf);
  ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
  const QString text = QString::fromLatin1(printed.readAll());
  static const QRegularExpression box(QStringLiteral(R"(/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\])"));
  int pages = 0;
  for (auto match = box.globalMatch(text); match.hasNext(); ++pages) {
    const QRegularExpressionMatch size = match.next();
    EXPECT_NEAR(size.captured(1).toDouble(), kA4Width, 2) << "page " << pages;
    EXPECT_NEAR(size.captured(2).toDouble(), kA4Height, 2) << "page " << pages;
  }
  EXPECT_GE(pages, 2) << "six charts and three tables fill more than one A4 page";
  std::printf("report: %d A4 pages, picture %s\n", pages, png.c_str());
}

// A lot over two evenings as the command reports it: the browser shows the hours of both days, the 20 hours
// without runs between them left empty (a screenshot).
TEST(ReportBrowserTest, ChromiumShowsAReportOverTwoDays) {
  if (test::ChromiumProgram().isEmpty()) GTEST_SKIP() << "chromium is not installed (scripts/deps installs it)";
  const qrv::test::TempDir dir;
  const QString records = test::WriteTwoDayRecords(dir);
  ASSERT_FALSE(records.isEmpty());
  const QString page = QString::fromStdString(dir.File("two_days.html"));
  QString output;
  ASSERT_EQ(test::RunRecordsCommand({QStringLiteral("report"), QStringLiteral("--db"), records, QStringLiteral("--lot"),
                                     QStringLiteral("LOT-N"), QStringLiteral("--out"), page},
                                    &output),
            0)
      << output.toStdString();
  const QString profile = QString::fromStdString(dir.File("browser"));
  QString why;
  const std::optional<test::BrowserView> view = test::OpenPage(page, profile, &why);
  ASSERT_TRUE(view) << why.toStdString();
  EXPECT_TRUE(view->errors.isEmpty()) << view->errors.join(QLatin1Char('\n')).toStdString();
  for (const char* day : {">11 Dec<", ">12 Dec<"}) EXPECT_TRUE(view->dom.contains(QLatin1String(day))) << day;
  const std::string png = qrv::test::ScreensFile("report_two_days_in_browser");
  ASSERT_FALSE(png.empty()) << "QRV_SCREENS_DIR is not set";
  QDir().mkpath(QFileInfo(QString::fromStdString(png)).path());
  EXPECT_TRUE(test::ScreenshotPage(page, QString::fromStdString(png), 1100, 4400, profile, &why)) << why.toStdString();
}

}  // namespace
}  // namespace records::charts
