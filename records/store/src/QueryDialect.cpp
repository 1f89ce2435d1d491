#include "QueryDialect.h"

namespace records::dialect {
namespace {
// Hours and days are told in UTC, as the times are stored.
QString TimeKey(bool line, const char* sqliteFormat, const char* postgresFormat) {
  if (line)
    return QStringLiteral("to_char(to_timestamp(r.start_utc_ms / 1000.0) AT TIME ZONE 'UTC', '%1')")
        .arg(QLatin1String(postgresFormat));
  return QStringLiteral("strftime('%1', r.start_utc_ms / 1000, 'unixepoch')").arg(QLatin1String(sqliteFormat));
}
}  // namespace

QString KeyOf(By by, bool line) {
  switch (by) {
    case By::Site: return QStringLiteral("r.site_letter");
    case By::Board: return QStringLiteral("CAST(r.board AS TEXT)");
    // The module's own code, whether its result reached a handler or not: the handler's goes beside it.
    case By::Code: return QStringLiteral("CAST(r.result_code AS TEXT)");
    case By::Lot: return QStringLiteral("r.lot");
    case By::Station: return QStringLiteral("r.machine_name");
    case By::Hour: return TimeKey(line, "%Y-%m-%d %H:00", "YYYY-MM-DD HH24:00");
    case By::Day: return TimeKey(line, "%Y-%m-%d", "YYYY-MM-DD");
    case By::Item: return QStringLiteral("i.item");
  }
  return QStringLiteral("r.site_letter");
}

QString ItemJoin(bool line) {
  return line ? QStringLiteral("JOIN run_items i ON i.file_id = r.file_id AND i.run_no = r.run_no")
              : QStringLiteral("JOIN run_items i ON i.run_no = r.run_no");
}

QString ItemsUnreadRuns(bool line) {
  // Through the index of those runs alone: the yield's readers ask on every refresh. The server's planner takes
  // the line's own by itself.
  return line ? QStringLiteral("runs r") : QStringLiteral("runs r INDEXED BY runs_items_unread");
}

}  // namespace records::dialect
