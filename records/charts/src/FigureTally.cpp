#include "records/charts/FigureTally.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace records::charts {
namespace {

// The file's first station row, made with the file; empty in a file made before that row was kept.
QString FileIdentity(const QSqlDatabase& db) {
  QSqlQuery query(db);
  if (!query.exec(QStringLiteral("SELECT file_id, created_utc_ms FROM station ORDER BY rowid LIMIT 1")) || !query.next())
    return {};
  return query.value(0).toString() + QLatin1Char('@') + query.value(1).toString();
}

void AddCounts(YieldRow& into, const YieldRow& row) {
  into.runs += row.runs;
  into.passed += row.passed;
  into.failed += row.failed;
  into.stopped += row.stopped;
  into.firstRuns += row.firstRuns;
  into.firstPassed += row.firstPassed;
}

void Merge(std::map<QString, YieldRow>& table, const std::vector<YieldRow>& rows) {
  for (const YieldRow& row : rows) {
    AddCounts(table.try_emplace(row.key, YieldRow{row.key}).first->second, row);
  }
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
  if (!m_span || *m_span != span || file != m_file || last < m_upto) Reset(span, file);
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
  for (Table* table : {&m_bySite, &m_byBoard, &m_byItem, &m_byCode, &m_byHour}) table->clear();
  m_times.clear();
  m_timeSamples = 0;
}

std::optional<bool> FigureTally::Add(const Query& query, qint64 upto, QString* error) {
  Span runs = *m_span;
  runs.afterRunNo = m_upto > 0 ? m_upto : -1;  // from the first run: the whole span's plain queries
  runs.uptoRunNo = upto;
  const std::pair<By, Table*> tables[] = {{By::Site, &m_bySite}, {By::Board, &m_byBoard}, {By::Item, &m_byItem},
                                          {By::Code, &m_byCode}, {By::Hour, &m_byHour}};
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
  for (std::size_t i = 0; i < std::size(tables); ++i) Merge(*tables[i].second, read[i]);
  m_upto = upto;
  return true;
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
