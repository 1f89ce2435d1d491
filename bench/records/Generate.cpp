/*
 * Builds a synthetic station records file from nothing but a run index, the options and one seeded
 * generator. MakeRun turns run n into one RunRecord: its site, board, port, lot, station, barcode,
 * times, item rows and result all follow from n and from the next values drawn from the shared
 * mt19937. Generate checks the options, opens the Store in the folder and hands it the runs in
 * batches of kBatch, in order from run 0. The number of draws differs from run to run, so a run's
 * contents depend on the seed and on every run made before it.
 */
#include "Generate.h"

#include <random>
#include <vector>

#include "records/Store.h"

namespace records::bench {
namespace {

constexpr int kSites = 8;
constexpr int kBoards = 4;
constexpr std::int64_t kBatch = 2000;     // runs a transaction
constexpr std::int64_t kRunGapMs = 60;    // eight sites side by side: a run ends somewhere every 60 ms
constexpr int kFailPerMille = 30;
constexpr int kStopPerMille = 5;
constexpr int kRetestPerMille = 40;       // a failed module tested again as the next run of its site

// The site cycles with n (run 9 is site 1, 'B'). The station number changes once per lot: with
// runsPerLot 10000 and 3 stations, run 25000 is in lot index 2 and goes to ST-3.
RunRecord MakeRun(std::int64_t n, const GenerateOptions& options, std::mt19937& random) {
  RunRecord run;
  const int site = static_cast<int>(n % kSites);
  run.lineName = QStringLiteral("LINE-1");
  run.machineName = QStringLiteral("ST-%1").arg(n / options.runsPerLot % options.stations + 1);
  run.hostName = QStringLiteral("bench");
  run.version = QStringLiteral("1.0.0.1");
  run.model = QStringLiteral("Sim_Model");
  run.lot = LotOf(n, options);
  run.site = site;
  run.siteLetter = QString(QChar('A' + site));
  run.board = site % kBoards;
  run.source = QStringLiteral("handler");
  run.server = site % kBoards;
  run.port = 7701 + site % kBoards;
  // For n below kSites no draw is taken. Otherwise a retest reuses the barcode of run n - 8, which
  // is the same site's previous run.
  const bool retest = n >= kSites && static_cast<int>(random() % 1000) < kRetestPerMille;
  run.barcode = BarcodeOf(retest ? n - kSites : n);
  run.startFields = QStringLiteral("{\"BCD\":\"%1\"}").arg(QString::fromLatin1(*run.barcode));
  run.startUtcMs = options.firstStartUtcMs + n * kRunGapMs;
  run.runMs = 400 + static_cast<qint64>(random() % 100);
  run.endUtcMs = run.startUtcMs + run.runMs;
  // A roll of 0 to 29 fails at a random item, 30 to 34 stops the run, and anything else passes.
  // With 8 items and failAt 3, items 0 to 3 are written, item 3 has code 103 and resultCode is
  // 103.
  const int roll = static_cast<int>(random() % 1000);
  const int failAt = roll < kFailPerMille ? static_cast<int>(random() % static_cast<unsigned>(options.items)) : -1;
  run.stopped = roll >= kFailPerMille && roll < kFailPerMille + kStopPerMille;
  const int last = failAt >= 0 ? failAt : run.stopped ? static_cast<int>(random() % static_cast<unsigned>(options.items))
                                                      : options.items - 1;
  for (int i = 0; i <= last; ++i) {
    ItemRecord item;
    item.idx = i;
    item.item = QStringLiteral("Item%1").arg(i + 1);
    item.library = QStringLiteral("Item%1.so").arg(i + 1);
    item.code = i == failAt ? 100 + i : 0;
    item.result = item.code == 0 ? QStringLiteral("PASS") : QStringLiteral("FAIL");
    item.attempts = 1;
    // Integer division: a runMs of 450 spread over 8 items gives 56 ms each.
    item.timeMs = run.runMs / options.items;
    run.items.push_back(item);
  }
  run.resultCode = failAt >= 0 ? 100 + failAt : run.stopped ? 999 : 0;
  run.handlerCode = run.resultCode;
  run.passed = failAt < 0 && !run.stopped;
  run.message = run.passed ? QStringLiteral("PASS") : run.stopped ? QStringLiteral("STOP") : QStringLiteral("FAIL");
  return run;
}

}  // namespace

// Worked example with runsPerLot 10000: run 0 gives LOT000001 and run 25000 gives LOT000003. The
// number is zero-padded to six digits.
QString LotOf(std::int64_t run, const GenerateOptions& options) {
  return QStringLiteral("LOT%1").arg(run / options.runsPerLot + 1, 6, 10, QLatin1Char('0'));
}

// Run 42 gives M000000042. A number longer than nine digits is kept whole.
QByteArray BarcodeOf(std::int64_t run) { return QByteArray("M") + QByteArray::number(run).rightJustified(9, '0'); }

bool Generate(const QString& folder, const GenerateOptions& options, QString* error) {
  if (options.runs < 0 || options.runs > kMaxGeneratedRuns || options.items < 1 ||
      options.items > kMaxGeneratedItems || options.runsPerLot < 1 || options.stations < 1) {
    *error = QStringLiteral("runs 0 to %1, items 1 to %2, a lot of one run or more, one station or more")
                 .arg(kMaxGeneratedRuns).arg(kMaxGeneratedItems);
    return false;
  }
  Store store;
  if (store.Open(folder) != Store::OpenResult::Ok) {
    *error = store.Error();
    return false;
  }
  std::mt19937 random(options.seed);
  std::vector<RunRecord> batch;
  std::vector<const RunRecord*> pointers;
  for (std::int64_t n = 0; n < options.runs; n += kBatch) {
    batch.clear();
    pointers.clear();
    for (std::int64_t k = n; k < std::min(n + kBatch, options.runs); ++k) batch.push_back(MakeRun(k, options, random));
    // The pointers are taken only after the batch is complete, because a later push_back could
    // reallocate the vector and leave earlier pointers dangling.
    for (const RunRecord& run : batch) pointers.push_back(&run);
    // On a failed write, the batches before this one have already been handed to the Store.
    if (!store.Write(pointers)) {
      *error = store.Error();
      return false;
    }
  }
  return true;
}

}  // namespace records::bench
