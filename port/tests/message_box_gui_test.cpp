/*
 * Builds a QApplication on the test thread, installs the UI dispatcher there, and lets a timer
 * answer the box while the test thread pumps events until the worker returns.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "port/message_box.h"
#include "port/ui_thread.h"
#include "qrv_test/scoped_env.h"
#include "qrv_test/test_application.h"
#include "qrv_test/wait.h"

namespace {

using namespace std::chrono_literals;

// A GUI run (offscreen): a worker's box is shown by the UI thread, and the worker gets the clicked button.
TEST(MessageBoxGuiTest, WorkerBoxRunsOnTheUiThreadAndReturnsTheClickedButton) {
  // QRV_HEADLESS is unset for the test, so the box is really shown.
  const qrv::test::ScopedEnv gui("QRV_HEADLESS", std::nullopt);
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name};
  QApplication app(argc, argv);
  // The closing flag and the dispatcher are process-wide; the dispatcher is installed only from
  // the application's own thread, which is this one.
  port::ui::SetClosing(false);
  port::ui::InstallDispatcher();
  ASSERT_FALSE(port::IsHeadless());

  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QTimer clicker;  // runs inside the box's own event loop
  QObject::connect(&clicker, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    title = box->windowTitle();
    icon = box->icon();
    box->button(QMessageBox::No)->click();
  });
  clicker.start(10);

  std::atomic<int> answer{0};
  std::thread worker([&] { answer = port::MessageBox("Save?", "Cycle Manager", port::kMbYesNo | port::kMbIconQuestion); });
  // The test thread serves events while it waits, since the box's call can only run on it.
  const qrv::test::WaitOptions pumping{qrv::test::kWaitLimit, &qrv::test::ServeEvents};
  EXPECT_TRUE(qrv::test::WaitUntilEq([&] { return answer.load(); }, port::kIdNo, pumping));
  worker.join();
  EXPECT_EQ(title, "Cycle Manager");
  EXPECT_EQ(icon, QMessageBox::Question);
}

}  // namespace
