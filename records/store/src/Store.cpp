#include "records/Store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <array>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Carry.h"
#include "FoundFile.h"
#include "StationId.h"
#include "records/Connections.h"
#include "records/Damage.h"
#include "records/FileIds.h"
#include "records/Schema.h"
#include "records/SqlErrorText.h"

namespace records {
namespace {

// The writer waits at most this long for a lock another connection holds (a reader never takes one in WAL
// mode; only a writer outside the station would). No site waits on it: its run waits in the writer's queue.
constexpr int kBusyTimeoutMs = 1000;

// A failure whose error does not name damage may still come from it: SQLite's own check of the file says.
bool Damaged(QSqlDatabase& db) { return !DamageOf(db).isEmpty(); }

// The files SQLite keeps beside a database, which belong to it alone: left without it, they would be replayed
// into the next file of its name.
constexpr std::array kJournals = {QLatin1String("-wal"), QLatin1String("-shm"), QLatin1String("-journal")};

void RemoveJournals(const QString& path) {
  for (const QLatin1String suffix : kJournals) QFile::remove(path + suffix);
}

void RemoveWithJournal(const QString& path) {
  RemoveJournals(path);
  QFile::remove(path);
}

// A database and the journals that belong to it, under a new name.
bool MoveWithJournals(const QString& from, const QString& to) {
  if (QFile::exists(from) && !QFile::rename(from, to)) return false;
  for (const QLatin1String suffix : kJournals)
    if (QFile::exists(from + suffix) && !QFile::rename(from + suffix, to + suffix)) return false;
  return true;
}

QString StoppedBeforeCarryEnded(const QString& carryPath) {
  return QStringLiteral("the station closes before the carry into %1 ended").arg(carryPath);
}

QString NextConnectionName() {
  static std::atomic<int> counter{0};
  return QStringLiteral("qrv_records_store_%1").arg(counter.fetch_add(1));
}

template <typename T>
QVariant Optional(const std::optional<T>& value) {
  return value ? QVariant::fromValue(*value) : QVariant(QMetaType::fromType<T>());
}

// An empty barcode the handler sent is an empty value, not a missing one: the driver binds a null array
// as NULL.
QVariant BarcodeOf(const std::optional<QByteArray>& barcode) {
  if (barcode && barcode->isNull()) return QVariant(QByteArray("", 0));
  return Optional(barcode);
}

// The machine the batch's first row was made under; none for an empty batch.
std::optional<QString> FirstMachine(const std::vector<const RunRecord*>& runs,
                                    const std::vector<UnrecordedRun>& unrecorded) {
  if (!runs.empty()) return runs.front()->machineName;
  if (!unrecorded.empty()) return unrecorded.front().machineName;
  return std::nullopt;
}

}  // namespace

struct Store::Statements {
  QSqlQuery insertRun, insertItem, insertUnrecorded;
};

Store::Store() = default;
Store::~Store() { Close(); }

QString Store::Path() const { return QDir(m_folder).filePath(QLatin1String(kRecordsFileName)); }
QString Store::CarryPath() const { return QDir(m_folder).filePath(QLatin1String(kCarryFileName)); }
bool Store::IsOpen() const { return m_statements != nullptr; }

void Store::SetCarryHooks(std::function<bool()> stopping, std::function<void(bool)> carrying) {
  m_stopping = std::move(stopping);
  m_carrying = std::move(carrying);
}

void Store::Close() {
  if (IsOpen()) FoldJournal();
  Disconnect();
}

// SQLite folds the journal into the file when its last connection closes; a reader still open past the store's
// close (the Yield window, the command) would leave the runs since the last fold beside the file, which a copy of
// the file alone then misses. The fold waits on no one: a write lock another program holds does not hold up
// the close, and what a reader in the middle of a read still needs stays in the journal, read at the next open.
void Store::FoldJournal() {
  QSqlQuery(FindConnection(m_connection)).exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
}

void Store::Disconnect() {
  delete m_statements;
  m_statements = nullptr;
  if (m_connection.isEmpty()) return;
  {
    QSqlDatabase db = FindConnection(m_connection);
    db.close();
  }
  RemoveConnection(m_connection);
  m_connection.clear();
}

bool Store::Fail(const QString& what, const QSqlError& error, bool* corrupt) {
  m_error = QStringLiteral("%1: %2").arg(what, SqlErrorText(error));
  if (corrupt != nullptr && IsCorrupt(error)) *corrupt = true;
  return false;
}

Store::OpenResult Store::Open(const QString& folder) {
  Close();
  m_folder = folder;
  m_movedAside.clear();
  m_foundAside = FoundAside();
  m_carried = CarryCount{};
  if (!QDir().mkpath(folder)) {
    m_error = QStringLiteral("cannot make the folder %1").arg(folder);
    return OpenResult::Failed;
  }
  const OpenResult result = QFile::exists(CarryPath()) ? FinishCarry() : OpenLive();
  if (result != OpenResult::Ok) Disconnect();
  return result;
}

Store::OpenResult Store::OpenLive() {
  bool corrupt = false;
  const OpenResult result = OpenOnce(Path(), &corrupt);
  return result == OpenResult::Failed && corrupt ? StartAnew() : result;
}

// A carry whose own file is damaged goes aside as any damaged file does, kept as it was found beside the damaged
// file it read, and the station records on into a new file.
Store::OpenResult Store::SetDamagedCarryAside() {
  Disconnect();
  if (!MoveWithJournals(CarryPath(), QDir(m_folder).filePath(AsideName(QLatin1String("records-corrupt"))))) {
    m_error = QStringLiteral("cannot move the damaged %1 aside").arg(CarryPath());
    return OpenResult::Failed;
  }
  return OpenLive();
}

Store::OpenResult Store::StartAnew() {
  Disconnect();
  m_carried = CarryCount{};
  // The new file names the damaged one before that goes aside, so that from here on a close or a kill leaves the
  // carry to the next start; a file left there by hand is no carry of ours.
  RemoveWithJournal(CarryPath());
  const QString aside = AsideName(QLatin1String("records-corrupt"));
  bool corrupt = false;
  if (const OpenResult made = OpenOnce(CarryPath(), &corrupt); made != OpenResult::Ok) return made;
  QString error;
  if (!BeginCarry(m_connection, aside, &error)) {
    m_error = QStringLiteral("cannot start %1: %2").arg(CarryPath(), error);
    return OpenResult::Failed;
  }
  if (!MoveAside(aside)) return OpenResult::Failed;
  return CarryOn();
}

// A carry a close or a kill broke off: the damaged file goes aside if it had not yet, and the carry goes on.
Store::OpenResult Store::FinishCarry() {
  if (m_stopping && m_stopping()) {
    m_error = StoppedBeforeCarryEnded(CarryPath());
    return OpenResult::Stopped;
  }
  bool corrupt = false;
  if (const OpenResult opened = OpenOnce(CarryPath(), &corrupt); opened != OpenResult::Ok) {
    return corrupt ? SetDamagedCarryAside() : opened;
  }
  QString error;
  const std::optional<QString> source = CarrySource(m_connection, &error);
  if (!source) {
    m_error = QStringLiteral("cannot read %1: %2").arg(CarryPath(), error);
    return OpenResult::Failed;
  }
  // Done but for taking the live file's place.
  if (source->isEmpty()) return TakePlace();
  const QString damaged = QDir(m_folder).filePath(*source);
  // Until the damaged file is aside it is the live file; after, a file at its place is another program's, which
  // the carry's end deals with.
  if (!QFile::exists(damaged) && QFile::exists(Path()) && !MoveAside(*source)) return OpenResult::Failed;
  m_movedAside = damaged;
  return CarryOn();
}

Store::OpenResult Store::CarryOn() {
  if (m_carrying) m_carrying(true);
  m_carried = CarryReadableRuns(m_connection, m_movedAside, m_fileId, m_stopping);
  if (m_carrying) m_carrying(false);
  if (!m_carried.done) {
    const bool stopped = m_carried.error.isEmpty();
    m_error = stopped ? StoppedBeforeCarryEnded(CarryPath())
                      : QStringLiteral("cannot carry the runs of %1 into %2: %3")
                            .arg(m_movedAside, CarryPath(), m_carried.error);
    Disconnect();
    return stopped ? OpenResult::Stopped : OpenResult::Failed;
  }
  return TakePlace();
}

// The carried file takes the live file's place whole: its journal folded into it first, so that the file alone
// holds every run it carried.
Store::OpenResult Store::TakePlace() {
  {
    QSqlQuery fold(FindConnection(m_connection));
    if (!fold.exec(QStringLiteral("PRAGMA journal_mode=DELETE")) || !fold.next() ||
        fold.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) {
      Fail(QStringLiteral("cannot finish %1").arg(CarryPath()), fold.lastError());
      return OpenResult::Failed;
    }
  }
  Disconnect();
  if (!ClearPlace()) return OpenResult::Failed;
  // rename(2) takes the place at once, also over a file that holds no run.
  std::error_code error;
  std::filesystem::rename(QFile::encodeName(CarryPath()).toStdString(), QFile::encodeName(Path()).toStdString(),
                          error);
  if (error) {
    m_error = QStringLiteral("cannot rename %1 to %2: %3")
                  .arg(CarryPath(), Path(), QString::fromLocal8Bit(error.message()));
    return OpenResult::Failed;
  }
  bool corrupt = false;
  return OpenOnce(Path(), &corrupt);
}

// A file at the live file's place that holds no run gives way to the carry, its journals gone with it. One that
// holds runs, or that cannot be read to tell, is kept whole under a name of its own, and the station records on into the carry: the carry holds
// the station's runs under the numbers and keys the line knows them by, and the runs of the found file stay as
// they are for whoever looks at them, as a damaged file's do. Nothing is dropped, and recording goes on.
bool Store::ClearPlace() {
  const FoundRuns runs = QFile::exists(Path()) ? RunsIn(Path()) : FoundRuns::None;
  if (runs == FoundRuns::None) {
    RemoveJournals(Path());
    return true;
  }
  const QString found = QDir(m_folder).filePath(AsideName(QLatin1String("records-found")));
  const bool unread = runs == FoundRuns::Unread;
  if (!MoveWithJournals(Path(), found)) {
    m_error = QStringLiteral("cannot move %1, which %2, aside for %3")
                  .arg(Path(), unread ? QStringLiteral("could not be read") : QStringLiteral("holds runs"), CarryPath());
    return false;
  }
  m_foundAside = {found, unread};
  return true;
}

Store::OpenResult Store::OpenOnce(const QString& path, bool* corrupt) {
  m_connection = NextConnectionName();
  QSqlDatabase db = AddConnection(QStringLiteral("QSQLITE"), m_connection);
  db.setDatabaseName(path);
  // URIs: a damaged file's runs are read from it read-only (ATTACH ... ?mode=ro).
  db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
  if (!db.open()) {
    Fail(QStringLiteral("cannot open %1").arg(path), db.lastError(), corrupt);
    return OpenResult::Failed;
  }
  QSqlQuery pragma(db);
  // WAL: the command and the window read while the station writes; FULL: a commit survives a power cut.
  if (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !pragma.next() ||
      pragma.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
    Fail(QStringLiteral("cannot use %1").arg(path), pragma.lastError(), corrupt);
    return OpenResult::Failed;
  }
  if (!pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"))) {
    Fail(QStringLiteral("cannot use %1").arg(path), pragma.lastError(), corrupt);
    return OpenResult::Failed;
  }
  pragma.finish();
  QString error;
  switch (Migrate(db, Migrations(), &error)) {
    case MigrateResult::TooNew:
      m_error = QStringLiteral("%1: %2").arg(path, error);
      return OpenResult::TooNew;
    case MigrateResult::Failed:
      m_error = QStringLiteral("%1: %2").arg(path, error);
      if (Damaged(db)) *corrupt = true;
      return OpenResult::Failed;
    case MigrateResult::Ok:
      break;
  }
  if (!EnsureStationRow() || !Prepare()) {
    if (Damaged(db)) *corrupt = true;
    return OpenResult::Failed;
  }
  return OpenResult::Ok;
}

// The file's newest id holds while the file is where it took it; a file that finds itself elsewhere (copied
// or moved to another folder or machine) takes a new id from its next run on. The runs before keep theirs;
// a file's first id is every run's it already holds (a file of the first builds had none). Its station id goes
// with it as far as its next run's machine name allows (StationMachine.h).
bool Store::EnsureStationRow() {
  QSqlDatabase db = FindConnection(m_connection);
  QSqlQuery query(db);
  if (!query.exec(QStringLiteral(
          "SELECT station_id, file_id, home FROM station ORDER BY first_run_no DESC, rowid DESC LIMIT 1")))
    return Fail(QStringLiteral("cannot read the station of %1").arg(Path()), query.lastError());
  const QString home = FileHome(m_folder);
  if (query.next()) {
    m_stationId = query.value(0).toString();
    if (ReadStationId(m_folder) != m_stationId) WriteStationId(m_folder, m_stationId);
    if (query.value(2).toString() == home) {
      m_fileId = query.value(1).toString();
      m_machine.reset();
      return true;
    }
  } else {
    m_stationId = ReadStationId(m_folder);
    if (m_stationId.isEmpty()) {
      m_stationId = NewId();
      if (!WriteStationId(m_folder, m_stationId)) {
        m_error = QStringLiteral("cannot write the station id beside %1").arg(Path());
        return false;
      }
    }
  }
  query.finish();
  QSqlError error;
  m_fileId = StartFileId(db, m_stationId, home, std::nullopt, &error);
  if (m_fileId.isEmpty()) return Fail(QStringLiteral("cannot write the station of %1").arg(Path()), error);
  m_machine.reset();
  return true;
}

// Decided at the first write, before the batch's transaction: the open reads no run, and the new id's row stands
// whether or not the batch goes in.
bool Store::SettleStationId(const QString& machineName, bool* corrupt) {
  if (m_machine && m_machine->settled) return true;
  QSqlDatabase db = FindConnection(m_connection);
  const QString home = FileHome(m_folder);
  QSqlError error;
  if (!m_machine) m_machine = ReadStationMachine(db, m_stationId, home, &error);
  if (!m_machine) return Fail(QStringLiteral("cannot read the station of %1").arg(Path()), error, corrupt);
  if (KeepsStationId(*m_machine, machineName)) {
    m_machine = StationMachine{true, machineName};
    return true;
  }
  const QString stationId = NewId();
  const QString fileId = StartFileId(db, stationId, home, std::nullopt, &error);
  if (fileId.isEmpty())
    return Fail(QStringLiteral("cannot take a station id of its own in %1").arg(Path()), error, corrupt);
  // A side file left behind is put right at the next open, which reads the id from the file.
  WriteStationId(m_folder, stationId);
  m_idTaken = StationIdTaken{m_stationId, stationId, m_machine->lastName.value_or(QString()), machineName};
  m_stationId = stationId;
  m_fileId = fileId;
  m_machine = StationMachine{true, machineName};
  return true;
}

bool Store::Prepare() {
  QSqlDatabase db = FindConnection(m_connection);
  auto statements = std::make_unique<Statements>(Statements{QSqlQuery(db), QSqlQuery(db), QSqlQuery(db)});
  if (!statements->insertRun.prepare(QStringLiteral(
          "INSERT INTO runs(station_id, line_name, machine_name, host_name, version, model, lot, site, site_letter,"
          " board, para, source, server, port, barcode, start_fields, start_utc_ms, end_utc_ms, run_ms,"
          " result_code, handler_code, message, passed, stopped, dual_pair)"
          " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
    return Fail(QStringLiteral("cannot prepare the run's row"), statements->insertRun.lastError());
  if (!statements->insertItem.prepare(QStringLiteral(
          "INSERT INTO run_items(run_no, idx, item, library, code, result, message, attempts, time_ms)"
          " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)")))
    return Fail(QStringLiteral("cannot prepare the item's row"), statements->insertItem.lastError());
  if (!statements->insertUnrecorded.prepare(QStringLiteral(
          "INSERT OR IGNORE INTO unrecorded(site, start_utc_ms, site_letter, lot, machine_name, station_id)"
          " SELECT ?, ?, ?, ?, ?, ? WHERE NOT EXISTS (SELECT 1 FROM runs WHERE site = ? AND start_utc_ms = ?)")))
    return Fail(QStringLiteral("cannot prepare the row of a run without record"),
                statements->insertUnrecorded.lastError());
  m_statements = statements.release();
  return true;
}

QString Store::AsideName(const QLatin1String prefix) const {
  const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  const QDir dir(m_folder);
  QString base = QStringLiteral("%1-%2").arg(prefix, stamp);
  for (int n = 2; QFile::exists(dir.filePath(base + QLatin1String(".sqlite"))); ++n)
    base = QStringLiteral("%1-%2-%3").arg(prefix, stamp).arg(n);
  return base + QLatin1String(".sqlite");
}

// The journal files belong to the damaged file: they go with it, so the new file never replays them.
bool Store::MoveAside(const QString& name) {
  const QString to = QDir(m_folder).filePath(name);
  if (!MoveWithJournals(Path(), to)) {
    m_error = QStringLiteral("cannot move the damaged %1 aside").arg(Path());
    return false;
  }
  m_movedAside = to;
  return true;
}

bool Store::Write(const std::vector<const RunRecord*>& runs, const std::vector<UnrecordedRun>& unrecorded,
                  std::vector<bool>* added) {
  if (!IsOpen()) {
    m_error = QStringLiteral("the records file is not open");
    return false;
  }
  bool corrupt = false;
  if (WriteOnce(runs, unrecorded, added, &corrupt)) return true;
  if (!corrupt) return false;
  const QString why = m_error;
  if (StartAnew() != OpenResult::Ok) {
    Disconnect();
    return false;
  }
  m_error = why;
  return WriteOnce(runs, unrecorded, added, &corrupt);
}

bool Store::WriteOnce(const std::vector<const RunRecord*>& runs, const std::vector<UnrecordedRun>& unrecorded,
                      std::vector<bool>* added, bool* corrupt) {
  const std::optional<QString> machineName = FirstMachine(runs, unrecorded);
  if (machineName && !SettleStationId(*machineName, corrupt)) return false;
  QSqlDatabase db = FindConnection(m_connection);
  QSqlQuery control(db);
  if (!control.exec(QStringLiteral("BEGIN IMMEDIATE")))
    return Fail(QStringLiteral("cannot write %1").arg(Path()), control.lastError(), corrupt);
  QSqlError error;
  bool written = true;
  for (const RunRecord* run : runs) written = written && WriteRun(*run, &error);
  std::vector<bool> rows(unrecorded.size(), false);
  for (std::size_t i = 0; i < unrecorded.size() && written; ++i) {
    bool row = false;
    written = WriteUnrecorded(unrecorded[i], &error, &row);
    rows[i] = row;
  }
  if (!written) {
    control.exec(QStringLiteral("ROLLBACK"));
    return Fail(QStringLiteral("cannot write a run to %1").arg(Path()), error, corrupt);
  }
  if (!control.exec(QStringLiteral("COMMIT"))) {
    error = control.lastError();
    control.exec(QStringLiteral("ROLLBACK"));
    return Fail(QStringLiteral("cannot commit to %1").arg(Path()), error, corrupt);
  }
  if (added) *added = std::move(rows);
  return true;
}

bool Store::WriteRun(const RunRecord& run, QSqlError* error) {
  QSqlQuery& q = m_statements->insertRun;
  const QVariantList values = {
      m_stationId, run.lineName, run.machineName, run.hostName, run.version, run.model, run.lot, run.site,
      run.siteLetter, run.board, run.para, run.source, Optional(run.server), Optional(run.port),
      BarcodeOf(run.barcode), run.startFields, run.startUtcMs, run.endUtcMs, run.runMs, run.resultCode,
      Optional(run.handlerCode), run.message, run.passed ? 1 : 0, run.stopped ? 1 : 0, Optional(run.dualPair)};
  for (qsizetype i = 0; i < values.size(); ++i) q.bindValue(static_cast<int>(i), values[i]);
  if (!q.exec()) {
    *error = q.lastError();
    return false;
  }
  const qint64 runNo = q.lastInsertId().toLongLong();
  QSqlQuery& item = m_statements->insertItem;
  for (const ItemRecord& row : run.items) {
    const QVariantList itemValues = {runNo,       row.idx,     row.item,     row.library, row.code,
                                     row.result,  row.message, row.attempts, row.timeMs};
    for (qsizetype i = 0; i < itemValues.size(); ++i) item.bindValue(static_cast<int>(i), itemValues[i]);
    if (!item.exec()) {
      *error = item.lastError();
      return false;
    }
  }
  return true;
}

bool Store::WriteUnrecorded(const UnrecordedRun& run, QSqlError* error, bool* added) {
  QSqlQuery& q = m_statements->insertUnrecorded;
  const QVariantList values = {run.site, run.startUtcMs, run.siteLetter, run.lot, run.machineName, m_stationId,
                               run.site, run.startUtcMs};
  for (qsizetype i = 0; i < values.size(); ++i) q.bindValue(static_cast<int>(i), values[i]);
  if (!q.exec()) {
    *error = q.lastError();
    return false;
  }
  *added = q.numRowsAffected() > 0;
  return true;
}

}  // namespace records
