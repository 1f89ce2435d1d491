#pragma once
#include <string>

#include "port/export.h"

namespace port {

// An exclusive flock on a lock file, held for the object's life. The file stays behind: an flock ends with the
// process that held it, so a file left by a copy that was killed, or copied along with its folder, blocks no
// one. Every copy started from one folder meets on the same file whatever its environment.
class PORT_API SingleInstanceLock {
 public:
  // lockFile is made when missing. Where it cannot be made (a read-only folder) an existing one is still locked.
  // The folder of the ini writers' locks is checked as well: without it no settings file could be written.
  explicit SingleInstanceLock(const std::string& lockFile);
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

  bool Acquired() const { return fd_ >= 0; }
  // Not acquired because another process holds the same file.
  bool HeldElsewhere() const { return !Acquired() && error_.empty(); }
  // Not acquired because a lock file could not be made or locked: its path and the system's reason.
  const std::string& Error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace port
