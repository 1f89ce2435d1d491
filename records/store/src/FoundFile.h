#pragma once
// The records file's place stays empty while a carry builds the new file beside it, so a file there when the
// carry is whole is another program's: a backup tool or a database browser that opens the path read-write
// leaves an empty one behind, an older build that knew no carry starts a file of its own.
#include <QString>

namespace records {

// True only for a file sure to hold no run: empty, a database without the tables of runs, or with them empty.
// The file is only read, never made; one that cannot be read is taken to hold runs.
bool HoldsNoRuns(const QString& path);

}  // namespace records
