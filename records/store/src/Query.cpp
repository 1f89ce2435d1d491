/*
 * Answers yield questions over the runs of a records file or of the line's database by building
 * SQL from a Span's filters and reading the rows into YieldRow, Totals, spreads and module
 * histories. ConditionsOf turns a span into AND conditions with their values in order, and each
 * builder joins those lists so the values match the placeholders from left to right. Query::Run
 * prepares, binds by position and executes, and keeps the failure text for Error. m_line, set for
 * a QPSQL driver, switches statements to the line's form, where a run is told by file id and run
 * number.
 */
#include "records/Query.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <map>

#include "QueryDialect.h"
#include "QuerySql.h"
#include "records/SqlErrorText.h"

namespace records {
namespace {

// What one answer may hold before it is refused rather than read into memory.
constexpr qint64 kModuleRunLimit = 100000;
constexpr qint64 kModuleRowLimit = 1000000;

}  // namespace

// A filter left at its empty or negative default adds nothing; any other adds " AND " and its
// condition, so the text follows a WHERE. For alias r, lot "A" and since 1000 give " AND r.lot = ?
// AND r.start_utc_ms >= ?" with values A and 1000. The station filter binds the same value twice,
// once for machine name and once for station id.
Where ConditionsOf(const Span& span, const QString& alias) {
  Where where;
  const auto add = [&](const char* condition, const QVariant& value) {
    where.sql += QStringLiteral(" AND ") + QString::fromLatin1(condition).arg(alias);
    where.values << value;
  };
  if (!span.lot.isEmpty()) add("%1.lot = ?", span.lot);
  if (span.sinceUtcMs >= 0) add("%1.start_utc_ms >= ?", span.sinceUtcMs);
  if (span.untilUtcMs >= 0) add("%1.start_utc_ms < ?", span.untilUtcMs);
  if (!span.station.isEmpty()) {
    add("(%1.machine_name = ?", span.station);
    where.sql += QStringLiteral(" OR %1.station_id = ?)").arg(alias);
    where.values << span.station;
  }
  if (span.afterRunNo >= 0) add("%1.run_no > ?", span.afterRunNo);
  if (span.uptoRunNo >= 0) add("%1.run_no <= ?", span.uptoRunNo);
  return where;
}

Where WhereOf(const Span& span) {
  Where where = ConditionsOf(span, QStringLiteral("r"));
  where.sql.prepend(QStringLiteral(" WHERE 1 = 1"));
  return where;
}

namespace {

// A group's counts from rows of k, passed, stopped and fp (1 for a barcode's first run in the span).
constexpr char kGroupCounts[] =
    "SELECT k, COUNT(*), SUM(CASE WHEN passed = 1 THEN 1 ELSE 0 END), SUM(CASE WHEN stopped = 1 THEN 1 ELSE 0 END),"
    " SUM(CASE WHEN fp = 1 AND stopped = 0 THEN 1 ELSE 0 END),"
    " SUM(CASE WHEN fp = 1 AND passed = 1 THEN 1 ELSE 0 END)";

}  // namespace

// ROW_NUMBER over each barcode's filtered runs, ordered by start time and then run number, gives
// fp 1 to its earliest run. A run without a barcode gets 0 and is never a first.
QString GroupedSql(const QString& key, const QString& where) {
  // A barcode's first run in the span says whether the module passed the first time; a stopped first run
  // says nothing, as a stop says nothing of the module.
  return QLatin1String(kGroupCounts) + QStringLiteral(
      " FROM (SELECT %1 AS k, r.passed, r.stopped,"
      " CASE WHEN r.barcode IS NULL OR length(r.barcode) = 0 THEN 0"
      " ELSE ROW_NUMBER() OVER (PARTITION BY r.barcode ORDER BY r.start_utc_ms, r.run_no) END AS fp"
      " FROM runs r%2) s GROUP BY k").arg(key, where);
}

// For a span that starts after a run number. fp marks a run with no earlier run of its barcode in
// the span once that start is dropped. seen marks a barcode that already has a run numbered up to
// that start, and the last column counts the firsts among those.
Where RangeGroupedSql(const QString& key, const Span& span) {
  Span before = span;  // the runs a new run's barcode may have had first: any earlier in the span
  before.afterRunNo = -1;
  Span old = before;  // the runs already counted
  old.uptoRunNo = span.afterRunNo;
  const Where earlier = ConditionsOf(before, QStringLiteral("p"));
  const Where counted = ConditionsOf(old, QStringLiteral("p"));
  const Where where = WhereOf(span);
  const QString barcode = QStringLiteral("r.barcode IS NULL OR length(r.barcode) = 0");
  Where sql;
  sql.sql = QLatin1String(kGroupCounts) + QStringLiteral(
      ", SUM(CASE WHEN fp = 1 AND seen = 1 THEN 1 ELSE 0 END)"
      " FROM (SELECT %1 AS k, r.passed, r.stopped,"
      " CASE WHEN %2 THEN 0 WHEN EXISTS (SELECT 1 FROM runs p WHERE p.barcode = r.barcode AND (p.start_utc_ms < r.start_utc_ms"
      " OR (p.start_utc_ms = r.start_utc_ms AND p.run_no < r.run_no))%3) THEN 0 ELSE 1 END AS fp,"
      " CASE WHEN %2 THEN 0 WHEN EXISTS (SELECT 1 FROM runs p WHERE p.barcode = r.barcode%4) THEN 1 ELSE 0 END AS seen"
      " FROM runs r%5) s GROUP BY k")
                .arg(key, barcode, earlier.sql, counted.sql, where.sql);
  // Values follow the placeholders' order in the text: those of fp's subquery, then seen's, then
  // the outer WHERE's.
  sql.values = earlier.values + counted.values + where.values;
  return sql;
}

// For barcodes with a run in `left`, counts per key the runs that are now their barcode's first in
// `span` (no earlier run by start time, then run number), and of them the ones not stopped and the
// ones passed.
Where TakenOverFirstsSql(const QString& key, const Span& span, const Span& left) {
  const Where gone = ConditionsOf(left, QStringLiteral("q"));
  const Where kept = ConditionsOf(span, QStringLiteral("r"));
  const Where earlier = ConditionsOf(span, QStringLiteral("p"));
  Where sql;
  // SQLite takes the left side of a CROSS JOIN as the outer loop: the few barcodes that left, each looked up.
  sql.sql = QStringLiteral(
      "SELECT k, SUM(CASE WHEN stopped = 0 THEN 1 ELSE 0 END), SUM(CASE WHEN passed = 1 THEN 1 ELSE 0 END)"
      " FROM (SELECT %1 AS k, r.passed, r.stopped"
      " FROM (SELECT DISTINCT q.barcode FROM runs q WHERE length(q.barcode) > 0%2) g CROSS JOIN runs r"
      " WHERE r.barcode = g.barcode%3 AND NOT EXISTS (SELECT 1 FROM runs p WHERE p.barcode = r.barcode"
      " AND (p.start_utc_ms < r.start_utc_ms OR (p.start_utc_ms = r.start_utc_ms AND p.run_no < r.run_no))%4)) s"
      " GROUP BY k")
                .arg(key, gone.sql, kept.sql, earlier.sql);
  sql.values = gone.values + kept.values + earlier.values;
  return sql;
}

// Only items with a nonzero code join, so a run with no failing item still gives one row with null
// item columns. For a file the id column is an empty string, which leaves runs told apart by run
// number alone. Without items_unread the last column reads 0.
QString ModuleSql(bool line, bool itemsMarked) {
  return QStringLiteral(
      "SELECT r.run_no, %1, r.station_id, r.line_name, r.machine_name, r.host_name, r.model, r.lot, r.site,"
      " r.site_letter, r.board, r.source, r.start_utc_ms, r.end_utc_ms, r.run_ms, r.result_code, r.handler_code,"
      " r.message, r.passed, r.stopped, i.idx, i.item, i.library, i.code, i.result, i.message, %3"
      " FROM runs r LEFT %2 AND i.code <> 0 WHERE r.barcode = ? ORDER BY r.start_utc_ms, %1, r.run_no, i.idx")
      .arg(line ? QStringLiteral("r.file_id") : QStringLiteral("''"), dialect::ItemJoin(line),
           itemsMarked ? QStringLiteral("r.items_unread") : QStringLiteral("0"));
}

// -1 stands for no share when the whole is 0, so an empty group differs from a 0% yield.
double Share(qint64 part, qint64 whole) { return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : -1; }

// Keys that are all whole numbers (boards, codes) sort as numbers, the rest as text.
void SortRows(std::vector<YieldRow>& rows) {
  // With all keys numeric, "7" sorts before "12", where text order would put "12" first; an empty
  // key is not numeric and makes every key sort as text.
  const bool numeric = std::all_of(rows.begin(), rows.end(), [](const YieldRow& row) {
    bool ok = false;
    row.key.toLongLong(&ok);
    return ok;
  });
  std::sort(rows.begin(), rows.end(), [numeric](const YieldRow& a, const YieldRow& b) {
    return numeric ? a.key.toLongLong() < b.key.toLongLong() : a.key < b.key;
  });
}

namespace {

// Linear interpolation between the two nearest samples of a sorted list.
double Quantile(const std::vector<double>& sorted, double q) {
  // The list must not be empty. With 5 samples and q 0.25, at is 1, giving sorted[1]. With 4
  // samples, at is 0.75, giving sorted[0] plus three quarters of the step to sorted[1].
  const double at = q * static_cast<double>(sorted.size() - 1);
  const auto low = static_cast<size_t>(std::floor(at));
  const size_t high = std::min(low + 1, sorted.size() - 1);
  return sorted[low] + (sorted[high] - sorted[low]) * (at - static_cast<double>(low));
}

}  // namespace

// The samples must be sorted and non-empty: front and back are taken as minimum and maximum.
TimeSpread SpreadOfSorted(const QString& key, const std::vector<double>& samples) {
  double sum = 0;
  for (const double value : samples) sum += value;
  return TimeSpread{key,
                    static_cast<qint64>(samples.size()),
                    samples.front(),
                    Quantile(samples, 0.25),
                    Quantile(samples, 0.5),
                    Quantile(samples, 0.75),
                    samples.back(),
                    sum / static_cast<double>(samples.size())};
}

double YieldPercent(double share, int decimals) {
  // A share of two counts below 10^9 lies either on a step or at least 10^-9 of a step under the next one, so
  // the margin lifts only a step that double arithmetic put just under itself (29 of 100 is 28.999...).
  constexpr double kMargin = 1e-9;
  const double scale = std::pow(10.0, decimals);
  // Share 0.29 at 1 decimal gives 289.99999999999997, which the margin lifts to floor 290, so
  // 29.0. The result always rounds down: 0.9996 shows as 99.9.
  return std::floor(share * 100.0 * scale + kMargin) / scale;
}

Totals TotalsOf(const YieldRow& all) {
  return Totals{all.runs, all.passed, all.failed, all.stopped, all.yield, all.firstPassYield};
}

Query::Query(QSqlDatabase db) : m_db(std::move(db)) {
  // A QPSQL driver means the line's PostgreSQL database; any other means a records file.
  m_line = m_db.driverName().startsWith(QLatin1String("QPSQL"));
}

QString Query::Error() const { return m_error; }

bool Query::Run(QSqlQuery& query, const QString& sql, const QVariantList& values) const {
  if (!m_db.isOpen()) {
    m_error = QStringLiteral("the records database is not open");
    return false;
  }
  // Each answer is read once from start to end. m_error is cleared on success, so Error tells only
  // the last call's failure.
  query.setForwardOnly(true);
  if (!query.prepare(sql)) {
    m_error = SqlErrorText(query.lastError());
    return false;
  }
  for (qsizetype i = 0; i < values.size(); ++i) query.bindValue(static_cast<int>(i), values[i]);
  if (!query.exec()) {
    m_error = SqlErrorText(query.lastError());
    return false;
  }
  m_error.clear();
  return true;
}

std::optional<std::vector<YieldRow>> Query::Grouped(const Span& span, const QString& key) const {
  // The range form adds a seventh column, which fills earlierFirsts; without a range start, the
  // ROW_NUMBER form is used.
  const bool range = span.afterRunNo >= 0;
  const Where where = range ? RangeGroupedSql(key, span) : WhereOf(span);
  // A barcode's first run in the span says whether the module passed the first time; a stopped first run
  // says nothing, as a stop says nothing of the module.
  const QString sql = range ? where.sql : GroupedSql(key, where.sql);
  QSqlQuery query(m_db);
  if (!Run(query, sql, where.values)) return std::nullopt;
  std::vector<YieldRow> rows;
  while (query.next()) {
    YieldRow row;
    row.key = query.value(0).toString();
    row.runs = query.value(1).toLongLong();
    row.passed = query.value(2).toLongLong();
    row.stopped = query.value(3).toLongLong();
    // 10 runs with 7 passed and 1 stopped give 2 failed and a yield of 0.7.
    row.failed = row.runs - row.passed - row.stopped;
    row.yield = Share(row.passed, row.runs);
    row.firstRuns = query.value(4).toLongLong();
    row.firstPassed = query.value(5).toLongLong();
    // Stopped first runs are not in firstRuns, so first pass yield is passed firsts over firsts
    // that ended.
    row.firstPassYield = Share(row.firstPassed, row.firstRuns);
    if (range) row.earlierFirsts = query.value(6).toLongLong();
    rows.push_back(row);
  }
  return rows;
}

std::optional<std::vector<YieldRow>> Query::ByItem(const Span& span) const {
  const Where where = WhereOf(span);
  // A stopped run stopped at its last item: that item neither passed nor failed there.
  const QString sql = QStringLiteral(
      "SELECT item, COUNT(*), SUM(CASE WHEN st = 0 AND code = 0 THEN 1 ELSE 0 END),"
      " SUM(CASE WHEN st = 0 AND code <> 0 THEN 1 ELSE 0 END), SUM(st)"
      " FROM (SELECT i.item, i.code, CASE WHEN r.stopped = 1 AND i.idx ="
      " (SELECT MAX(m.idx) FROM run_items m WHERE m.run_no = i.run_no%1) THEN 1 ELSE 0 END AS st"
      " FROM runs r %2%3) s GROUP BY item")
                          .arg(m_line ? QStringLiteral(" AND m.file_id = i.file_id") : QString(),
                               dialect::ItemJoin(m_line), where.sql);
  QSqlQuery query(m_db);
  if (!Run(query, sql, where.values)) return std::nullopt;
  std::vector<YieldRow> rows;
  while (query.next()) {
    YieldRow row;
    row.key = query.value(0).toString();
    row.runs = query.value(1).toLongLong();
    row.passed = query.value(2).toLongLong();
    row.failed = query.value(3).toLongLong();
    row.stopped = query.value(4).toLongLong();
    row.yield = Share(row.passed, row.runs);
    rows.push_back(row);
  }
  return rows;
}

std::optional<std::vector<YieldRow>> Query::ByCode(const Span& span) const {
  const Where where = WhereOf(span);
  // Only failed runs, those neither passed nor stopped, grouped by result code; yield is set to 0
  // for each.
  const QString sql = QStringLiteral(
      "SELECT %2, COUNT(*) FROM runs r%1 AND r.passed = 0 AND r.stopped = 0"
      " GROUP BY r.result_code").arg(where.sql, dialect::KeyOf(By::Code, m_line));
  QSqlQuery query(m_db);
  if (!Run(query, sql, where.values)) return std::nullopt;
  std::vector<YieldRow> rows;
  while (query.next()) {
    YieldRow row;
    row.key = query.value(0).toString();
    row.runs = row.failed = query.value(1).toLongLong();
    row.yield = 0;
    rows.push_back(row);
  }
  return rows;
}

// Each readable kind is a SELECT of a site letter and a kind (0 unrecorded, 1 lost, 2 carried
// without items); only unrecorded rows have a letter. The parts are joined with UNION ALL and
// counted per kind and letter, each part's values appended in the same order. A table the line's
// role may not read becomes a row with no count and the table's name.
std::optional<std::vector<Unrecorded>> Query::UnrecordedBySite(const Span& span) const {
  // Each kind as far as the file's or the line's version keeps it; the line holds the runs the stations could not
  // record and those they lost with a damaged file, and of them says those it lacks (a run sent before the damage
  // is there).
  const QStringList tables = m_db.tables();
  QStringList parts;
  QVariantList values;
  std::vector<Unrecorded> unread;
  const auto readable = [&](const QString& table) {
    if (!tables.contains(table)) return false;
    if (MayRead(table)) return true;
    unread.push_back(Unrecorded{QString(), 0, false, false, table});
    return false;
  };
  const Where where = WhereOf(span);
  if (readable(QStringLiteral("unrecorded"))) {
    parts << QStringLiteral("SELECT r.site_letter AS site_letter, 0 AS lost FROM unrecorded r") + where.sql;
    // The line's row of a run without record whose run reached it after all is no gap.
    if (m_line)
      parts.back() += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM runs x WHERE x.machine_name = r.machine_name AND "
                                     "x.start_utc_ms = r.start_utc_ms AND x.site = r.site)");
    values += where.values;
  }
  if (readable(QStringLiteral("lost_runs"))) {
    parts << QStringLiteral("SELECT NULL AS site_letter, 1 AS lost FROM lost_runs r") + where.sql;
    // A lost run offered again under a new file id (its file's head was damaged too) is the run of the id it was
    // counted under, which the line's version 9 keeps beside it.
    if (m_line)
      parts.back() += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM runs x WHERE x.file_id = %1 AND "
                                     "x.run_no = r.run_no)")
                          .arg(m_db.record(QStringLiteral("lost_runs")).contains(QStringLiteral("counted_file_id"))
                                   ? QStringLiteral("COALESCE(r.counted_file_id, r.file_id)")
                                   : QStringLiteral("r.file_id"));
    values += where.values;
  }
  if (ItemsMarked()) {
    parts << QStringLiteral("SELECT NULL AS site_letter, 2 AS lost FROM %1").arg(dialect::ItemsUnreadRuns(m_line)) +
                 where.sql + QStringLiteral(" AND r.items_unread = 1");
    values += where.values;
  }
  // When no kind is readable, no query runs and only the rows for unreadable tables return.
  if (parts.isEmpty()) return unread;
  QSqlQuery query(m_db);
  if (!Run(query,
           QStringLiteral("SELECT site_letter, lost, COUNT(*) FROM (%1) u GROUP BY lost, site_letter"
                          " ORDER BY lost, site_letter")
               .arg(parts.join(QStringLiteral(" UNION ALL "))),
           values))
    return std::nullopt;
  std::vector<Unrecorded> rows;
  while (query.next())
    rows.push_back(Unrecorded{query.value(0).toString(), query.value(2).toLongLong(), query.value(1).toInt() == 1,
                              query.value(1).toInt() == 2});
  rows.insert(rows.end(), unread.begin(), unread.end());
  return rows;
}

