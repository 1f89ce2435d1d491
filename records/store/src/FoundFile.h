#pragma once
// The records file's place stays empty while a carry builds the new file beside it, so a file there when the
// carry is whole is another program's: a backup tool or a database browser that opens the path read-write
// leaves an empty one behind, an older build that knew no carry starts a file of its own.
#include <QString>

namespace records {

enum class FoundRuns {
  None,    // sure to hold no run: empty, a database without the tables of runs, or with them empty
  Some,    // holds runs
  Unread,  // could not be read (locked by another program, or not a database), so it may hold runs
};

// The file is only read, never made.
FoundRuns RunsIn(const QString& path);

}  // namespace records
