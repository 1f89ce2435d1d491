#include "QRVBaseApp.h"

#include <signal.h>

#include <QApplication>

#include "ControllerIni.h"
#include "ProgramFolder.h"
#include "QRVBaseDlg.h"
#include "SignalCloser.h"
#include "Util.h"
#include "port/message_box.h"
#include "port/module.h"
#include "port/path.h"
#include "port/single_instance.h"
#include "port/ui_thread.h"

namespace {

// Controller.ini pixel rectangles mean pixels, and top-level windows can be placed: X11, no scaling.
void PrepareDisplay() {
  if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING")) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
}

}  // namespace

CQRVBaseApp::CQRVBaseApp(int& argc, char** argv) : m_argc(argc), m_argv(argv) {}

CQRVBaseApp::~CQRVBaseApp() = default;

int CQRVBaseApp::InitInstance() {
  // A file-size limit (ulimit -f) then fails a write as a full disk does, which the station reports, instead of
  // ending it with its runs in flight.
  signal(SIGXFSZ, SIG_IGN);
  ProgramFolder::SetRoot(port::ProgramFolder());
  PrepareDisplay();
  m_app = std::make_unique<QApplication>(m_argc, m_argv);

  // In the program folder itself: every copy started from it meets there, whatever its environment.
  const port::SingleInstanceLock instance(port::JoinPath(ProgramFolder::Root(), "QRVBase.lock"));
  if (!instance.Acquired()) {
    if (instance.HeldElsewhere())
      port::MessageBox("Same PGM already execute!!!", "Error", port::kMbOk | port::kMbIconInformation);
    else
      port::MessageBox(instance.Error(), "Error", port::kMbOk | port::kMbIconError);
    return 1;
  }
  port::ui::InstallDispatcher();

  if (ControllerIni::ReadWindowLevel() == 3) SetTaskbarAutoHide();
  {
    SignalCloser signalClose;
    CQRVBaseDlg mainWindow;
    signalClose.SetClose([&mainWindow] { mainWindow.RequestExit(); });
    // A library window closing last does not end the program; the main window's confirmed close does.
    QApplication::setQuitOnLastWindowClosed(false);
    mainWindow.Run();
  }
  SetTaskbarAlwaysOnTop();
  return 0;
}
