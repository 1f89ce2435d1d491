#include "TimeArg.h"

#include <QDateTime>
#include <QTimeZone>

namespace records::cli {

std::optional<qint64> ParseTime(const QString& text) {
  bool number = false;
  const qint64 ms = text.toLongLong(&number);
  if (number) return ms >= 0 ? std::optional<qint64>(ms) : std::nullopt;
  QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!time.isValid()) {
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid()) return std::nullopt;
    time = QDateTime(date, QTime(0, 0), Qt::UTC);
  }
  // A time without an offset is read in UTC, as the records keep it.
  if (time.timeSpec() == Qt::LocalTime) time.setTimeSpec(Qt::UTC);
  return time.toMSecsSinceEpoch();
}

QString TimeText(qint64 utcMs) {
  return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

}  // namespace records::cli
