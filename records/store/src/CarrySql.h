#pragma once
// The statements a carry builds from the columns the damaged file and the new one share (a damaged file may be
// of an older version).
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace records {

// Whether a read of the damaged file may go through the table's indexes. Left alone, it reads the table itself
// (by rowid, or a scan), so that a damaged index costs no row.
enum class Indexes { Avoided, Used };

// `verb` INTO the new file's `table` what the damaged file's holds (`where` its rows), in the columns both have;
// empty when they share none.
QString CopySql(QSqlDatabase& db, const QString& table, const QString& verb, const QString& where = QString(),
                Indexes indexes = Indexes::Avoided);

// Binds `values` in their order to the prepared `query` and runs it.
bool Run(QSqlQuery& query, const QVariantList& values);

}  // namespace records
