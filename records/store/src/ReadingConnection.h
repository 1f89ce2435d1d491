#pragma once
// A connection of its own to a records file, read-only: a reader never makes the file, so one renamed into place
// meanwhile, or one another program is about to make, is never made anew. The busy wait lets a writer that holds
// the file finish what it writes.
#include <QSqlDatabase>
#include <QString>

namespace records {

class ReadingConnection {
 public:
  // Opened at once; `prefix` names the reader among the process's connections.
  ReadingConnection(const QString& path, const QString& prefix, int busyMs = 1000);
  ~ReadingConnection();
  ReadingConnection(const ReadingConnection&) = delete;
  ReadingConnection& operator=(const ReadingConnection&) = delete;

  QSqlDatabase Db() const;
  bool IsOpen() const;

 private:
  const QString m_name;
};

}  // namespace records
