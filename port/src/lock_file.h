#pragma once
#include <string>
#include <string_view>

// Lock files: the ini writers' locks, kept outside the folders they protect, and the single-instance lock.
namespace port::detail {

// qrv-locks-<uid> in $XDG_RUNTIME_DIR, else in $TMPDIR, else in /tmp (only absolute folders count), created
// on first use and owned by this user; empty when it cannot be used, and then `why` (when given) says so
// with the folder and the reason.
std::string SharedLockFolder(std::string* why = nullptr);

// A short stable file name for any text (FNV-1a, 16 hex digits).
std::string HashName(std::string_view text);

// An flock held for the object's life.
class FileLock {
 public:
  enum class Mode { Wait, TryOnce };
  // Made when missing, for this user alone.
  FileLock(const std::string& path, Mode mode);
  // A descriptor opened by the caller (or -1 with the errno of its open); the lock owns it from here.
  FileLock(int fd, Mode mode);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Held() const { return fd_ >= 0; }
  // The errno of the open or flock that failed; EWOULDBLOCK for a TryOnce lock that someone else holds.
  int Error() const { return error_; }
  // Hands the descriptor over; the lock then lasts until it is closed.
  int Release();

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace port::detail
