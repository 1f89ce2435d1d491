/*
 * Appends text to log files under one mutex per path, so threads writing the same file take turns.
 * Each append opens the file, writes until every byte is out, and on a failed write truncates the
 * file back to the size it had before. AppendLine creates a missing file and puts the header
 * before the first line of an empty one; AppendToExisting never creates. SafeFileNamePart turns
 * text into a file-name part.
 */
#include "LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

namespace logfile {
namespace {

// Entries are never erased, so each path's mutex keeps one address for the program's life;
// tableLock guards only the map, not the file.
std::mutex& FileLock(const std::string& path) {
  static std::mutex tableLock;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  const std::lock_guard guard(tableLock);
  auto& slot = locks[path];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

// write may take fewer bytes than asked, so it loops; EINTR retries, and any other error returns
// false with part of the bytes written.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// A write that stops part-way (a full disk) is taken back, so the file ends in whole lines and blocks.
bool AppendWhole(int fd, std::string_view bytes) {
  // The size before the write is what a failed write is truncated back to; a failed truncate is
  // ignored.
  struct stat before {};
  if (::fstat(fd, &before) != 0) return false;
  if (WriteAll(fd, bytes)) return true;
  [[maybe_unused]] const int undone = ::ftruncate(fd, before.st_size);
  return false;
}

}  // namespace

bool AppendLine(const std::string& path, std::string_view line, const std::function<std::string()>& header) {
  const std::lock_guard guard(FileLock(path));
  const Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (file.get() < 0) return false;
  struct stat info {};
  // header() runs only for an empty file; if fstat fails, the line goes out without it.
  if (header && ::fstat(file.get(), &info) == 0 && info.st_size == 0) {
    std::string whole = header();
    whole.append(line);
    return AppendWhole(file.get(), whole);
  }
  return AppendWhole(file.get(), line);
}

bool AppendToExisting(const std::string& path, std::string_view text) {
  const std::lock_guard guard(FileLock(path));
  const Descriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  return file.get() >= 0 && AppendWhole(file.get(), text);
}

std::string SafeFileNamePart(std::string_view text, std::size_t maxLength) {
  std::string safe;
  safe.reserve(std::min(text.size(), maxLength));
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    const bool forbidden = u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
                           c == '"' || c == '<' || c == '>' || c == '|';
    safe.push_back(forbidden ? '_' : c);
  }
  // Steps back over UTF-8 continuation bytes: with maxLength 64 and a two-byte character at bytes
  // 63 and 64, 63 bytes remain.
  if (safe.size() > maxLength) {
    std::size_t cut = maxLength;
    while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) --cut;
    safe.resize(cut);
  }
  // Dots alone would name the folder itself or its parent.
  if (safe.find_first_not_of('.') == std::string::npos && !safe.empty()) safe.assign(safe.size(), '_');
  return safe;
}

}  // namespace logfile
