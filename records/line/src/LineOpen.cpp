// `qrv-records --line CONNINFO`: the queries read the line's server as they read the station's file.
#include "LineOpen.h"

#include <QSqlError>

#include "Exit.h"
#include "records/LineConnInfo.h"
#include "records/LineSchema.h"

namespace records::cli {
namespace {

std::optional<QSqlDatabase> Refuse(int exitCode, const QString& why, QString* error, LineOpening* opening) {
  *error = why;
  if (opening != nullptr) opening->exitCode = exitCode;
  return std::nullopt;
}

}  // namespace

std::optional<QSqlDatabase> OpenLineDatabase(const QString& conninfo, const QString& connection, QString* error,
                                             LineOpening* opening) {
  QString why;
  const std::optional<LineConnInfo> line = ParseLineConnInfo(conninfo, &why);
  if (!line) return Refuse(kExitBadArgument, why, error, opening);
  if (line->passwordDropped && opening != nullptr)
    opening->warning = QStringLiteral(
        "the password in --line is not used: keep it in the PostgreSQL password file (PGPASSFILE or ~/.pgpass) or "
        "a service file instead");
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
  db.setConnectOptions(line->connectOptions);
  if (!db.open())
    return Refuse(kExitUnreachable,
                  QStringLiteral("cannot reach the line's database (%1): %2").arg(line->shown, db.lastError().text().trimmed()),
                  error, opening);
  const int version = ReadLineSchemaVersion(db, &why);
  if (version == kLineSchemaVersion) return db;
  db.close();
  if (version < 0)
    return Refuse(kExitQueryFailed, QStringLiteral("the line's database (%1): %2").arg(line->shown, why.trimmed()), error,
                  opening);
  const bool newer = version > kLineSchemaVersion;
  const QString what = newer ? QStringLiteral("newer than this program's %3: use the qrv-records of a station that "
                                              "sends to it")
                             : QStringLiteral("this command reads %3: it holds no records of this version");
  return Refuse(newer ? kExitTooNew : kExitNoDatabase,
                (QStringLiteral("the line's database (%1) has schema version %2, ") + what)
                    .arg(line->shown, QString::number(version), QString::number(kLineSchemaVersion)),
                error, opening);
}

}  // namespace records::cli
