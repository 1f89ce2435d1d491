/*
 * Keeps the station id as UUID text without braces in a side file in the given folder, and makes
 * new ids.
 */
#include "StationId.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUuid>

#include "records/Store.h"

namespace records {
namespace {
// A UUID's text without braces; anything longer in the file is not ours.
constexpr qint64 kIdFileLimit = 64;
}  // namespace

QString ReadStationId(const QString& folder) {
  QFile file(QDir(folder).filePath(QLatin1String(kStationIdFileName)));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // At most 64 bytes are read; text that is no UUID reads as no id.
  const QString text = QString::fromLatin1(file.read(kIdFileLimit)).trimmed();
  return QUuid::fromString(text).isNull() ? QString() : text;
}

bool WriteStationId(const QString& folder, const QString& id) {
  QSaveFile file(QDir(folder).filePath(QLatin1String(kStationIdFileName)));
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(id.toLatin1() + '\n');
  // QSaveFile replaces the side file only on commit, so a failed write leaves the old id.
  return file.commit();
}

QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace records
