/*
 * Creates one process-wide QApplication on first use and installs the UI dispatcher right after
 * it. ServeEvents pumps pending events and pauses for a millisecond.
 */
#include "qrv_test/test_application.h"

#include <QApplication>
#include <chrono>
#include <thread>

#include "port/ui_thread.h"

namespace qrv::test {

QApplication& TestApplication() {
  // These are static because QApplication keeps the argc and argv it is given.
  static int argc = 1;
  static char name[] = "qrv_test";
  static char* argv[] = {name, nullptr};
  static QApplication* const app = [] {
    auto* created = new QApplication(argc, argv);
    port::ui::InstallDispatcher();
    return created;
  }();
  return *app;
}

void ServeEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace qrv::test
