#include "qrv_test/window_key.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <string>

#include "qrv_test/test_application.h"

namespace qrv::test {
namespace {

std::string NameOf(const QWidget* widget) {
  if (widget == nullptr) return "none";
  const QString name = widget->objectName();
  return (name.isEmpty() ? QString(widget->metaObject()->className()) : name).toStdString();
}

// Which window is active and which widget has the focus, as the failure message shows them.
std::string FocusState() {
  return "active " + NameOf(QApplication::activeWindow()) + ", focus " + NameOf(QApplication::focusWidget());
}

}  // namespace

::testing::AssertionResult PressKeyOn(QWidget& target, Qt::Key key) {
  QWidget* window = target.window();
  // Asked again while it does not hold: a busy window system may hand the activation to another window first.
  const auto request = [&] {
    if (QApplication::activeWindow() != window) window->activateWindow();
    if (QApplication::focusWidget() != &target) target.setFocus(Qt::OtherFocusReason);
  };
  window->show();
  request();
  const auto ready = [&](const std::string&) {
    return QApplication::activeWindow() == window && QApplication::focusWidget() == &target;
  };
  if (::testing::AssertionResult held = WaitUntil(FocusState, ready, {kWaitLimit, [&] {
                                                    ServeEvents();
                                                    request();
                                                  }});
      !held) {
    return held << "\nwanted: active " << NameOf(window) << ", focus " << NameOf(&target);
  }
  QTest::keyClick(window->windowHandle(), key);
  QApplication::processEvents();
  return ::testing::AssertionSuccess();
}

}  // namespace qrv::test
