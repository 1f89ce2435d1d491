/*
 * Formats each line, stamps it with the local time, passes it to the window's feed and appends it
 * to the day file of its id. The folder, the post callback and the feed are shared across threads
 * under one mutex. The level is an atomic that is read without the lock. TheLog builds the single
 * instance on first use.
 */
#include "encapsulation_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <filesystem>

#include "port/clock.h"
#include "port/module.h"
#include "port/text.h"

namespace encap {

EncapsulationLog::EncapsulationLog(std::string logFolder) : folder_(std::move(logFolder)) {}

void EncapsulationLog::SetFolder(std::string logFolder) {
  const std::lock_guard lock(mutex_);
  folder_ = std::move(logFolder);
}

void EncapsulationLog::Log(int id, const char* format, ...) {
  // The level is checked before formatting, so NONE costs no formatting; WriteLog itself writes
  // whatever the level.
  if (Level() == LogLevel::None) return;
  va_list args;
  va_start(args, format);
  const std::string text = port::FormatV(format, args);
  va_end(args);
  WriteLog(id, text);
}

std::string EncapsulationLog::DayFile(int id, int year, int month, int day) const {
  const std::lock_guard lock(mutex_);
  return port::Format("%s/%04d/%02d/Encapsulation_Log_%04d_%02d_%02d_ID_%d.txt", folder_.c_str(), year, month,
                      year, month, day, id);
}

void EncapsulationLog::WriteLog(int id, const std::string& text) {
  const port::clock::LocalTime t = port::clock::NowLocal();
  const std::string stamped = port::Format("[%04d/%02d/%02d %02d:%02d:%02d:%03d] %s", t.year, t.month, t.day,
                                           t.hour, t.minute, t.second, t.millisecond, text.c_str());
  {
    // Under the lock: once SetWindow(nullptr) has returned, the old window is never posted to again.
    const std::lock_guard lock(mutex_);
    if (post_ && list_.Add(stamped)) post_();
  }
  const std::string line = stamped + "\r\n";
  // DayFile takes the mutex itself, so it is called only after the block above has released it;
  // std::mutex is not recursive.
  const std::string file = DayFile(id, t.year, t.month, t.day);
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
  // One append per line keeps lines of different threads whole.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // A file that fails to open loses only its file line; the window has already received it.
  if (fd < 0) return;
  const ssize_t written = ::write(fd, line.data(), line.size());
  static_cast<void>(written);
  ::close(fd);
}

void EncapsulationLog::SetWindow(std::function<void()> post) {
  const std::lock_guard lock(mutex_);
  post_ = std::move(post);
  // A fresh feed lets each newly attached window start empty and have its first line posted.
  list_ = ListFeed(kListLimit);
}

ListBatch EncapsulationLog::TakeLines() {
  const std::lock_guard lock(mutex_);
  return list_.Take();
}

void EncapsulationLog::ListEmptied() {
  const std::lock_guard lock(mutex_);
  list_.Emptied();
}

EncapsulationLog& TheLog() {
  static EncapsulationLog log(port::ProgramFolder() + "/Log/Encapsulation_Log");
  return log;
}

}  // namespace encap
