// Where each recorded run's start came from: the handler's fields as sent, a dual pair, an exported call, the
// keypad or the operator, and a start that comes during a run belonging to the next run, not to this one.
#include <gtest/gtest.h>

#include <QDir>
#include <QSqlQuery>
#include <QVariant>

#include <optional>

#include "RecordsFixture.h"
#include "StationRecords.h"
#include "qrv_test/temp_dir.h"

namespace {

ItemRow Row(const char* item, const char* code, const char* result) {
  ItemRow row;
  row.item = item;
  row.dllName = std::string(item) + ".so";
  row.code = code;
  row.result = result;
  row.tact = "12";
  return row;
}

StationRecords::RunPlace Place() {
  StationRecords::RunPlace place;
  place.lineName = "LINE-1";
  place.machineName = "ST-7";
  place.model = "Sim_Model";
  place.version = "1.0.0.1";
  place.lot = "LOT-9";
  place.usb = 1;
  place.para = 1;
  return place;
}

// One passing run of the site with one item.
void PassingRun(StationRecords& records, int site) {
  records.BeginRun(site, Place());
  const ItemRow item = Row("I1", "0", "PASS");
  records.NoteItem(site, 0, 1, item);
  records.EndRun(site, {0, 0, true, false, "PASS", {item}});
}

class StationRecordsTest : public ::testing::Test {
 protected:
  // Every row as "site source server port barcode dual_pair", oldest first; empty text for NULL.
  std::vector<std::string> Rows() {
    records::test::Connection c(QDir(folder()).filePath("records.sqlite"));
    QSqlQuery query(c.db());
    EXPECT_TRUE(query.exec("SELECT site, source, server, port, barcode, dual_pair IS NOT NULL FROM runs ORDER BY run_no"));
    std::vector<std::string> rows;
    while (query.next()) {
      std::string row;
      for (int i = 0; i < 6; ++i) row += (i ? " " : "") + query.value(i).toString().toStdString();
      rows.push_back(row);
    }
    return rows;
  }
  std::string One(const QString& sql) {
    records::test::Connection c(QDir(folder()).filePath("records.sqlite"));
    return c.One(sql);
  }
  QString folder() const { return QString::fromStdString(dir.path()); }
  void Report(const QString& line) { reports.push_back(line.toStdString()); }

  qrv::test::TempDir dir;
  std::vector<std::string> reports;
};

TEST_F(StationRecordsTest, EachRunSaysWhereItsStartCameFrom) {
  {
    StationRecords records(dir.path(), 8, [this](const QString& line) { Report(line); });
    records.NoteHandlerFields(1, 0, "@Site=1@Usb=0@BCD=Q'\";x -- y@VCM=V1@TESTCNT=3@GrrMode=0");
    records.NoteIdentityStart(1, 0, 7701);
    PassingRun(records, 1);
    records.NoteIdentityStart(2, 1, 7702);  // an exported call: no handler fields came before it
    PassingRun(records, 2);
    records.NoteKeypadStart(0);
    PassingRun(records, 0);
    PassingRun(records, 0);  // the operator's Start leaves no note
    // A handler start the station refused leaves its fields unused: the operator's next start is not the handler's.
    records.NoteHandlerFields(3, 0, "@Site=3@BCD=REFUSED");
    PassingRun(records, 3);
  }
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 handler 0 7701 Q'\";x -- y 0", "2 export 1   0", "0 keypad    0",
                                              "0 start    0", "3 start    0"}));
  EXPECT_EQ(One("SELECT start_fields FROM runs WHERE site = 1"),
            "{\"BCD\":\"Q'\\\";x -- y\",\"GrrMode\":\"0\",\"Site\":\"1\",\"TESTCNT\":\"3\",\"Usb\":\"0\",\"VCM\":\"V1\"}");
  EXPECT_EQ(One("SELECT machine_name || '|' || lot || '|' || board || '|' || site_letter FROM runs WHERE site = 1"),
            "ST-7|LOT-9|1|B");
  EXPECT_TRUE(reports.empty()) << reports.front();
}

// The code stored is the RET the handler heard: 1 for a pass, 0 for a failure whose code is 1. A half of a dual
// start keeps its own result and the pair's RET and message, which the handler heard for both.
TEST_F(StationRecordsTest, EachRunKeepsTheCodeTheHandlerWasSent) {
  struct Case {
    int own;
    std::optional<int> sent;  // none: no result reached the handler
    bool pass;
    const char* message;
    const char* stored;  // result_code|handler_code|passed|message
  };
  const Case cases[] = {{0, 0, true, "PASS", "0|1|1|PASS"},
                        {1, 1, false, "FAIL", "1|0|0|FAIL"},
                        {17, 17, false, "FAIL", "17|17|0|FAIL"},
                        {-8, -8, false, "FAIL", "-8|-8|0|FAIL"},
                        {0, 106, true, "Line CRC fail", "0|106|1|Line CRC fail"},
                        {0, 999, true, "STOP", "0|999|1|STOP"},
                        {0, std::nullopt, true, "PASS", "0|none|1|PASS"},
                        {108, std::nullopt, false, "Current out of limit", "108|none|0|Current out of limit"}};
  {
    StationRecords records(dir.path(), 8, {});
    for (const Case& c : cases) {
      records.BeginRun(0, Place());
      records.EndRun(0, {c.own, c.sent, c.pass, false, c.message, {}});
    }
  }
  std::string stored;
  for (const Case& c : cases) stored += std::string(stored.empty() ? "" : ",") + c.stored;
  EXPECT_EQ(One("SELECT group_concat(result_code || '|' || COALESCE(handler_code, 'none') || '|' || passed || '|' ||"
                " message, ',')"
                " FROM (SELECT * FROM runs ORDER BY run_no)"),
            stored);
}

