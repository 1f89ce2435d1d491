#include "Source.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QStringList>

#include "Exit.h"
#include "LineOpen.h"
#include "records/CarryUnderWay.h"
#include "records/Connections.h"
#include "records/Damage.h"
#include "records/Schema.h"
#include "records/Store.h"
#include "records/SqlErrorText.h"

namespace records::cli {
namespace {
const QString kConnection = QStringLiteral("qrv_records_cli");
}  // namespace

Source::~Source() {
  if (m_name.isEmpty()) return;
  m_db.close();
  m_db = QSqlDatabase();
  RemoveConnection(m_name);
}

QString Source::DefaultFile() {
  return QDir(QCoreApplication::applicationDirPath())
      .filePath(QStringLiteral("Log/Records/%1").arg(QLatin1String(kRecordsFileName)));
}

int Source::Open(const QString& file, const QString& conninfo) {
  if (conninfo.isEmpty()) return OpenFile(file);
  m_name = kConnection;
  LineOpening opening;
  std::optional<QSqlDatabase> db = OpenLineDatabase(conninfo, m_name, &m_error, &opening);
  m_warning = opening.warning;
  if (!db) return opening.exitCode;
  m_db = *db;
  return kExitOk;
}

// Read-only, so that asking never creates a file or takes the station's write lock. A carry under way is said
// before anything at the path is looked at: until the carry takes the path, whatever is there is not the
// station's records.
int Source::OpenFile(const QString& file) {
  if (const QString carrying = CarryUnderWay(file); !carrying.isEmpty()) {
    m_error = carrying;
    return kExitNoDatabase;
  }
  const QFileInfo info(file);
  if (!info.isFile()) {
    m_error = QStringLiteral("no records file at %1").arg(file);
    return kExitNoDatabase;
  }
  m_name = kConnection;
  m_db = AddConnection(QStringLiteral("QSQLITE"), m_name);
  m_db.setDatabaseName(info.absoluteFilePath());
  m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
  if (!m_db.open()) {
    m_error = QStringLiteral("%1 is not a records file: %2").arg(file, SqlErrorText(m_db.lastError()));
    return kExitNoDatabase;
  }
  return CheckVersion(file);
}

QString Source::Damage() {
  if (!m_db.isOpen() || m_db.driverName() != QLatin1String("QSQLITE")) return QString();
  const QString finding = DamageOf(m_db);
  if (finding.isEmpty()) return QString();
  return QStringLiteral("%1 is damaged (%2): the station moves it aside when it opens or checks it, and keeps the "
                        "runs that still read in a new file")
      .arg(m_db.databaseName(), finding);
}

// As the station does, a newer file is refused: its tables may mean what this program's queries do not. An
// older one is read as it is, never upgraded: its runs and items have every column the queries ask (later
// versions only added), and it may be a station's that has not yet started on this version.
int Source::CheckVersion(const QString& file) {
  QString why;
  const int version = FileVersion(m_db, &why);
  if (version > kSchemaVersion) {
    m_error = QStringLiteral("%1: %2; this program does not read it").arg(file, TooNewText(version, kSchemaVersion));
    return kExitTooNew;
  }
  if (version < 0) {
    m_error = QStringLiteral("%1 is not a records file: %2").arg(file, why);
    return kExitNoDatabase;
  }
  const QStringList tables = m_db.tables();
  if (!tables.contains(QStringLiteral("runs")) || !tables.contains(QStringLiteral("run_items"))) {
    m_error = QStringLiteral("%1 is not a records file: it holds no runs").arg(file);
    return kExitNoDatabase;
  }
  return kExitOk;
}

}  // namespace records::cli
