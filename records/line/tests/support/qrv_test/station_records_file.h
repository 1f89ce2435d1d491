#pragma once
// A station's records file made for a test by the station's own store, in a folder of the test's, with runs
// and their items. Each object is one connection of the thread that made it; a second object on the same
// folder adds to the same file.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <vector>

#include "records/Store.h"

namespace qrv::test {

// The machine name of the runs a StationRecordsFile adds unless it is given another.
inline constexpr const char* kFileMachine = "M1";

class StationRecordsFile {
 public:
  // The runs this object adds are made as the runs numbered from `madeAfter + 1` on (their times, barcodes).
  explicit StationRecordsFile(const QString& folder, qint64 madeAfter = 0);
  ~StationRecordsFile();
  StationRecordsFile(const StationRecordsFile&) = delete;
  StationRecordsFile& operator=(const StationRecordsFile&) = delete;

  bool Ready() const { return m_store.IsOpen(); }
  QString Error() const { return m_store.Error(); }
  QString Path() const { return m_store.Path(); }
  QString FileId() const { return m_store.FileId(); }
  QString StationId() const { return m_store.StationId(); }

  // Adds `count` runs of `items` items each, `perCommit` runs a transaction; false (Error() says why) when
  // the store refuses one. Run n is a failure when n is a multiple of 5.
  bool AddRuns(int count, int items, int perCommit = 1);
  // Runs of site B without record, by their starts, as the station keeps the runs it counted and could not record.
  bool AddUnrecorded(const std::vector<qint64>& starts);
  // Says the server has the runs without record up to that row only.
  bool SetUnrecordedMark(qint64 upto);
  // The machine name of the runs added from now on.
  void SetMachineName(const QString& name) { m_machineName = name; }
  // Runs `runNos` as a damaged file's carry keeps runs whose items did not read: marked, without their items.
  bool CarryWithoutItems(const std::vector<qint64>& runNos);
  qint64 Mark();  // line_mark's value; 0 when none; -1 on error
  // Says the server confirmed the runs up to `upto` only, as a file put back from a backup may.
  bool SetMark(qint64 upto);

 private:
  void OnConnection(const std::function<void(QSqlQuery&)>& use);

  records::Store m_store;
  qint64 m_added = 0;
  QString m_machineName = QString::fromLatin1(kFileMachine);
};

}  // namespace qrv::test
