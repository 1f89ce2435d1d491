/*
 * Sets the soft file-size limit (RLIMIT_FSIZE) of this or another process and keeps its hard
 * limit; the object ignores SIGXFSZ while it lives, then restores the old soft limit and the
 * earlier handler.
 */
#include "qrv_test/file_size_limit.h"

#include <signal.h>
#include <sys/resource.h>

namespace qrv::test {
namespace {

// prlimit sets both limits at once, so the hard limit is read first and passed back unchanged; pid
// 0 is the calling process.
bool SetSoftLimit(pid_t pid, rlim_t bytes) {
  rlimit now{};
  if (::prlimit(pid, RLIMIT_FSIZE, nullptr, &now) != 0) return false;
  const rlimit wanted{bytes, now.rlim_max};
  return ::prlimit(pid, RLIMIT_FSIZE, &wanted, nullptr) == 0;
}

}  // namespace

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  rlimit now{};
  // Done before reading the limit, so the destructor restores the handler even when no limit was
  // set.
  m_xfsz = ::signal(SIGXFSZ, SIG_IGN);
  if (::getrlimit(RLIMIT_FSIZE, &now) != 0) return;
  m_before = now.rlim_cur;
  m_holds = SetSoftLimit(0, static_cast<rlim_t>(bytes));
}

FileSizeLimit::~FileSizeLimit() {
  if (m_holds) SetSoftLimit(0, static_cast<rlim_t>(m_before));
  ::signal(SIGXFSZ, m_xfsz);
}

bool LimitFileSize(pid_t pid, std::uint64_t bytes) { return SetSoftLimit(pid, static_cast<rlim_t>(bytes)); }

bool LiftFileSizeLimit(pid_t pid) {
  rlimit now{};
  // The soft limit is raised to the hard one.
  return ::prlimit(pid, RLIMIT_FSIZE, nullptr, &now) == 0 && SetSoftLimit(pid, now.rlim_max);
}

}  // namespace qrv::test
