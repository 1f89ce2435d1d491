#pragma once
// Read side of the records: the yield and module look-ups that the command, the Yield window and the report
// share. Runs on the station's SQLite file and on the line's PostgreSQL alike (the same column names).

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <map>
#include <optional>
#include <vector>

class QSqlQuery;

namespace records {

// Every field optional: empty or negative means not restricted.
struct Span {
  QString lot;
  qint64 sinceUtcMs = -1;   // start_utc_ms >= since
  qint64 untilUtcMs = -1;   // start_utc_ms < until
  QString station;          // machine name or station id
  // Only the runs numbered above `afterRunNo` up to `uptoRunNo`, to add newly written runs to figures already
  // taken: a barcode's first run is then looked for among every run of the span up to `uptoRunNo`. Negative:
  // not restricted. The station's own file alone; on the line run numbers are a file's.
  qint64 afterRunNo = -1, uptoRunNo = -1;
  bool operator==(const Span&) const = default;
};

enum class By { Site, Board, Item, Code, Lot, Station, Hour, Day };

struct YieldRow {
  QString key;  // site letter, board number, item name, code, lot, station, hour or day text (UTC)
  qint64 runs = 0, passed = 0, failed = 0, stopped = 0;  // runs = passed + failed + stopped
  // passed / runs, the station's own figure: its lot counts count a stopped run under FAIL, as the handler
  // heard it. -1 when there are no runs.
  double yield = -1;
  double firstPassYield = -1;  // first run of each barcode in the span: its passed share; -1 when no barcode
                               // (or only stopped first runs, which say nothing of a module)
  qint64 firstRuns = 0, firstPassed = 0;  // what the first-pass yield is the share of
  // On a span of run numbers: first runs of barcodes that had runs before the span's first number, whose
  // first run therefore is no longer the one counted.
  qint64 earlierFirsts = 0;
};
// By::Item: one row per item: runs = runs that executed it, failed = runs where it failed (its code not 0),
// passed = runs where it passed, stopped = runs stopped at it. By::Code: one row per code of the failed modules
// (the station's own, before the model's table maps it for the handler; passed and stopped are then 0).

struct Totals {
  qint64 runs = 0, passed = 0, failed = 0, stopped = 0;
  double yield = -1, firstPassYield = -1;  // as YieldRow's
};
Totals TotalsOf(const YieldRow& all);

// A share (0 to 1) as a percentage cut, not rounded, to `decimals` places, as the station's screen cuts its
// yield: 2 of 3 reads 66.66, and only a lot without a failure reads 100.
double YieldPercent(double share, int decimals);
// The share of `part` in `whole`, -1 when there is no whole.
double Share(qint64 part, qint64 whole);
// Rows by key, as the queries give them: whole numbers (boards, codes) as numbers, the rest as text.
void SortRows(std::vector<YieldRow>& rows);

// Counted runs without record: of one site, whose record could not be kept, or lost with a damaged records
// file (whose site is not known). Beside them, the runs a damaged file kept with their result but without their
// items (itemsUnread): counted in the yield, absent from the items' figures.
struct Unrecorded {
  QString siteLetter;  // empty for runs lost with a damaged file and for runs without items
  qint64 runs = 0;
  bool lostWithDamage = false;
  bool itemsUnread = false;
  // A table of them the reader may not read (a reading role of the line without SELECT on it): how many it holds is
  // not known. `runs` is 0 then.
  QString unreadTable = QString();
};

// A station id whose runs carry more than one machine name: a PC cloned from a station and started before its own
// name was given sends under that station's id, as a machine renamed does.
struct SharedStationId {
  QString stationId;
  QStringList machineNames;  // in order
};

struct TimeSpread {
  QString key;  // site letter
  qint64 count = 0;
  double minMs = 0, q1Ms = 0, medianMs = 0, q3Ms = 0, maxMs = 0, meanMs = 0;
};

struct FailedItem {
  int idx = 0;
  QString item, library;
  qint64 code = 0;
  QString result, message;
};

struct ModuleRun {
  qint64 runNo = 0;
  QString fileId;        // empty on the station's own file, set on the line
  QString stationId, lineName, machineName, hostName, model, lot;
  int site = 0;
  QString siteLetter;
  int board = 0;
  QString source;
  qint64 startUtcMs = 0, endUtcMs = 0, runMs = 0;
  qint64 resultCode = 0;
  std::optional<qint64> handlerCode;  // none: no result of the run reached the handler
  QString message;
  bool passed = false, stopped = false;
  bool itemsUnread = false;  // carried from a damaged file without its items, which did not read
  std::vector<FailedItem> failedItems;  // by index
};

// What the run times of one answer may hold before it is refused rather than read into memory.
inline constexpr qint64 kTimeSampleLimit = 5000000;

// The spread of samples sorted from least to most (at least one).
TimeSpread SpreadOfSorted(const QString& key, const std::vector<double>& sorted);

class Query {
 public:
  explicit Query(QSqlDatabase db);  // an open connection (SQLite file or PostgreSQL line)

  // nullopt on error; Error() says why.
  std::optional<std::vector<YieldRow>> Yield(const Span& span, By by) const;
  std::optional<Totals> Total(const Span& span) const;
  std::optional<std::vector<TimeSpread>> RunTimeBySite(const Span& span) const;
  // The run times of the span's runs that were not stopped, by site letter, in the order read.
  std::optional<std::map<QString, std::vector<double>>> RunTimeSamples(const Span& span) const;
  // By site letter, then the runs lost with a damaged file, on the line as in the file (from the line's version 12
  // on for the first, nor any in a file made before they were kept). Then the runs a damaged file kept without
  // their items. Last, each table of them the reader may not read.
  std::optional<std::vector<Unrecorded>> UnrecordedBySite(const Span& span) const;
  // By the code of the failed modules, as By::Code keys them, what the handler was sent for them: each handler code
  // with its count, "none" for a result that reached no handler ("206 1, none 3").
  std::optional<std::map<QString, QString>> HandlerCodes(const Span& span) const;
  // The station ids the span's runs carry more than one machine name under.
  std::optional<std::vector<SharedStationId>> SharedStationIds(const Span& span) const;
  // For a span that moved on: the runs of `span` that are now their barcode's first run there because each
  // earlier run of it was in `left` (the runs before the span's new start), by `by` (a key of runs alone, not
  // Item or Code); each row holds firstRuns and firstPassed alone.
  std::optional<std::vector<YieldRow>> FirstRunsTakenOver(const Span& span, const Span& left, By by) const;
  std::optional<std::vector<ModuleRun>> Module(const QByteArray& barcode) const;  // oldest first
  QString CurrentLot() const;  // the lot of the newest run; empty when none or on error
  qint64 LastRunNo() const;    // to notice new runs cheaply; 0 when none, -1 on error
  QString Error() const;

 private:
  bool Run(QSqlQuery& query, const QString& sql, const QVariantList& values) const;
  bool MayRead(const QString& table) const;
  bool ItemsMarked() const;  // whether runs say which were carried without their items
  std::optional<std::vector<YieldRow>> Grouped(const Span& span, const QString& key) const;
  std::optional<std::vector<YieldRow>> ByItem(const Span& span) const;
  std::optional<std::vector<YieldRow>> ByCode(const Span& span) const;
  static ModuleRun ModuleRunOf(const QSqlQuery& query);

  QSqlDatabase m_db;
  bool m_line = false;  // PostgreSQL: the few dialect differences
  mutable QString m_error;
};

}  // namespace records