// Gives per result code of failed runs one text of handler codes with their counts, "none" last
// for runs without one. Result 5 with handler 3 twice and none once gives "3 2, none 1".
std::optional<std::map<QString, QString>> Query::HandlerCodes(const Span& span) const {
  const Where where = WhereOf(span);
  QSqlQuery query(m_db);
  if (!Run(query,
           QStringLiteral("SELECT %2, COALESCE(CAST(r.handler_code AS TEXT), 'none'), COUNT(*) FROM runs r%1 AND "
                          "r.passed = 0 AND r.stopped = 0 GROUP BY r.result_code, r.handler_code "
                          "ORDER BY r.result_code, r.handler_code IS NULL, r.handler_code")
               .arg(where.sql, dialect::KeyOf(By::Code, m_line)),
           where.values))
    return std::nullopt;
  std::map<QString, QString> codes;
  while (query.next()) {
    // operator[] makes an empty text for a code seen first, so the comma goes only between
    // entries.
    QString& told = codes[query.value(0).toString()];
    if (!told.isEmpty()) told += QStringLiteral(", ");
    told += query.value(1).toString() + QLatin1Char(' ') + query.value(2).toString();
  }
  return codes;
}

// Finds station ids that two or more machine names use in the span. Rows come sorted by id, so a
// new entry starts only when the id changes, and ids with one name are dropped at the end.
std::optional<std::vector<SharedStationId>> Query::SharedStationIds(const Span& span) const {
  const Where where = WhereOf(span);
  QSqlQuery query(m_db);
  if (!Run(query,
           QStringLiteral("SELECT DISTINCT r.station_id, r.machine_name FROM runs r%1 AND r.station_id IS NOT NULL AND "
                          "r.machine_name IS NOT NULL ORDER BY 1, 2")
               .arg(where.sql),
           where.values))
    return std::nullopt;
  std::vector<SharedStationId> ids;
  while (query.next()) {
    const QString id = query.value(0).toString();
    if (ids.empty() || ids.back().stationId != id) ids.push_back(SharedStationId{id, {}});
    ids.back().machineNames << query.value(1).toString();
  }
  std::erase_if(ids, [](const SharedStationId& id) { return id.machineNames.size() < 2; });
  return ids;
}

