#pragma once
// A chart drawn as SVG, fit to stand inline in an HTML page. Needs a QApplication (Qt Charts draws through the
// widgets' graphics scene).
#include <QByteArray>
#include <QChart>
#include <QSize>

#include <memory>

namespace records::charts {

// The chart laid out at `size` and drawn through QSvgGenerator; the <svg> element alone, without the XML
// header, the namespace declarations or a fixed width and height, so the page sizes it by its view box.
QByteArray InlineSvg(std::unique_ptr<QChart> chart, QSize size);

// The generator's document made inline: everything before <svg> dropped, and the root element's width, height
// and xmlns attributes taken out (HTML knows the element without them).
QByteArray MakeInline(const QByteArray& document);

}  // namespace records::charts
