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

// A host that is the folder of the server's Unix socket (a path, or an abstract socket's name) is where the station
// looks on its own machine, no secret: libpq's reason names it, and says why that socket did not serve.
bool IsSocketFolder(const QString& key, const QString& value) {
  return key == QLatin1String("host") && !value.contains(QLatin1Char(',')) &&
         (value.startsWith(QLatin1Char('/')) || value.startsWith(QLatin1Char('@')));
}

// Every value of the settings the text makes; of them, those a reason may not show, and the socket folders it may.
struct TextValues {
  QStringList all, secret, sockets;
};

TextValues ValuesOf(const LineConnInfo& line) {
  TextValues values;
  for (const auto& [key, value] : line.settings) {
    values.all << Values(key, value);
    if (IsLibpqWord(key)) continue;
    for (const QString& one : Values(key, value)) (IsSocketFolder(key, one) ? values.sockets : values.secret) << one;
  }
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

// A socket folder stands aside as one character of Unicode's private use while the values are taken out: none of them
// is taken out of it, and a piece of one in it shows nothing of that value.
QChar FolderMark(qsizetype folder) { return QChar(static_cast<char16_t>(0xE000 + folder)); }

bool IsFolderMark(QChar c) { return c.unicode() >= 0xE000 && c.unicode() < 0xF8FF; }

// Every double-quoted word made "...", but the name of a setting (libpq's own word) that no value is, and a socket in
// one of the text's socket folders.
QString WithoutQuoted(const QString& text, const QStringList& values) {
  static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
  QString shown;
  qsizetype from = 0;
  for (QRegularExpressionMatchIterator it = quoted.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const QString word = match.captured(1);
    const bool named = IsLibpqKey(word) && !values.contains(word);
    const bool socket = !word.isEmpty() && IsFolderMark(word.front());
    shown += text.mid(from, match.capturedStart() - from) +
             (named || socket ? match.captured() : QStringLiteral("\"...\""));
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
  TextValues values = ValuesOf(line);
  // The longest first: a value inside another is taken out with it.
  const auto longestFirst = [](const QString& a, const QString& b) { return a.size() > b.size(); };
  std::sort(values.secret.begin(), values.secret.end(), longestFirst);
  std::sort(values.sockets.begin(), values.sockets.end(), longestFirst);
  QString shown = reason;
  for (qsizetype i = 0; i < values.sockets.size(); ++i) shown.replace(values.sockets[i], FolderMark(i));
  for (const QString& value : values.secret) TakeOut(&shown, value);
  shown = WithoutQuoted(shown, values.all);
  for (const QString& value : values.secret)
    if (HoldsAPieceOf(shown, value))
      return QStringLiteral("libpq's reason is not shown: it would repeat a part of the connection string");
  for (qsizetype i = 0; i < values.sockets.size(); ++i) shown.replace(FolderMark(i), values.sockets[i]);
  return shown.simplified();
}

}  // namespace records
