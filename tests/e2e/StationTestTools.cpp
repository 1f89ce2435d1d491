// Test tools of a headless station run, linked only into the test build of the program: QRV_TEST_COMMANDS
// sends ';'-separated handler command texts to the site panel once it is up; QRV_TEST_SCREENSHOT names a
// PNG file that receives a picture of the main window and the panel once the started sites have finished,
// after which the state of every site is reported on standard error and the station exits; QRV_EXIT_AFTER_MS
// closes the main window after that many milliseconds, as a confirmed exit. QRV_TEST_RUN_SCREENSHOT names a PNG
// of the screen (QRV_TEST_SCREEN_SIZE, "1920x1080" when not given) taken in the middle of a run: once every site
// has tested and shows a frame in its view while two or more sites show the Testing picture, with the state every
// site shows; the station runs on. QRV_TEST_FINISH
// makes every passing test end in "Finish". QRV_TEST_HOLD_UI_DURING_RUNS holds the UI thread from the moment a
// site is seen running until no site runs, as a UI thread busy for longer than a run would.
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>
#include <utility>

#include "DynamicDlg.h"
#include "FontStatic.h"
#include "QRVBaseDlg.h"
#include "SiteCtrl.h"
#include "StaticImage.h"
#include "Util.h"
#include "ViewFrame.h"
#include "QRV_Messages.h"
#include "port/text.h"
#include "port/window_message.h"
#include "qrv_test/screenshot.h"

