#include "records/Connections.h"

#include <mutex>
#include <shared_mutex>

namespace records {
namespace {

// Shared for a look-up, as Qt's lock is, so that the sanitizer sees no ordering between two readers that Qt
// does not give them either.
std::shared_mutex& RegistryLock() {
  static std::shared_mutex lock;
  return lock;
}

}  // namespace

QSqlDatabase AddConnection(const QString& driver, const QString& name) {
  const std::unique_lock lock(RegistryLock());
  return QSqlDatabase::addDatabase(driver, name);
}

QSqlDatabase FindConnection(const QString& name) {
  const std::shared_lock lock(RegistryLock());
  return QSqlDatabase::database(name, false);
}

bool HasConnection(const QString& name) {
  const std::shared_lock lock(RegistryLock());
  return QSqlDatabase::contains(name);
}

void RemoveConnection(const QString& name) {
  const std::unique_lock lock(RegistryLock());
  QSqlDatabase::removeDatabase(name);
}

}  // namespace records
