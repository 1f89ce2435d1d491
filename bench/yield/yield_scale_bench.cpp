// What the Yield window reads when it opens on a lot (the figures and the lot list), and the report of a lot
// written whole (figures, charts drawn to SVG, the page saved), on station files of 100k and 1M runs; each the
// median of a few rounds, and the ratio 1M / 100k (at most 2: no wait that grows with the whole file).
#include <QApplication>
#include <QDir>
#include <QSaveFile>
#include <QSqlDatabase>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "Generate.h"
#include "MedianTime.h"
#include "qrv_test/temp_dir.h"
#include "records/Connections.h"
#include "records/charts/LotList.h"
#include "records/charts/ReportHtml.h"
#include "records/charts/YieldFigures.h"

namespace {

constexpr int kRounds = 7;
constexpr std::int64_t kSizes[] = {100'000, 1'000'000};

struct Figures {
  double windowMs = 0, reportMs = 0;
};

bool OpenWindowRead(QSqlDatabase db, const records::Span& lot) {
  QString error;
  return records::charts::ReadFigures(db, lot, &error).has_value() && records::charts::LotList(db, &error).has_value();
}

bool WriteReport(QSqlDatabase db, const records::Span& lot, const QString& page) {
  QString error;
  const std::optional<records::charts::YieldFigures> figures = records::charts::ReadFigures(db, lot, &error);
  if (!figures) return false;
  QSaveFile file(page);
  return file.open(QIODevice::WriteOnly) &&
         file.write(records::charts::ReportHtml(*figures, {"bench", records::charts::SpanText(lot), "now"}).toUtf8()) > 0 &&
         file.commit();
}

bool Measure(std::int64_t runs, Figures* figures) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  records::bench::GenerateOptions options;
  options.runs = runs;
  QString error;
  if (!records::bench::Generate(folder, options, &error)) {
    std::fprintf(stderr, "generate %lld: %s\n", static_cast<long long>(runs), error.toUtf8().constData());
    return false;
  }
  bool ok = true;
  {
    QSqlDatabase db = records::AddConnection(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(QDir(folder).filePath(QStringLiteral("records.sqlite")));
    if (!db.open()) return false;
    records::Span lot;
    lot.lot = records::bench::LotOf(runs / 2, options);  // a full lot in the middle of the file
    const QString page = QDir(folder).filePath(QStringLiteral("report.html"));
    figures->windowMs = records_bench::MedianMs(kRounds, [&] { return OpenWindowRead(db, lot); }, &ok);
    figures->reportMs = records_bench::MedianMs(kRounds, [&] { return WriteReport(db, lot, page); }, &ok);
    db.close();
  }
  records::RemoveConnection(QStringLiteral("bench"));
  if (!ok) std::fprintf(stderr, "a read or the report failed at %lld runs\n", static_cast<long long>(runs));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // The report draws its charts through Qt's widgets; no screen is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::vector<Figures> figures(std::size(kSizes));
  for (std::size_t i = 0; i < std::size(kSizes); ++i) {
    if (!Measure(kSizes[i], &figures[i])) return 1;
    std::printf("%8lld runs: window opening on a lot %8.2f ms, report of a lot %8.2f ms\n",
                static_cast<long long>(kSizes[i]), figures[i].windowMs, figures[i].reportMs);
  }
  std::printf("1M / 100k: window opening %.2f, report %.2f\n", figures[1].windowMs / figures[0].windowMs,
              figures[1].reportMs / figures[0].reportMs);
  return 0;
}
