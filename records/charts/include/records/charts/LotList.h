#pragma once
// The lots a file holds, for the engineer to pick from. Read by stepping along the lot index, one look-up a
// lot, so the time grows with the lots and not with the runs.
#include <QSqlDatabase>
#include <QStringList>

#include <optional>

namespace records::charts {

// A pick list longer than this helps nobody; the first ones in name order are kept.
inline constexpr int kMaxListedLots = 500;

// The lots in name order (an empty lot left out); nullopt with `error` set when the query fails.
std::optional<QStringList> LotList(QSqlDatabase db, QString* error);

}  // namespace records::charts
