// What the Yield window's reader does each second while runs arrive, on a station file of 1M runs: the runs
// written since its last read added to the figures it keeps, against the figures read whole from the same file
// (what every read did before); each the median of a few rounds of eight new runs, one a site, and the ratio
// whole / followed. Two picks: "All lots", and a span that moves with the clock (a quarter of the file's runs,
// its start a second later each round, so that about seventeen runs leave it each time). The figures of both
// ways must agree, and the followed span must never have been read whole again.
#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "Generate.h"
#include "MedianTime.h"
#include "qrv_test/temp_dir.h"
#include "records/Connections.h"
#include "records/Store.h"
#include "records/charts/FigureTally.h"
#include "records/charts/YieldCharts.h"

namespace {

constexpr std::int64_t kRuns = 1'000'000;
constexpr int kRounds = 7;
constexpr int kWholeRounds = 3;
constexpr int kSites = 8;
constexpr std::int64_t kRunGapMs = 60;  // the generator's: a run starts every 60 ms
constexpr std::int64_t kSecondMs = 1000;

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

struct Followed {
  double openingMs = 0, followedMs = 0, wholeMs = 0;
  qint64 runs = 0;
};

// Reads the span of each round after writing its new runs, as the window's reader does each second.
std::optional<Followed> Follow(records::Store& store, QSqlDatabase& db, std::int64_t& round,
                               const std::function<records::Span(std::int64_t)>& spanAt) {
  records::charts::FigureTally tally;
  QString error;
  bool ok = true;
  Followed result;
  result.openingMs = records_bench::MedianMs(1, [&] { return tally.Read(db, spanAt(round), &error).has_value(); }, &ok);
  std::vector<double> times;
  std::optional<records::charts::YieldFigures> followed, whole;
  for (int i = 0; i < kRounds && ok; ++i) {
    ok = WriteNewRuns(store, ++round);
    times.push_back(records_bench::MedianMs(1, [&] {
      followed = tally.Read(db, spanAt(round), &error);
      return followed.has_value();
    }, &ok));
  }
  std::sort(times.begin(), times.end());
  result.followedMs = times[times.size() / 2];
  result.wholeMs = records_bench::MedianMs(kWholeRounds, [&] {
    whole = records::charts::ReadFigures(db, spanAt(round), &error);
    return whole.has_value();
  }, &ok);
  if (!ok || Shown(*followed) != Shown(*whole) || tally.WholeReads() != 1) {
    std::fprintf(stderr, "a read failed, the figures differ or the span was read whole again (%d whole reads): %s\n",
                 tally.WholeReads(), error.toUtf8().constData());
    return std::nullopt;
  }
  result.runs = whole->totals.runs;
  return result;
}

void Print(const char* pick, const Followed& f) {
  std::printf("%lld runs, %s (%lld in the span): opening read %.0f ms; eight new runs followed %.2f ms, read whole "
              "%.2f ms; whole / followed %.0f\n",
              static_cast<long long>(kRuns), pick, static_cast<long long>(f.runs), f.openingMs, f.followedMs, f.wholeMs,
              f.wholeMs / f.followedMs);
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
  QSqlDatabase db = records::AddConnection(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
  db.setDatabaseName(QDir(folder).filePath(QStringLiteral("records.sqlite")));
  db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
  if (!db.open()) return 1;
  std::int64_t round = 0;
  const std::optional<Followed> all = Follow(store, db, round, [](std::int64_t) { return records::Span{}; });
  if (!all) return 1;
  Print("all lots", *all);
  // The last quarter of the generated runs, the span's start a second later each round.
  const std::int64_t firstSince = options.firstStartUtcMs + kRuns * 3 / 4 * kRunGapMs;
  const std::int64_t firstRound = round;
  const std::optional<Followed> moving = Follow(store, db, round, [&](std::int64_t r) {
    records::Span span;
    span.sinceUtcMs = firstSince + (r - firstRound) * kSecondMs;
    return span;
  });
  if (!moving) return 1;
  Print("a span moving a second a round", *moving);
  return 0;
}
