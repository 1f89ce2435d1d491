/*
 * Runs SQLite's damage check of the records file on one thread at a time, with a read-only
 * connection made and removed for each check. While a check runs, Start only keeps the newest
 * path. Checks then loops over such waiting paths until one shows damage or none is waiting. Found
 * is called only for damage in a file whose identity could be read.
 */
#include "FileCheck.h"

#include <QSqlDatabase>
#include <atomic>
#include <utility>

#include "records/Connections.h"
#include "records/Damage.h"
#include "records/FileIdentity.h"
#include "records/SqlErrorText.h"

namespace records {

FileCheck::FileCheck(Found found) : m_found(std::move(found)) {}

FileCheck::~FileCheck() {
  if (m_thread.joinable()) m_thread.join();
}

void FileCheck::Start(const QString& path) {
  {
    const std::lock_guard lock(m_lock);
    if (m_running) {
      m_askedAgain = path;
      return;
    }
    m_running = true;
  }
  // m_running was false, so the previous thread has left Checks or is about to; this join ends
  // soon and frees m_thread for the new one.
  if (m_thread.joinable()) m_thread.join();
  m_thread = std::thread([this, path] { Checks(path); });
}

void FileCheck::Checks(QString path) {
  for (;;) {
    const bool found = Run(path);
    const std::lock_guard lock(m_lock);
    const std::optional<QString> again = std::exchange(m_askedAgain, std::nullopt);
    if (found || !again) {
      m_running = false;
      return;
    }
    path = *again;
  }
}

bool FileCheck::Run(const QString& path) {
  static std::atomic<int> counter{0};
  const QString name = QStringLiteral("qrv_records_check_%1").arg(counter.fetch_add(1));
  // Taken before the open: a file that replaces this one meanwhile is not the one found damaged.
  const quint64 identity = FileIdentity(path);
  QString finding;
  {
    QSqlDatabase db = AddConnection(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (db.open())
      finding = DamageOf(db);
    else if (IsCorrupt(db.lastError()))
      finding = SqlErrorText(db.lastError());
    db.close();
  }
  RemoveConnection(name);
  if (finding.isEmpty() || identity == 0) return false;
  m_found(identity, finding);
  return true;
}

}  // namespace records
