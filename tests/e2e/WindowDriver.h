#pragma once
// The operator's hands on a station that the test's own program file runs in-process: clicks and menu picks
// go through the window system (QTest events on each window's QWindow), so a window that a modal one blocks
// drops them as it drops a person's clicks.
#include <QPoint>
#include <QString>
#include <QWidget>
#include <string>

class CQRVBaseDlg;
class QAction;
class QComboBox;
class QMenu;
class QMenuBar;

namespace qrv::test {

QWindow* WindowOf(QWidget& widget);
// The point of the widget in its top-level window's coordinates.
QPoint InWindow(QWidget& widget, QPoint pos);
void Click(QWidget& widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton);
void Click(QWidget& widget);
void Key(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
// The characters typed one by one into the window that has the focus.
void Type(QWidget& window, const char* text);
// A combo box's entry `steps` below the current one (above it when negative), chosen in its opened list with
// the arrow keys; true once the entry is chosen and the list has closed.
[[nodiscard]] bool ChooseEntry(QComboBox& box, int steps);

// Makes the widget's window the active one and waits until the application has it so, asking again while it has
// not: the activation a window gets as it shows can come late on a busy machine, and a popup that opens and closes
// over it (a combo box's list) leaves no window active. Only the active window gives its widgets the focus that a
// touch or a Tab gives.
[[nodiscard]] bool Activate(QWidget& window);
// A touch on a widget that takes the focus: its window made active (Activate), then the click, whose focus then
// comes at once; false when the window could not be made active.
[[nodiscard]] bool Touch(QWidget& widget);

// The visible top-level window with that title, or null.
QWidget* ShownWindow(const QString& title);

template <typename T>
T* Child(QWidget* window, const char* name) {
  return window != nullptr ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// The popup's title clicked on the menu bar, then the command in the opened popup.
[[nodiscard]] bool ChooseMenu(QMenuBar& bar, QMenu& popup, QAction& command);

// The command chosen from the main window's menu bar, as ChooseMenu does.
[[nodiscard]] bool ChooseMain(CQRVBaseDlg& main, const char* popupTitle, int command);
// File > Login, the Engineer chosen, the station's Engineer password typed on the keyboard window the password's
// edit opens, then Login; "" when done, else the step that did not happen. A station that is logged in shows
// LogOut instead: it is clicked, *loggedOut set, and the caller logs in again.
[[nodiscard]] std::string LoginAsEngineer(CQRVBaseDlg& main, bool* loggedOut);

// The station's main window once it shows with its site panel; null before.
CQRVBaseDlg* RunningMainWindow();

// Every command of both menu bars and of the item list's menu, for every login level.
[[nodiscard]] bool GiveEveryLevelAllRights(const std::string& station);

// Runs the station in this process through the program's own start-up; `scheduled` runs on the UI thread once
// the application exists. The test's program file stands in for the station's, whose version the model names:
// the check is waived as an engineer waives it, so a site's run reaches its items.
void RunStationInProcess(void (*scheduled)());

}  // namespace qrv::test
