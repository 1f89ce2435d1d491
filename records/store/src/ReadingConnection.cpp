/*
 * Opens a read-only SQLite connection under a name unique in the process, and closes and removes
 * it when the object ends; Db and IsOpen find the connection by that name.
 */
#include "ReadingConnection.h"

#include <QUuid>

#include "records/Connections.h"

namespace records {

ReadingConnection::ReadingConnection(const QString& path, const QString& prefix, int busyMs)
    : m_name(prefix + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  QSqlDatabase db = AddConnection(QStringLiteral("QSQLITE"), m_name);
  db.setDatabaseName(path);
  db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs));
  // A failed open throws nothing here: callers learn of it through IsOpen.
  db.open();
}

ReadingConnection::~ReadingConnection() {
  FindConnection(m_name).close();
  RemoveConnection(m_name);
}

QSqlDatabase ReadingConnection::Db() const { return FindConnection(m_name); }

bool ReadingConnection::IsOpen() const { return FindConnection(m_name).isOpen(); }

}  // namespace records
