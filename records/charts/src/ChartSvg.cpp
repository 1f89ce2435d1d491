#include "records/charts/ChartSvg.h"

#include <QBuffer>
#include <QChartView>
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
  QChartView view(chart.release());
  view.setFrameShape(QFrame::NoFrame);
  view.setRenderHint(QPainter::Antialiasing);
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.resize(size);
  view.show();
  // The chart lays its axes and labels out on the events its resize posts.
  QCoreApplication::processEvents();
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(size);
  generator.setViewBox(QRect(QPoint(0, 0), size));
  generator.setTitle(view.chart()->title());
  {
    QPainter painter(&generator);
    view.render(&painter);
  }
  return MakeInline(buffer.data());
}

}  // namespace records::charts
