#pragma once
// Which file a path names now. A damaged records file moved aside leaves a new file at the same path, and a
// connection still open on the old one reads the old one: every reader compares this with what it opened.
#include <QString>

namespace records {

// The file's inode; 0 when there is none at `path`.
quint64 FileIdentity(const QString& path);

}  // namespace records
