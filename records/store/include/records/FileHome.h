#pragma once
// Where a file is: a copy of it elsewhere (another folder, a cloned machine) is somewhere else, though its bytes
// say the same. What the station keeps in a folder that only that place may act on names it.
#include <QString>

namespace records {

// The machine (host name and machine id) and the folder (as the file system resolves it) a file in `folder`
// is at; two copies of one file never share it.
QString FileHome(const QString& folder);

}  // namespace records
