// `qrv-records --line CONNINFO`: the queries read the line's server as they read the station's file.
#include "LineOpen.h"

#include <QSqlError>

#include "records/LineConnInfo.h"
#include "records/LineSchema.h"

namespace records::cli {

std::optional<QSqlDatabase> OpenLineDatabase(const QString& conninfo, const QString& connection, QString* error) {
  const std::optional<LineConnInfo> line = ParseLineConnInfo(conninfo, error);
  if (!line) return std::nullopt;
  if (line->passwordDropped) *error = PasswordDroppedMessage();
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
  db.setConnectOptions(line->connectOptions);
  if (!db.open()) {
    *error = QStringLiteral("cannot reach the line's database (%1): %2").arg(line->shown, db.lastError().text().trimmed());
    return std::nullopt;
  }
  QString why;
  const int version = ReadLineSchemaVersion(db, &why);
  if (version != kLineSchemaVersion) {
    *error = version < 0 ? QStringLiteral("the line's database (%1): %2").arg(line->shown, why.trimmed())
                         : QStringLiteral("the line's database (%1) has schema version %2, this command reads %3")
                               .arg(line->shown)
                               .arg(version)
                               .arg(kLineSchemaVersion);
    db.close();
    return std::nullopt;
  }
  return db;
}

}  // namespace records::cli
