#include "RangeCopy.h"

#include <QDateTime>
#include <QSqlError>
#include <QVariant>

#include <algorithm>
#include <limits>

#include "CarrySql.h"
#include "records/SqlErrorText.h"

namespace records {
namespace {

// The item rows of the range's runs that were carried: the items of a run whose own row no longer reads stay
// behind with it.
constexpr char kOfCarriedRuns[] =
    "run_no BETWEEN ? AND ? AND run_no IN (SELECT c.run_no FROM main.runs c WHERE c.run_no BETWEEN ? AND ?)";
// A run's own, read after its row.
constexpr char kOfRun[] = "run_no = ?";

// The end of the item rows when no row of a later run follows the range's.
constexpr qint64 kTableEnd = std::numeric_limits<qint64>::max();

// Each number of the range that no run of the new file has, once: what is known of it is the readable run's
// before it (or after it, for the first runs).
constexpr char kLostSql[] =
    "WITH RECURSIVE n(x) AS (SELECT ? UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
    "INSERT OR IGNORE INTO main.lost_runs(run_no, file_id, station_id, machine_name, lot, start_utc_ms, "
    "damaged_file, found_utc_ms) "
    "SELECT n.x, (SELECT s.file_id FROM main.station s WHERE s.first_run_no <= n.x "
    "ORDER BY s.first_run_no DESC, s.rowid DESC LIMIT 1), p.station_id, p.machine_name, p.lot, p.start_utc_ms, ?, ? "
    "FROM n LEFT JOIN main.runs p ON p.run_no = COALESCE((SELECT MAX(b.run_no) FROM main.runs b WHERE b.run_no < n.x), "
    "(SELECT MIN(a.run_no) FROM main.runs a WHERE a.run_no > n.x)) "
    "WHERE NOT EXISTS (SELECT 1 FROM main.runs r WHERE r.run_no = n.x)";

// SQLite's primary result codes of a write the new file did not take for now (busy, locked, out of memory,
// read-only, full, not opened): the range goes again later. Any other failure of a copy is the damaged file's.
bool WriteRefused(const QSqlError& error) {
  switch (error.nativeErrorCode().toInt() & 0xff) {
    case 5: case 6: case 7: case 8: case 13: case 14:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool RangeCopy::Statements::Prepare(QSqlDatabase& db, const QString& runsWhere, const QString& itemsWhere) {
  const QString insert = QStringLiteral("INSERT OR IGNORE");
  return runs.prepare(CopySql(db, QStringLiteral("runs"), insert, runsWhere)) &&
         itemsByRow.prepare(CopySql(db, QStringLiteral("run_items"), insert,
                                    QStringLiteral("rowid > ? AND rowid < ? AND ") + itemsWhere)) &&
         itemsByIndex.prepare(CopySql(db, QStringLiteral("run_items"), insert, itemsWhere, Indexes::Used));
}

RangeCopy::RangeCopy(QSqlDatabase& db, const QString& damagedName, CarryProgress progress)
    : m_db(db),
      m_damagedName(damagedName),
      m_progress(progress),
      m_control(db),
      m_range(db),
      m_one(db),
      m_itemsEnd(db),
      m_itemsIndexed(db),
      m_itemsCarried(db),
      m_itemsUnread(db),
      m_lost(db),
      m_progressWrite(db) {
  // A damaged file whose runs or items can no longer be named costs every run of it: the copies stay unready.
  m_ready = m_range.Prepare(db, QStringLiteral("run_no BETWEEN ? AND ?"), QLatin1String(kOfCarriedRuns)) &&
            m_one.Prepare(db, QLatin1String(kOfRun), QLatin1String(kOfRun)) &&
            m_itemsEnd.prepare(QStringLiteral("SELECT rowid FROM damaged.run_items NOT INDEXED "
                                              "WHERE rowid > ? AND run_no > ? ORDER BY rowid LIMIT 1")) &&
            m_itemsIndexed.prepare(QStringLiteral("SELECT COUNT(*) FROM damaged.run_items WHERE ") +
                                   QLatin1String(kOfCarriedRuns)) &&
            m_itemsCarried.prepare(QStringLiteral("SELECT COUNT(*) FROM main.run_items WHERE run_no BETWEEN ? AND ?"));
  // The new file's own statements: one it cannot prepare is a write it failed.
  const auto prepareWrite = [this](QSqlQuery& query, const QString& sql) {
    if (m_writeError.isEmpty() && !query.prepare(sql)) m_writeError = SqlErrorText(query.lastError());
  };
  prepareWrite(m_itemsUnread, QStringLiteral("UPDATE main.runs SET items_unread = 1 WHERE run_no = ?"));
  prepareWrite(m_lost, QLatin1String(kLostSql));
  prepareWrite(m_progressWrite, QStringLiteral("UPDATE main.carry_state SET next_run_no = ?, item_rowid = ?"));
}

// A read of the damaged file that meets damage gives up the transaction it is in: every read of it goes in a
// transaction of its own, apart from the one that notes the range done.
bool RangeCopy::Carry(qint64 first, qint64 last) {
  if (!m_writeError.isEmpty()) return false;
  const std::optional<qint64> itemsEnd = m_ready ? ItemsEnd(last) : std::nullopt;
  if (!m_ready || !Whole(first, last, itemsEnd)) {
    if (!m_writeError.isEmpty()) return false;
    // The range met damage: run by run, so that only the runs on the damaged pages stay behind.
    for (qint64 run = first; m_ready && run <= last; ++run)
      if (!CopyOne(run, itemsEnd)) return false;
  }
  if (m_ready && itemsEnd && !FillMissed(first, last)) return false;
  const qint64 itemRowid = ItemsPassed(first, last, itemsEnd);
  if (Begin() && NoteLost(first, last, itemRowid) && Commit()) return true;
  m_control.exec(QStringLiteral("ROLLBACK"));
  return false;
}

// The damaged file's item rows follow their runs' order: the range's are those after the ones already carried,
// up to the first row of a later run. Read without the index, whose damage then costs nothing; nullopt when the
// table itself meets damage on the way, and the range's items are sought through the index.
std::optional<qint64> RangeCopy::ItemsEnd(qint64 last) {
  std::optional<qint64> end;
  if (Run(m_itemsEnd, {m_progress.itemRowid, last})) end = m_itemsEnd.next() ? m_itemsEnd.value(0).toLongLong() : kTableEnd;
  m_itemsEnd.finish();
  return end;
}

// One run whole, or else its own row alone, marked as without its items, when only they are on a damaged page:
// its result counts all the same. False when the new file failed a write.
bool RangeCopy::CopyOne(qint64 run, const std::optional<qint64>& itemsEnd) {
  if (Begin() && Copy(m_one, {run}, itemsEnd) && Commit()) return true;
  m_control.exec(QStringLiteral("ROLLBACK"));
  if (!m_writeError.isEmpty()) return false;
  if (Begin() && (Run(m_one.runs, {run}) || Failed(m_one.runs)) &&
      (Run(m_itemsUnread, {run}) || Failed(m_itemsUnread)) && Commit())
    return true;
  m_control.exec(QStringLiteral("ROLLBACK"));
  return m_writeError.isEmpty();
}

bool RangeCopy::Whole(qint64 first, qint64 last, const std::optional<qint64>& itemsEnd) {
  if (Begin() && Copy(m_range, {first, last}, itemsEnd) && Commit()) return true;
  m_control.exec(QStringLiteral("ROLLBACK"));
  return false;
}

// `runs` bound the runs (a range's first and last, or one run's number); the items follow as the range's or the
// run's.
bool RangeCopy::Copy(Statements& copy, const QVariantList& runs, const std::optional<qint64>& itemsEnd) {
  if (!Run(copy.runs, runs)) return Failed(copy.runs);
  const QVariantList items = runs.size() == 1 ? runs : runs + runs;
  if (itemsEnd)
    return Run(copy.itemsByRow, QVariantList{m_progress.itemRowid, *itemsEnd} + items) || Failed(copy.itemsByRow);
  return Run(copy.itemsByIndex, items) || Failed(copy.itemsByIndex);
}

// The item rows read in the table's order hold every one the index names for the runs carried: a row stored out
// of its run's order, which no file of the station's has, is then sought through the index as well. An index that
// no longer reads has no say. False when the new file failed a write.
bool RangeCopy::FillMissed(qint64 first, qint64 last) {
  const QVariantList items{first, last, first, last};
  const bool counted = Run(m_itemsIndexed, items) && m_itemsIndexed.next() && Run(m_itemsCarried, {first, last}) &&
                       m_itemsCarried.next();
  const bool missed = counted && m_itemsIndexed.value(0).toLongLong() > m_itemsCarried.value(0).toLongLong();
  m_itemsIndexed.finish();
  m_itemsCarried.finish();
  if (!missed || (Begin() && Run(m_range.itemsByIndex, items) && Commit())) return true;
  if (m_range.itemsByIndex.lastError().isValid()) Failed(m_range.itemsByIndex);
  m_control.exec(QStringLiteral("ROLLBACK"));
  return m_writeError.isEmpty();
}

// The damaged file's item rows the carry has passed after the range: those it read, or, where they were sought
// through the index, the last of them the index names.
qint64 RangeCopy::ItemsPassed(qint64 first, qint64 last, const std::optional<qint64>& itemsEnd) {
  if (itemsEnd) return *itemsEnd != kTableEnd ? *itemsEnd - 1 : m_progress.itemRowid;
  QSqlQuery passed(m_db);
  passed.prepare(QStringLiteral("SELECT MAX(rowid) FROM damaged.run_items WHERE run_no BETWEEN ? AND ?"));
  if (Run(passed, {first, last}) && passed.next() && !passed.value(0).isNull())
    return std::max(m_progress.itemRowid, passed.value(0).toLongLong());
  return m_progress.itemRowid;
}

// The numbers of the range no run of the new file has are lost, and the carry goes on after the range.
bool RangeCopy::NoteLost(qint64 first, qint64 last, qint64 itemRowid) {
  if (!Run(m_lost, {first, last, m_damagedName, QDateTime::currentMSecsSinceEpoch()})) {
    m_writeError = SqlErrorText(m_lost.lastError());
    return false;
  }
  if (!Run(m_progressWrite, {last + 1, itemRowid})) {
    m_writeError = SqlErrorText(m_progressWrite.lastError());
    return false;
  }
  m_progress = CarryProgress{last + 1, itemRowid};
  return true;
}

// Each range is a transaction of its own: SQLite gives up a transaction whose read met damage, so a failed
// range is rolled back whole and read again run by run, each in its own.
bool RangeCopy::Begin() {
  if (m_control.exec(QStringLiteral("BEGIN IMMEDIATE"))) return true;
  m_writeError = SqlErrorText(m_control.lastError());
  return false;
}

bool RangeCopy::Commit() {
  if (m_control.exec(QStringLiteral("COMMIT"))) return true;
  m_writeError = SqlErrorText(m_control.lastError());
  return false;
}

bool RangeCopy::Failed(const QSqlQuery& query) {
  if (WriteRefused(query.lastError())) m_writeError = SqlErrorText(query.lastError());
  return false;
}

}  // namespace records
