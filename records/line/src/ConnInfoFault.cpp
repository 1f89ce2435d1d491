#include "ConnInfoFault.h"

#include <QStringList>
#include <QUrl>
#include <libpq-fe.h>

namespace records {
namespace {

// The text is read as libpq reads it (fe-connect's key/value and URI parsers), only to find where it stops.

bool IsSpace(QChar c) {
  // These are the six characters C's isspace accepts in the C locale.
  return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
         c == QLatin1Char('\f') || c == QLatin1Char('\v');
}

// Positions count from 1 over the whole text, prefix included: index 0 reads "at character 1".
QString At(qsizetype index) { return QStringLiteral("at character %1").arg(index + 1); }

// A key is named only when libpq knows it: an unknown "key" may be a password with a '=' in it.
QString Named(const QString& key) { return IsLibpqKey(key) ? key : QStringLiteral("its key"); }
constexpr const char* kUnknownKey = "its key is none libpq knows";

// The end of a key=value value that starts at `i`, or -1 when its quote is never closed.
qsizetype ValueEnd(const QString& t, qsizetype i) {
  const bool quoted = i < t.size() && t[i] == QLatin1Char('\'');
  if (quoted) ++i;
  while (i < t.size()) {
    // A backslash escapes the next character, which is skipped unread, so an escaped quote or
    // space does not end the value. A trailing backslash takes i past the end, and the loop stops.
    if (t[i] == QLatin1Char('\\')) {
      i += 2;
      continue;
    }
    // In "host='a b'" the value starts at 5, the space inside the quotes is kept, and the closing
    // quote at 9 gives an end of 10.
    if (quoted && t[i] == QLatin1Char('\'')) return i + 1;
    if (!quoted && IsSpace(t[i])) return i;
    ++i;
  }
  // An unquoted value that runs to the end of the text is complete; a quoted one is not.
  return quoted ? -1 : t.size();
}

QString KeyValueFault(const QString& t) {
  // Settings are counted from 1 in the order written, so a message can point at, say, "setting 2".
  int setting = 0;
  for (qsizetype i = 0; i < t.size();) {
    if (IsSpace(t[i])) {
      ++i;
      continue;
    }
    ++setting;
    const qsizetype keyAt = i;
    while (i < t.size() && t[i] != QLatin1Char('=') && !IsSpace(t[i])) ++i;
    const QString key = t.mid(keyAt, i - keyAt);
    while (i < t.size() && IsSpace(t[i])) ++i;
    const QString where = QStringLiteral("setting %1 (%2)").arg(setting).arg(At(keyAt));
    // The word is not shown: a password written without its key is such a word.
    if (i == t.size() || t[i] != QLatin1Char('='))
      return where + QStringLiteral(" has no '=' after its first word: each setting is key=value, and a password "
                                    "belongs in the password file");
    if (key.isEmpty()) return where + QStringLiteral(" has no key before its '='");
    for (++i; i < t.size() && IsSpace(t[i]);) ++i;
    const qsizetype valueAt = i;
    i = ValueEnd(t, valueAt);
    if (i < 0)
      return QStringLiteral("%1, %2: its value opens a quote %3 that is never closed").arg(where, Named(key), At(valueAt));
    // The key is judged only after its value is read, so an unclosed quote in the same setting is
    // reported first, and then only as "its key".
    if (!IsLibpqKey(key)) return where + QStringLiteral(": ") + QLatin1String(kUnknownKey);
  }
  return {};
}

bool IsHex(QChar c) {
  return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
         (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// A part of a URI, t[from, to), as libpq decodes it: "" when it decodes, else what is wrong and where.
QString PercentFault(const QString& t, qsizetype from, qsizetype to, const QString& part) {
  for (qsizetype i = from; i < to; ++i) {
    if (t[i] != QLatin1Char('%')) continue;
    // Both digits must lie inside [from, to). A part ending in "%2" fails even when the text after
    // the part holds a hex digit.
    if (i + 2 >= to || !IsHex(t[i + 1]) || !IsHex(t[i + 2]))
      return part + QStringLiteral(" has a '%' ") + At(i) +
             QStringLiteral(" without two hex digits after it (a '%' itself is written %25)");
    // %00 decodes to a zero byte.
    if (t[i + 1] == QLatin1Char('0') && t[i + 2] == QLatin1Char('0'))
      return part + QStringLiteral(" has %00 ") + At(i) + QStringLiteral(", which no setting may hold");
  }
  return {};
}

QString Decoded(const QString& t, qsizetype from, qsizetype to) {
  return QUrl::fromPercentEncoding(t.mid(from, to - from).toUtf8());
}

// Returns the first index at or after `from` that holds any of `stops`, or t.size() when none
// does, so callers compare with t.size() and not with -1.
qsizetype IndexOfAny(const QString& t, qsizetype from, const char* stops) {
  while (from < t.size() && !QLatin1String(stops).contains(t[from])) ++from;
  return from;
}

// user[:password]@ before the first '/'; `i` goes past it.
QString UserFault(const QString& t, qsizetype* i) {
  // Only an '@' before the first '/' marks a user part; without one, `i` stays where it is and the
  // hosts start there.
  const qsizetype at = IndexOfAny(t, *i, "@/");
  if (at == t.size() || t[at] != QLatin1Char('@')) return {};
  // The first ':' before the '@' splits user from password, so a later ':' stays part of the
  // password.
  const qsizetype colon = IndexOfAny(t, *i, ":@");
  QString fault = PercentFault(t, *i, colon, QStringLiteral("the URI's user name"));
  // The password is checked only for its percent-encoding, and the message names the part, never
  // its text.
  if (fault.isEmpty() && colon < at) fault = PercentFault(t, colon + 1, at, QStringLiteral("the URI's password"));
  *i = at + 1;
  return fault;
}

// host[:port][,host[:port]...]; `i` goes to the '/' or '?' after them, or the end. libpq decodes the hosts
// before the ports.
QString HostsFault(const QString& t, qsizetype* i) {
  // Faults are gathered over every host, so the closing loop returns the first host fault before
  // any port fault.
  QStringList hostFaults, portFaults;
  for (;;) {
    qsizetype p = *i;
    qsizetype hostEnd = 0;
    if (p < t.size() && t[p] == QLatin1Char('[')) {
      hostEnd = IndexOfAny(t, p + 1, "]");
      if (hostEnd == t.size()) return QStringLiteral("the URI's host %1 opens a '[' that is never closed").arg(At(p));
      if (hostEnd == p + 1) return QStringLiteral("the URI's host %1 is an empty '[]'").arg(At(p));
      p = hostEnd + 1;
      if (p < t.size() && !QLatin1String(":/?,").contains(t[p]))
        return QStringLiteral("the URI has an unexpected character %1: after a host in [] comes ':', '/', '?', ',' "
                              "or the end").arg(At(p));
    } else {
      hostEnd = p = IndexOfAny(t, p, ":/?,");
    }
    hostFaults << PercentFault(t, *i, hostEnd, QStringLiteral("the URI's host"));
    if (p < t.size() && t[p] == QLatin1Char(':')) {
      const qsizetype portEnd = IndexOfAny(t, p + 1, "/?,");
      portFaults << PercentFault(t, p + 1, portEnd, QStringLiteral("the URI's port"));
      p = portEnd;
    }
    *i = p;
    // A ',' starts another host; anything else ends the list with `i` at a '/', a '?' or the end.
    if (p == t.size() || t[p] != QLatin1Char(',')) break;
    ++*i;
  }
  for (QStringList* faults : {&hostFaults, &portFaults}) {
    faults->removeAll(QString());
    if (!faults->isEmpty()) return faults->front();
  }
  return {};
}

// One key=value of the query, t[from, to), the `n`th.
QString ParameterFault(const QString& t, qsizetype from, qsizetype to, int n) {
  const QString where = QStringLiteral("query parameter %1 of the URI (%2)").arg(n).arg(At(from));
  // `to` is this parameter's '&' or the end, so an '=' at or beyond it lies outside this
  // parameter.
  const qsizetype equals = IndexOfAny(t, from, "=&");
  if (equals >= to) return where + QStringLiteral(" has no '=': each parameter is key=value");
  if (IndexOfAny(t, equals + 1, "=&") < to) return where + QStringLiteral(" has a second '='");
  if (const QString fault = PercentFault(t, from, equals, QStringLiteral("the key of ") + where); !fault.isEmpty())
    return fault;
  const QString key = Decoded(t, from, equals);
  // "ssl" is accepted as a URI query key besides libpq's keyword list.
  const bool known = IsLibpqKey(key) || key == QLatin1String("ssl");
  QString fault = PercentFault(t, equals + 1, to,
                               QStringLiteral("the value of %1, %2,").arg(where, known ? key : QStringLiteral("its key")));
  // An unknown key and a bad encoding in its value are both reported, joined by "; and".
  if (!known) {
    const QLatin1String unknown(kUnknownKey);
    fault = fault.isEmpty() ? where + QStringLiteral(": ") + unknown : fault + QStringLiteral("; and ") + unknown;
  }
  return fault;
}

QString UriFault(const QString& t, qsizetype i) {
  if (QString fault = UserFault(t, &i); !fault.isEmpty()) return fault;
  if (QString fault = HostsFault(t, &i); !fault.isEmpty()) return fault;
  // The database name runs from after the '/' to the first '?', or to the end.
  if (i < t.size() && t[i] == QLatin1Char('/')) {
    const qsizetype end = IndexOfAny(t, i + 1, "?");
    if (QString fault = PercentFault(t, i + 1, end, QStringLiteral("the URI's database name")); !fault.isEmpty())
      return fault;
    i = end;
  }
  int n = 0;
  for (++i; i < t.size();) {
    const qsizetype end = IndexOfAny(t, i, "&");
    if (QString fault = ParameterFault(t, i, end, ++n); !fault.isEmpty()) return fault;
    i = end + 1;
  }
  return {};
}

qsizetype UriPrefixLength(const QString& t) {
  for (const char* prefix : {"postgresql://", "postgres://"})
    if (t.startsWith(QLatin1String(prefix))) return static_cast<qsizetype>(qstrlen(prefix));
  return 0;
}

}  // namespace

bool IsLibpqKey(const QString& key) {
  // Built on the first call and kept for the rest of the process.
  static const QStringList keys = [] {
    QStringList known;
    // An empty text lists every key without the defaults, which read the environment and the service file.
    PQconninfoOption* const options = PQconninfoParse("", nullptr);
    // The array ends at an entry with a null keyword. A null result leaves the list empty, and
    // every key then counts as unknown.
    for (const PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr; ++option)
      known << QString::fromUtf8(option->keyword);
    PQconninfoFree(options);
    return known;
  }();
  return keys.contains(key);
}

QString ConnInfoFault(const QString& text) {
  // The prefix test is case-sensitive, so any other spelling is read as key=value pairs.
  const qsizetype prefix = UriPrefixLength(text);
  return prefix > 0 ? UriFault(text, prefix) : KeyValueFault(text);
}

}  // namespace records
