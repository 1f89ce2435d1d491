/*
 * Drives the station's windows the way an operator does: each click and key goes as a QTest event
 * to the widget's top-level QWindow, at a point mapped into that window's coordinates. The higher
 * steps are built from these and use ProcessEventsUntil to wait for each effect before the next
 * step. A combo entry is picked through its popup list, a menu command by clicking the bar and
 * then the popup, and a window is made active before a touch. LoginAsEngineer chains these steps
 * inside modal-dialog watches, and the start-up helpers write menu rights to a station's ini and
 * run the application in this process.
 */
#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <vector>

#include "CommandMenuBar.h"
#include "MenuTable.h"
#include "QRVBaseApp.h"
#include "QRVBaseDlg.h"
#include "port/ini.h"
#include "port/module.h"
#include "port/registry.h"
#include "qrv_test/modal_driver.h"
#include "qrv_test/test_application.h"

namespace qrv::test {

// Null when the top-level widget has no native window yet; Click, Key and Type then send nothing.
QWindow* WindowOf(QWidget& widget) {
  QWidget* top = widget.window();
  return top != nullptr ? top->windowHandle() : nullptr;
}

QPoint InWindow(QWidget& widget, QPoint pos) { return widget.mapTo(widget.window(), pos); }

void Click(QWidget& widget, QPoint pos, Qt::MouseButton button) {
  if (QWindow* window = WindowOf(widget)) QTest::mouseClick(window, button, {}, InWindow(widget, pos));
}

void Click(QWidget& widget) { Click(widget, widget.rect().center()); }

void Key(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  if (QWindow* handle = WindowOf(window)) QTest::keyClick(handle, key, modifiers);
}

void Type(QWidget& window, const char* text) {
  if (QWindow* handle = WindowOf(window))
    for (const char* c = text; *c != '\0'; ++c) QTest::keyClick(handle, *c);
}

bool ChooseEntry(QComboBox& box, int steps) {
  const int before = box.currentIndex();
  Click(box);
  // The list only exists once the click's events are processed, so it is waited for as the active
  // popup; none means false.
  if (!ProcessEventsUntil([] { return QApplication::activePopupWidget() != nullptr; })) return false;
  QWidget& list = *QApplication::activePopupWidget();
  // The step count is relative to the current entry: current index 0 with steps 2 sends Down
  // twice, then Return, and success needs index 2.
  for (int step = 0; step < std::abs(steps); ++step) Key(list, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
  Key(list, Qt::Key_Return);
  // The list closed too: a click while it is still up would only close it.
  return ProcessEventsUntil(
      [&] { return box.currentIndex() == before + steps && QApplication::activePopupWidget() == nullptr; });
}

namespace {

// The window system gives its focus only to a window that has not got it, and a window keeps it while it is
// hidden and shown again (closed and opened again, or given another frame): asked, such a window never becomes
// active again. A window of the test's own takes the focus first, as a click elsewhere would.
void TakeFocusAway() {
  // A local, so it is destroyed once the wait ends; a 1×1 frameless tool window stays out of the
  // way.
  QWindow elsewhere;
  elsewhere.setFlags(Qt::Tool | Qt::FramelessWindowHint);
  elsewhere.setGeometry(0, 0, 1, 1);
  elsewhere.show();
  // The outcome is ignored: Activate asks again on its next poll either way.
  static_cast<void>(ProcessEventsUntil([&] { return QGuiApplication::focusWindow() == &elsewhere; }));
}

}  // namespace

bool Activate(QWidget& window) {
  QWidget& top = *window.window();
  return ProcessEventsUntil([&] {
    if (QApplication::activeWindow() == &top) return true;
    // Only when the focus already sits on this very window without it being active; otherwise
    // activateWindow alone is asked again on each poll.
    if (QGuiApplication::focusWindow() == top.windowHandle()) TakeFocusAway();
    top.activateWindow();
    return false;
  });
}

bool Touch(QWidget& widget) {
  if (!Activate(widget)) return false;
  Click(widget);
  return true;
}

QWidget* ShownWindow(const QString& title) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible() && widget->windowTitle() == title) return widget;
  return nullptr;
}

bool ChooseMenu(QMenuBar& bar, QMenu& popup, QAction& command) {
  Click(bar, bar.actionGeometry(popup.menuAction()).center());
  // The command's geometry is only usable once the popup shows, so the second click waits for it.
  if (!ProcessEventsUntil([&] { return popup.isVisible(); })) return false;
  Click(popup, popup.actionGeometry(&command).center());
  return ProcessEventsUntil([&] { return !popup.isVisible(); });
}

bool ChooseMain(CQRVBaseDlg& main, const char* popupTitle, int command) {
  QMenu* popup = main.MenuBar()->Popup(popupTitle);
  QAction* action = main.MenuBar()->Action(command);
  // An unknown popup title or command id gives false without any click.
  return popup != nullptr && action != nullptr && qrv::test::ChooseMenu(*main.MenuBar(), *popup, *action);
}

