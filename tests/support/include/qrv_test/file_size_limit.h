#pragma once
// A disk that fills, without a disk: under a file-size limit (RLIMIT_FSIZE) a write past the limit fails (EFBIG)
// and one that crosses it is cut short, as on a full disk. Unprivileged and the same for root, so it runs on any
// machine. SIGXFSZ is ignored while the limit holds, so the write fails rather than the process ending.
#include <sys/types.h>

#include <cstdint>

namespace qrv::test {

// For this process, until the object goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  [[nodiscard]] bool Holds() const { return m_holds; }

 private:
  bool m_holds = false;
  std::uint64_t m_before = 0;
  void (*m_xfsz)(int) = nullptr;  // SIGXFSZ's handler before
};

// For another process of the same user (a started station, which ignores SIGXFSZ itself); false when refused.
[[nodiscard]] bool LimitFileSize(pid_t pid, std::uint64_t bytes);
// Lifts it again, up to the process's hard limit.
[[nodiscard]] bool LiftFileSizeLimit(pid_t pid);

}  // namespace qrv::test
