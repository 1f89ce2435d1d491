/*
 * Splits a script into statements at lines that end in ';', skipping blank lines and lines
 * starting with '--', and runs them in order on one query.
 */
#include "LineSql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace records {
namespace {

bool Exec(QSqlQuery& query, const QString& statement, QString* error) {
  // A blank statement counts as success, so an empty remainder never fails.
  if (statement.trimmed().isEmpty() || query.exec(statement)) return true;
  *error = query.lastError().text();
  return false;
}

}  // namespace

bool ExecLineScript(QSqlDatabase& db, const QString& script, QString* error) {
  QString current;
  QSqlQuery query(db);
  for (const QString& line : script.split(QLatin1Char('\n'))) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("--"))) continue;
    current += line + QLatin1Char('\n');
    if (!trimmed.endsWith(QLatin1Char(';'))) continue;
    if (!Exec(query, current, error)) return false;
    current.clear();
  }
  // Runs any text left after the last ';'; when the script ended with ';' this is empty and
  // succeeds.
  return Exec(query, current, error);
}

}  // namespace records
