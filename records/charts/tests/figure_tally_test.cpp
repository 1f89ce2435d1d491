// The figures a reader keeps up to date by adding each read's new runs, against the figures read whole from the
// same file at the same moment: equal after every batch of runs the station writes, whatever the runs are.
#include <gtest/gtest.h>

#include <QFile>

#include <QFileInfo>

#include <algorithm>

#include "ChartsFixture.h"
#include "RecordsFixture.h"
#include "qrv_test/temp_dir.h"
#include "records/Store.h"
#include "records/charts/FigureTally.h"
#include "records/charts/YieldCharts.h"

namespace records::charts {
namespace {

using records::charts::test::kLot;
using records::charts::test::kLotStartUtcMs;

constexpr qint64 kMinuteMs = 60'000;

// Everything the window shows of the figures, as text.
std::string Shown(const YieldFigures& figures) {
  const Totals& t = figures.totals;
  std::string text = QStringLiteral("up to %1; %2 runs %3 passed %4 failed %5 stopped %6 yield %7 first pass; %8\n")
                         .arg(figures.lastRunNo)
                         .arg(t.runs)
                         .arg(t.passed)
                         .arg(t.failed)
                         .arg(t.stopped)
                         .arg(Percent(t.yield), Percent(t.firstPassYield), UnrecordedText(figures.unrecorded))
                         .toStdString();
  for (const FigureChart which : kFigureCharts) text += ChartData(which, figures).toStdString() + "\n";
  for (const std::vector<YieldRow>* rows : {&figures.bySite, &figures.byBoard, &figures.byHour})
    for (const YieldRow& row : *rows) text += QStringLiteral("%1 %2; ").arg(row.key, Percent(row.firstPassYield)).toStdString();
  for (const TimeSpread& spread : figures.runTimes)
    text += QStringLiteral("%1 mean %2 n %3; ").arg(spread.key).arg(spread.meanMs).arg(spread.count).toStdString();
  return text;
}

RunRecord NewRun(int site, const char* lot, qint64 startUtcMs, const char* barcode, std::vector<int> codes = {0, 0}) {
  RunRecord run = records::test::MakeRun(site, QString::fromLatin1(lot), startUtcMs, codes);
  run.barcode = QByteArray(barcode);
  run.passed = std::all_of(codes.begin(), codes.end(), [](int code) { return code == 0; });
  run.handlerCode = run.passed ? 0 : 100 + site;
  run.runMs = 300 + site * 70 + startUtcMs % 11;
  return run;
}

RunRecord Stopped(RunRecord run) {
  run.passed = false;
  run.stopped = true;
  run.handlerCode = 999;
  return run;
}

struct TallyCase {
  const char* name;
  Span span;
  std::vector<std::vector<RunRecord>> batches;  // written one after the other onto the fixture's runs
};

std::vector<TallyCase> Cases() {
  const qint64 later = kLotStartUtcMs + 4 * 60 * kMinuteMs;
  Span lot;
  lot.lot = QString::fromLatin1(kLot);
  Span since;
  since.sinceUtcMs = kLotStartUtcMs + 60 * kMinuteMs;
  return {
      {"new runs of the lot: modules tested again, failing items, a stop, a run without barcode, a new hour",
       lot,
       {{NewRun(0, kLot, later, "M0-1"), NewRun(1, kLot, later + 1, "M1-3", {0, 12}), NewRun(2, kLot, later + 2, "NEW-1", {7})},
        {Stopped(NewRun(3, kLot, later + kMinuteMs, "NEW-2")), NewRun(3, kLot, later + 2 * kMinuteMs, "NEW-2"),
         NewRun(1, kLot, later + 70 * kMinuteMs, ""), NewRun(0, kLot, later + 71 * kMinuteMs, "NEW-1")}}},
      {"every lot, with another lot's runs among the new ones",
       Span{},
       {{NewRun(0, "LOT-C", later, "C-1", {5}), NewRun(1, kLot, later + 1, "M1-4")}, {NewRun(0, "LOT-C", later + kMinuteMs, "C-1")}}},
      {"a span from an hour: a module's runs before it do not count",
       since,
       {{NewRun(2, kLot, later, "M2-1"), NewRun(2, kLot, later + 1, "M2-29", {0, 3})}}},
      {"a run written late that started before its module's counted first run",
       lot,
       {{NewRun(0, kLot, later, "LATE-1", {4})}, {NewRun(1, kLot, later - kMinuteMs, "LATE-1")}}},
  };
}

TEST(FigureTallyTest, AddingTheNewRunsGivesTheFiguresReadWholeAfterEveryBatch) {
  for (const TallyCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const qrv::test::TempDir dir;
    const QString path = test::WriteFixtureRecords(dir);
    ASSERT_FALSE(path.isEmpty());
    Store store;
    ASSERT_EQ(store.Open(QFileInfo(path).absolutePath()), Store::OpenResult::Ok) << store.Error().toStdString();
    records::test::Connection reader(path);
    FigureTally tally;
    QString error;
    ASSERT_TRUE(tally.Read(reader.db(), c.span, &error)) << error.toStdString();
    for (std::size_t b = 0; b < c.batches.size(); ++b) {
      std::vector<const RunRecord*> batch;
      for (const RunRecord& run : c.batches[b]) batch.push_back(&run);
      ASSERT_TRUE(store.Write(batch)) << store.Error().toStdString();
      const qint64 counted = tally.CountedUpTo();
      const std::optional<YieldFigures> followed = tally.Read(reader.db(), c.span, &error);
      ASSERT_TRUE(followed) << error.toStdString();
      const std::optional<YieldFigures> whole = ReadFigures(reader.db(), c.span, &error);
      ASSERT_TRUE(whole) << error.toStdString();
      EXPECT_EQ(Shown(*followed), Shown(*whole)) << "batch " << b;
      EXPECT_EQ(tally.CountedUpTo(), whole->lastRunNo);
      EXPECT_GT(counted, 0) << "the batch was not added to figures already counted";
    }
  }
}

// The station moved its file aside and started a new one while the reader was open on the old name.
TEST(FigureTallyTest, ANewFileInTheOldOnesPlaceIsCountedFromItsFirstRun) {
  const qrv::test::TempDir dir;
  const QString path = test::WriteFixtureRecords(dir);
  ASSERT_FALSE(path.isEmpty());
  FigureTally tally;
  QString error;
  {
    records::test::Connection reader(path);
    ASSERT_TRUE(tally.Read(reader.db(), Span{}, &error)) << error.toStdString();
  }
  ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".aside")));
  Store store;
  ASSERT_EQ(store.Open(QFileInfo(path).absolutePath()), Store::OpenResult::Ok) << store.Error().toStdString();
  std::vector<RunRecord> runs;
  for (int i = 0; i < 200; ++i) runs.push_back(NewRun(i % 4, kLot, kLotStartUtcMs + i * kMinuteMs, "N", {i % 3}));
  std::vector<const RunRecord*> batch;
  for (const RunRecord& run : runs) batch.push_back(&run);
  ASSERT_TRUE(store.Write(batch)) << store.Error().toStdString();
  records::test::Connection reader(path);
  const std::optional<YieldFigures> followed = tally.Read(reader.db(), Span{}, &error);
  ASSERT_TRUE(followed) << error.toStdString();
  const std::optional<YieldFigures> whole = ReadFigures(reader.db(), Span{}, &error);
  ASSERT_TRUE(whole) << error.toStdString();
  EXPECT_EQ(Shown(*followed), Shown(*whole));
  EXPECT_EQ(followed->totals.runs, 200);
}

}  // namespace
}  // namespace records::charts
