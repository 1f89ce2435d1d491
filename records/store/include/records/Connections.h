#pragma once
// Qt SQL keeps the named connections of the whole process in one registry behind one read-write lock, which
// the recorder, the file check, the forwarder, the Yield reader, the command and the tests each use from
// threads of their own. Every use of that registry goes through here, under a lock of ours of the same kind,
// so that Qt's lock is never contended: a contended QReadWriteLock moves to a private part whose mutex Qt Core
// locks inside itself but unlocks by a tail call from its caller's frame. The ThreadSanitizer build, which
// leaves calls made from Qt Core unchecked, then sees the unlock without the lock and reports an unlock by the
// wrong thread. Our lock it sees whole, so a race of the callers is still reported.
#include <QSqlDatabase>
#include <QString>

namespace records {

// A new connection `name` of `driver` (QSqlDatabase::addDatabase).
QSqlDatabase AddConnection(const QString& driver, const QString& name);
// The connection `name`, not opened by the look-up; invalid when there is none.
QSqlDatabase FindConnection(const QString& name);
bool HasConnection(const QString& name);
// Forgets `name`, closing it; every copy of it should be gone by then.
void RemoveConnection(const QString& name);

}  // namespace records
