#include "records/CarryUnderWay.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSqlQuery>
#include <QVariant>

#include "ReadingConnection.h"
#include "records/Store.h"

namespace records {
namespace {

// What the carry file says of its progress, read without ever making the file.
class CarryReading {
 public:
  explicit CarryReading(const QString& path) : m_reading(path, QStringLiteral("carry-reading-")) {}

  QString Said() const {
    const QString carrying = QStringLiteral("A damaged records file is being carried");
    QSqlQuery query(m_reading.Db());
    // The carry keeps the next run number it reads and the highest the damaged file gave; the numbers passed
    // count the runs read and lost alike, so the whole is "about". Before it has counted, and once its state has
    // gone at its end, there is no figure to give.
    if (!query.exec(QStringLiteral("SELECT next_run_no - 1, highest FROM carry_state WHERE next_run_no > 0")) ||
        !query.next())
      return carrying;
    // Grouped the same in every locale: scripts read the command's words too.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return carrying + QStringLiteral(": %1 of about %2 runs so far")
                           .arg(english.toString(query.value(0).toLongLong()),
                                english.toString(query.value(1).toLongLong()));
  }

 private:
  const ReadingConnection m_reading;
};

}  // namespace

QString CarryUnderWay(const QString& recordsPath) {
  const QString carry = QFileInfo(recordsPath).dir().filePath(QLatin1String(kCarryFileName));
  if (!QFileInfo(carry).isFile()) return QString();
  return CarryReading(carry).Said();
}

}  // namespace records
