#include "Carry.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>
#include <algorithm>

#include "records/Damage.h"

namespace records {
namespace {

// A range of runs is read in one statement while it reads well; a range that meets damage is read again run
// by run, so only the runs on the damaged pages stay behind.
constexpr qint64 kRunsPerRange = 1000;
// More runs than a station makes in decades: a higher number read from a damaged page is junk, and would drive
// the copy through a range of numbers that never were runs.
constexpr qint64 kMaxRunNo = 1'000'000'000;

// The columns both files have (a damaged file may be of an older version), quoted, in one list.
QString CommonColumns(QSqlDatabase& db, const QString& table) {
  QSqlQuery query(db);
  query.prepare(
      QStringLiteral("SELECT group_concat('\"' || m.name || '\"', ', ') FROM pragma_table_info(?, 'main') m "
                     "WHERE m.name IN (SELECT d.name FROM pragma_table_info(?, 'damaged') d)"));
  query.addBindValue(table);
  query.addBindValue(table);
  if (!query.exec() || !query.next()) return QString();
  return query.value(0).toString();
}

// `verb` INTO the new file's `table` what the damaged file's holds (`where` its rows), in the columns both have.
QString CopySql(QSqlDatabase& db, const QString& table, const QString& verb, const QString& where = QString()) {
  const QString columns = CommonColumns(db, table);
  if (columns.isEmpty()) return QString();
  QString sql = QStringLiteral("%1 INTO main.%2(%3) SELECT %3 FROM damaged.%2").arg(verb, table, columns);
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  return sql;
}

// Binds `values` in their order to the prepared `query` and runs it.
bool Run(QSqlQuery& query, const QVariantList& values) {
  for (qsizetype i = 0; i < values.size(); ++i) query.bindValue(static_cast<int>(i), values[i]);
  return query.exec();
}

bool Exec(QSqlQuery& query, const QString& sql, const QVariantList& values) {
  return query.prepare(sql) && Run(query, values);
}

qint64 Number(QSqlDatabase& db, const QString& sql, const QVariantList& values, qint64 fallback) {
  QSqlQuery query(db);
  if (!Exec(query, sql, values) || !query.next() || query.value(0).isNull()) return fallback;
  return query.value(0).toLongLong();
}

// The highest run number the damaged file gave, from whichever of its records of it still reads.
qint64 HighestRunNo(QSqlDatabase& db) {
  qint64 highest = 0;
  for (const char* sql : {"SELECT seq FROM damaged.sqlite_sequence WHERE name = 'runs'",
                          "SELECT MAX(run_no) FROM damaged.runs", "SELECT MAX(run_no) FROM damaged.run_items"})
    highest = std::max(highest, Number(db, QLatin1String(sql), {}, 0));
  return highest;
}

// One statement of each table for a range, one for a single run: a run read alone is sought by its number, so
// that no step past it reaches a damaged neighbour.
struct CopyStatements {
  CopyStatements(QSqlDatabase& db, const QString& where)
      : runs(db),
        items(db),
        ready(runs.prepare(CopySql(db, QStringLiteral("runs"), QStringLiteral("INSERT"), where)) &&
              items.prepare(CopySql(db, QStringLiteral("run_items"), QStringLiteral("INSERT"), where))) {}
  QSqlQuery runs, items;
  const bool ready;
};

// Each range is a transaction of its own: SQLite gives up a transaction whose read met damage, so a failed
// range is rolled back whole and read again run by run, each in its own.
class RangeCopy {
 public:
  explicit RangeCopy(QSqlDatabase& db)
      : m_control(db),
        m_range(db, QStringLiteral("run_no BETWEEN ? AND ?")),
        m_single(db, QStringLiteral("run_no = ?")) {}

  // Every run from `first` to `last` that still reads, each whole with its items.
  qint64 CopyEach(qint64 first, qint64 last) {
    if (!m_range.ready || !m_single.ready) return 0;
    const qint64 whole = Copy(m_range, {first, last});
    if (whole >= 0) return whole;
    qint64 runs = 0;
    for (qint64 run = first; run <= last; ++run) runs += std::max<qint64>(0, Copy(m_single, {run}));
    return runs;
  }
  // A failure that was no damage of the read (the new file's disk full): the runs it kept behind are not lost
  // to damage, and the line says so.
  QString WriteError() const { return m_writeError; }

 private:
  // The runs carried; -1 when the range failed (none carried then).
  qint64 Copy(CopyStatements& copy, const QVariantList& bounds) {
    if (!m_control.exec(QStringLiteral("BEGIN IMMEDIATE"))) return Failed(m_control.lastError());
    // The connection's count of changed rows is the last statement's: the runs' is taken before the items go.
    if (!Run(copy.runs, bounds)) return Failed(copy.runs.lastError());
    const qint64 runs = copy.runs.numRowsAffected();
    if (!Run(copy.items, bounds)) return Failed(copy.items.lastError());
    if (!m_control.exec(QStringLiteral("COMMIT"))) return Failed(m_control.lastError());
    return runs;
  }

