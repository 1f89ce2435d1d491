#pragma once
// LINE_DB, a libpq connection string (key=value pairs or a postgresql:// URI), read by libpq's own parser.
// A password never travels through the station's settings or logs: the client library's password file
// (PGPASSFILE, ~/.pgpass) and service file supply it, and one written into the key is dropped.
#include <QString>

#include <QByteArray>

#include <chrono>
#include <optional>

namespace records {

struct LineConnInfo {
  QString connectOptions;        // for QSqlDatabase::setConnectOptions of the QPSQL driver
  QByteArray conninfo;           // the same settings for libpq itself
  std::chrono::seconds connectTimeout{0};  // libpq's connect_timeout as it reads it; 0: none
  QString shown;                 // the same settings without any password, for logs and windows
  bool passwordDropped = false;  // the text held a password, which is not used
};

// nullopt with `error` set when libpq refuses the text or a value cannot pass through the driver. libpq's
// reason repeats pieces of the text, which may be a password, so the error names only the key or the position
// that is wrong.
std::optional<LineConnInfo> ParseLineConnInfo(const QString& text, QString* error);

// The line the platform error log gets when a password was dropped (it names no secret).
QString PasswordDroppedMessage();

}  // namespace records