// A reading role of the line made before lost runs were kept may not read them: it reads the rest as before, and
// its readers say what it could not.
bool Query::MayRead(const QString& table) const {
  // A records file has no roles, so every table it has can be read. On the line a failed privilege
  // query counts as no right.
  if (!m_line) return true;
  QSqlQuery query(m_db);
  return Run(query, QStringLiteral("SELECT has_table_privilege(?, 'SELECT')"), {table}) && query.next() &&
         query.value(0).toBool();
}

// A file before its version 5 and a line before its version 10 know no run carried without its items.
bool Query::ItemsMarked() const {
  return m_db.record(QStringLiteral("runs")).contains(QStringLiteral("items_unread"));
}

// Item and code have statements of their own; every other grouping goes through Grouped with
// KeyOf's key. Rows are sorted only on success.
std::optional<std::vector<YieldRow>> Query::Yield(const Span& span, By by) const {
  std::optional<std::vector<YieldRow>> rows;
  if (by == By::Item)
    rows = ByItem(span);
  else if (by == By::Code)
    rows = ByCode(span);
  else
    rows = Grouped(span, dialect::KeyOf(by, m_line));
  if (rows) SortRows(*rows);
  return rows;
}

std::optional<Totals> Query::Total(const Span& span) const {
  // The constant key 'all' puts every run of the span in one row; a span without runs gives no row
  // and so zero totals.
  const auto rows = Grouped(span, QStringLiteral("'all'"));
  if (!rows) return std::nullopt;
  if (rows->empty()) return Totals{};
  return TotalsOf(rows->front());
}

