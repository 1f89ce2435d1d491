#pragma once
// Qt's QSqlError::text() glues the driver's words ("Unable to fetch row") onto the database's own message with a
// space and no stop, which reads as one broken sentence inside ours. What goes into a message is the database's
// own words, or the driver's when the database said nothing.
#include <QSqlError>
#include <QString>

namespace records {

QString SqlErrorText(const QSqlError& error);

}  // namespace records
