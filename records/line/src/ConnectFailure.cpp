// libpq's reason for a failed connection, told without the connection string's values: libpq and the server
// quote most of what they repeat of it (a host, a user, a database, a file) and print a port or an address
// bare; a value may also come back cut short (the server cuts a name at 63 bytes) or in pieces.
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#include "ConnInfoFault.h"
#include "records/LineConnInfo.h"

namespace records {
namespace {

// Runs of letters and digits this long tell a value apart; shorter ones recur in any text.
constexpr qsizetype kPieceLength = 4;

// Keys whose values libpq checks against words of its own before it connects: a value past that check is one of
// those words, which its reasons use too ("SSL was required"), and one that fails it is quoted.
bool IsLibpqWord(const QString& key) {
  static const QStringList keys = {
      QStringLiteral("sslmode"),        QStringLiteral("gssencmode"),         QStringLiteral("channel_binding"),
      QStringLiteral("sslnegotiation"), QStringLiteral("sslcertmode"),        QStringLiteral("target_session_attrs"),
      QStringLiteral("require_auth"),   QStringLiteral("load_balance_hosts"), QStringLiteral("ssl_min_protocol_version"),
      QStringLiteral("replication"),    QStringLiteral("gsslib"),             QStringLiteral("ssl_max_protocol_version")};
  return keys.contains(key);
}

// A host, an address or a port of a list of several is repeated on its own.
QStringList Values(const QString& key, const QString& value) {
  QStringList values{value};
  if (key == QLatin1String("host") || key == QLatin1String("hostaddr") || key == QLatin1String("port"))
    values << value.split(QLatin1Char(','), Qt::SkipEmptyParts);
  return values;
}

bool IsWordCharacter(const QString& text, qsizetype at) {
  return at >= 0 && at < text.size() && text[at].isLetterOrNumber();
}

// Every occurrence of `value` that no letter or digit adjoins, made "...".
void TakeOut(QString* text, const QString& value) {
  if (value.isEmpty()) return;
  for (qsizetype at = text->indexOf(value); at >= 0; at = text->indexOf(value, at)) {
    if (IsWordCharacter(*text, at - 1) || IsWordCharacter(*text, at + value.size())) {
      ++at;
      continue;
    }
    text->replace(at, value.size(), QStringLiteral("..."));
    at += 3;
  }
}

// Every double-quoted word made "...", but the name of a setting (libpq's own word) that no value is.
QString WithoutQuoted(const QString& text, const QStringList& values) {
  static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
  QString shown;
  qsizetype from = 0;
  for (QRegularExpressionMatchIterator it = quoted.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const QString word = match.captured(1);
    const bool named = IsLibpqKey(word) && !values.contains(word);
    shown += text.mid(from, match.capturedStart() - from) + (named ? match.captured() : QStringLiteral("\"...\""));
    from = match.capturedEnd();
  }
  return shown + text.mid(from);
}

bool HoldsAPieceOf(const QString& text, const QString& value) {
  static const QRegularExpression separators(QStringLiteral("[^[:alnum:]]+"));
  const QStringList pieces = value.split(separators, Qt::SkipEmptyParts);
  return std::any_of(pieces.begin(), pieces.end(), [&](const QString& piece) {
    return piece.size() >= kPieceLength && text.contains(piece, Qt::CaseInsensitive);
  });
}

}  // namespace

QString ConnectFailureShown(const LineConnInfo& line, const QString& reason) {
  QStringList values, taken;
  for (const auto& [key, value] : line.settings) {
    values << Values(key, value);
    if (!IsLibpqWord(key)) taken << Values(key, value);
  }
  // The longest first: a value inside another is taken out with it.
  std::sort(taken.begin(), taken.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  QString shown = reason;
  for (const QString& value : taken) TakeOut(&shown, value);
  shown = WithoutQuoted(shown, values);
  for (const auto& [key, value] : line.settings)
    if (!IsLibpqWord(key) && HoldsAPieceOf(shown, value))
      return QStringLiteral("libpq's reason is not shown: it would repeat a part of the connection string");
  return shown.simplified();
}

}  // namespace records