std::optional<std::map<QString, std::vector<double>>> Query::RunTimeSamples(const Span& span) const {
  const Where where = WhereOf(span);
  QSqlQuery query(m_db);
  // A stopped run's time is the stop's, not the module's.
  if (!Run(query, QStringLiteral("SELECT r.site_letter, r.run_ms FROM runs r%1 AND r.stopped = 0").arg(where.sql),
           where.values))
    return std::nullopt;
  std::map<QString, std::vector<double>> bySite;
  qint64 samples = 0;
  while (query.next()) {
    // Counting while reading stops past kTimeSampleLimit before more samples are held.
    if (++samples > kTimeSampleLimit) {
      m_error = QStringLiteral("more than %1 runs in the span: narrow it").arg(kTimeSampleLimit);
      return std::nullopt;
    }
    // The map orders sites by letter, and every site in it has at least one sample, as
    // SpreadOfSorted needs.
    bySite[query.value(0).toString()].push_back(query.value(1).toDouble());
  }
  return bySite;
}

std::optional<std::vector<TimeSpread>> Query::RunTimeBySite(const Span& span) const {
  std::optional<std::map<QString, std::vector<double>>> bySite = RunTimeSamples(span);
  if (!bySite) return std::nullopt;
  std::vector<TimeSpread> spreads;
  for (auto& [site, values] : *bySite) {
    std::sort(values.begin(), values.end());
    spreads.push_back(SpreadOfSorted(site, values));
  }
  return spreads;
}

