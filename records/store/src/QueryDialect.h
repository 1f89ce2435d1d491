#pragma once
// The few places where the station's SQLite and the line's PostgreSQL need different SQL.
#include <QString>

#include "records/Query.h"

namespace records::dialect {

// The text that groups runs by `by` (a column of runs, aliased r).
QString KeyOf(By by, bool line);
// Joins run_items i to runs r.
QString ItemJoin(bool line);
// The runs carried without their items, as runs r, for a condition on r.items_unread.
QString ItemsUnreadRuns(bool line);

}  // namespace records::dialect