namespace {

constexpr int kPollMs = 200;
constexpr int kFirstPictureId = 2008;
// A hold that a run never ends lets the station go on: the test then fails on what it checks.
constexpr auto kHoldLimit = std::chrono::minutes(2);
constexpr auto kHoldPoll = std::chrono::milliseconds(2);

QPixmap Picture(QWidget& mainWindow, DynamicDlg& panel) {
  const QPixmap main = mainWindow.grab();
  const QPixmap side = panel.grab();
  QPixmap both(main.width() + side.width(), std::max(main.height(), side.height()));
  both.fill(Qt::white);
  QPainter painter(&both);
  painter.drawPixmap(0, 0, main);
  painter.drawPixmap(main.width(), 0, side);
  return both;
}

void ReportSites(DynamicDlg& panel) {
  for (int site = 0; site < panel.SiteCount(); ++site) {
    SiteModel* model = panel.Model(site);
    const CSiteCtrl* list = panel.ItemList(site);
    std::fprintf(stderr, "QRV test state: site %c label=%s picture=%d rows=%d listed=%d\n", 'A' + site,
                 model->Label().c_str(), model->Picture(), model->RowCount(),
                 list != nullptr ? list->GetItemCount() : -1);
  }
}

void StartStationTestTools(QWidget& mainWindow, DynamicDlg& panel, std::function<void()> requestExit) {
  const char* commands = std::getenv("QRV_TEST_COMMANDS");
  const char* screenshot = std::getenv("QRV_TEST_SCREENSHOT");
  if ((commands == nullptr || *commands == '\0') && (screenshot == nullptr || *screenshot == '\0')) return;

  auto started = std::make_shared<std::set<int>>();
  const QStringList texts = QString::fromUtf8(commands != nullptr ? commands : "").split(';', Qt::SkipEmptyParts);
  for (const QString& text : texts) {
    const std::string command = text.toStdString();
    port::SendMessage(&panel, kWmProtocolCommand, reinterpret_cast<std::uintptr_t>(command.c_str()), 0);
    if (ExtractField(command, 0, ',').rfind("START", 0) == 0) started->insert(std::atoi(ExtractField(command, 1, ',').c_str()));
  }
  if (screenshot == nullptr || *screenshot == '\0') return;

  const QString file = QString::fromUtf8(screenshot);
  auto* poll = new QTimer(&mainWindow);
  auto settled = std::make_shared<bool>(false);
  QPointer<DynamicDlg> guard(&panel);
  QObject::connect(poll, &QTimer::timeout, &mainWindow, [&mainWindow, guard, started, settled, file, poll,
                                                         requestExit] {
    if (guard.isNull() || guard->IsDestroyed()) return poll->stop();
    DynamicDlg& panel = *guard;
    for (const int site : *started) {
      const CTestThread* runner = panel.Runner(site);
      if (runner != nullptr && (runner->RunCount() == 0 || runner->IsRunning())) return;
    }
    // One more tick, so that the screen has taken the last queued updates of the runs.
    if (!std::exchange(*settled, true)) return;
    poll->stop();
    const bool saved = qrv::test::SavePng(Picture(mainWindow, panel).toImage(), file);
    std::fprintf(stderr, "QRV test screenshot %s: %s\n", saved ? "saved" : "failed", file.toUtf8().constData());
    std::fprintf(stderr, "QRV test title: %s\n", mainWindow.windowTitle().toUtf8().constData());
    ReportSites(panel);
    requestExit();
  });
  poll->start(kPollMs);
}

void StartRunScreenshot(CQRVBaseDlg& window, DynamicDlg& panel) {
  if (std::getenv("QRV_TEST_FINISH") != nullptr) panel.SetFinishAfterPass();
  const char* file = std::getenv("QRV_TEST_RUN_SCREENSHOT");
  if (file == nullptr || *file == '\0') return;
  QSize screen(1920, 1080);
  if (const char* size = std::getenv("QRV_TEST_SCREEN_SIZE")) {
    const QStringList parts = QString::fromUtf8(size).split('x');
    if (parts.size() == 2) screen = QSize(parts[0].toInt(), parts[1].toInt());
  }
  auto* poll = new QTimer(&window);
  QPointer<DynamicDlg> guard(&panel);
  const std::string path = file;
  QObject::connect(poll, &QTimer::timeout, &window, [&window, guard, poll, path, screen] {
    if (guard.isNull() || guard->IsDestroyed()) return poll->stop();
    DynamicDlg& panel = *guard;
    // What the screen shows now: the widgets change only on this thread, so the picture shows the same.
    std::string states;
    int testing = 0;
    for (int site = 0; site < panel.SiteCount(); ++site) {
      const CTestThread* runner = panel.Runner(site);
      const auto* picture = panel.findChild<CStaticImage*>(QString::number(kFirstPictureId + site));
      if (runner == nullptr || runner->RunCount() == 0 || picture == nullptr || !qrv::test::ViewShowsFrame(window, site)) return;
      // A run that began shows once this thread has taken its first update: until then the view shows the start.
      if (picture->StateIndex() == kPictureReady) return;
      testing += picture->StateIndex() == 1 ? 1 : 0;
      states += port::Format("QRV test run state: site %c label=%s picture=%d frame=1\n", 'A' + site,
                             panel.ResultLabel(site)->text().toUtf8().constData(), picture->StateIndex());
    }
    if (testing < 2) return;
    poll->stop();
    const bool saved = qrv::test::SaveScreenPicture(path, screen, {&window, &panel});
    std::fprintf(stderr, "QRV test run screenshot %s: %s\n%s", saved ? "saved" : "failed", path.c_str(), states.c_str());
  });
  poll->start(kPollMs / 4);
}

bool AnySiteRunning(DynamicDlg& panel) {
  for (int site = 0; site < panel.SiteCount(); ++site)
    if (const CTestThread* runner = panel.Runner(site); runner != nullptr && runner->IsRunning()) return true;
  return false;
}

// Looks at every pass of the event loop, so that the hold begins as soon as the loop has handled the start: what
// the start's packet brought along (its end of test) then meets a UI thread that serves nothing.
void HoldUiDuringRuns(DynamicDlg& panel) {
  if (std::getenv("QRV_TEST_HOLD_UI_DURING_RUNS") == nullptr) return;
  auto* poll = new QTimer(&panel);
  QPointer<DynamicDlg> guard(&panel);
  QObject::connect(poll, &QTimer::timeout, &panel, [guard] {
    if (guard.isNull() || guard->IsDestroyed() || !AnySiteRunning(*guard)) return;
    const auto began = std::chrono::steady_clock::now();
    std::fprintf(stderr, "QRV test UI held\n");
    while (AnySiteRunning(*guard) && std::chrono::steady_clock::now() - began < kHoldLimit)
      std::this_thread::sleep_for(kHoldPoll);
    const auto heldMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    std::fprintf(stderr, "QRV test UI released after %lld ms\n", static_cast<long long>(heldMs.count()));
  });
  poll->start(0);
}

// The main window once it shows its site panel.
CQRVBaseDlg* ShownMainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<CQRVBaseDlg*>(widget);
    if (window != nullptr && window->isVisible() && window->SitePanel() != nullptr) return window;
  }
  return nullptr;
}

void ScheduleTestExit(CQRVBaseDlg& window) {
  const char* text = std::getenv("QRV_EXIT_AFTER_MS");
  if (!text || !*text) return;
  QTimer::singleShot(std::max(0, std::atoi(text)), &window, [&window] { window.RequestExit(); });
}

void WaitForMainWindow() {
  auto* wait = new QTimer(QCoreApplication::instance());
  QObject::connect(wait, &QTimer::timeout, wait, [wait] {
    CQRVBaseDlg* window = ShownMainWindow();
    if (window == nullptr) return;
    wait->deleteLater();
    ScheduleTestExit(*window);
    StartRunScreenshot(*window, *window->SitePanel());
    HoldUiDuringRuns(*window->SitePanel());
    StartStationTestTools(*window, *window->SitePanel(), [window] { window->RequestExit(); });
  });
  wait->start(kPollMs);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(WaitForMainWindow)
