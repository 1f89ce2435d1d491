#include "Carry.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <algorithm>

#include "CarrySql.h"
#include "RangeCopy.h"
#include "records/Connections.h"
#include "records/Damage.h"
#include "records/SqlErrorText.h"

namespace records {
namespace {

// A range of runs is read in one statement while it reads well; a range that meets damage is read again run
// by run, so only the runs on the damaged pages stay behind.
constexpr qint64 kRunsPerRange = 1000;
// More runs than a station makes in decades: a higher number read from a damaged page is junk, and would drive
// the copy through a range of numbers that never were runs.
constexpr qint64 kMaxRunNo = 1'000'000'000;

// The carry's own state in the new file, gone once the carry is done.
struct State {
  QString source;
  CarryProgress progress;
  qint64 highest = 0;
  qint64 mark = -1;  // the line's mark the damaged file had; -1 when none
};

bool Exec(QSqlQuery& query, const QString& sql, const QVariantList& values = {}) {
  return query.prepare(sql) && Run(query, values);
}

// The first column of the first row; nullopt when the read fails, `empty` for a null or no row.
std::optional<qint64> Number(QSqlDatabase& db, const QString& sql, const QVariantList& values = {}, qint64 empty = 0) {
  QSqlQuery query(db);
  if (!Exec(query, sql, values)) return std::nullopt;
  return query.next() && !query.value(0).isNull() ? query.value(0).toLongLong() : empty;
}

// The highest run number the damaged file gave, from whichever of its records of it still reads; its items are
// read through their index, and without it where the index is damaged.
qint64 HighestRunNo(QSqlDatabase& db) {
  qint64 highest = 0;
  for (const char* sql : {"SELECT seq FROM damaged.sqlite_sequence WHERE name = 'runs'",
                          "SELECT MAX(run_no) FROM damaged.runs", "SELECT MAX(run_no) FROM damaged.lost_runs"})
    highest = std::max(highest, Number(db, QLatin1String(sql)).value_or(0));
  const std::optional<qint64> items = Number(db, QStringLiteral("SELECT MAX(run_no) FROM damaged.run_items"));
  return std::max(highest, items ? *items
                                 : Number(db, QStringLiteral("SELECT MAX(run_no) FROM damaged.run_items NOT INDEXED"))
                                       .value_or(0));
}

std::optional<State> ReadState(QSqlDatabase& db, QString* error) {
  QSqlQuery query(db);
  if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM main.sqlite_master WHERE name = 'carry_state'")) ||
      !query.next()) {
    *error = SqlErrorText(query.lastError());
    return std::nullopt;
  }
  if (query.value(0).toInt() == 0) return State{};
  if (!query.exec(QStringLiteral(
          "SELECT source, next_run_no, item_rowid, highest, mark FROM main.carry_state LIMIT 1"))) {
    *error = SqlErrorText(query.lastError());
    return std::nullopt;
  }
  if (!query.next()) return State{};
  return State{query.value(0).toString(), {query.value(1).toLongLong(), query.value(2).toLongLong()},
               query.value(3).toLongLong(), query.value(4).toLongLong()};
}

// What the runs need before they come: the damaged file's ids (its runs keep their keys on the line), the new
// file's own id and its run numbers after every number the damaged file gave, and the line's mark. One
// transaction: a file that kept the old ids but not the numbering after them would give their keys again.
// Without the damaged file's ids (`stations` false) its runs go under the new file's, which then starts at its
// first run.
QSqlError PrepareNumbers(QSqlDatabase& db, const QString& fileId, bool stations, State* state) {
  QSqlQuery query(db);
  const auto failed = [&] {
    const QSqlError error = query.lastError();
    query.exec(QStringLiteral("ROLLBACK"));
    return error;
  };
  const qint64 highest = state->highest;
  if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) return query.lastError();
  const QString copyStations = CopySql(db, QStringLiteral("station"), QStringLiteral("INSERT"));
  if (stations && (copyStations.isEmpty() || !query.exec(copyStations) ||
                   !Exec(query, QStringLiteral("UPDATE main.station SET first_run_no = ? WHERE file_id = ?"),
                         {highest + 1, fileId})))
    return failed();
  if (state->mark >= 0 &&
      !Exec(query, QStringLiteral("INSERT INTO main.line_mark(forwarded_upto) VALUES(?)"), {state->mark}))
    return failed();
  if (!query.exec(QStringLiteral("DELETE FROM main.sqlite_sequence WHERE name = 'runs'")) ||
      !Exec(query, QStringLiteral("INSERT INTO main.sqlite_sequence(name, seq) VALUES('runs', ?)"), {highest}) ||
      !Exec(query, QStringLiteral("UPDATE main.carry_state SET next_run_no = 1, highest = ?, mark = ?"),
            {highest, state->mark}) ||
      !query.exec(QStringLiteral("COMMIT")))
    return failed();
  state->progress.nextRunNo = 1;
  return QSqlError();
}

// The runs an earlier damage cost are kept once: such a number is not counted again. Were they not to read,
// their numbers are found missing again and counted once all the same.
void KeepLostRuns(QSqlDatabase& db) {
  const QString lost = CopySql(db, QStringLiteral("lost_runs"), QStringLiteral("INSERT OR IGNORE"));
  if (!lost.isEmpty()) QSqlQuery(db).exec(lost);
}

