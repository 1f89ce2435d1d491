#pragma once
// The forwarder's side of the line's server: one transaction a batch, and where a file's runs stand there.
#include <QSqlDatabase>
#include <QString>

#include <optional>

#include "StationSide.h"

namespace records {

// The newest run of the file the server has; 0 when none; nullopt on error.
std::optional<qint64> ServerUpto(QSqlDatabase& db, const QString& fileId, QString* error);

// Sends the batch's runs and items as one statement, so one transaction, without waiting for the answer: a
// run the server already has stays as it is.
bool BeginBatch(QSqlDatabase& db, const Batch& batch, QString* error);
// Waits for the answer to the batch sent; the number of its runs that were new goes to `inserted`.
bool FinishBatch(QSqlDatabase& db, qint64* inserted, QString* error);

}  // namespace records
