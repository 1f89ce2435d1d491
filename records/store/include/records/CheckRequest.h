#pragma once
// A query of a reader (the Yield window) that failed on the station's records file may be the first sign of
// damage. The reader asks the station's writer of that file, when one runs in this process, to check the file
// whole; a damaged file is then moved aside and the readers follow the new one.
#include <QString>

namespace records {

void AskCheck(const QString& file);

}  // namespace records
