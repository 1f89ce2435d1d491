#pragma once
// LINE_DB, a libpq connection string (key=value pairs or a postgresql:// URI), read by libpq's own parser.
// A password never travels through the station's settings or logs: the client library's password file
// (PGPASSFILE, ~/.pgpass) and service file supply it, and one written into the key is dropped. Nothing said of
// the text shows a value of it: any of them may hold a password written where it does not belong.
#include <QString>

#include <QByteArray>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace records {

struct LineConnInfo {
  QString connectOptions;        // for QSqlDatabase::setConnectOptions of the QPSQL driver
  QByteArray conninfo;           // the same settings for libpq itself
  std::chrono::seconds connectTimeout{0};  // libpq's connect_timeout as it reads it; 0: none
  QString shown;                 // the names of the keys it sets, for logs and windows: never a value
  bool passwordDropped = false;  // the text held a password or a client key's, which is not used
  std::vector<std::pair<QString, QString>> settings;  // key and value of each setting of the text
};

// nullopt with `error` set when libpq refuses the text, a value cannot pass through the driver, or dbname is a
// connection string itself (libpq would send it whole as the database's name). libpq's reason repeats pieces
// of the text, which may be a password, so the error names only the key or the position that is wrong.
std::optional<LineConnInfo> ParseLineConnInfo(const QString& text, QString* error);

// libpq's reason for a failed connection as it may be shown: its quoted words and every value of `line` taken
// out, or, when a piece of a value would still show, a word that it is not shown.
QString ConnectFailureShown(const LineConnInfo& line, const QString& reason);

// The line the platform error log gets when a password was dropped (it names no secret).
QString PasswordDroppedMessage();

}  // namespace records
