#pragma once
// What can still be read of a damaged records file goes into the new file that replaces it: each run whole,
// with its items, under the number and the file id it had, so that a run the line already holds is the same run
// there; the line's mark goes with them, so the runs the line never confirmed are sent from the new file.
#include <QSqlDatabase>
#include <QString>

#include "records/Store.h"

namespace records {

// `db` is the new file, open, made, its own id `fileId` taken, and no run written yet. The damaged file is only
// read. The new file's own runs are numbered after every number the damaged file gave.
CarryCount CarryReadableRuns(QSqlDatabase& db, const QString& damagedPath, const QString& fileId);

}  // namespace records
