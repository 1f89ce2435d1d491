#pragma once
#include <QSqlDatabase>
#include <QString>

namespace records {

// Runs each statement of a script whose statements end with ';' at a line's end (the driver runs one
// statement a call); stops at the first failure.
bool ExecLineScript(QSqlDatabase& db, const QString& script, QString* error);

}  // namespace records