  qint64 Failed(const QSqlError& error) {
    m_control.exec(QStringLiteral("ROLLBACK"));
    if (!IsCorrupt(error)) m_writeError = error.text();
    return -1;
  }

  QSqlQuery m_control;
  CopyStatements m_range, m_single;
  QString m_writeError;
};

// What the runs need before they come: the damaged file's ids (its runs keep their keys on the line), the new
// file's own id and its run numbers after every number the damaged file gave, and the line's mark. One
// transaction: a file that kept the old ids but not the numbering after them would give their keys again.
QSqlError PrepareNumbers(QSqlDatabase& db, qint64 highest, const QString& fileId, qint64 mark) {
  QSqlQuery query(db);
  const auto failed = [&] {
    const QSqlError error = query.lastError();
    query.exec(QStringLiteral("ROLLBACK"));
    return error;
  };
  if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) return query.lastError();
  // Without the damaged file's ids its runs go under the new file's, which then starts at its first run.
  const QString stations = CopySql(db, QStringLiteral("station"), QStringLiteral("INSERT"));
  if (!stations.isEmpty() && query.exec(stations) &&
      !Exec(query, QStringLiteral("UPDATE main.station SET first_run_no = ? WHERE file_id = ?"), {highest + 1, fileId}))
    return failed();
  if (mark >= 0 && !Exec(query, QStringLiteral("INSERT INTO main.line_mark(forwarded_upto) VALUES(?)"), {mark}))
    return failed();
  if (!query.exec(QStringLiteral("DELETE FROM main.sqlite_sequence WHERE name = 'runs'")) ||
      !Exec(query, QStringLiteral("INSERT INTO main.sqlite_sequence(name, seq) VALUES('runs', ?)"), {highest}) ||
      !query.exec(QStringLiteral("COMMIT")))
    return failed();
  return QSqlError();
}

void Carry(QSqlDatabase& db, const QString& fileId, CarryCount* count) {
  const qint64 highest = HighestRunNo(db);
  if (highest > kMaxRunNo) {
    count->error = QStringLiteral("its highest run number (%1) is past %2, so its numbering is damaged too and no "
                                  "run was carried")
                       .arg(highest)
                       .arg(kMaxRunNo);
    return;
  }
  const qint64 mark = Number(db, QStringLiteral("SELECT MAX(forwarded_upto) FROM damaged.line_mark"), {}, -1);
  if (const QSqlError error = PrepareNumbers(db, highest, fileId, mark); error.isValid()) {
    count->lost = highest;
    count->error = error.text();
    return;
  }
  RangeCopy copy(db);
  for (qint64 first = 1; first <= highest; first += kRunsPerRange)
    count->carried += copy.CopyEach(first, std::min(highest, first + kRunsPerRange - 1));
  count->lost = highest - count->carried;
  count->error = copy.WriteError();
  QSqlQuery unrecorded(db);
  const QString keepUnrecorded = CopySql(db, QStringLiteral("unrecorded"), QStringLiteral("INSERT OR IGNORE"));
  if (!keepUnrecorded.isEmpty() && !unrecorded.exec(keepUnrecorded) && count->error.isEmpty())
    count->error = QStringLiteral("the runs it noted as having no record were not kept: ") +
                   unrecorded.lastError().text();
  if (mark >= 0)
    count->lostUnsent = std::max<qint64>(
        0, highest - mark - Number(db, QStringLiteral("SELECT COUNT(*) FROM main.runs WHERE run_no > ?"), {mark}, 0));
}

}  // namespace

CarryCount CarryReadableRuns(QSqlDatabase& db, const QString& damagedPath, const QString& fileId) {
  CarryCount count;
  QSqlQuery control(db);
  // Read-only: the damaged file stays as it was found, its journal unreplayed into it.
  control.prepare(QStringLiteral("ATTACH DATABASE ? AS damaged"));
  control.addBindValue(QUrl::fromLocalFile(damagedPath).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro"));
  if (!control.exec()) {
    count.error = control.lastError().text();
    return count;
  }
  // Many small transactions: none waits for the disk but the last, whose wait covers them all.
  control.exec(QStringLiteral("PRAGMA main.synchronous=NORMAL"));
  Carry(db, fileId, &count);
  control.exec(QStringLiteral("PRAGMA main.synchronous=FULL"));
  control.exec(QStringLiteral("DETACH DATABASE damaged"));
  return count;
}

}  // namespace records
