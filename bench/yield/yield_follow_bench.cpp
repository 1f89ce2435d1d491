// What the Yield window's reader does each second while runs arrive with "All lots" picked, on a station file of
// 1M runs: the runs written since its last read added to the figures it keeps, against the figures read whole
// from the same file (what every read did before); each the median of a few rounds of eight new runs, one a
// site, and the ratio whole / added. The figures of both must agree.
#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Generate.h"
#include "MedianTime.h"
#include "qrv_test/temp_dir.h"
#include "records/Store.h"
#include "records/charts/FigureTally.h"
#include "records/charts/YieldCharts.h"

namespace {

constexpr std::int64_t kRuns = 1'000'000;
constexpr int kRounds = 7;
constexpr int kSites = 8;

// Eight new modules' runs, one a site, after every run of the file.
bool WriteNewRuns(records::Store& store, std::int64_t round) {
  std::vector<records::RunRecord> runs(kSites);
  std::vector<const records::RunRecord*> batch;
  const records::bench::GenerateOptions options;
  for (int site = 0; site < kSites; ++site) {
    records::RunRecord& run = runs[static_cast<std::size_t>(site)];
    const std::int64_t n = kRuns + round * kSites + site;
    run.lot = records::bench::LotOf(n, options);
    run.machineName = run.hostName = QStringLiteral("ST-1");
    run.site = site;
    run.siteLetter = QString(QChar('A' + site));
    run.board = site / 2 + 1;
    run.source = QStringLiteral("handler");
    run.barcode = records::bench::BarcodeOf(n);
    run.startUtcMs = options.firstStartUtcMs + n * 1000;
    run.runMs = 450 + site;
    run.endUtcMs = run.startUtcMs + run.runMs;
    run.passed = site != 3;
    run.handlerCode = run.passed ? 0 : 106;
    records::ItemRecord item;
    item.item = QStringLiteral("Focus");
    item.code = run.passed ? 0 : 106;
    run.items = {item};
    batch.push_back(&run);
  }
  return store.Write(batch);
}

std::string Shown(const records::charts::YieldFigures& figures) {
  std::string text = std::to_string(figures.lastRunNo) + " " + std::to_string(figures.totals.runs);
  for (const records::charts::FigureChart which : records::charts::kFigureCharts)
    text += records::charts::ChartData(which, figures).toStdString();
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  records::bench::GenerateOptions options;
  options.runs = kRuns;
  QString error;
  if (!records::bench::Generate(folder, options, &error)) {
    std::fprintf(stderr, "generate: %s\n", error.toUtf8().constData());
    return 1;
  }
  records::Store store;
  if (store.Open(folder) != records::Store::OpenResult::Ok) return 1;
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
  db.setDatabaseName(QDir(folder).filePath(QStringLiteral("records.sqlite")));
  db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
  if (!db.open()) return 1;
  const records::Span all;  // "All lots", the whole file
  records::charts::FigureTally tally;
  bool ok = true;
  const double openingMs = records_bench::MedianMs(1, [&] { return tally.Read(db, all, &error).has_value(); }, &ok);
  // Each round's new runs are written before its read is timed.
  std::vector<double> addedTimes;
  std::optional<records::charts::YieldFigures> added, whole;
  for (std::int64_t round = 0; round < kRounds && ok; ++round) {
    ok = WriteNewRuns(store, round);
    addedTimes.push_back(records_bench::MedianMs(1, [&] {
      added = tally.Read(db, all, &error);
      return added.has_value();
    }, &ok));
  }
  std::sort(addedTimes.begin(), addedTimes.end());
  const double addedMs = addedTimes[addedTimes.size() / 2];
  const double wholeMs = records_bench::MedianMs(kRounds, [&] {
    whole = records::charts::ReadFigures(db, all, &error);
    return whole.has_value();
  }, &ok);
  if (!ok || Shown(*added) != Shown(*whole)) {
    std::fprintf(stderr, "a read failed or the figures differ: %s\n", error.toUtf8().constData());
    return 1;
  }
  std::printf("%lld runs, all lots: opening read %.0f ms; eight new runs added %.2f ms, read whole %.2f ms; "
              "whole / added %.0f\n",
              static_cast<long long>(kRuns), openingMs, addedMs, wholeMs, wholeMs / addedMs);
  return 0;
}
