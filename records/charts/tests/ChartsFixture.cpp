#include "ChartsFixture.h"

#include <gtest/gtest.h>

#include <QDir>

#include "RecordsFixture.h"
#include "records/Store.h"

namespace records::charts::test {
namespace {

// Site s's run r of the lot: every seventh run of site B fails at item I2 (code 12), every ninth of site C at I1
// (code 7), run 5 of site D is stopped; run times grow with the site.
RunRecord LotRun(int site, int run) {
  std::vector<int> codes = {0, 0};
  if (site == 1 && run % 7 == 3) codes = {0, 12};
  if (site == 2 && run % 9 == 4) codes = {7};
  RunRecord record = records::test::MakeRun(site, QString::fromLatin1(kLot), kLotStartUtcMs + run * 6 * 60'000LL + site, codes);
  record.barcode = QStringLiteral("M%1-%2").arg(site).arg(run).toLatin1();
  record.runMs = 400 + site * 100 + (run % 5) * 20;
  record.endUtcMs = record.startUtcMs + record.runMs;
  if (site == 3 && run == 5) {
    record.passed = false;
    record.stopped = true;
    record.resultCode = 999;
    record.handlerCode = 999;
  }
  return record;
}

// Writes `runs` in one go and closes the store, so that the file alone holds them; its path, empty on a failure.
QString WriteAndClose(Store& store, const std::vector<RunRecord>& runs) {
  std::vector<const RunRecord*> pointers;
  for (const RunRecord& run : runs) pointers.push_back(&run);
  if (!store.Write(pointers)) {
    ADD_FAILURE() << "the runs were not written: " << store.Error().toStdString();
    return {};
  }
  const QString path = store.Path();
  store.Close();
  return path;
}

}  // namespace

QString WriteFixtureRecords(const qrv::test::TempDir& dir) {
  Store store;
  const QString folder = QString::fromStdString(dir.File("Records"));
  if (store.Open(folder) != Store::OpenResult::Ok) {
    ADD_FAILURE() << "the store did not open: " << store.Error().toStdString();
    return {};
  }
  std::vector<RunRecord> runs;
  for (int run = 0; run < 30; ++run)
    for (int site = 0; site < 4; ++site) runs.push_back(LotRun(site, run));
  for (int run = 0; run < 5; ++run)
    runs.push_back(records::test::MakeRun(run % 2, QString::fromLatin1(kOtherLot), kLotStartUtcMs - 86'400'000 + run));
  return WriteAndClose(store, runs);
}

QString WriteTwoDayRecords(const qrv::test::TempDir& dir) {
  constexpr qint64 kHourMs = 3'600'000;
  Store store;
  if (store.Open(QString::fromStdString(dir.File("Records"))) != Store::OpenResult::Ok) {
    ADD_FAILURE() << "the store did not open: " << store.Error().toStdString();
    return {};
  }
  std::vector<RunRecord> runs;
  for (std::size_t h = 0; h < std::size(kTwoDayHours); ++h)
    for (std::size_t run = 0; run < 10; ++run)
      runs.push_back(records::test::MakeRun(static_cast<int>(run % 4), QStringLiteral("LOT-N"),
                                            kTwoDayStartUtcMs + kTwoDayHours[h] * kHourMs + static_cast<qint64>(run) * 60'000,
                                            {run <= h ? 5 : 0}));
  return WriteAndClose(store, runs);
}

}  // namespace records::charts::test
