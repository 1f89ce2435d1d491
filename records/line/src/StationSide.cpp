#include "StationSide.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <utility>

#include "records/Connections.h"
#include "records/FileIds.h"
#include "records/SqlErrorText.h"

namespace records {
namespace {

// A site's commit waits for our write lock at most this long; ours waits for theirs as long.
constexpr int kBusyTimeoutMs = 5000;

bool Fail(const QSqlQuery& query, const char* what, QString* error) {
  *error = QStringLiteral("[RECORDS] station's records file: %1: %2")
               .arg(QLatin1String(what), SqlErrorText(query.lastError()));
  return false;
}

std::optional<qint64> Scalar(QSqlDatabase& db, const QString& sql, qint64 bound, const char* what, QString* error) {
  QSqlQuery query(db);
  // A statement that does not prepare (a table gone) says why there; its exec would only say "No query".
  if (!query.prepare(sql)) return Fail(query, what, error), std::nullopt;
  if (bound >= 0) query.addBindValue(bound);
  if (!query.exec()) return Fail(query, what, error), std::nullopt;
  return query.next() ? query.value(0).toLongLong() : 0;
}

// A column's value as the line takes it. A lost run of a damaged file none of whose runs still read has no machine
// name, which the line refuses of a lost run as of a run: it goes under the machine of the run the station counted
// next, which is its own, and waits for that run when there is none yet.
QString ValueSql(const QString& table, const QString& name, const QString& quoted) {
  if (table == QLatin1String("lost_runs") && name == QLatin1String("machine_name"))
    return QStringLiteral("COALESCE(%1, (SELECT n.machine_name FROM runs n WHERE n.run_no > lost_runs.run_no AND "
                          "n.machine_name IS NOT NULL ORDER BY n.run_no LIMIT 1))")
        .arg(quoted);
  return QStringLiteral("CASE typeof(%1) WHEN 'blob' THEN '\\x' || hex(%1) ELSE %1 END").arg(quoted);
}

// SQLite's own JSON builder writes a batch's rows, one object a row keyed by column name, the file's id
// added (`fileId`, an expression), a blob in bytea's hex input form: far cheaper than taking each value through the
// driver. The columns are the file's own, so a column a later version adds travels without a change here.
std::optional<QString> RowObjectSql(QSqlDatabase& db, const QString& table, const QString& fileId, QString* error) {
  QSqlQuery query(db);
  if (!query.exec(QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(table)))
    return Fail(query, "reading its columns", error), std::nullopt;
  QStringList pairs{QStringLiteral("'file_id', ") + fileId};
  while (query.next()) {
    const QString name = query.value(0).toString();
    // The batch's id is the row's key on the line. A lost run's own is the id it was counted under, which names it
    // there: a file whose head was damaged offers it again under a new id.
    if (name == QLatin1String("file_id")) {
      pairs << QStringLiteral("'counted_file_id', \"file_id\"");
      continue;
    }
    const QString quoted = QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    pairs << QStringLiteral("'%1', %2")
                 .arg(QString(name).replace(QLatin1Char('\''), QLatin1String("''")), ValueSql(table, name, quoted));
  }
  if (pairs.size() == 1) {
    *error = QStringLiteral("[RECORDS] station's records file: no table %1").arg(table);
    return std::nullopt;
  }
  return QStringLiteral("json_object(%1)").arg(pairs.join(QLatin1String(", ")));
}

// The numbers after `after` and before `below` that a batch of at most `maxRuns` covers, of runs and lost runs
// alike: the last of them; `after` when none is there.
std::optional<qint64> LastNumber(QSqlDatabase& db, qint64 after, qint64 below, qint64 maxRuns, QString* error) {
  QSqlQuery query(db);
  query.prepare(QStringLiteral(
      "SELECT MAX(n) FROM (SELECT n FROM (SELECT run_no AS n FROM runs WHERE run_no > ? AND run_no < ? UNION ALL "
      "SELECT run_no FROM lost_runs WHERE run_no > ? AND run_no < ?) ORDER BY n LIMIT ?)"));
  for (const qint64 value : {after, below, after, below, maxRuns}) query.addBindValue(value);
  if (!query.exec() || !query.next()) return Fail(query, "reading runs", error), std::nullopt;
  return query.value(0).isNull() ? after : query.value(0).toLongLong();
}

// The rows of `table` from run `first` to run `last`, each one JSON object under `fileId`.
struct Rows {
  qint64 count = 0;
  qint64 first = std::numeric_limits<qint64>::max();  // the lowest run number among them
  QByteArray json;
};

std::optional<Rows> ReadRows(QSqlDatabase& db, const QString& table, const QString& fileId, qint64 first, qint64 last,
                             QString* error) {
  const std::optional<QString> row = RowObjectSql(db, table, QStringLiteral("?"), error);
  if (!row) return std::nullopt;
  QSqlQuery query(db);
  query.prepare(
      QStringLiteral("SELECT json_group_array(%1), COUNT(*), MIN(run_no) FROM %2 WHERE run_no >= ? AND run_no <= ?")
          .arg(*row, table));
  for (const QVariant& value : {QVariant(fileId), QVariant(first), QVariant(last)}) query.addBindValue(value);
  if (!query.exec() || !query.next())
    return Fail(query, qPrintable(QStringLiteral("reading ") + table), error), std::nullopt;
  Rows rows;
  rows.count = query.value(1).toLongLong();
  if (rows.count == 0) return rows;
  rows.json = query.value(0).toString().toUtf8();
  rows.first = query.value(2).toLongLong();
  return rows;
}

std::optional<QStringList> ReadStationIds(QSqlDatabase& db, qint64 first, qint64 last, QString* error) {
  QSqlQuery query(db);
  query.prepare(QStringLiteral(
      "SELECT station_id FROM runs WHERE run_no >= ? AND run_no <= ? AND station_id IS NOT NULL UNION "
      "SELECT station_id FROM lost_runs WHERE run_no >= ? AND run_no <= ? AND station_id IS NOT NULL"));
  for (const qint64 value : {first, last, first, last}) query.addBindValue(value);
  if (!query.exec()) return Fail(query, "reading its station ids", error), std::nullopt;
  QStringList ids;
  while (query.next()) ids << query.value(0).toString();
  return ids;
}

// The runs and lost runs after `after` up to the batch's last number.
bool ReadRuns(QSqlDatabase& db, qint64 after, Batch* batch, QString* error) {
  const std::optional<Rows> runs =
      ReadRows(db, QStringLiteral("runs"), batch->fileId, after + 1, batch->lastRunNo, error);
  if (!runs) return false;
  const std::optional<Rows> lost =
      ReadRows(db, QStringLiteral("lost_runs"), batch->fileId, after + 1, batch->lastRunNo, error);
  if (!lost) return false;
  batch->runs = runs->count;
  batch->runsJson = runs->json;
  batch->lost = lost->count;
  batch->lostJson = lost->json;
  batch->firstRunNo = std::min(runs->first, lost->first);
  std::optional<QStringList> stationIds = ReadStationIds(db, after + 1, batch->lastRunNo, error);
  if (!stationIds) return false;
  batch->stationIds = std::move(*stationIds);
  return true;
}

// The items of the batch's runs; -1 when they all fit, else the run at which they overflow.
std::optional<qint64> ReadItems(QSqlDatabase& db, const QString& fileId, Batch* batch, QString* error) {
  QSqlQuery query(db);
  query.prepare(QStringLiteral(
      "SELECT run_no FROM run_items WHERE run_no >= ? AND run_no <= ? ORDER BY run_no, idx LIMIT 1 OFFSET ?"));
  query.addBindValue(batch->firstRunNo);
  query.addBindValue(batch->lastRunNo);
  query.addBindValue(kMaxItemsPerBatch);
  if (!query.exec()) return Fail(query, "reading items", error), std::nullopt;
  if (query.next()) return query.value(0).toLongLong();
  const std::optional<Rows> items =
      ReadRows(db, QStringLiteral("run_items"), fileId, batch->firstRunNo, batch->lastRunNo, error);
  if (!items) return std::nullopt;
  batch->items = items->count;
  batch->itemsJson = items->json;
  return -1;
}

// The id of the first run after `after` and the first run of the next id (0 when there is none); an empty id
// when no run follows.
std::optional<std::pair<QString, qint64>> IdAfter(QSqlDatabase& db, qint64 after, QString* error) {
  QSqlQuery query(db);
  query.prepare(QStringLiteral(
      "SELECT r.first, s.file_id, (SELECT MIN(n.first_run_no) FROM station n WHERE n.first_run_no > s.first_run_no) "
      "FROM (SELECT MIN(n) AS first FROM (SELECT MIN(run_no) AS n FROM runs WHERE run_no > ? UNION ALL "
      "SELECT MIN(run_no) FROM lost_runs WHERE run_no > ?)) r "
      "LEFT JOIN station s ON s.first_run_no <= r.first ORDER BY s.first_run_no DESC, s.rowid DESC LIMIT 1"));
  query.addBindValue(after);
  query.addBindValue(after);
  if (!query.exec() || !query.next()) return Fail(query, "reading its ids", error), std::nullopt;
  if (query.value(0).isNull()) return std::pair<QString, qint64>();
  if (query.value(1).isNull()) {
    *error = QStringLiteral("[RECORDS] run %1 of the station's records file has no file id: it is not sent")
                 .arg(query.value(0).toLongLong());
    return std::nullopt;
  }
  return std::pair(query.value(1).toString(), query.value(2).toLongLong());
}

std::optional<Batch> ReadBatchOfOneId(QSqlDatabase& db, qint64 after, qint64 maxRuns, QString* error) {
  const std::optional<std::pair<QString, qint64>> id = IdAfter(db, after, error);
  if (!id) return std::nullopt;
  qint64 below = id->second > 0 ? id->second : std::numeric_limits<qint64>::max();
  for (;;) {
    Batch batch;
    batch.fileId = id->first;
    batch.lastRunNo = after;
    if (batch.fileId.isEmpty()) return batch;
    const std::optional<qint64> last = LastNumber(db, after, below, maxRuns, error);
    if (!last) return std::nullopt;
    if (*last == after) return batch;
    batch.lastRunNo = *last;
    if (!ReadRuns(db, after, &batch, error)) return std::nullopt;
    if (batch.runs == 0) return batch;
    const std::optional<qint64> overflow = ReadItems(db, batch.fileId, &batch, error);
    if (!overflow) return std::nullopt;
    if (*overflow < 0) return batch;
    // The items of the runs before the overflowing one fit: the batch ends before it.
    if (*overflow == batch.firstRunNo) {
      *error = QStringLiteral("[RECORDS] run %1 of the station's records file has more than %2 items: it is not sent")
                   .arg(*overflow)
                   .arg(kMaxItemsPerBatch);
      return std::nullopt;
    }
    below = *overflow;
  }
}

// The next run's id row, and what tells whose its runs are: its place, whether its station id is the file's now, and
// whether the file has made a run here (from the first id it took in this place on; an id the forwarder took later
// for runs made elsewhere carries their place, not this one).
constexpr char kNextRunsSql[] =
    "WITH first AS (SELECT MIN(n) AS n FROM (SELECT MIN(run_no) AS n FROM runs WHERE run_no > :after UNION ALL "
    "SELECT MIN(run_no) FROM lost_runs WHERE run_no > :after)), "
    "cover AS (SELECT s.station_id, s.home, s.first_run_no FROM station s, first f WHERE s.first_run_no <= f.n "
    "ORDER BY s.first_run_no DESC, s.rowid DESC LIMIT 1) "
    "SELECT f.n, c.home IS NULL OR c.home = :home, "
    "c.station_id IS (SELECT station_id FROM station ORDER BY first_run_no DESC, rowid DESC LIMIT 1), "
    "EXISTS (SELECT 1 FROM runs WHERE run_no >= (SELECT first_run_no FROM station WHERE home = :home "
    "ORDER BY rowid LIMIT 1)), "
    "(SELECT MIN(n.first_run_no) FROM station n WHERE n.first_run_no > c.first_run_no), c.station_id "
    "FROM first f LEFT JOIN cover c";

Origin OriginOf(bool madeHere, bool sameStation, bool runHere) {
  if (madeHere) return Origin::Own;
  if (!sameStation) return Origin::Other;
  return runHere ? Origin::Own : Origin::Undecided;
}

// The runs without record after a row, each with whose it is: 0 the station's now (its id's, and the file has made a
// run here or its id here), 1 another station's, 2 its id's but not yet known to be its own (a copy before its first
// run here).
constexpr char kUnrecordedSql[] =
    "WITH cur AS (SELECT station_id, file_id FROM station ORDER BY first_run_no DESC, rowid DESC LIMIT 1), "
    "settled AS (SELECT IFNULL((SELECT home FROM station WHERE station_id = (SELECT station_id FROM cur) "
    "ORDER BY first_run_no, rowid LIMIT 1), :home) = :home OR EXISTS (SELECT 1 FROM runs WHERE run_no >= "
    "(SELECT first_run_no FROM station WHERE home = :home ORDER BY rowid LIMIT 1)) AS yes) "
    "SELECT u.rowid, CASE WHEN u.station_id IS NOT (SELECT station_id FROM cur) THEN 1 "
    "WHEN (SELECT yes FROM settled) THEN 0 ELSE 2 END, %1, (SELECT file_id FROM cur), (SELECT station_id FROM cur) "
    "FROM unrecorded u WHERE u.rowid > :after ORDER BY u.rowid LIMIT :rows";

// The row of the id `run` is under: a new id from that run on is taken for the same station, in the place the
// runs were made (a copy's carried runs were made where it was copied from, never where it is now).
struct Ids {
  QString runsId, stationId, home;
};

std::optional<Ids> ReadIds(QSqlDatabase& db, qint64 run, QString* error) {
  QSqlQuery query(db);
  query.prepare(QStringLiteral(
      "SELECT file_id, station_id, home FROM station WHERE first_run_no <= ? "
      "ORDER BY first_run_no DESC, rowid DESC LIMIT 1"));
  query.addBindValue(run);
  if (!query.exec()) return Fail(query, "reading its ids", error), std::nullopt;
  if (!query.next()) return Ids{};
  return Ids{query.value(0).toString(), query.value(1).toString(), query.value(2).toString()};
}

std::optional<QString> TakeNewFileIdLocked(QSqlDatabase& db, const QString& fileId, qint64 firstRunNo, QString* error) {
  const std::optional<Ids> ids = ReadIds(db, firstRunNo, error);
  if (!ids) return std::nullopt;
  if (ids->runsId != fileId) return QString();
  QSqlError failure;
  const QString taken = StartFileId(db, ids->stationId, ids->home, firstRunNo, &failure);
  if (taken.isEmpty()) {
    *error = QStringLiteral("[RECORDS] station's records file: taking a new file id: %1").arg(SqlErrorText(failure));
    return std::nullopt;
  }
  return taken;
}

}  // namespace

bool OpenStation(QSqlDatabase& db, const QString& file, const QString& connection, QString* error) {
  if (!db.isValid()) db = AddConnection(QStringLiteral("QSQLITE"), connection);
  // mode=rw: the store makes the file; an empty one of ours in its place would be a file without an id.
  db.setDatabaseName(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
  db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
  if (!db.open()) {
    *error = QStringLiteral("[RECORDS] cannot open the station's records file %1: %2")
                 .arg(file, SqlErrorText(db.lastError()));
    return false;
  }
  // A mark lost to a power cut only has runs offered again, which the server keeps once and checks, so its
  // write need not wait for the disk and holds the file's write lock for the least time.
  QSqlQuery pragma(db);
  if (!pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"))) return Fail(pragma, "setting up", error);
  return true;
}

qint64 ReadMark(QSqlDatabase& db, QString* error) {
  return Scalar(db, QStringLiteral("SELECT COALESCE(MAX(forwarded_upto), 0) FROM line_mark"), -1, "reading the mark",
                error)
      .value_or(-1);
}

bool WriteMark(QSqlDatabase& db, qint64 upto, QString* error) {
  QSqlQuery query(db);
  query.prepare(QStringLiteral("UPDATE line_mark SET forwarded_upto = ?"));
  query.addBindValue(upto);
  if (!query.exec()) return Fail(query, "writing the mark", error);
  if (query.numRowsAffected() > 0) return true;
  query.prepare(QStringLiteral("INSERT INTO line_mark(forwarded_upto) VALUES (?)"));
  query.addBindValue(upto);
  return query.exec() || Fail(query, "writing the mark", error);
}

qint64 DataVersion(QSqlDatabase& db) {
  QString ignored;
  return Scalar(db, QStringLiteral("PRAGMA data_version"), -1, "reading its version", &ignored).value_or(-1);
}

qint64 CountAfter(QSqlDatabase& db, qint64 after, QString* error) {
  return Scalar(db, QStringLiteral("SELECT COUNT(*) FROM runs WHERE run_no > ?"), after, "counting waiting runs", error)
      .value_or(-1);
}

std::optional<Batch> ReadBatch(QSqlDatabase& db, qint64 after, qint64 maxRuns, QString* error) {
  // One snapshot: a new id the store takes meanwhile starts after every run read here.
  if (!db.transaction()) {
    *error = QStringLiteral("[RECORDS] station's records file: reading runs: %1").arg(SqlErrorText(db.lastError()));
    return std::nullopt;
  }
  std::optional<Batch> batch = ReadBatchOfOneId(db, after, maxRuns, error);
  db.commit();
  return batch;
}

std::optional<NextRuns> ReadNextRuns(QSqlDatabase& db, qint64 after, const QString& home, QString* error) {
  QSqlQuery query(db);
  query.prepare(QLatin1String(kNextRunsSql));
  query.bindValue(QStringLiteral(":after"), after);
  query.bindValue(QStringLiteral(":home"), home);
  if (!query.exec() || !query.next()) return Fail(query, "reading whose its runs are", error), std::nullopt;
  if (query.value(0).isNull()) return NextRuns{};
  NextRuns next;
  next.origin = OriginOf(query.value(1).toBool(), query.value(2).toBool(), query.value(3).toBool());
  next.first = query.value(0).toLongLong();
  next.stationId = query.value(5).toString();
  if (next.origin != Origin::Other) return next;
  // Passed over whole: every number up to the next id's first.
  const qint64 below = query.value(4).isNull() ? std::numeric_limits<qint64>::max() : query.value(4).toLongLong();
  const std::optional<qint64> last = LastNumber(db, after, below, std::numeric_limits<qint64>::max(), error);
  if (!last) return std::nullopt;
  next.last = *last;
  return next;
}

std::optional<UnrecordedBatch> ReadUnrecorded(QSqlDatabase& db, qint64 after, qint64 maxRows, const QString& home,
                                              QString* error) {
  const std::optional<QString> row =
      RowObjectSql(db, QStringLiteral("unrecorded"), QStringLiteral("(SELECT file_id FROM cur)"), error);
  if (!row) return std::nullopt;
  QSqlQuery query(db);
  query.prepare(QString::fromLatin1(kUnrecordedSql).arg(*row));
  query.bindValue(QStringLiteral(":home"), home);
  query.bindValue(QStringLiteral(":after"), after);
  query.bindValue(QStringLiteral(":rows"), maxRows);
  if (!query.exec()) return Fail(query, "reading its runs without record", error), std::nullopt;
  UnrecordedBatch batch;
  batch.last = after;
  QByteArrayList objects;
  // In order, up to the first whose station is not known yet.
  while (query.next() && query.value(1).toInt() != 2) {
    batch.last = query.value(0).toLongLong();
    batch.fileId = query.value(3).toString();
    batch.stationId = query.value(4).toString();
    if (query.value(1).toInt() == 1) {
      ++batch.passedOver;
      continue;
    }
    objects << query.value(2).toString().toUtf8();
    ++batch.rows;
  }
  batch.json = '[' + objects.join(',') + ']';
  return batch;
}

qint64 ReadUnrecordedMark(QSqlDatabase& db, QString* error) {
  return Scalar(db, QStringLiteral("SELECT COALESCE(MAX(unrecorded_upto), 0) FROM line_mark"), -1,
                "reading the mark of its runs without record", error)
      .value_or(-1);
}

bool WriteUnrecordedMark(QSqlDatabase& db, qint64 upto, QString* error) {
  QSqlQuery query(db);
  query.prepare(QStringLiteral("UPDATE line_mark SET unrecorded_upto = ?"));
  query.addBindValue(upto);
  if (!query.exec()) return Fail(query, "writing the mark of its runs without record", error);
  if (query.numRowsAffected() > 0) return true;
  query.prepare(QStringLiteral("INSERT INTO line_mark(forwarded_upto, unrecorded_upto) VALUES (0, ?)"));
  query.addBindValue(upto);
  return query.exec() || Fail(query, "writing the mark of its runs without record", error);
}

std::optional<QString> TakeNewFileId(QSqlDatabase& db, const QString& fileId, qint64 firstRunNo, QString* error) {
  // A write transaction from its start: the id read is still the run's when the new one is written.
  QSqlQuery control(db);
  if (!control.exec(QStringLiteral("BEGIN IMMEDIATE")))
    return Fail(control, "taking a new file id", error), std::nullopt;
  std::optional<QString> taken = TakeNewFileIdLocked(db, fileId, firstRunNo, error);
  if (taken && !control.exec(QStringLiteral("COMMIT"))) {
    Fail(control, "taking a new file id", error);
    taken.reset();
  }
  if (!taken) control.exec(QStringLiteral("ROLLBACK"));
  return taken;
}

}  // namespace records
