#pragma once
// How the store and its check tell a damaged file from one that only failed (locked, full, gone).
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace records {

// SQLite's own word for a file that is damaged or is no database at all.
bool IsCorrupt(const QSqlError& error);
// SQLite's quick check of the whole file: its first finding, or empty when the file is whole or the check could
// not tell (a lock, an I/O error).
QString DamageOf(QSqlDatabase& db);

}  // namespace records