// Only firstRuns and firstPassed are read; the other fields of each row stay as YieldRow makes
// them.
std::optional<std::vector<YieldRow>> Query::FirstRunsTakenOver(const Span& span, const Span& left, By by) const {
  const Where sql = TakenOverFirstsSql(dialect::KeyOf(by, m_line), span, left);
  QSqlQuery query(m_db);
  if (!Run(query, sql.sql, sql.values)) return std::nullopt;
  std::vector<YieldRow> rows;
  while (query.next()) {
    YieldRow row;
    row.key = query.value(0).toString();
    row.firstRuns = query.value(1).toLongLong();
    row.firstPassed = query.value(2).toLongLong();
    rows.push_back(row);
  }
  return rows;
}

// The ORDER BY keeps one run's rows together: a new ModuleRun starts when run number or file id
// changes, and each row with an item adds a failed item. Passing kModuleRowLimit rows or
// kModuleRunLimit runs returns an error and no answer.
std::optional<std::vector<ModuleRun>> Query::Module(const QByteArray& barcode) const {
  const QString sql = ModuleSql(m_line, ItemsMarked());
  QSqlQuery query(m_db);
  if (!Run(query, sql, {barcode})) return std::nullopt;
  std::vector<ModuleRun> runs;
  qint64 rowCount = 0;
  while (query.next()) {
    if (++rowCount > kModuleRowLimit) {
      m_error = QStringLiteral("more than %1 failing items for one barcode").arg(kModuleRowLimit);
      return std::nullopt;
    }
    const qint64 runNo = query.value(0).toLongLong();
    const QString fileId = query.value(1).toString();
    if (runs.empty() || runs.back().runNo != runNo || runs.back().fileId != fileId) {
      if (static_cast<qint64>(runs.size()) >= kModuleRunLimit) {
        m_error = QStringLiteral("more than %1 runs of one barcode").arg(kModuleRunLimit);
        return std::nullopt;
      }
      runs.push_back(ModuleRunOf(query));
    }
    // Column 20 is i.idx, null when the run has no failing item.
    if (!query.value(20).isNull())
      runs.back().failedItems.push_back(FailedItem{query.value(20).toInt(), query.value(21).toString(),
                                                   query.value(22).toString(), query.value(23).toLongLong(),
                                                   query.value(24).toString(), query.value(25).toString()});
  }
  return runs;
}