// File > Login, the Engineer chosen, the password typed on the keyboard window the edit opens, then Login. A
// station that starts logged in shows LogOut instead: the engineer logs out first.
std::string LoginAsEngineer(CQRVBaseDlg& main, bool* loggedOut) {
  // The password a fresh station seeds the Engineer's with.
  const std::string typed = port::ini::ReadString(port::ProgramFolder() + "/Config/QRV_Config.ini", "LOGIN", "INIT_Engineer", "0");
  // Each step overwrites this before it is tried, so a failure reports the step it stopped at; it
  // stays as set here if the dialog is never seen.
  std::string missed = "the login dialog did not open";
  const qrv::test::ModalWatch login([&](QDialog& dialog) {
    auto* user = Child<QComboBox>(&dialog, "User");
    auto* password = Child<QLineEdit>(&dialog, "Password");
    auto* button = Child<QWidget>(&dialog, "Login");
    auto* logout = Child<QWidget>(&dialog, "LogOut");
    // A missing child leaves the message saying the dialog did not open.
    if (user == nullptr || password == nullptr || button == nullptr || logout == nullptr) return;
    // A disabled user box marks a station that is already logged in.
    if (!user->isEnabled()) {
      Click(*logout);
      *loggedOut = true;
      missed.clear();
      return;
    }
    missed = "the Engineer entry was not chosen";
    // The Engineer is taken as index 2: from current 0 this moves +2, from current 3 it moves −1.
    if (!ChooseEntry(*user, 2 - user->currentIndex())) return;
    // This watch has to exist before Touch, because the keyboard dialog opens as soon as the edit
    // takes the focus.
    const qrv::test::ModalWatch keyboard([&](QDialog& keys) {
      Type(keys, typed.c_str());
      Key(keys, Qt::Key_Return);
    });
    // The edit opens the keyboard when a touch gives it the focus.
    missed = "the login window never became active";
    if (!Touch(*password)) return;
    missed = "the password was not typed";
    if (!ProcessEventsUntil(
            [&] { return password->text() == QString::fromStdString(typed) && QApplication::activeModalWidget() == &dialog; })) {
      const QWidget* modal = QApplication::activeModalWidget();
      missed += " (the keyboard " + std::string(keyboard.Acted() ? "came" : "never came") + ", " +
                std::to_string(password->text().size()) + " characters typed, modal window " +
                (modal != nullptr ? modal->windowTitle().toStdString() : std::string("none")) + ")";
      return;
    }
    Click(*button);
    // A dialog still shown after Login counts as a refusal.
    missed = qrv::test::ProcessEventsUntil([&] { return !dialog.isVisible(); }) ? "" : "the login was refused";
  });
  if (!ChooseMain(main, "File", menu_table::kLogin)) return "File > Login was not chosen";
  // The outer watch must have acted, and every modal window must be gone.
  if (!qrv::test::ProcessEventsUntil([&] { return login.Acted() && QApplication::activeModalWidget() == nullptr; }))
    return "the login dialog stayed";
  return missed;
}

CQRVBaseDlg* RunningMainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<CQRVBaseDlg*>(widget);
    // The site-panel check passes over a main window that is visible before its panel exists.
    if (window != nullptr && window->isVisible() && window->SitePanel() != nullptr) return window;
  }
  return nullptr;
}

bool GiveEveryLevelAllRights(const std::string& station) {
  const std::string config = station + "/Config/QRV_Config.ini";
  std::vector<const MenuPopup*> groups;
  for (const auto* menu : {&menu_table::MainMenu(), &menu_table::PanelMenu()})
    for (const MenuPopup& group : *menu) groups.push_back(&group);
  groups.push_back(&menu_table::ItemListMenu());
  bool written = true;
  // Each group gets one "1;" per command under the MENU_ENABLE key made of the level plus its
  // rightsKey; for example, 3 commands at EN_ give "1;1;1;". With &=, one failed write makes the
  // result false, and the remaining writes still run.
  for (const char* level : {"OP_", "MT_", "EN_"}) {
    for (const MenuPopup* group : groups) {
      std::string flags;
      for (std::size_t i = 0; i < group->Commands().size(); ++i) flags += "1;";
      written &= port::ini::WriteString(config, "MENU_ENABLE", (std::string(level) + group->rightsKey).c_str(),
                                        flags.c_str());
    }
  }
  return written;
}

void RunStationInProcess(void (*scheduled)()) {
  // Static so that argc and argv stay valid for as long as the application object uses them.
  static int argc = 1;
  static char name[] = "QRVBase";
  static char* argv[] = {name, nullptr};
  // Registered before the application is constructed, so that construction runs the routine.
  qAddPreRoutine(scheduled);
  // ASSERT_TRUE returns from this function on failure, so the station never starts without the
  // bypass value.
  ASSERT_TRUE(port::registry::WriteDword(port::registry::Root::CurrentUser, "Software\\QRV\\Platform\\SYSTEM\\",
                                         "SystemVersionByPass", 1));
  CQRVBaseApp app(argc, argv);
  // InitInstance runs the station's own start-up and is expected to return 0.
  EXPECT_EQ(app.InitInstance(), 0);
}

}  // namespace qrv::test
