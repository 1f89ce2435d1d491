// A one-lot yield and a barcode look-up go through an index: their time must not grow with the file.
#include <gtest/gtest.h>

#include <QDir>
#include <QSqlQuery>
#include <QVariant>

#include "QueryDialect.h"
#include "QuerySql.h"
#include "RecordsFixture.h"
#include "qrv_test/temp_dir.h"
#include "records/Store.h"

namespace records {
namespace {

std::string Plan(QSqlDatabase& db, const QString& sql, const QVariantList& values) {
  QSqlQuery query(db);
  EXPECT_TRUE(query.prepare("EXPLAIN QUERY PLAN " + sql)) << sql.toStdString();
  for (qsizetype i = 0; i < values.size(); ++i) query.bindValue(static_cast<int>(i), values[i]);
  EXPECT_TRUE(query.exec()) << sql.toStdString();
  std::string plan;
  while (query.next()) plan += query.value(3).toString().toStdString() + "\n";
  return plan;
}

TEST(RecordsQueryPlan, OneLotAndOneBarcodeUseAnIndex) {
  const qrv::test::TempDir dir;
  {
    Store store;
    ASSERT_EQ(store.Open(QString::fromStdString(dir.path())), Store::OpenResult::Ok);
  }
  test::Connection c(QString::fromStdString(dir.File("records.sqlite")));
  Span oneLot;
  oneLot.lot = "L1";
  const Where lot = WhereOf(oneLot);
  const std::string lotPlan = Plan(c.db(), GroupedSql(dialect::KeyOf(By::Site, false), lot.sql), lot.values);
  EXPECT_NE(lotPlan.find("USING INDEX runs_lot_start"), std::string::npos) << lotPlan;
  EXPECT_EQ(lotPlan.find("SCAN r"), std::string::npos) << lotPlan;
  Span hours;
  hours.sinceUtcMs = 1;
  hours.untilUtcMs = 2;
  const Where window = WhereOf(hours);
  const std::string timePlan = Plan(c.db(), GroupedSql(dialect::KeyOf(By::Day, false), window.sql), window.values);
  EXPECT_EQ(timePlan.find("SCAN r"), std::string::npos) << timePlan;
  const std::string modulePlan = Plan(c.db(), ModuleSql(false, true), {QByteArray("M1")});
  EXPECT_NE(modulePlan.find("USING INDEX runs_barcode"), std::string::npos) << modulePlan;
  EXPECT_EQ(modulePlan.find("SCAN r"), std::string::npos) << modulePlan;
}

// A span that moved on: the modules whose first runs left are found from the runs that left alone, and each
// one's runs through its barcode, whether the span is a lot's or every lot's.
TEST(RecordsQueryPlan, FirstRunsTakenOverAreLookedUpByTheBarcodesThatLeft) {
  const qrv::test::TempDir dir;
  {
    Store store;
    ASSERT_EQ(store.Open(QString::fromStdString(dir.path())), Store::OpenResult::Ok);
  }
  test::Connection c(QString::fromStdString(dir.File("records.sqlite")));
  for (const QString& lot : {QString(), QStringLiteral("L1")}) {
    Span span;
    span.lot = lot;
    span.sinceUtcMs = 2000;
    span.uptoRunNo = 500;
    Span left = span;
    left.sinceUtcMs = 1000;
    left.untilUtcMs = 2000;
    const Where sql = TakenOverFirstsSql(dialect::KeyOf(By::Hour, false), span, left);
    const std::string plan = Plan(c.db(), sql.sql, sql.values);
    for (const char* scan : {"SCAN q", "SCAN r", "SCAN p"}) EXPECT_EQ(plan.find(scan), std::string::npos) << plan;
    EXPECT_NE(plan.find("SEARCH r USING INDEX runs_barcode"), std::string::npos) << plan;
    EXPECT_NE(plan.find("SEARCH p USING INDEX runs_barcode"), std::string::npos) << plan;
  }
}

}  // namespace
}  // namespace records
