// The yield and module answers over a small lot whose every figure is known.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>

#include <map>
#include <optional>

#include "RecordsFixture.h"
#include "qrv_test/temp_dir.h"
#include "records/Query.h"
#include "records/Store.h"

namespace records {
namespace {

const qint64 kTen = QDateTime(QDate(2026, 12, 12), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();
constexpr qint64 kMinute = 60 * 1000;

Span SpanOf(QString lot, qint64 since = -1, qint64 until = -1, QString station = {}) {
  Span span;
  span.lot = std::move(lot);
  span.sinceUtcMs = since;
  span.untilUtcMs = until;
  span.station = std::move(station);
  return span;
}

struct RecordsLot : ::testing::Test {
  // Lot L1: M1 passes first time on A; M2 fails on A (code 7) and passes on B; M3 is stopped at its first item
  // on B; a module without barcode fails on B (code 9). Lot L2: M4 passes on A, on another station.
  void SetUp() override {
    Store store;
    ASSERT_EQ(store.Open(folder()), Store::OpenResult::Ok) << store.Error().toStdString();
    std::vector<RunRecord> runs;
    runs.push_back(Run(0, "L1", kTen, "M1", {0, 0}));
    runs.push_back(Run(0, "L1", kTen + 30 * kMinute, "M2", {0, 7}));
    runs.push_back(Run(1, "L1", kTen + 50 * kMinute, "M2", {0, 0}));
    runs.push_back(Run(1, "L1", kTen + 65 * kMinute, "M3", {0}));
    runs.back().passed = false;
    runs.back().stopped = true;
    runs.back().handlerCode = 999;
    runs.push_back(Run(1, "L1", kTen + 70 * kMinute, nullptr, {9}));
    runs.push_back(Run(0, "L2", kTen + 25 * 60 * kMinute, "M4", {0, 0}));
    runs.back().machineName = "ST-2";
    for (const RunRecord& run : runs) ASSERT_TRUE(store.Write({&run})) << store.Error().toStdString();
    store.Close();
    connection = std::make_unique<test::Connection>(QDir(folder()).filePath("records.sqlite"));
  }
  static RunRecord Run(int site, const char* lot, qint64 start, const char* barcode, const std::vector<int>& codes) {
    RunRecord run = test::MakeRun(site, lot, start, codes);
    if (barcode != nullptr) run.barcode = QByteArray(barcode);
    return run;
  }
  QString folder() const { return QString::fromStdString(dir.path()); }

  qrv::test::TempDir dir;
  std::unique_ptr<test::Connection> connection;
};

std::string Text(const std::vector<YieldRow>& rows) {
  std::string text;
  for (const YieldRow& r : rows)
    text += QString("%1 %2/%3/%4/%5 y%6 f%7; ")
                .arg(r.key).arg(r.runs).arg(r.passed).arg(r.failed).arg(r.stopped)
                .arg(r.yield, 0, 'f', 2).arg(r.firstPassYield, 0, 'f', 2).toStdString();
  return text;
}

TEST_F(RecordsLot, YieldOfOneLotByEveryKey) {
  const Query query(connection->db());
  const Span lot = SpanOf("L1");
  struct Case {
    By by;
    const char* expected;  // key runs/passed/failed/stopped, yield, first-pass yield
  };
  const std::vector<Case> cases = {
      // The yield is the station's passed / runs: B's stopped run counts against it.
      {By::Site, "A 2/1/1/0 y0.50 f0.50; B 3/1/1/1 y0.33 f-1.00; "},
      {By::Board, "0 2/1/1/0 y0.50 f0.50; 1 3/1/1/1 y0.33 f-1.00; "},
      // I1 ran five times: stopped once (the stopped run's last item), failed once; I2 ran three times.
      {By::Item, "I1 5/3/1/1 y0.60 f-1.00; I2 3/2/1/0 y0.67 f-1.00; "},
      {By::Code, "7 1/0/1/0 y0.00 f-1.00; 9 1/0/1/0 y0.00 f-1.00; "},
      {By::Lot, "L1 5/2/2/1 y0.40 f0.50; "},
      {By::Station, "ST-1 5/2/2/1 y0.40 f0.50; "},
      {By::Hour, "2026-12-12 10:00 3/2/1/0 y0.67 f0.50; 2026-12-12 11:00 2/0/1/1 y0.00 f-1.00; "},
      {By::Day, "2026-12-12 5/2/2/1 y0.40 f0.50; "},
  };
  for (const Case& c : cases) {
    const auto rows = query.Yield(lot, c.by);
    ASSERT_TRUE(rows) << static_cast<int>(c.by) << ": " << query.Error().toStdString();
    EXPECT_EQ(Text(*rows), c.expected) << "by " << static_cast<int>(c.by);
  }
}

// A failure counts under the module's own code, whatever the handler was sent for it, or whether anything was: the
// model's table maps codes for the handler, and a result no handler got has no handler code.
TEST_F(RecordsLot, FailuresCountUnderTheModulesCodeWithTheHandlersBeside) {
  {
    Store store;
    ASSERT_EQ(store.Open(folder()), Store::OpenResult::Ok) << store.Error().toStdString();
    std::vector<RunRecord> runs;
    for (const std::optional<qint64> told : {std::optional<qint64>(206), std::optional<qint64>(), std::optional<qint64>(),
                                             std::optional<qint64>(), std::optional<qint64>(7)}) {
      runs.push_back(Run(1, "L3", kTen + static_cast<qint64>(runs.size()) * kMinute, "M9", {0, 106}));
      runs.back().handlerCode = told;
    }
    for (const RunRecord& run : runs) ASSERT_TRUE(store.Write({&run})) << store.Error().toStdString();
  }
  const Query query(connection->db());
  const auto rows = query.Yield(SpanOf("L3"), By::Code);
  ASSERT_TRUE(rows) << query.Error().toStdString();
  EXPECT_EQ(Text(*rows), "106 5/0/5/0 y0.00 f-1.00; ");
  const auto told = query.HandlerCodes(SpanOf("L3"));
  ASSERT_TRUE(told) << query.Error().toStdString();
  EXPECT_EQ(*told, (std::map<QString, QString>{{QStringLiteral("106"), QStringLiteral("7 1, 206 1, none 3")}}));
  const auto l1 = query.HandlerCodes(SpanOf("L1"));
  ASSERT_TRUE(l1) << query.Error().toStdString();
  EXPECT_EQ(*l1, (std::map<QString, QString>{{QStringLiteral("7"), QStringLiteral("7 1")},
                                             {QStringLiteral("9"), QStringLiteral("9 1")}}));
}

TEST_F(RecordsLot, SpansNarrowTheRuns) {
  const Query query(connection->db());
  struct Case {
    Span span;
    qint64 runs, passed, failed, stopped;
    double yield;
  };
  const std::vector<Case> cases = {
      {Span{}, 6, 3, 2, 1, 0.5},
      {SpanOf("L2"), 1, 1, 0, 0, 1},
      {SpanOf("", kTen + 30 * kMinute, kTen + 65 * kMinute), 2, 1, 1, 0, 0.5},  // since inclusive, until exclusive
      {SpanOf("", -1, -1, "ST-2"), 1, 1, 0, 0, 1},
      {SpanOf("NO-SUCH-LOT"), 0, 0, 0, 0, -1},  // no yield at all, not a yield of 0
  };
  for (const Case& c : cases) {
    const auto total = query.Total(c.span);
    ASSERT_TRUE(total) << query.Error().toStdString();
    EXPECT_EQ((std::vector<qint64>{total->runs, total->passed, total->failed, total->stopped}),
              (std::vector<qint64>{c.runs, c.passed, c.failed, c.stopped}))
        << "lot '" << c.span.lot.toStdString() << "' station '" << c.span.station.toStdString() << "'";
    EXPECT_DOUBLE_EQ(total->yield, c.yield) << "lot '" << c.span.lot.toStdString() << "'";
  }
  const auto byStationId = query.Total(SpanOf("", -1, -1, QString::fromStdString(connection->One("SELECT station_id FROM station"))));
  ASSERT_TRUE(byStationId);
  EXPECT_EQ(byStationId->runs, 6);
}

TEST_F(RecordsLot, ModuleRunsOldestFirstWithTheirFailingItems) {
  const Query query(connection->db());
  const auto runs = query.Module("M2");
  ASSERT_TRUE(runs) << query.Error().toStdString();
  ASSERT_EQ(runs->size(), 2u);
  EXPECT_EQ((*runs)[0].siteLetter, "A");
  EXPECT_FALSE((*runs)[0].passed);
  ASSERT_EQ((*runs)[0].failedItems.size(), 1u);
  EXPECT_EQ((*runs)[0].failedItems[0].item, "I2");
  EXPECT_EQ((*runs)[0].failedItems[0].code, 7);
  EXPECT_EQ((*runs)[1].siteLetter, "B");
  EXPECT_TRUE((*runs)[1].passed);
  EXPECT_TRUE((*runs)[1].failedItems.empty());
  const auto none = query.Module("M9");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(RecordsLot, RunTimesAndNewestRun) {
  const Query query(connection->db());
  const auto spreads = query.RunTimeBySite(SpanOf("L1"));
  ASSERT_TRUE(spreads) << query.Error().toStdString();
  ASSERT_EQ(spreads->size(), 2u);
  EXPECT_EQ((*spreads)[0].key, "A");
  EXPECT_EQ((*spreads)[0].count, 2);
  EXPECT_EQ((*spreads)[1].count, 2) << "a stopped run's time is not the module's";
  EXPECT_DOUBLE_EQ((*spreads)[0].medianMs, 400);
  EXPECT_EQ(query.CurrentLot(), "L2");
  EXPECT_EQ(query.LastRunNo(), 6);
}

// The station's screen cuts its yield text; so do the records, whatever double arithmetic makes of the share.
TEST(RecordsQuery, YieldPercentIsCutNotRounded) {
  struct Case {
    qint64 passed, runs;
    int decimals;
    double percent;
  };
  const Case cases[] = {
      {2, 3, 2, 66.66},     {2, 3, 1, 66.6},      {26, 31, 2, 83.87}, {29, 100, 2, 29},
      {57, 100, 1, 57},     {999'999, 1'000'000, 2, 99.99},           {1, 1, 1, 100},
      {0, 7, 2, 0},         {1, 3, 0, 33},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(YieldPercent(static_cast<double>(c.passed) / static_cast<double>(c.runs), c.decimals), c.percent)
        << c.passed << "/" << c.runs << " to " << c.decimals << " places";
}

TEST(RecordsQuery, ClosedDatabaseIsAnErrorNotAnEmptyAnswer) {
  const Query query{QSqlDatabase()};
  EXPECT_FALSE(query.Yield(Span{}, By::Site));
  EXPECT_FALSE(query.Error().isEmpty());
  EXPECT_EQ(query.LastRunNo(), -1);
}

}  // namespace
}  // namespace records
