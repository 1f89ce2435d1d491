#include "port/single_instance.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lock_file.h"

namespace port {
namespace {

// Readable for whoever looks at the folder, unique through the hash.
std::string LockName(const std::string& name) {
  std::string readable;
  for (const char c : name.substr(0, 64)) readable += (c == '/' || c == '\\' || c == ':') ? '_' : c;
  return readable + "-" + detail::HashName(name) + ".lock";
}

}  // namespace

SingleInstanceLock::SingleInstanceLock(const std::string& instanceName) {
  const std::string folder = detail::SharedLockFolder(&error_);
  if (folder.empty()) return;
  const std::string path = folder + "/" + LockName(instanceName);
  detail::FileLock lock(path, detail::FileLock::Mode::TryOnce);
  if (!lock.Held() && lock.Error() != EWOULDBLOCK)
    error_ = "Cannot create the single-instance lock " + path + ": " + std::strerror(lock.Error());
  fd_ = lock.Release();
}

SingleInstanceLock::~SingleInstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace port
