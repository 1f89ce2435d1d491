#pragma once
// SQLite's check of the whole records file, on a thread and a read-only connection of its own: a file of a
// million runs takes seconds to check, and no site's run, nor the writer, waits for it.
#include <QString>
#include <functional>
#include <mutex>
#include <optional>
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

  // Checks the file at `path`. Asked while a check is under way, it checks again once that one ends clean: the
  // damage that a reader met may lie where the check under way had already read.
  void Start(const QString& path);

 private:
  void Checks(QString path);
  bool Run(const QString& path);  // true when it found damage

  const Found m_found;
  std::mutex m_lock;
  bool m_running = false;               // under m_lock
  std::optional<QString> m_askedAgain;  // under m_lock
  std::thread m_thread;
};

}  // namespace records
