#pragma once
#include <QString>

#include <optional>

namespace records::cli {

// --since/--until: milliseconds since the epoch, or an ISO 8601 date or date and time, UTC unless it says
// its offset.
std::optional<qint64> ParseTime(const QString& text);

// UTC text of a stored time, as the command prints it.
QString TimeText(qint64 utcMs);

}  // namespace records::cli
