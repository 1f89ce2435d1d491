/*
 * Builds the SQL a carry uses to copy a table from the damaged file into the new one, and runs
 * prepared statements with their values bound by position. CopySql first asks CommonColumns for
 * the shared column list. That list goes into the statement twice, as target and as source, so the
 * columns line up by name.
 */
#include "CarrySql.h"

#include <QVariant>

namespace records {
namespace {

// The columns both files have, quoted, in one list.
QString CommonColumns(QSqlDatabase& db, const QString& table) {
  QSqlQuery query(db);
  // The damaged file is read under the schema name 'damaged'. When no column matches, or either
  // side lacks the table, group_concat gives NULL, which reads as an empty string.
  query.prepare(
      QStringLiteral("SELECT group_concat('\"' || m.name || '\"', ', ') FROM pragma_table_info(?, 'main') m "
                     "WHERE m.name IN (SELECT d.name FROM pragma_table_info(?, 'damaged') d)"));
  query.addBindValue(table);
  query.addBindValue(table);
  if (!query.exec() || !query.next()) return QString();
  return query.value(0).toString();
}

}  // namespace

QString CopySql(QSqlDatabase& db, const QString& table, const QString& verb, const QString& where, Indexes indexes) {
  const QString columns = CommonColumns(db, table);
  if (columns.isEmpty()) return QString();
  QString sql = QStringLiteral("%1 INTO main.%2(%3) SELECT %3 FROM damaged.%2").arg(verb, table, columns);
  if (indexes == Indexes::Avoided) sql += QStringLiteral(" NOT INDEXED");
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  return sql;
}

bool Run(QSqlQuery& query, const QVariantList& values) {
  for (qsizetype i = 0; i < values.size(); ++i) query.bindValue(static_cast<int>(i), values[i]);
  return query.exec();
}

}  // namespace records
