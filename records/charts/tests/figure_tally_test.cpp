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

// The fixture's runs in a file the station's store writes on, and a reader's connection of its own to it.
class WrittenFixture {
 public:
  ::testing::AssertionResult Open() {
    if (path_.isEmpty()) return ::testing::AssertionFailure() << "the fixture's records were not written";
    if (store_.Open(QFileInfo(path_).absolutePath()) != Store::OpenResult::Ok)
      return ::testing::AssertionFailure() << store_.Error().toStdString();
    reader_.emplace(path_);
    return ::testing::AssertionSuccess();
  }
  QSqlDatabase& Reader() { return reader_->db(); }
  ::testing::AssertionResult Write(const std::vector<RunRecord>& runs) {
    std::vector<const RunRecord*> batch;
    for (const RunRecord& run : runs) batch.push_back(&run);
    if (store_.Write(batch)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << store_.Error().toStdString();
  }

 private:
  const qrv::test::TempDir dir_;
  const QString path_ = test::WriteFixtureRecords(dir_);
  Store store_;
  std::optional<records::test::Connection> reader_;
};

TEST(FigureTallyTest, AddingTheNewRunsGivesTheFiguresReadWholeAfterEveryBatch) {
  for (const TallyCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    WrittenFixture file;
    ASSERT_TRUE(file.Open());
    QSqlDatabase& reader = file.Reader();
    FigureTally tally;
    QString error;
    ASSERT_TRUE(tally.Read(reader, c.span, &error)) << error.toStdString();
    for (std::size_t b = 0; b < c.batches.size(); ++b) {
      ASSERT_TRUE(file.Write(c.batches[b]));
      const qint64 counted = tally.CountedUpTo();
      const std::optional<YieldFigures> followed = tally.Read(reader, c.span, &error);
      ASSERT_TRUE(followed) << error.toStdString();
      const std::optional<YieldFigures> whole = ReadFigures(reader, c.span, &error);
      ASSERT_TRUE(whole) << error.toStdString();
      EXPECT_EQ(Shown(*followed), Shown(*whole)) << "batch " << b;
      EXPECT_EQ(tally.CountedUpTo(), whole->lastRunNo);
      EXPECT_GT(counted, 0) << "the batch was not added to figures already counted";
    }
  }
}

// A span that moves with the clock: at each step the station may have written runs, and the span starts later,
// so that counted runs leave it; the figures kept must be those read whole, without a whole read.
struct MovingStep {
  qint64 sinceUtcMs;
  std::vector<RunRecord> batch;  // written before the span moves on
};

struct MovingCase {
  const char* name;
  QString lot;  // empty: every lot
  qint64 firstSinceUtcMs;
  std::vector<MovingStep> steps;
};

std::vector<MovingCase> MovingCases() {
  const qint64 later = kLotStartUtcMs + 4 * 60 * kMinuteMs;
  const auto at = [](qint64 minutes) { return kLotStartUtcMs + minutes * kMinuteMs; };
  return {
      {"every lot, the span's start moving through the lot and past it",
       QString(),
       at(0) - 1,
       {// M0-2's first run (08:12) leaves: its run tested again takes its place. Site F's only run, and its code,
        // leave at the third step. TRI's first run is stopped.
        {at(15),
         {NewRun(0, kLot, later, "M0-2"), NewRun(5, kLot, at(30), "F-1", {9}),
          Stopped(NewRun(3, kLot, at(20), "TRI")), NewRun(3, kLot, at(25), "TRI", {4}), NewRun(3, kLot, later + 1, "TRI")}},
        // TRI's first two runs leave at once: its third is its first now.
        {at(26), {}},
        // The 08:00 hour empties, and M1-8's first run leaves as its next run is written.
        {at(61), {NewRun(1, kLot, later + 2 * kMinuteMs, "M1-8"), NewRun(1, kLot, later + 3 * kMinuteMs, "")}},
        // A run written late that started before the span's start is never counted.
        {at(180), {NewRun(2, kLot, at(30), "LATE-0")}},
        {later + 2 * kMinuteMs, {}},
        {later + 60 * kMinuteMs, {}}}},
      {"one lot's last hours, another lot's runs among the new ones",
       QString::fromLatin1(kLot),
       at(60),
       {{at(62), {NewRun(0, "LOT-C", at(70), "M0-11"), NewRun(0, kLot, later, "M0-11", {3})}},
        {at(67), {Stopped(NewRun(2, kLot, later + 1, "M2-12"))}},
        {at(125), {NewRun(2, "LOT-C", later + 2, "M2-12"), NewRun(2, kLot, later + 3, "M2-12")}},
        {at(170), {}}}},
  };
}

TEST(FigureTallyTest, ASpanMovingWithTheClockDropsTheRunsThatLeaveAsAWholeReadWould) {
  for (const MovingCase& c : MovingCases()) {
    SCOPED_TRACE(c.name);
    WrittenFixture file;
    ASSERT_TRUE(file.Open());
    QSqlDatabase& reader = file.Reader();
    Span span;
    span.lot = c.lot;
    span.sinceUtcMs = c.firstSinceUtcMs;
    FigureTally tally;
    QString error;
    std::optional<YieldFigures> followed = tally.Read(reader, span, &error);
    ASSERT_TRUE(followed) << error.toStdString();
    bool runsLeft = false;
    for (std::size_t s = 0; s < c.steps.size(); ++s) {
      const std::vector<RunRecord>& batch = c.steps[s].batch;
      if (!batch.empty()) {
        ASSERT_TRUE(file.Write(batch));
      }
      const qint64 before = followed->totals.runs + static_cast<qint64>(batch.size());
      span.sinceUtcMs = c.steps[s].sinceUtcMs;
      followed = tally.Read(reader, span, &error);
      ASSERT_TRUE(followed) << error.toStdString();
      const std::optional<YieldFigures> whole = ReadFigures(reader, span, &error);
      ASSERT_TRUE(whole) << error.toStdString();
      EXPECT_EQ(Shown(*followed), Shown(*whole)) << "step " << s;
      runsLeft |= whole->totals.runs < before;
    }
    EXPECT_TRUE(runsLeft) << "no counted run left the span";
    EXPECT_EQ(tally.WholeReads(), 1) << "the span was read whole again as it moved";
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
