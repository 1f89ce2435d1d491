#pragma once
// SQLite's check of the whole records file, on a thread and a read-only connection of its own: a file of a
// million runs takes seconds to check, and no site's run, nor the writer, waits for it.
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

namespace records {

class FileCheck {
 public:
  // Called on the check's thread with the identity of the file found damaged and SQLite's first finding.
  using Found = std::function<void(quint64 identity, const QString& finding)>;

  explicit FileCheck(Found found);
  ~FileCheck();  // waits for a check under way
  FileCheck(const FileCheck&) = delete;
  FileCheck& operator=(const FileCheck&) = delete;

  // Checks the file at `path`, unless a check is under way.
  void Start(const QString& path);

 private:
  void Run(const QString& path);

  const Found m_found;
  std::atomic<bool> m_running{false};
  std::thread m_thread;
};

}  // namespace records
