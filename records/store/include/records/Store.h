#pragma once
// The station's records file: opened (made at the first start, upgraded in place, a corrupt one moved aside)
// and written a batch of runs per transaction. One connection; use it from one thread only.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <vector>

#include "records/RunRecord.h"

namespace records {

inline constexpr char kRecordsFileName[] = "records.sqlite";
inline constexpr char kStationIdFileName[] = "station.id";

class Store {
 public:
  enum class OpenResult { Ok, TooNew, Failed };

  Store();
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Opens <folder>/records.sqlite, making the folder and the file as needed. A file that is not a database
  // or is damaged is renamed with the time in its name and a new one started (MovedAside() names it).
  OpenResult Open(const QString& folder);
  // Leaves every run in the file itself, so that the file alone is whole (as long as no reader is in the middle
  // of a read).
  void Close();
  bool IsOpen() const;

  // Every run in one transaction, committed durably before it returns, with the runs that have no record
  // (each kept unless the file has its run). Damage that any statement meets moves the file aside, once, and
  // the runs go into a new one.
  bool Write(const std::vector<const RunRecord*>& runs, const std::vector<UnrecordedRun>& unrecorded = {});

  QString Error() const { return m_error; }
  QString MovedAside() const { return m_movedAside; }
  QString StationId() const { return m_stationId; }
  QString FileId() const { return m_fileId; }
  QString Path() const;

 private:
  void FoldJournal();
  void Disconnect();
  OpenResult OpenOnce(bool* corrupt);
  OpenResult StartAnew();
  bool Prepare();
  bool EnsureStationRow();
  bool WriteOnce(const std::vector<const RunRecord*>& runs, const std::vector<UnrecordedRun>& unrecorded,
                 bool* corrupt);
  bool WriteRun(const RunRecord& run, QSqlError* error);
  bool WriteUnrecorded(const UnrecordedRun& run, QSqlError* error);
  bool MoveAside();
  bool Fail(const QString& what, const QSqlError& error, bool* corrupt = nullptr);

  QString m_folder;
  QString m_connection;
  QString m_stationId, m_fileId;
  QString m_error, m_movedAside;
  struct Statements;
  Statements* m_statements = nullptr;
};

}  // namespace records
