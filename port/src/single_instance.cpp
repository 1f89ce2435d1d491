#include "port/single_instance.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lock_file.h"

namespace port {
namespace {

// Readable for everyone, so that a copy another user starts from the same folder meets the lock too; a file
// this process may not write (another user's, or in a read-only installation) is locked through a read-only
// descriptor. On failure errno is the reason the file could not be made.
int OpenLockFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd >= 0 || (errno != EACCES && errno != EROFS)) return fd;
  const int made = errno;
  const int existing = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (existing < 0) errno = made;
  return existing;
}

}  // namespace

SingleInstanceLock::SingleInstanceLock(const std::string& lockFile) {
  detail::FileLock lock(OpenLockFile(lockFile), detail::FileLock::Mode::TryOnce);
  if (!lock.Held()) {
    if (lock.Error() != EWOULDBLOCK)
      error_ = "Cannot create the single-instance lock " + lockFile + ": " + std::strerror(lock.Error());
    return;
  }
  if (detail::SharedLockFolder(&error_).empty()) return;
  fd_ = lock.Release();
}

SingleInstanceLock::~SingleInstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace port
