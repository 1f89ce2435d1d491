#include "records/FileIdentity.h"

#include <sys/stat.h>

#include <QFile>

namespace records {

// The file's inode number, or 0 when stat fails, as for a missing path.
quint64 FileIdentity(const QString& path) {
  struct stat status {};
  return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? static_cast<quint64>(status.st_ino) : 0;
}

}  // namespace records