// Columns by position as ModuleSql lists them; a null handler code leaves handlerCode as ModuleRun
// makes it.
ModuleRun Query::ModuleRunOf(const QSqlQuery& q) {
  ModuleRun run;
  run.runNo = q.value(0).toLongLong();
  run.fileId = q.value(1).toString();
  run.stationId = q.value(2).toString();
  run.lineName = q.value(3).toString();
  run.machineName = q.value(4).toString();
  run.hostName = q.value(5).toString();
  run.model = q.value(6).toString();
  run.lot = q.value(7).toString();
  run.site = q.value(8).toInt();
  run.siteLetter = q.value(9).toString();
  run.board = q.value(10).toInt();
  run.source = q.value(11).toString();
  run.startUtcMs = q.value(12).toLongLong();
  run.endUtcMs = q.value(13).toLongLong();
  run.runMs = q.value(14).toLongLong();
  run.resultCode = q.value(15).toLongLong();
  if (!q.value(16).isNull()) run.handlerCode = q.value(16).toLongLong();
  run.message = q.value(17).toString();
  run.passed = q.value(18).toInt() == 1;
  run.stopped = q.value(19).toInt() == 1;
  run.itemsUnread = q.value(26).toInt() == 1;
  return run;
}

QString Query::CurrentLot() const {
  QSqlQuery query(m_db);
  // The lot of the latest run by start time; empty when there are no runs or the query fails.
  if (!Run(query, QStringLiteral("SELECT r.lot FROM runs r ORDER BY r.start_utc_ms DESC LIMIT 1"), {}) ||
      !query.next())
    return {};
  return query.value(0).toString();
}

qint64 Query::LastRunNo() const {
  QSqlQuery query(m_db);
  // -1 on failure; 0 for an empty table, where MAX gives null.
  if (!Run(query, QStringLiteral("SELECT MAX(r.run_no) FROM runs r"), {}) || !query.next()) return -1;
  return query.value(0).isNull() ? 0 : query.value(0).toLongLong();
}

}  // namespace records