TEST_F(StationRecordsTest, BothSitesOfADualStartShareTheirPairAndTheNextPairIsAnother) {
  {
    StationRecords records(dir.path(), 8, {});
    for (int pair = 0; pair < 2; ++pair) {
      const std::string fields = "@Site=2@DUAL=1@DUAL_SITE_L=2@DUAL_SITE_R=3@BCD=P" + std::to_string(pair);
      records.NoteHandlerFields(2, 1, fields);
      records.NoteHandlerFields(3, 1, fields);
      records.NoteIdentityStart(2, 1, 7702);
      records.NoteIdentityStart(3, 1, 7702);
      PassingRun(records, 2);
      PassingRun(records, 3);
    }
  }
  EXPECT_EQ(One("SELECT COUNT(DISTINCT dual_pair) || '/' || COUNT(*) FROM runs WHERE dual_pair IS NOT NULL"), "2/4");
  EXPECT_EQ(One("SELECT COUNT(*) FROM runs a JOIN runs b ON a.dual_pair = b.dual_pair AND a.site = 2 AND b.site = 3"
                " AND a.barcode = b.barcode"),
            "2");
}

TEST_F(StationRecordsTest, AStartDuringARunIsTheNextRunsAndTheStoppedRowIsKept) {
  {
    StationRecords records(dir.path(), 8, {});
    records.NoteHandlerFields(0, 0, "@Site=0@BCD=FIRST");
    records.NoteIdentityStart(0, 0, 7701);
    records.BeginRun(0, Place());
    records.NoteItem(0, 0, 2, Row("I1", "0", "PASS"));
    records.NoteItem(0, 1, 3, Row("I2", "17", "FAIL"));
    records.NoteHandlerFields(0, 0, "@Site=0@BCD=SECOND");  // the handler's next start, while the run goes on
    records.NoteIdentityStart(0, 0, 7701);
    // The run ends stopped at its third row, which it never logged.
    records.EndRun(0, {999, 999, false, true, "STOP",
                       {Row("I1", "0", "PASS"), Row("I2", "17", "FAIL"), Row("I3", "", "FAIL"), Row("I4", "", "Ready")}});
    PassingRun(records, 0);
  }
  EXPECT_EQ(One("SELECT group_concat(barcode, ',') FROM (SELECT barcode FROM runs ORDER BY run_no)"), "FIRST,SECOND");
  EXPECT_EQ(One("SELECT result_code || '|' || handler_code || '|' || stopped || '|' || message FROM runs WHERE run_no = 1"),
            "999|999|1|STOP");
  EXPECT_EQ(One("SELECT group_concat(idx || ':' || item || ':' || result || ':' || attempts, ',') FROM"
                " (SELECT * FROM run_items WHERE run_no = 1 ORDER BY idx)"),
            "0:I1:PASS:2,1:I2:FAIL:3,2:I3:FAIL:1");
}

// Starts the handlers' links numbered each keep their own note until their own run takes it: two handlers
// starting one site at once, a start kept for after the run, one that overtakes it, and one dropped unrun.
TEST_F(StationRecordsTest, EachNumberedStartsRunTakesItsOwnStartsNote) {
  const auto place = [](int server, std::uint64_t linkStart) {
    StationRecords::RunPlace at = Place();
    at.server = server;
    at.linkStart = linkStart;
    return at;
  };
  const auto run = [&](StationRecords& records, int server, std::uint64_t linkStart) {
    records.BeginRun(0, place(server, linkStart));
    records.EndRun(0, {0, 0, true, false, "PASS", {}});
  };
  {
    StationRecords records(dir.path(), 8, {});
    // Two servers' fields come before either start is taken.
    records.NoteHandlerFields(0, 1, "@Site=0@BCD=ONE");
    records.NoteHandlerFields(0, 2, "@Site=0@BCD=TWO");
    records.NoteIdentityStart(0, 2, 7703, 5);
    records.NoteIdentityStart(0, 1, 7702, 3);
    // A third start kept and then dropped unrun, and a fourth.
    records.NoteHandlerFields(0, 3, "@Site=0@BCD=DROPPED");
    records.NoteIdentityStart(0, 3, 7704, 8);
    records.ForgetStart(0, 3, 8);
    records.NoteHandlerFields(0, 3, "@Site=0@BCD=FOUR");
    records.NoteIdentityStart(0, 3, 7704, 9);
    run(records, 2, 5);
    run(records, 3, 9);
    run(records, 1, 3);
    run(records, 3, 8);  // no run of a dropped start takes a note
  }
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0 handler 2 7703 TWO 0", "0 handler 3 7704 FOUR 0",
                                              "0 handler 1 7702 ONE 0", "0 start    0"}));
}

}  // namespace
