#pragma once
// The figures of a span kept up to date as runs are written: each read adds only the runs numbered after the
// last one it counted, so that following a file of a million runs costs what its new runs cost, not the file.
// A span that moves with the clock (the last hours) also takes out the runs that started before its new start.
#include <QSqlDatabase>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "records/Query.h"
#include "records/charts/YieldFigures.h"

namespace records::charts {

class FigureTally {
 public:
  // The figures of `span` up to the newest run, from one snapshot of the file, as ReadFigures gives them.
  // The last span started later drops the runs before its new start; any other span, another file (a new one
  // started in the old one's place) or a new run that comes before a barcode's counted first run has
  // everything counted again. nullopt with `error` set when a query fails; the next read then counts everything
  // again.
  std::optional<YieldFigures> Read(QSqlDatabase db, const Span& span, QString* error);

  // The newest run counted (0 before any).
  qint64 CountedUpTo() const { return m_upto; }
  // How many reads counted their span from its first run: the first one, and each that had to count again.
  int WholeReads() const { return m_wholeReads; }

 private:
  using Table = std::map<QString, YieldRow>;
  using Tables = std::array<std::pair<By, Table*>, 5>;

  std::optional<YieldFigures> ReadSnapshot(const Query& query, const Span& span, const QString& file, QString* error);
  void Reset(const Span& span, const QString& file);
  // Counts the runs after m_upto up to `upto`; nullopt on a failed query, false when a new run came before a
  // barcode's counted first run, so that the counts must be taken again.
  std::optional<bool> Add(const Query& query, qint64 upto, QString* error);
  bool AddTimes(const Query& query, const Span& runs, QString* error);
  // Takes the counted runs that started before `span`, the counted span started later, out of the counts;
  // nullopt on a failed query, false when they are not what was counted, so that the counts must be taken again.
  std::optional<bool> Drop(const Query& query, const Span& span, QString* error);
  bool DropTimes(std::map<QString, std::vector<double>>& gone);
  Tables ByKey();
  YieldFigures Figures() const;

  std::optional<Span> m_span;
  QString m_file;  // the counted file's first station row: a file made anew has another
  qint64 m_upto = 0;
  Table m_bySite, m_byBoard, m_byItem, m_byCode, m_byHour;
  std::map<QString, std::vector<double>> m_times;  // by site, each sorted
  qint64 m_timeSamples = 0;
  int m_wholeReads = 0;
};

}  // namespace records::charts
