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

}  // namespace

QString PasswordDroppedMessage() {
  return QStringLiteral(
      "[RECORDS] LINE_DB holds a password, which is not used: keep it in the PostgreSQL password file "
      "(PGPASSFILE or ~/.pgpass) or a service file instead");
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
  QStringList keys;
  QStringList passed, shown;
  for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
    if (!option->val) continue;
    const QString key = QString::fromUtf8(option->keyword);
    const QString value = QString::fromUtf8(option->val);
    if (key == QLatin1String("password")) {
      info.passwordDropped = true;
      continue;
    }
    // The driver turns every ';' of its options into a space before libpq reads them.
    if (value.contains(QLatin1Char(';'))) {
      *error = QStringLiteral("[RECORDS] LINE_DB: the value of %1 holds a ';', which the database driver cannot pass")
                   .arg(key);
      return std::nullopt;
    }
    if (key == QLatin1String("connect_timeout")) info.connectTimeout = ConnectTimeout(value);
    keys << key;
    passed << key + QLatin1Char('=') + Quoted(value);
    if (key != QLatin1String("sslpassword")) shown << key + QLatin1Char('=') + Quoted(value);
  }
  for (const Default& fallback : kDefaults) {
    if (keys.contains(QLatin1String(fallback.key))) continue;
    passed << QLatin1String(fallback.key) + QLatin1Char('=') + Quoted(QLatin1String(fallback.value));
    if (qstrcmp(fallback.key, "connect_timeout") == 0)
      info.connectTimeout = ConnectTimeout(QLatin1String(fallback.value));
  }
  info.connectOptions = passed.join(QLatin1Char(';'));
  info.conninfo = passed.join(QLatin1Char(' ')).toUtf8();
  info.shown = shown.join(QLatin1Char(' '));
  return info;
}

}  // namespace records
