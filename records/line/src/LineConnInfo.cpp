#include "records/LineConnInfo.h"

#include <QStringList>
#include <libpq-fe.h>

#include <memory>

namespace records {
namespace {

// Seconds a connection attempt may take unless the text says otherwise: a station whose server is gone
// notices it and retries instead of hanging in the system's TCP time-out.
constexpr const char* kDefaultConnectTimeout = "10";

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
    *error = QStringLiteral("[RECORDS] LINE_DB is no PostgreSQL connection string: %1")
                 .arg(message ? QString::fromUtf8(message).trimmed() : QStringLiteral("out of memory"));
    PQfreemem(message);
    return std::nullopt;
  }
  LineConnInfo info;
  bool timeoutSet = false;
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
    timeoutSet = timeoutSet || key == QLatin1String("connect_timeout");
    passed << key + QLatin1Char('=') + Quoted(value);
    shown << key + QLatin1Char('=') + Quoted(value);
  }
  if (!timeoutSet) passed << QStringLiteral("connect_timeout=") + Quoted(QLatin1String(kDefaultConnectTimeout));
  info.connectOptions = passed.join(QLatin1Char(';'));
  info.shown = shown.join(QLatin1Char(' '));
  return info;
}

}  // namespace records
