#include "records/Damage.h"
#include "records/SqlErrorText.h"

#include <QSqlQuery>
#include <QVariant>

namespace records {
namespace {

// SQLite's primary result codes for a file that is damaged or is no database at all.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

}  // namespace

bool IsCorrupt(const QSqlError& error) {
  const int code = error.nativeErrorCode().toInt() & 0xff;
  return code == kSqliteCorrupt || code == kSqliteNotADatabase;
}

QString DamageOf(QSqlDatabase& db) {
  QSqlQuery check(db);
  // One finding is enough to move the file aside; the damaged file keeps the rest for whoever looks.
  if (!check.exec(QStringLiteral("PRAGMA quick_check(1)")) || !check.next())
    return IsCorrupt(check.lastError()) ? SqlErrorText(check.lastError()).simplified() : QString();
  const QString finding = check.value(0).toString();
  // One line for a log: SQLite's finding spans several.
  return finding == QLatin1String("ok") ? QString() : finding.simplified();
}

}  // namespace records
