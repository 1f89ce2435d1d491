/*
 * Builds a station records file through records::Store. AddRuns writes runs numbered on from
 * m_added in batches, and AddUnrecorded writes runs without record. The mark and carry helpers
 * edit the file through a separate connection opened on Path() for each call. They return false,
 * or -1 for Mark, when that connection does not open or a statement fails.
 */
#include "qrv_test/station_records_file.h"

#include <QSqlQuery>

#include <algorithm>
#include <vector>

#include "RecordsFixture.h"

namespace qrv::test {
namespace {

// Every field derives from n, so a run can be recomputed. Run 13 is site 5, letter F and board 1,
// starts at 1700000013000, ends 450 ms later and passes. Run 15 fails with result code -3 and
// handler code 0.
records::RunRecord MakeRun(qint64 n, int items, const QString& machineName) {
  records::RunRecord run;
  run.machineName = machineName;
  run.model = QStringLiteral("Sim_Model");
  run.lot = QStringLiteral("LOT-1");
  run.site = static_cast<int>(n % 8);
  run.siteLetter = QString(QChar(static_cast<char16_t>(u'A' + n % 8)));
  run.board = static_cast<int>(n % 4);
  run.source = QStringLiteral("handler");
  run.server = 1;
  run.port = 7701;
  run.barcode = QByteArray::fromHex("00ff10") + QByteArray::number(n);  // bytes, a zero among them
  // JSON whose value holds an apostrophe and an escaped backslash, with %1 replaced by n.
  run.startFields = QStringLiteral("{\"BCD\":\"it's \\\\ %1\"}").arg(n);
  run.startUtcMs = 1700000000000 + n * 1000;
  run.endUtcMs = run.startUtcMs + 450;
  run.runMs = 450;
  const bool failed = n % 5 == 0;
  run.resultCode = failed ? -3 : 0;
  run.handlerCode = failed ? 0 : 1;
  run.message = failed ? QStringLiteral("Fail 'quoted' ; text") : QStringLiteral("PASS");
  run.passed = !failed;
  // Item idx gets the number idx, the name Item<idx> and 10 + idx in its last field.
  for (int idx = 0; idx < items; ++idx)
    run.items.push_back({idx, QStringLiteral("Item%1").arg(idx), QStringLiteral("Lib.dll"), 0, QStringLiteral("PASS"),
                         QString(), 1, 10 + idx});
  return run;
}

}  // namespace

StationRecordsFile::StationRecordsFile(const QString& folder, qint64 madeAfter) : m_added(madeAfter) {
  m_store.Open(folder);
}

StationRecordsFile::~StationRecordsFile() { m_store.Close(); }

bool StationRecordsFile::AddRuns(int count, int items, int perCommit) {
  for (int done = 0; done < count;) {
    std::vector<records::RunRecord> runs;
    // Each batch is one Write: count 7 with perCommit 3 gives writes of 3, 3 and 1 runs.
    for (; done < count && static_cast<int>(runs.size()) < perCommit; ++done)
      runs.push_back(MakeRun(++m_added, items, m_machineName));
    std::vector<const records::RunRecord*> pointers;
    // The pointers stay valid because runs is not changed again before Write returns.
    for (const records::RunRecord& run : runs) pointers.push_back(&run);
    // Batches written before a refused one stay in the file, and m_added has already moved past
    // the refused runs.
    if (!m_store.Write(pointers)) return false;
  }
  return true;
}

bool StationRecordsFile::AddUnrecorded(const std::vector<qint64>& starts) {
  std::vector<records::UnrecordedRun> runs;
  for (const qint64 start : starts)
    runs.push_back({1, start, QStringLiteral("B"), QStringLiteral("LOT-1"), m_machineName});
  return m_store.Write({}, runs);
}

bool StationRecordsFile::SetUnrecordedMark(qint64 upto) {
  bool set = false;
  OnConnection([&](QSqlQuery& query) {
    // Every row of line_mark is updated, and an exec that matches no row still counts as success.
    set = query.exec(QStringLiteral("UPDATE line_mark SET unrecorded_upto = %1").arg(upto));
  });
  return set;
}

bool StationRecordsFile::CarryWithoutItems(const std::vector<qint64>& runNos) {
  bool carried = false;
  OnConnection([&](QSqlQuery& query) {
    // all_of stops at the first run that fails, leaving the earlier ones changed. A run number
    // that is not in runs fails, because exactly one row must be updated.
    carried = std::all_of(runNos.begin(), runNos.end(), [&](qint64 runNo) {
      return query.exec(QStringLiteral("UPDATE runs SET items_unread = 1 WHERE run_no = %1").arg(runNo)) &&
             query.numRowsAffected() == 1 &&
             query.exec(QStringLiteral("DELETE FROM run_items WHERE run_no = %1").arg(runNo));
    });
  });
  return carried;
}

qint64 StationRecordsFile::Mark() {
  qint64 mark = -1;
  OnConnection([&](QSqlQuery& query) {
    // COALESCE makes an empty line_mark read as 0 instead of null.
    if (query.exec(QStringLiteral("SELECT COALESCE(MAX(forwarded_upto), 0) FROM line_mark")) && query.next())
      mark = query.value(0).toLongLong();
  });
  return mark;
}

bool StationRecordsFile::SetMark(qint64 upto) {
  bool set = false;
  OnConnection([&](QSqlQuery& query) {
    set = query.exec(QStringLiteral("UPDATE line_mark SET forwarded_upto = %1").arg(upto));
  });
  return set;
}

// A connection of its own beside the store's, for what the store does not offer.
void StationRecordsFile::OnConnection(const std::function<void(QSqlQuery&)>& use) {
  records::test::Connection connection(Path());
  QSqlQuery query(connection.db());
  // When the connection did not open, `use` never runs and each caller keeps its default result.
  if (connection.db().isOpen()) use(query);
}

}  // namespace qrv::test
