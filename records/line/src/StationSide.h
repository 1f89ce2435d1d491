#pragma once
// The forwarder's side of the station's records file: its own connection reads committed runs while the
// sites write (WAL), and keeps the mark of what the line's server has committed.
#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace records {

// Most item rows one batch carries; a batch whose runs hold more ends at an earlier run.
inline constexpr qint64 kMaxItemsPerBatch = 200000;

struct Batch {
  QString fileId;        // the id its runs go under: all of one id
  qint64 firstRunNo = 0;
  qint64 lastRunNo = 0;  // the batch covers every committed run after the previous mark up to this one
  qint64 runs = 0;
  qint64 items = 0;
  qint64 lost = 0;       // numbers of the same span that a damaged file cost: counted runs without record
  QByteArray runsJson;   // a JSON array of row objects keyed by column name, file_id added
  QByteArray itemsJson;
  QByteArray lostJson;
  QStringList stationIds;  // the station ids its runs and lost runs carry, which the line holds to their users
};

// Opens the file, never making it, on a connection of the calling thread named `connection`.
bool OpenStation(QSqlDatabase& db, const QString& file, const QString& connection, QString* error);
// The last run the server is known to have committed; 0 when none; -1 on error.
qint64 ReadMark(QSqlDatabase& db, QString* error);
bool WriteMark(QSqlDatabase& db, qint64 upto, QString* error);
// Runs committed after `after`; -1 on error.
qint64 CountAfter(QSqlDatabase& db, qint64 after, QString* error);
// Changes whenever another connection commits to the file (SQLite's data_version); -1 when it cannot be read.
qint64 DataVersion(QSqlDatabase& db);
// Up to `maxRuns` runs after `after` with all their items, and the lost runs among them, all under one file id
// (a file copied elsewhere has taken a new one from some run on); runs and lost 0 when none waits.
std::optional<Batch> ReadBatch(QSqlDatabase& db, qint64 after, qint64 maxRuns, QString* error);
// Whose the file's next runs are. A copy of a station's folder holds the runs its original made before the copy:
// they are the copy's to send only where it is the same station moved (its runs here keep the station id), and
// which it is, its first run here says.
enum class Origin {
  None,       // no run follows
  Own,        // made here, or by this station where the file was before
  Other,      // another station's, copied in with the file: the line has them from that station
  Undecided,  // made elsewhere under the station id the file still has, and no run made here says yet
};
struct NextRuns {
  Origin origin = Origin::None;
  qint64 first = 0;  // the next run's number
  qint64 last = 0;   // of another station's: the last number under the same id
  QString stationId;           // the id they were made under
};
// What follows `after` in the file at `home` (FileHome of its folder).
std::optional<NextRuns> ReadNextRuns(QSqlDatabase& db, qint64 after, const QString& home, QString* error);
// The runs without record after the row `after` (their rows' own numbers), at most `maxRows`, as far as the file
// at `home` can tell whose they are: those of the station id it has now go (once a run made here, or the id's
// making here, says they are its own); another station's, copied in with its folder, are passed over.
struct UnrecordedBatch {
  QString fileId;          // the file's newest id, which they go under
  QString stationId;       // the station id of those that go
  qint64 last = 0;         // the row up to which every row is sent or passed over; `after` when none is
  qint64 rows = 0;         // of them, the rows that go
  qint64 passedOver = 0;   // and those left to the station they are of
  QByteArray json;         // the rows that go, as row objects keyed by column name, file_id added
};
std::optional<UnrecordedBatch> ReadUnrecorded(QSqlDatabase& db, qint64 after, qint64 maxRows, const QString& home,
                                              QString* error);
// The last row of the runs without record the server is known to have; 0 when none; -1 on error.
qint64 ReadUnrecordedMark(QSqlDatabase& db, QString* error);
bool WriteUnrecordedMark(QSqlDatabase& db, qint64 upto, QString* error);
// Gives the runs from `firstRunNo` on a new file id, as a file copied elsewhere takes one, when the run is still
// under `fileId` (another forwarder of the same file may have given it one meanwhile). The new id; an empty one
// when the run has another id already; nullopt with `error` set on failure.
std::optional<QString> TakeNewFileId(QSqlDatabase& db, const QString& fileId, qint64 firstRunNo, QString* error);

}  // namespace records