// The runs the damaged file noted as counted without record stay so; then the carry's state goes, in the
// transaction that makes the new file whole.
bool Finish(QSqlDatabase& db, const State& state, CarryCount* count) {
  QSqlQuery query(db);
  const QString keepUnrecorded = CopySql(db, QStringLiteral("unrecorded"), QStringLiteral("INSERT OR IGNORE"));
  if (!keepUnrecorded.isEmpty() && !query.exec(keepUnrecorded))
    count->error =
        QStringLiteral("the runs it noted as having no record were not kept: ") + SqlErrorText(query.lastError());
  const QString source = state.source;
  if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")) || !query.exec(QStringLiteral("DROP TABLE main.carry_state")) ||
      !query.exec(QStringLiteral("COMMIT"))) {
    count->error = SqlErrorText(query.lastError());
    query.exec(QStringLiteral("ROLLBACK"));
    return false;
  }
  count->carried = Number(db, QStringLiteral("SELECT COUNT(*) FROM main.runs")).value_or(0);
  count->withoutItems = Number(db, QStringLiteral("SELECT COUNT(*) FROM main.runs WHERE items_unread = 1")).value_or(0);
  count->lost = Number(db, QStringLiteral("SELECT COUNT(*) FROM main.lost_runs WHERE damaged_file = ?"), {source})
                    .value_or(0);
  if (state.mark >= 0)
    count->lostUnsent = Number(db, QStringLiteral("SELECT COUNT(*) FROM main.lost_runs WHERE damaged_file = ? "
                                                  "AND run_no > ?"),
                               {source, state.mark})
                            .value_or(0);
  return true;
}

void Carry(QSqlDatabase& db, const QString& fileId, const std::function<bool()>& stopping, CarryCount* count) {
  QString error;
  std::optional<State> state = ReadState(db, &error);
  if (!state || state->source.isEmpty()) {
    count->error = state ? QStringLiteral("the new file names no damaged file to carry") : error;
    return;
  }
  // Nothing of a file that opens as no database reads: the new file starts empty.
  if (!count->error.isEmpty()) {
    const QString unreadable = count->error;
    count->done = Finish(db, *state, count);
    if (count->done) count->error = unreadable;
    return;
  }
  if (state->progress.nextRunNo == 0) {
    state->highest = HighestRunNo(db);
    if (state->highest > kMaxRunNo) {
      count->error = QStringLiteral("its highest run number (%1) is past %2, so its numbering is damaged too and no "
                                    "run was carried")
                         .arg(state->highest)
                         .arg(kMaxRunNo);
      state->highest = 0;
    }
    state->mark = Number(db, QStringLiteral("SELECT MAX(forwarded_upto) FROM damaged.line_mark"), {}, -1).value_or(-1);
    KeepLostRuns(db);
    if (PrepareNumbers(db, fileId, true, &*state).isValid()) {
      if (const QSqlError failure = PrepareNumbers(db, fileId, false, &*state); failure.isValid()) {
        count->error = SqlErrorText(failure);
        return;
      }
    }
  }
  RangeCopy copy(db, state->source, state->progress);
  for (qint64 first = state->progress.nextRunNo; first <= state->highest; first += kRunsPerRange) {
    if (stopping && stopping()) return;
    if (!copy.Carry(first, std::min(state->highest, first + kRunsPerRange - 1))) {
      count->error = copy.WriteError();
      return;
    }
  }
  const QString numbering = count->error;
  count->done = Finish(db, *state, count);
  if (count->done && !numbering.isEmpty()) count->error = numbering;
}

}  // namespace

bool BeginCarry(const QString& connection, const QString& damagedName, QString* error) {
  QSqlDatabase db = FindConnection(connection);
  QSqlQuery query(db);
  if (Exec(query, QStringLiteral("CREATE TABLE IF NOT EXISTS main.carry_state(source TEXT NOT NULL, "
                                 "next_run_no INTEGER NOT NULL, item_rowid INTEGER NOT NULL, highest INTEGER NOT NULL, "
                                 "mark INTEGER NOT NULL)")) &&
      Exec(query, QStringLiteral("DELETE FROM main.carry_state")) &&
      Exec(query, QStringLiteral("INSERT INTO main.carry_state VALUES(?, 0, 0, 0, -1)"), {damagedName}))
    return true;
  *error = SqlErrorText(query.lastError());
  return false;
}

std::optional<QString> CarrySource(const QString& connection, QString* error) {
  QSqlDatabase db = FindConnection(connection);
  const std::optional<State> state = ReadState(db, error);
  if (!state) return std::nullopt;
  return state->source;
}

CarryCount CarryReadableRuns(const QString& connection, const QString& damagedPath, const QString& fileId,
                             const std::function<bool()>& stopping) {
  QSqlDatabase db = FindConnection(connection);
  CarryCount count;
  QSqlQuery control(db);
  // Read-only: the damaged file stays as it was found, its journal unreplayed into it.
  control.prepare(QStringLiteral("ATTACH DATABASE ? AS damaged"));
  control.addBindValue(QUrl::fromLocalFile(damagedPath).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro"));
  if (!control.exec()) {
    count.error = SqlErrorText(control.lastError());
    if (!IsCorrupt(control.lastError())) return count;
  }
  // Many small transactions: none waits for the disk, and the new file takes the live one's place only after
  // its last commit was made durable.
  control.exec(QStringLiteral("PRAGMA main.synchronous=NORMAL"));
  Carry(db, fileId, stopping, &count);
  control.exec(QStringLiteral("PRAGMA main.synchronous=FULL"));
  control.exec(QStringLiteral("DETACH DATABASE damaged"));
  return count;
}

}  // namespace records
