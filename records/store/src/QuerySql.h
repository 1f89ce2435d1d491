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

// Runs, passed, stopped and the first-run counts of each key.
QString GroupedSql(const QString& key, const QString& where);
// A barcode's runs with their failing items.
QString ModuleSql(bool line);

}  // namespace records
