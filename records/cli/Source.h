#pragma once
// Opens the database a command asks: the station's file (--db, or the one beside the program) or the line's
// server (--line). The connection is closed and removed with the object.
#include <QSqlDatabase>
#include <QString>

namespace records::cli {

class Source {
 public:
  Source() = default;
  ~Source();
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // Exactly one of file and conninfo is set; returns an exit code (kExitOk when open) with Error() set.
  int Open(const QString& file, const QString& conninfo);
  QSqlDatabase& Database() { return m_db; }
  QString Error() const { return m_error; }
  // What the opening has to say even when it worked (a part of the connection string it did not use).
  QString Warning() const { return m_warning; }

  // After a failed query of a station's file: what SQLite's check of the whole file finds, said for the
  // engineer; empty when the file is whole (or the source is the line's server).
  QString Damage();

  // The station's file beside this program: Log/Records/records.sqlite.
  static QString DefaultFile();

 private:
  int OpenFile(const QString& file);
  int CheckVersion(const QString& file);
  QString m_name;
  QSqlDatabase m_db;
  QString m_error, m_warning;
};

}  // namespace records::cli
