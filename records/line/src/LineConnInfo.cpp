#include "records/LineConnInfo.h"

#include <QStringList>
#include <libpq-fe.h>

#include <algorithm>
#include <memory>

#include "ConnInfoFault.h"

namespace records {
namespace {

// Unless the text says otherwise, a station whose server is gone notices it within seconds and retries, instead
// of hanging in the system's TCP time-outs (minutes), which would also hold up the station's close: a connection
// attempt ends after 10 s, and a batch whose bytes go unanswered for 10 s, or a link silent past its keepalives,
// fails. libpq ignores all but the first over a Unix socket.
struct Default {
  const char* key;
  const char* value;
};
constexpr Default kDefaults[] = {{"connect_timeout", "10"},
                                 {"tcp_user_timeout", "10000"},
                                 {"keepalives_idle", "10"},
                                 {"keepalives_interval", "5"},
                                 {"keepalives_count", "3"}};

struct OptionsFree {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// libpq's quoting for a value: single quotes, backslash before a quote or a backslash.
QString Quoted(const QString& value) {
  QString text = value;
  text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  text.replace(QLatin1Char('\''), QLatin1String("\\'"));
  return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The key libpq itself waits forever for; below 2 s it waits 2 s.
std::chrono::seconds ConnectTimeout(const QString& value) {
  bool ok = false;
  const int seconds = value.trimmed().toInt(&ok);
  return ok && seconds > 0 ? std::chrono::seconds(std::max(seconds, 2)) : std::chrono::seconds(0);
}

// The keys whose values are secrets: never passed on, never said.
bool IsPassword(const QString& key) {
  return key == QLatin1String("password") || key == QLatin1String("sslpassword");
}

// Why a value cannot be used as written; empty when it can.
QString Refusal(const QString& key, const QString& value) {
  // The driver turns every ';' of its options into a space before libpq reads them.
  if (value.contains(QLatin1Char(';'))) return QStringLiteral("holds a ';', which the database driver cannot pass");
  // libpq reads such a dbname as settings only where it is asked to expand it; here it would go to the server
  // whole, password and all, as the name of a database.
  if (key == QLatin1String("dbname") &&
      (value.contains(QLatin1Char('=')) || value.startsWith(QLatin1String("postgresql://")) ||
       value.startsWith(QLatin1String("postgres://"))))
    return QStringLiteral("is a connection string itself: write its settings as LINE_DB's own");
  return {};
}

}  // namespace

QString PasswordDroppedMessage() {
  return QStringLiteral(
      "[RECORDS] LINE_DB holds a password, which is not used: keep it in the PostgreSQL password file "
      "(PGPASSFILE or ~/.pgpass) or a service file instead (a client key's sslpassword in a service file)");
}

std::optional<LineConnInfo> ParseLineConnInfo(const QString& text, QString* error) {
  char* message = nullptr;
  const QByteArray utf8 = text.toUtf8();
  const std::unique_ptr<PQconninfoOption, OptionsFree> options(PQconninfoParse(utf8.constData(), &message));
  if (!options) {
    // libpq's reason quotes the word it stopped at, which may be a password: it is never shown.
    const bool outOfMemory = message == nullptr;
    PQfreemem(message);
    const QString fault = outOfMemory ? QStringLiteral("out of memory") : ConnInfoFault(text);
    *error = QStringLiteral("[RECORDS] LINE_DB is no PostgreSQL connection string libpq reads") +
             (fault.isEmpty() ? QStringLiteral(" (its reason is not shown: it would repeat a part of the text, which "
                                               "may hold a password)")
                              : QStringLiteral(": ") + fault);
    return std::nullopt;
  }
  LineConnInfo info;
  QStringList keys, passed;
  for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
    if (!option->val) continue;
    const QString key = QString::fromUtf8(option->keyword);
    const QString value = QString::fromUtf8(option->val);
    info.settings.emplace_back(key, value);
    if (IsPassword(key)) {
      info.passwordDropped = true;
      continue;
    }
    if (const QString refusal = Refusal(key, value); !refusal.isEmpty()) {
      *error = QStringLiteral("[RECORDS] LINE_DB: the value of %1 %2").arg(key, refusal);
      return std::nullopt;
    }
    if (key == QLatin1String("connect_timeout")) info.connectTimeout = ConnectTimeout(value);
    keys << key;
    passed << key + QLatin1Char('=') + Quoted(value);
  }
  info.shown = QStringLiteral("settings ") + (keys.isEmpty() ? QStringLiteral("none") : keys.join(QLatin1String(", ")));
  for (const Default& fallback : kDefaults) {
    if (keys.contains(QLatin1String(fallback.key))) continue;
    passed << QLatin1String(fallback.key) + QLatin1Char('=') + Quoted(QLatin1String(fallback.value));
    if (qstrcmp(fallback.key, "connect_timeout") == 0)
      info.connectTimeout = ConnectTimeout(QLatin1String(fallback.value));
  }
  info.connectOptions = passed.join(QLatin1Char(';'));
  info.conninfo = passed.join(QLatin1Char(' ')).toUtf8();
  return info;
}

}  // namespace records
