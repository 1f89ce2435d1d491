#pragma once
// The read queries' SQL, apart from their running so that a test can ask SQLite how it plans them.
#include <QString>
#include <QVariantList>

#include "records/Query.h"

namespace records {

// The span as a WHERE clause over runs r, with its values in the order of its placeholders.
struct Where {
  QString sql;
  QVariantList values;
};
Where WhereOf(const Span& span);
// The same over runs `alias`, as conditions to add (" AND ..."), or none.
Where ConditionsOf(const Span& span, const QString& alias);

// Runs, passed, stopped and the first-run counts of each key.
QString GroupedSql(const QString& key, const QString& where);
// The same over a span of run numbers, whose barcodes' first runs are looked for among the span's earlier runs
// too; one more column counts the first runs of barcodes that had runs before the span's first number.
Where RangeGroupedSql(const QString& key, const Span& span);
// The first runs of barcodes in `span` whose earlier runs there all lay in `left`, by key: stopped = 0 and
// passed = 1 counts. Driven by the barcodes of `left`, so that it costs what the runs that left cost.
Where TakenOverFirstsSql(const QString& key, const Span& span, const Span& left);
// A barcode's runs with their failing items; `itemsMarked`: the runs say whether their items read (a station's
// file of version 5 on, a line of version 10 on).
QString ModuleSql(bool line, bool itemsMarked);

}  // namespace records
