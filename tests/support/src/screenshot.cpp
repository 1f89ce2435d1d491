/*
 * Writes PNG pictures of test windows into the folder named by QRV_SCREENS_DIR, and does nothing
 * when that variable is unset or empty. SaveScreenshot shows and grabs one window.
 * SaveScreenPicture paints several windows' grabs at their frame positions onto a filled picture
 * of the screen's size. Both write through SavePng.
 */
#include "qrv_test/screenshot.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>
#include <cstdlib>

namespace qrv::test {

std::string ScreensFile(const std::string& name) {
  const char* folder = std::getenv("QRV_SCREENS_DIR");
  // An empty path tells the callers to write no picture.
  if (folder == nullptr || *folder == '\0') return {};
  if (!QDir().mkpath(QString::fromUtf8(folder))) return {};
  return QDir(QString::fromUtf8(folder)).filePath(QString::fromStdString(name) + ".png").toStdString();
}

std::string SaveScreenshot(QWidget& window, const std::string& name) {
  const std::string file = ScreensFile(name);
  if (file.empty()) return {};
  if (!window.isVisible()) window.show();
  // Lets a window that was just shown lay itself out and paint before it is grabbed.
  QApplication::processEvents();
  return SavePng(window.grab().toImage(), QString::fromStdString(file)) ? file : std::string{};
}

bool SaveScreenPicture(const std::string& file, const QSize& screen, const std::vector<QWidget*>& windows) {
  QImage picture(screen, QImage::Format_RGB32);
  picture.fill(QColor(58, 110, 165));
  {
    QPainter painter(&picture);
    for (QWidget* window : windows) painter.drawPixmap(window->frameGeometry().topLeft(), window->grab());
  }
  return SavePng(picture, QString::fromStdString(file));
}

bool SavePng(const QImage& picture, const QString& file) {
  QSaveFile out(file);
  // QSaveFile replaces the target only on commit, so a failed open or save leaves any earlier file
  // in place.
  return out.open(QIODevice::WriteOnly) && picture.save(&out, "PNG") && out.commit();
}

}  // namespace qrv::test
