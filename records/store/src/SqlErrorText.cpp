/*
 * Prefers the database's message, and uses the driver's when that one is empty.
 */
#include "records/SqlErrorText.h"

namespace records {

QString SqlErrorText(const QSqlError& error) {
  const QString database = error.databaseText().trimmed();
  return database.isEmpty() ? error.driverText().trimmed() : database;
}

}  // namespace records
