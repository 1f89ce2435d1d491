#pragma once
// What can still be read of a damaged records file goes into the new file that replaces it: each run whole,
// with its items, under the number and the file id it had, so that a run the line already holds is the same run
// there; the line's mark goes with them, so the runs the line never confirmed are sent from the new file. Each
// number that no longer reads is kept as a lost run, once. The new file is built beside the live one and keeps
// how far its carry got, so a carry that a close or a kill broke off goes on from there at the next start.
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

#include "records/Store.h"

namespace records {

// Each takes the name of an open connection to the new file, and holds it only while it runs.

// Names, in the new file, the damaged file its carry reads (the name it has once moved aside).
bool BeginCarry(const QString& connection, const QString& damagedName, QString* error);

// The name of the damaged file the carry under way in the new file reads; empty when its carry is done; nullopt
// with `error` set when the file cannot say.
std::optional<QString> CarrySource(const QString& connection, QString* error);

// Carries on the carry the new file holds. The new file is made, its own id `fileId` taken. The damaged file
// is only read. The new file's own runs are numbered after every number the damaged file gave. Between ranges
// of runs it asks `stopping`, and leaves the rest to a later call when it says so.
CarryCount CarryReadableRuns(const QString& connection, const QString& damagedPath, const QString& fileId,
                             const std::function<bool()>& stopping);

}  // namespace records
