// `qrv-records --line CONNINFO`: the queries read the line's server as they read the station's file.
#include "LineOpen.h"

#include <QSqlError>
#include <QSqlQuery>

#include "Exit.h"
#include "records/Connections.h"
#include "records/LineConnInfo.h"
#include "records/LineSchema.h"
#include "records/SqlErrorText.h"

namespace records::cli {
namespace {

// Always returns nullopt, so a caller returns its value directly; the exit code goes out only when
// the caller asks for it.
std::optional<QSqlDatabase> Refuse(int exitCode, const QString& why, QString* error, LineOpening* opening) {
  *error = why;
  if (opening != nullptr) opening->exitCode = exitCode;
  return std::nullopt;
}

// The command only asks: the server refuses any write of this session, whatever the role may do.
bool ReadOnly(QSqlDatabase& db, QString* error) {
  // Applies to every later transaction of this session, the queries' own included.
  QSqlQuery query(db);
  if (query.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"))) return true;
  *error = SqlErrorText(query.lastError());
  return false;
}

QString PasswordNotUsed() {
  return QStringLiteral(
      "the password in --line is not used: keep it in the PostgreSQL password file (PGPASSFILE or ~/.pgpass) or a "
      "service file instead (a client key's sslpassword in a service file)");
}

}  // namespace

// Opens through the Qt driver, not LineLink: a bad text gives kExitBadArgument, an unreached
// server kExitUnreachable, a failed read or a refused read-only session kExitQueryFailed, version
// 0 kExitNoDatabase, and a newer schema kExitTooNew. A dropped password only adds a warning; the
// opening goes on.
std::optional<QSqlDatabase> OpenLineDatabase(const QString& conninfo, const QString& connection, QString* error,
                                             LineOpening* opening) {
  QString why;
  const std::optional<LineConnInfo> line = ParseLineConnInfo(conninfo, &why);
  if (!line) return Refuse(kExitBadArgument, why, error, opening);
  if (line->passwordDropped && opening != nullptr) opening->warning = PasswordNotUsed();
  QSqlDatabase db = AddConnection(QStringLiteral("QPSQL"), connection);
  // The driver takes the ';'-joined form, which is why the parser refuses a ';' in any value.
  db.setConnectOptions(line->connectOptions);
  if (!db.open())
    return Refuse(kExitUnreachable,
                  QStringLiteral("cannot reach the line's database (%1): %2")
                      .arg(line->shown, ConnectFailureShown(*line, db.lastError().databaseText())),
                  error, opening);
  // -1 when the version could not be read, with `why` set; 0 when the version table is missing.
  const int version = ReadLineSchemaVersion(db, &why);
  // An older schema is read as it is: later versions only added to what the queries ask, and the command never
  // brings it up to date, nor writes anything there.
  const bool readable = version >= 1 && version <= kLineSchemaVersion;
  if (readable && ReadOnly(db, &why)) return db;
  // Every refusal below closes the connection first, so no failed opening stays open.
  db.close();
  // Either the version could not be read or the session could not be made read-only; `why` holds
  // the reason for both.
  if (version < 0 || readable)
    return Refuse(kExitQueryFailed, QStringLiteral("the line's database (%1): %2").arg(line->shown, why.trimmed()), error,
                  opening);
  if (version == 0)
    return Refuse(kExitNoDatabase,
                  QStringLiteral("the line's database (%1) holds no records (schema version 0): no station has made "
                                 "its schema there yet").arg(line->shown),
                  error, opening);
  return Refuse(kExitTooNew,
                QStringLiteral("the line's database (%1) has schema version %2, newer than this program's %3: use the "
                               "qrv-records of a station that sends to it")
                    .arg(line->shown, QString::number(version), QString::number(kLineSchemaVersion)),
                error, opening);
}

// Reaches the server through BringLineSchema, not the Qt driver, and may write: it creates or
// upgrades the schema. The exit code follows the outcome: kExitBadArgument, kExitOk,
// kExitUnreachable when no connection was made, kExitTooNew for a newer schema, kExitQueryFailed
// for the rest.
int UpgradeLineSchema(const QString& conninfo, QString* said, QString* error, LineOpening* opening) {
  QString why;
  const std::optional<LineConnInfo> line = ParseLineConnInfo(conninfo, &why);
  if (!line) {
    *error = why;
    return kExitBadArgument;
  }
  if (line->passwordDropped && opening != nullptr) opening->warning = PasswordNotUsed();
  LineSchemaFound found;
  if (BringLineSchema(*line, &found, &why)) {
    *said = found.version == kLineSchemaVersion
                ? QStringLiteral("the line's database (%1) has schema version %2 already")
                      .arg(line->shown)
                      .arg(found.version)
                : QStringLiteral("the line's database (%1) was brought from schema version %2 to %3")
                      .arg(line->shown)
                      .arg(found.version)
                      .arg(kLineSchemaVersion);
    return kExitOk;
  }
  if (!found.reached) {
    *error = QStringLiteral("cannot reach the line's database (%1): %2")
                 .arg(line->shown, ConnectFailureShown(*line, why.trimmed()));
    return kExitUnreachable;
  }
  *error = QStringLiteral("the line's database (%1): %2").arg(line->shown, why.trimmed());
  // A reached server whose version is newer refuses the upgrade; any other failure after
  // connecting is a failed query.
  return found.version > kLineSchemaVersion ? kExitTooNew : kExitQueryFailed;
}

// Always this build's schema version.
std::optional<int> LineSchemaVersion() { return kLineSchemaVersion; }

}  // namespace records::cli
