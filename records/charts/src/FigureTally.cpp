#include "records/charts/FigureTally.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <iterator>

namespace records::charts {
namespace {

// The file's first station row, made with the file; empty in a file made before that row was kept.
QString FileIdentity(const QSqlDatabase& db) {
  QSqlQuery query(db);
  if (!query.exec(QStringLiteral("SELECT file_id, created_utc_ms FROM station ORDER BY rowid LIMIT 1")) || !query.next())
    return {};
  return query.value(0).toString() + QLatin1Char('@') + query.value(1).toString();
}

// Adds the counts of `row`, or takes them out with `sign` -1.
void AddCounts(YieldRow& into, const YieldRow& row, qint64 sign = 1) {
  into.runs += sign * row.runs;
  into.passed += sign * row.passed;
  into.failed += sign * row.failed;
  into.stopped += sign * row.stopped;
  into.firstRuns += sign * row.firstRuns;
  into.firstPassed += sign * row.firstPassed;
}

void Merge(std::map<QString, YieldRow>& table, const std::vector<YieldRow>& rows) {
  for (const YieldRow& row : rows) {
    AddCounts(table.try_emplace(row.key, YieldRow{row.key}).first->second, row);
  }
}

// The same span started later: counted runs leave it, and none joins.
bool StartedLater(const Span& from, const Span& to) {
  Span moved = from;
  moved.sinceUtcMs = to.sinceUtcMs;
  return moved == to && from.sinceUtcMs >= 0 && to.sinceUtcMs > from.sinceUtcMs;
}

// Takes the counts of `rows` out of the table, whose row goes once it counts no run; false when a row takes out
// more than was counted.
bool Subtract(std::map<QString, YieldRow>& table, const std::vector<YieldRow>& rows) {
  for (const YieldRow& row : rows) {
    const auto counted = table.find(row.key);
    if (counted == table.end()) return false;
    YieldRow& into = counted->second;
    AddCounts(into, row, -1);
    if (std::min({into.runs, into.passed, into.failed, into.stopped, into.firstRuns, into.firstPassed}) < 0)
      return false;
    if (into.runs == 0) table.erase(counted);
  }
  return true;
}

// First runs that took the place of first runs gone: their rows still count them among their runs.
bool AddFirsts(std::map<QString, YieldRow>& table, const std::vector<YieldRow>& rows) {
  for (const YieldRow& row : rows) {
    const auto counted = table.find(row.key);
    if (counted == table.end()) return false;
    counted->second.firstRuns += row.firstRuns;
    counted->second.firstPassed += row.firstPassed;
  }
  return true;
}

enum class Shares { RunsAndFirst, Runs, NoneFailed };

// The table's rows in the queries' order with their shares, as the queries give them for each kind of row.
std::vector<YieldRow> Rows(const std::map<QString, YieldRow>& table, Shares shares) {
  std::vector<YieldRow> rows;
  rows.reserve(table.size());
  for (const auto& [key, counted] : table) {
    YieldRow row = counted;
    row.yield = shares == Shares::NoneFailed ? 0 : Share(row.passed, row.runs);
    row.firstPassYield = shares == Shares::RunsAndFirst ? Share(row.firstPassed, row.firstRuns) : -1;
    rows.push_back(row);
  }
  SortRows(rows);
  return rows;
}

}  // namespace

std::optional<YieldFigures> FigureTally::Read(QSqlDatabase db, const Span& span, QString* error) {
  const bool inTransaction = db.transaction();
  const QString file = FileIdentity(db);
  std::optional<YieldFigures> figures = ReadSnapshot(Query(db), span, file, error);
  if (inTransaction) db.rollback();  // nothing was written: ending the snapshot is all that is left
  if (!figures) m_span.reset();
  return figures;
}

std::optional<YieldFigures> FigureTally::ReadSnapshot(const Query& query, const Span& span, const QString& file,
                                                      QString* error) {
  const qint64 last = query.LastRunNo();
  if (last < 0) {
    *error = query.Error();
    return std::nullopt;
  }
  if (!m_span || file != m_file || last < m_upto || (*m_span != span && !StartedLater(*m_span, span)))
    Reset(span, file);
  if (*m_span != span) {
    const std::optional<bool> dropped = Drop(query, span, error);
    if (!dropped) return std::nullopt;
    if (!*dropped) Reset(span, file);
  }
  if (m_upto < last) {
    const std::optional<bool> added = Add(query, last, error);
    if (!added) return std::nullopt;
    // Counted from the first run, no run can come before one already counted.
    if (!*added) {
      Reset(span, file);
      if (!Add(query, last, error)) return std::nullopt;
    }
  }
  std::optional<std::vector<Unrecorded>> unrecorded = query.UnrecordedBySite(span);
  if (!unrecorded) {
    *error = query.Error();
    return std::nullopt;
  }
  YieldFigures figures = Figures();
  figures.span = span;
  figures.lastRunNo = last;
  figures.unrecorded = std::move(*unrecorded);
  return figures;
}

void FigureTally::Reset(const Span& span, const QString& file) {
  m_span = span;
  m_file = file;
  m_upto = 0;
  ++m_wholeReads;
  for (Table* table : {&m_bySite, &m_byBoard, &m_byItem, &m_byCode, &m_byHour}) table->clear();
  m_times.clear();
  m_timeSamples = 0;
}

std::optional<bool> FigureTally::Add(const Query& query, qint64 upto, QString* error) {
  Span runs = *m_span;
  runs.afterRunNo = m_upto > 0 ? m_upto : -1;  // from the first run: the whole span's plain queries
  runs.uptoRunNo = upto;
  const Tables tables = ByKey();
  std::vector<std::vector<YieldRow>> read;
  for (const auto& [by, table] : tables) {
    std::optional<std::vector<YieldRow>> rows = query.Yield(runs, by);
    if (!rows) {
      *error = query.Error();
      return std::nullopt;
    }
    read.push_back(std::move(*rows));
  }
  // Every run has a site row, so the sites hold every first run that took a counted one's place.
  for (const YieldRow& site : read.front())
    if (site.earlierFirsts > 0) return false;
  if (!AddTimes(query, runs, error)) return std::nullopt;
  for (std::size_t i = 0; i < tables.size(); ++i) Merge(*tables[i].second, read[i]);
  m_upto = upto;
  return true;
}

std::optional<bool> FigureTally::Drop(const Query& query, const Span& span, QString* error) {
  if (m_upto == 0) {
    m_span = span;
    return true;
  }
  Span left = *m_span;  // the counted runs that started before the new start
  left.untilUtcMs = m_span->untilUtcMs >= 0 ? std::min(m_span->untilUtcMs, span.sinceUtcMs) : span.sinceUtcMs;
  left.uptoRunNo = m_upto;
  Span kept = span;
  kept.uptoRunNo = m_upto;
  const Tables tables = ByKey();
  std::vector<std::vector<YieldRow>> gone, firsts;
  for (const auto& [by, table] : tables) {
    std::optional<std::vector<YieldRow>> rows = query.Yield(left, by);
    if (!rows) {
      *error = query.Error();
      return std::nullopt;
    }
    gone.push_back(std::move(*rows));
    // A module's first run that left hands its place to the module's next run in the span; items and codes
    // count no first runs.
    std::optional<std::vector<YieldRow>> taken =
        by == By::Item || by == By::Code ? std::vector<YieldRow>{} : query.FirstRunsTakenOver(kept, left, by);
    if (!taken) {
      *error = query.Error();
      return std::nullopt;
    }
    firsts.push_back(std::move(*taken));
  }
  std::optional<std::map<QString, std::vector<double>>> times = query.RunTimeSamples(left);
  if (!times) {
    *error = query.Error();
    return std::nullopt;
  }
  for (std::size_t i = 0; i < tables.size(); ++i)
    if (!Subtract(*tables[i].second, gone[i]) || !AddFirsts(*tables[i].second, firsts[i])) return false;
  if (!DropTimes(*times)) return false;
  m_span = span;
  return true;
}

// Each time gone is taken out of its site's sorted times once; false when one was not counted.
bool FigureTally::DropTimes(std::map<QString, std::vector<double>>& gone) {
  for (auto& [site, times] : gone) {
    const auto counted = m_times.find(site);
    if (counted == m_times.end()) return false;
    std::sort(times.begin(), times.end());
    std::vector<double> kept;
    kept.reserve(counted->second.size());
    std::set_difference(counted->second.begin(), counted->second.end(), times.begin(), times.end(),
                        std::back_inserter(kept));
    if (kept.size() + times.size() != counted->second.size()) return false;
    m_timeSamples -= static_cast<qint64>(times.size());
    if (kept.empty())
      m_times.erase(counted);
    else
      counted->second = std::move(kept);
  }
  return true;
}

FigureTally::Tables FigureTally::ByKey() {
  return {{{By::Site, &m_bySite}, {By::Board, &m_byBoard}, {By::Item, &m_byItem}, {By::Code, &m_byCode},
           {By::Hour, &m_byHour}}};
}

bool FigureTally::AddTimes(const Query& query, const Span& runs, QString* error) {
  std::optional<std::map<QString, std::vector<double>>> bySite = query.RunTimeSamples(runs);
  if (!bySite) {
    *error = query.Error();
    return false;
  }
  for (auto& [site, added] : *bySite) {
    m_timeSamples += static_cast<qint64>(added.size());
    if (m_timeSamples > kTimeSampleLimit) {
      *error = QStringLiteral("more than %1 runs in the span: narrow it").arg(kTimeSampleLimit);
      return false;
    }
    std::sort(added.begin(), added.end());
    std::vector<double>& times = m_times[site];
    const auto middle = static_cast<std::ptrdiff_t>(times.size());
    times.insert(times.end(), added.begin(), added.end());
    std::inplace_merge(times.begin(), times.begin() + middle, times.end());
  }
  return true;
}

YieldFigures FigureTally::Figures() const {
  YieldFigures figures;
  figures.bySite = Rows(m_bySite, Shares::RunsAndFirst);
  figures.byBoard = Rows(m_byBoard, Shares::RunsAndFirst);
  figures.byHour = Rows(m_byHour, Shares::RunsAndFirst);
  figures.byItem = Rows(m_byItem, Shares::Runs);
  figures.byCode = Rows(m_byCode, Shares::NoneFailed);
  YieldRow all;
  for (const YieldRow& site : figures.bySite) AddCounts(all, site);
  all.yield = Share(all.passed, all.runs);
  all.firstPassYield = Share(all.firstPassed, all.firstRuns);
  figures.totals = TotalsOf(all);
  for (const auto& [site, times] : m_times)
    if (!times.empty()) figures.runTimes.push_back(SpreadOfSorted(site, times));
  return figures;
}

}  // namespace records::charts
