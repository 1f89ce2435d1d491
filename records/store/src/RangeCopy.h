#pragma once
// One range of a damaged file's runs into the new file: every run of it that still reads, whole with its items
// (or, where only its items do not read, marked as without them), the numbers that do not as lost runs, and how far the carry got, so that it goes on from there.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <optional>

namespace records {

// The carry's progress as the new file keeps it.
struct CarryProgress {
  qint64 nextRunNo = 0;  // the first run not yet carried; 0 before the numbers were prepared
  qint64 itemRowid = 0;  // the damaged file's item rows up to this one belong to runs already carried
};

class RangeCopy {
 public:
  // `db` has the damaged file attached as "damaged"; the runs it cannot read are noted as lost to `damagedName`.
  RangeCopy(QSqlDatabase& db, const QString& damagedName, CarryProgress progress);

  // Every run from `first` to `last` that still reads, each whole with its items, with the lost numbers and the
  // progress. False when the new file failed a write (WriteError() says why); the range then goes again later.
  bool Carry(qint64 first, qint64 last);
  QString WriteError() const { return m_writeError; }

 private:
  std::optional<qint64> ItemsEnd(qint64 last);
  bool CopyOne(qint64 run, const std::optional<qint64>& itemsEnd);
  bool Whole(qint64 first, qint64 last, const std::optional<qint64>& itemsEnd);
  bool FillMissed(qint64 first, qint64 last);
  qint64 ItemsPassed(qint64 first, qint64 last, const std::optional<qint64>& itemsEnd);
  bool NoteLost(qint64 first, qint64 last, qint64 itemRowid);
  bool Begin();
  bool Commit();
  bool Failed(const QSqlQuery& query);

  QSqlDatabase m_db;
  const QString m_damagedName;
  CarryProgress m_progress;
  // A range's statements, and a run's: a run read alone is sought by its number, so that no step past it
  // reaches a damaged neighbour.
  struct Statements {
    explicit Statements(QSqlDatabase& db) : runs(db), itemsByRow(db), itemsByIndex(db) {}
    bool Prepare(QSqlDatabase& db, const QString& runs, const QString& items);
    QSqlQuery runs, itemsByRow, itemsByIndex;
  };
  bool Copy(Statements& copy, const QVariantList& runs, const std::optional<qint64>& itemsEnd);

  QSqlQuery m_control;
  Statements m_range, m_one;
  QSqlQuery m_itemsEnd, m_itemsIndexed, m_itemsCarried, m_itemsUnread, m_lost, m_progressWrite;
  bool m_ready = false;
  QString m_writeError;
};

}  // namespace records
