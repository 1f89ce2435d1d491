#include "records/charts/ChartSvg.h"

#include <QBuffer>
#include <QGraphicsScene>
#include <QCoreApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>

namespace records::charts {

QByteArray MakeInline(const QByteArray& document) {
  const qsizetype start = document.indexOf("<svg");
  if (start < 0) return {};
  const qsizetype headEnd = document.indexOf('>', start);
  if (headEnd < 0) return {};
  QString head = QString::fromUtf8(document.mid(start, headEnd - start));
  static const QRegularExpression dropped(QStringLiteral(R"(\s+(width|height|xmlns(:\w+)?)="[^"]*")"));
  head.remove(dropped);
  return head.toUtf8() + document.mid(headEnd);
}

QByteArray InlineSvg(std::unique_ptr<QChart> chart, QSize size) {
  // Drawn from a scene of its own: no window is shown, so it needs no screen.
  QGraphicsScene scene;
  QChart* drawn = chart.release();
  scene.addItem(drawn);
  drawn->resize(size);
  scene.setSceneRect(QRectF(QPointF(0, 0), size));
  // The chart lays its axes and labels out on the events its resize posts, and once more for an axis that names
  // its labels anew when it learns its width (the hours).
  for (int pass = 0; pass < 2; ++pass) QCoreApplication::processEvents();
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(size);
  generator.setViewBox(QRect(QPoint(0, 0), size));
  generator.setTitle(drawn->title());
  {
    QPainter painter(&generator);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), size), scene.sceneRect());
  }
  return MakeInline(buffer.data());
}

}  // namespace records::charts
