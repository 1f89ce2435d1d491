#pragma once
// The forwarder's side of the line's server: one transaction a batch, and where a file's runs stand there.
#include <QSqlDatabase>
#include <QString>

#include <optional>

#include "StationSide.h"

namespace records {

// The newest run of the file the server has; 0 when none; nullopt on error.
std::optional<qint64> ServerUpto(QSqlDatabase& db, const QString& fileId, QString* error);

// Adds the batch's runs and items in one transaction; a run the server already has stays as it is. The
// number of runs that were new goes to `inserted`.
bool SendBatch(QSqlDatabase& db, const Batch& batch, qint64* inserted, QString* error);

}  // namespace records
