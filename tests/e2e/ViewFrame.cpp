/*
 * Reads a site's view surface under its own mutex and judges what it shows by the colours along
 * its middle row.
 */
#include "ViewFrame.h"

#include <QImage>
#include <mutex>
#include <set>

#include "BaseDraw.h"
#include "QRVBaseDlg.h"

namespace qrv::test {

bool ViewShowsFrame(CQRVBaseDlg& window, int site) {
  CBaseDraw* view = window.SiteView(site);
  if (view == nullptr) return false;
  const std::lock_guard lock(view->Surface()->Mutex());
  const QImage& image = view->Surface()->Image();
  if (image.isNull()) return false;
  std::set<QRgb> colours;
  for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, image.height() / 2));
  // More than eight distinct colours among every fourth pixel count as a picture.
  return colours.size() > 8;
}

}  // namespace qrv::test
