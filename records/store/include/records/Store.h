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

// What a damaged file moved aside left to the new one.
struct CarryCount {
  qint64 carried = 0;      // runs now in the new file
  qint64 lost = 0;         // runs the damaged file had numbered that could not be read
  qint64 lostUnsent = -1;  // of them, after the last run the line confirmed; -1 when the file had no mark
  QString error;           // why nothing could be carried, when a write to the new file failed
};

class Store {
 public:
  enum class OpenResult { Ok, TooNew, Failed };

  Store();
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Opens <folder>/records.sqlite, making the folder and the file as needed. A file that is not a database
  // or is damaged is renamed with the time in its name and a new one started with the runs of it that still
  // read (MovedAside() names it, Carried() counts them).
  OpenResult Open(const QString& folder);
  // Leaves every run in the file itself, so that the file alone is whole (as long as no reader is in the middle
  // of a read).
  void Close();
  bool IsOpen() const;

  // Every run in one transaction, committed durably before it returns, with the runs that have no record
  // (each kept unless the file has its run). Damage that any statement meets moves the file aside, once, and
  // the runs go into a new one.
  bool Write(const std::vector<const RunRecord*>& runs, const std::vector<UnrecordedRun>& unrecorded = {});

  // Moves the open file aside as damaged (another connection's check found the damage) and starts a new one
  // with every run of it that still reads.
  OpenResult StartAnew();

  QString Error() const { return m_error; }
  QString MovedAside() const { return m_movedAside; }
  // What the last move aside carried into the new file, and what it could not.
  const CarryCount& Carried() const { return m_carried; }
  QString StationId() const { return m_stationId; }
  QString FileId() const { return m_fileId; }
  QString Path() const;

 private:
  void FoldJournal();
  void Disconnect();
  OpenResult OpenOnce(bool* corrupt);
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
  CarryCount m_carried;
  struct Statements;
  Statements* m_statements = nullptr;
};

}  // namespace records
