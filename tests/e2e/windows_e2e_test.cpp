// Every window the operator opens in a running station takes input. The test's own program file starts the
// station in-process through the program's start-up, from a station folder it is copied into; once the main
// window runs, the operator's steps go through the window system (WindowDriver.h). The board-call log left open
// at INFO while a handler tests on every site neither holds the results back nor keeps the windows from
// answering.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BaseDraw.h"
#include "CommandMenuBar.h"
#include "DynamicDlg.h"
#include "FontStatic.h"
#include "MenuTable.h"
#include "QRVBaseDlg.h"
#include "SiteCtrl.h"
#include "SimModelStation.h"
#include "StationRun.h"
#include "StationSetup.h"
#include "WindowDriver.h"
#include "handler/handler_peer.h"
#include "port/ini.h"
#include "port/module.h"
#include "port/text.h"
#include "protocol_packet.h"
#include "qrv_test/modal_driver.h"
#include "qrv_test/screenshot.h"
#include "qrv_test/station_folder.h"

using namespace std::chrono_literals;

namespace {

constexpr char kInStation[] = "QRV_WINDOWS_TEST_IN_STATION";
constexpr char kShows[] = "shows it";
// The settings-grid row the engineer changes, and what is typed: a grab time-out, which leaves the module's
// picture as it was for the site tests that follow.
constexpr char kTypedKey[] = "QRV_SENSOR_TIME_OUT";
constexpr char kTypedValue[] = "4321";
constexpr auto kRunTimeout = 240s;

// ---- the operator's hands: events through the window system

using qrv::test::Child;
using qrv::test::ChooseMenu;
using qrv::test::Click;
using qrv::test::InWindow;
using qrv::test::ShownWindow;
using qrv::test::Activate;
using qrv::test::Touch;
using qrv::test::WindowOf;

using qrv::test::ChooseEntry;
using qrv::test::Key;
using qrv::test::Type;

void DoubleClick(QWidget& widget, QPoint pos) {
  if (QWindow* window = WindowOf(widget)) QTest::mouseDClick(window, Qt::LeftButton, {}, InWindow(widget, pos));
}

// The steps of a row's opening and input that did not happen. The row's outcome line names them: a row whose
// step failed must not pass on a state its window already showed before the step.
std::string& MissedSteps() {
  static std::string missed;
  return missed;
}
void Step(bool done, const std::string& step) {
  if (!done) MissedSteps() += step + " did not happen; ";
}

// ---- the station as the test finds it

struct Station {
  CQRVBaseDlg& main;
  DynamicDlg& panel;
};

// The popup's title clicked on the menu bar, then the command; a modal window the command opens is worked
// by the row's watch before this returns.
void ChooseFromBar(CommandMenuBar* bar, const char* popupTitle, int command) {
  QMenu* popup = bar != nullptr ? bar->Popup(popupTitle) : nullptr;
  QAction* action = bar != nullptr ? bar->Action(command) : nullptr;
  Step(popup != nullptr && action != nullptr && ChooseMenu(*bar, *popup, *action),
       std::string("the command ") + std::to_string(command) + " from " + popupTitle);
}

std::function<void(Station&)> MainCommand(const char* popupTitle, int command) {
  return [=](Station& s) { ChooseFromBar(s.main.MenuBar(), popupTitle, command); };
}
std::function<void(Station&)> PanelCommand(const char* popupTitle, int command) {
  return [=](Station& s) { ChooseFromBar(s.panel.PanelMenuBar(), popupTitle, command); };
}

constexpr char kHardwareTitle[] = "HW_Velkara_LPDP";
constexpr char kProtocolTitle[] = "QTS Tester";

const auto OpenHardware = MainCommand("Base Spec", menu_table::kHardware);

// From the hardware setup, as the engineer goes on from there.
std::function<void(Station&)> FromHardware(const char* button) {
  return [button](Station& s) {
    OpenHardware(s);
    Step(qrv::test::ProcessEventsUntil([] { return ShownWindow(kHardwareTitle) != nullptr; }),
         "the hardware setup's opening");
    if (auto* open = Child<QAbstractButton>(ShownWindow(kHardwareTitle), button)) Click(*open);
  };
}

// From the protocol window's Map menu.
std::function<void(Station&)> FromProtocolMap(const char* command) {
  return [command](Station& s) {
    MainCommand("Base Spec", menu_table::kProtocol)(s);
    Step(qrv::test::ProcessEventsUntil([] { return ShownWindow(kProtocolTitle) != nullptr; }),
         "the protocol window's opening");
    QWidget* protocol = ShownWindow(kProtocolTitle);
    auto* bar = protocol != nullptr ? protocol->findChild<QMenuBar*>() : nullptr;
    QMenu* map = bar != nullptr ? bar->findChild<QMenu*>() : nullptr;
    if (map == nullptr) return;
    for (QAction* action : map->actions())
      if (action->text() == QLatin1String(command)) Step(ChooseMenu(*bar, *map, *action), std::string("Map > ") + command);
  };
}

std::string Texts(const QListWidget* list) {
  std::string texts;
  for (int row = 0; list != nullptr && row < list->count(); ++row) texts += list->item(row)->text().toStdString() + " | ";
  return texts;
}

bool Lists(const QListWidget* list, const QString& text) {
  for (int row = 0; list != nullptr && row < list->count(); ++row)
    if (list->item(row)->text().contains(text)) return true;
  return false;
}

// The settings grid's row of the typed key; -1 when none.
int TypedSpecRow(const QTableWidget& grid) {
  for (int row = 0; row < grid.rowCount(); ++row) {
    const QTableWidgetItem* key = grid.item(row, 1);
    if (key != nullptr && key->text() == QLatin1String(kTypedKey)) return row;
  }
  return -1;
}

std::string SensorValueOfRow(Station& s, QWidget& setup) {
  const auto* grid = Child<QTableWidget>(&setup, "7003");
  const int row = grid != nullptr ? TypedSpecRow(*grid) : -1;
  if (row < 0) return std::string("<no row ") + kTypedKey + ">";
  return port::ini::ReadString(s.panel.GetSensorPath(), grid->item(row, 0)->text().toStdString().c_str(),
                               grid->item(row, 1)->text().toStdString().c_str(), "<missing>");
}

// The engineer double-clicks the value, types over it, confirms and saves.
void TypeIntoSpecGridAndSave(QWidget& setup) {
  auto* grid = Child<QTableWidget>(&setup, "7003");
  const int row = grid != nullptr ? TypedSpecRow(*grid) : -1;
  if (row < 0) return;
  grid->scrollToItem(grid->item(row, 2));
  DoubleClick(*grid->viewport(), grid->visualItemRect(grid->item(row, 2)).center());
  const QModelIndex cell = grid->model()->index(row, 2);
  if (!qrv::test::ProcessEventsUntil([&] { return grid->indexWidget(cell) != nullptr; })) return;
  Key(setup, Qt::Key_A, Qt::ControlModifier);
  Type(setup, kTypedValue);
  Key(setup, Qt::Key_Return);
  if (auto* save = Child<QAbstractButton>(&setup, "7007")) Click(*save);
}

bool Enlarged(const CQRVBaseDlg& main) {
  return main.isVisible() && main.isMaximized() && main.windowFlags().testFlag(Qt::FramelessWindowHint);
}
bool Tiled(const CQRVBaseDlg& main) {
  return main.isVisible() && !main.isMaximized() && !main.windowFlags().testFlag(Qt::FramelessWindowHint) &&
         main.windowFlags().testFlag(Qt::WindowTitleHint);
}
std::string MainWindowState(const CQRVBaseDlg& main) {
  return "visible=" + std::to_string(main.isVisible()) + " maximised=" + std::to_string(main.isMaximized()) +
         " frameless=" + std::to_string(main.windowFlags().testFlag(Qt::FramelessWindowHint));
}
void DoubleClickView(Station& s) {
  if (CBaseDraw* view = s.main.SiteView(0)) DoubleClick(*view, view->rect().center());
}

// screens/windows_e2e_<the text in letters and digits>.png
std::string ScreenName(const char* text) {
  std::string name = "windows_e2e_";
  for (const char* c = text; *c != '\0'; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c)) != 0)
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    else if (name.back() != '_')
      name += '_';
  return name;
}

// ---- the item list's right-click menu on site A

constexpr char kSpecItemDll[] = "InitMemoryItem.dll";
constexpr char kSpecItemTitle[] = "QRV Init";

CSiteCtrl* SiteAList(Station& s) { return s.panel.ItemList(0); }

int RowOfDll(const CSiteCtrl& list, const char* dll) {
  for (int row = 0; row < list.rowCount(); ++row)
    if (list.GetItemText(row, CSiteCtrl::kColDll) == QLatin1String(dll)) return row;
  return -1;
}

// The row selected with a left click, then the right button pressed on it. The menu runs its own loop inside
// the press, so the pick is scheduled before the press and works the menu from there; a menu the pick leaves
// open is closed, so a failed pick never leaves the test waiting.
[[nodiscard]] bool RightClickRow(CSiteCtrl& list, int row, const std::function<void(QMenu&)>& pick) {
  QWidget& viewport = *list.viewport();
  QWindow* window = WindowOf(viewport);
  if (window == nullptr || row < 0 || row >= list.rowCount()) return false;
  const QModelIndex cell = list.model()->index(row, CSiteCtrl::kColItem);
  list.scrollTo(cell);
  const QPoint at = list.visualRect(cell).center();
  Click(viewport, at);
  if (!qrv::test::ProcessEventsUntil([&] { return list.GetSelectionMark() == row; })) return false;
  bool picked = false;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu.isNull() || !menu->isVisible()) return;
    watch.stop();
    picked = true;
    pick(*menu);
    if (!menu.isNull() && menu->isVisible()) menu->close();
  });
  watch.start();
  QTest::mousePress(window, Qt::RightButton, {}, InWindow(viewport, at));
  QTest::mouseRelease(window, Qt::RightButton, {}, InWindow(viewport, at));
  return qrv::test::ProcessEventsUntil([&] { return picked; });
}

// The command clicked in the opened menu, pictured first.
std::function<void(QMenu&)> PickCommand(const char* command) {
  return [command](QMenu& menu) {
    qrv::test::SaveScreenshot(menu, ScreenName((std::string("item list menu ") + command).c_str()));
    for (QAction* action : menu.actions())
      if (action->text() == QLatin1String(command)) Click(menu, menu.actionGeometry(action).center());
  };
}

// The command on the row of `dll` in site A's list.
void ItemListCommand(Station& s, const char* dll, const char* command) {
  CSiteCtrl* list = SiteAList(s);
  Step(list != nullptr && RightClickRow(*list, RowOfDll(*list, dll), PickCommand(command)),
       std::string("the item list's ") + command + " on " + dll);
}

// Every row of site A's list: its library, code, result and message.
std::string SiteARows(Station& s) {
  const CSiteCtrl* list = SiteAList(s);
  if (list == nullptr) return "<no list>";
  std::string rows;
  for (int row = 0; row < list->rowCount(); ++row) {
    for (const int column : {CSiteCtrl::kColDll, CSiteCtrl::kColCode, CSiteCtrl::kColResult, CSiteCtrl::kColErrorMsg})
      rows += list->GetItemText(row, column).toStdString() + " ";
    rows += "| ";
  }
  return rows;
}

bool SiteAPassed(Station& s) {
  const CSiteCtrl* list = SiteAList(s);
  if (list == nullptr || list->rowCount() == 0) return false;
  for (int row = 0; row < list->rowCount(); ++row)
    if (list->GetItemText(row, CSiteCtrl::kColResult) != QLatin1String("PASS")) return false;
  return true;
}

std::string CaptureShown(Station& s) {
  const CBaseDraw* view = s.main.SiteView(0);
  return view == nullptr ? std::string("<no view>")
                         : "captured=" + std::to_string(view->CapturedImage()) + " name=" + view->CaptureName();
}

std::string ItemNameOfRow(Station& s, const char* dll) {
  const CSiteCtrl* list = SiteAList(s);
  const int row = list != nullptr ? RowOfDll(*list, dll) : -1;
  return row < 0 ? std::string() : list->GetItemText(row, CSiteCtrl::kColItem).toStdString();
}

// ---- the inputs and the states most rows share

using Input = std::function<void(Station&, QWidget&)>;
using Shows = std::function<bool(Station&, QWidget&)>;
using Seen = std::function<std::string(Station&, QWidget&)>;

// The window's focus moved from its first button to the second by Tab.
Shows FocusOn(const char* id) {
  return [id](Station&, QWidget& w) {
    const QWidget* focus = w.focusWidget();
    return focus != nullptr && focus->objectName() == QLatin1String(id);
  };
}
Seen FocusName() {
  return [](Station&, QWidget& w) {
    const QWidget* focus = w.focusWidget();
    return "focus on " + (focus == nullptr ? std::string("nothing") : focus->objectName().toStdString());
  };
}

Input ClickOn(const char* id) {
  return [id](Station&, QWidget& w) {
    if (auto* control = Child<QWidget>(&w, id)) Click(*control);
  };
}
// A check box or radio button clicked on its box, as a person aims.
Input TickOn(const char* id) {
  return [id](Station&, QWidget& w) {
    if (auto* box = Child<QAbstractButton>(&w, id)) Click(*box, QPoint(8, box->height() / 2));
  };
}
Shows IsChecked(const char* id) {
  return [id](Station&, QWidget& w) {
    const auto* box = Child<QAbstractButton>(&w, id);
    return box != nullptr && box->isChecked();
  };
}
Seen CheckedText(const char* id) {
  return [id](Station&, QWidget& w) {
    const auto* box = Child<QAbstractButton>(&w, id);
    return box == nullptr ? std::string("<no ") + id + ">" : "checked=" + std::to_string(box->isChecked());
  };
}

QTabBar* TabBarOf(QWidget& w, const char* id) {
  if (auto* tabs = Child<QTabWidget>(&w, id)) return tabs->tabBar();
  return Child<QTabBar>(&w, id);
}
// The second tab's caption clicked.
Input SecondTab(const char* id) {
  return [id](Station&, QWidget& w) {
    if (QTabBar* bar = TabBarOf(w, id); bar != nullptr && bar->count() > 1) Click(*bar, bar->tabRect(1).center());
  };
}
Shows OnSecondTab(const char* id) {
  return [id](Station&, QWidget& w) {
    const QTabBar* bar = TabBarOf(w, id);
    return bar != nullptr && bar->currentIndex() == 1;
  };
}
Seen TabText(const char* id) {
  return [id](Station&, QWidget& w) {
    const QTabBar* bar = TabBarOf(w, id);
    return bar == nullptr ? std::string("<no ") + id + ">"
                          : "tab " + std::to_string(bar->currentIndex()) + " of " + std::to_string(bar->count());
  };
}

Input NextEntry(const char* id) {
  return [id](Station&, QWidget& w) {
    auto* box = Child<QComboBox>(&w, id);
    Step(box != nullptr && ChooseEntry(*box, 1), std::string("the entry below in ") + id);
  };
}
// For a box that opens on its last entry.
Input EntryAbove(const char* id) {
  return [id](Station&, QWidget& w) {
    auto* box = Child<QComboBox>(&w, id);
    Step(box != nullptr && ChooseEntry(*box, -1), std::string("the entry above in ") + id);
  };
}
Shows OnEntry(const char* id, int index) {
  return [=](Station&, QWidget& w) {
    const auto* box = Child<QComboBox>(&w, id);
    return box != nullptr && box->currentIndex() == index;
  };
}
Seen EntryText(const char* id) {
  return [id](Station&, QWidget& w) {
    const auto* box = Child<QComboBox>(&w, id);
    return box == nullptr ? std::string("<no ") + id + ">"
                          : "entry " + std::to_string(box->currentIndex()) + " of " + std::to_string(box->count());
  };
}

// The grid's first row clicked.
Input FirstRow(const char* id) {
  return [id](Station&, QWidget& w) {
    if (auto* grid = Child<QTableWidget>(&w, id); grid != nullptr && grid->rowCount() > 0)
      Click(*grid->viewport(), grid->visualRect(grid->model()->index(0, 0)).center());
  };
}
Shows OnFirstRow(const char* id) {
  return [id](Station&, QWidget& w) {
    const auto* grid = Child<QTableWidget>(&w, id);
    return grid != nullptr && grid->rowCount() > 0 && grid->selectionModel()->isRowSelected(0, {});
  };
}
Seen RowText(const char* id) {
  return [id](Station&, QWidget& w) {
    const auto* grid = Child<QTableWidget>(&w, id);
    return grid == nullptr ? std::string("<no ") + id + ">"
                           : std::to_string(grid->rowCount()) + " rows, current " + std::to_string(grid->currentRow());
  };
}

Input Escape() {
  return [](Station&, QWidget& w) { Key(w, Qt::Key_Escape); };
}
Shows Hidden() {
  return [](Station&, QWidget& w) { return !w.isVisible(); };
}
Seen Visibility() {
  return [](Station&, QWidget& w) { return "visible=" + std::to_string(w.isVisible()); };
}
// The row's input already closed the window.
void AlreadyClosed(Station&, QWidget&) {}

// The windows the engineer left open on the way, closed with Escape after the row's own.
Input EscapeWith(std::vector<const char*> openers) {
  return [openers = std::move(openers)](Station&, QWidget& w) {
    Key(w, Qt::Key_Escape);
    for (const char* title : openers)
      if (QWidget* opener = ShownWindow(title)) Key(*opener, Qt::Key_Escape);
  };
}

// A touch on the edit opens the keyboard window: the text is typed on it and Enter pressed, and the edit's
// window takes input again once the keyboard has gone.
void TouchEdit(QWidget& w, const char* id, const char* text) {
  auto* edit = Child<QWidget>(&w, id);
  if (edit == nullptr) return;
  bool typed = false;
  const qrv::test::ModalWatch keyboard([&](QDialog& dialog) {
    if (dialog.windowTitle() != QLatin1String("KeyBoard")) return;
    Type(dialog, text);
    Key(dialog, Qt::Key_Return);
    typed = true;
  });
  Step(Touch(*edit), std::string("the touch on ") + id + ", its window made active");
  Step(qrv::test::ProcessEventsUntil([&] { return typed && QApplication::activeModalWidget() == w.window(); }),
       std::string("typing ") + text + " on the keyboard window");
}

constexpr char kTypedLot[] = "7351";
constexpr char kLotRow[] = "lot number: a lot typed on its keyboard is started";

// The lot as the station holds it: its record, its model's Config.ini and the panel's lot button.
std::string LotSeen(const std::string& lot) { return "record " + lot + ", Config.ini " + lot + ", button " + lot; }
std::string StationLot(Station& s) {
  const auto* button = Child<QAbstractButton>(&s.panel, "1204");
  const std::string stored =
      port::ini::ReadString(s.panel.GetModelPath() + "/Config.ini", "LOT_NUMBER", "number", "<missing>");
  return "record " + s.panel.GetLotNumber() + ", Config.ini " + stored + ", button " +
         (button == nullptr ? std::string("<no 1204>") : button->text().toStdString());
}

// ---- one row per window: how the operator opens it, one input, the state it must show, its close

struct WindowRow {
  const char* name;
  // The window the operator's step opens, found by its title; null: the main window.
  const char* title;
  // Modal windows run their own loop inside the step that opens them: the row works them from there.
  bool modal;
  std::function<void(Station&)> open;
  Input input;
  Shows shows;
  Seen seen;
  // How the operator closes it; null: it stays, as the main window does.
  Input close;
};

const std::vector<WindowRow>& StationRows() {
  using namespace menu_table;
  static const std::vector<WindowRow> rows = {
      {"hardware setup: SDP On greys itself", kHardwareTitle, false, OpenHardware, ClickOn("7018"),
       [](Station&, QWidget& w) { return !Child<QWidget>(&w, "7018")->isEnabled(); },
       [](Station&, QWidget& w) { return "SDP On enabled=" + std::to_string(Child<QWidget>(&w, "7018")->isEnabled()); },
       ClickOn("7009")},
      {"hardware setup: DCR Pin On logs its line", kHardwareTitle, false, OpenHardware, ClickOn("7099"),
       [](Station&, QWidget& w) { return Lists(Child<QListWidget>(&w, "7047"), "35 Pin ON"); },
       [](Station&, QWidget& w) { return "SDP log: " + Texts(Child<QListWidget>(&w, "7047")); }, Escape()},
      {"hardware setup: a value typed into the settings grid and saved reaches Sensor.ini", kHardwareTitle, false,
       OpenHardware, [](Station&, QWidget& w) { TypeIntoSpecGridAndSave(w); },
       [](Station& s, QWidget& w) { return SensorValueOfRow(s, w) == kTypedValue; },
       [](Station& s, QWidget& w) { return "Sensor.ini holds " + SensorValueOfRow(s, w); }, ClickOn("7009")},
      {"board-call log: INFO logs the board calls", "Brisca3 Single Encapsulation", false, FromHardware("7098"),
       [](Station& s, QWidget& w) {
         auto* level = Child<QComboBox>(&w, "4008");
         Step(level != nullptr && ChooseEntry(*level, 1), "the level's next entry");
         // A board call from the board-function panel.
         FromHardware("7069")(s);
         Step(qrv::test::ProcessEventsUntil([] { return ShownWindow("V5 & Brisca Function") != nullptr; }),
              "the board-function panel's opening");
         if (QWidget* functions = ShownWindow("V5 & Brisca Function")) Click(*Child<QWidget>(functions, "7083"));
       },
       [](Station&, QWidget& w) { return Child<QListWidget>(&w, "4006")->count() > 0; },
       [](Station&, QWidget& w) {
         return "level=" + Child<QComboBox>(&w, "4008")->currentText().toStdString() +
                " lines: " + Texts(Child<QListWidget>(&w, "4006"));
       },
       EscapeWith({"V5 & Brisca Function", kHardwareTitle})},
      {"board-function panel: DeviceDataFormat logs its line", "V5 & Brisca Function", false, FromHardware("7069"),
       ClickOn("7079"),
       [](Station&, QWidget&) { return Lists(Child<QListWidget>(ShownWindow(kHardwareTitle), "7047"), "[DeviceDataFormat]"); },
       [](Station&, QWidget&) { return "SDP log: " + Texts(Child<QListWidget>(ShownWindow(kHardwareTitle), "7047")); },
       EscapeWith({kHardwareTitle})},
      {"software spec: the check box checks", "Software Spec", false, MainCommand("Base Spec", kSoftware),
       TickOn("10005"), IsChecked("10005"), CheckedText("10005"), ClickOn("2")},
      {"software spec from the hardware setup: the check box checks", "Software Spec", false, FromHardware("7049"),
       TickOn("10005"), IsChecked("10005"), CheckedText("10005"), EscapeWith({kHardwareTitle})},
      // After the hardware setup's rows: what the setup window left on site A's board is what its test finds.
      {"item list's Spec: the item's own settings window takes Tab", kSpecItemTitle, false,
       [](Station& s) { ItemListCommand(s, kSpecItemDll, "Spec"); },
       [](Station&, QWidget& w) { Key(w, Qt::Key_Tab); }, FocusOn("15000"), FocusName(), ClickOn("3")},
      {"item list's Before Image: the site's view shows the row's capture", nullptr, false, [](Station&) {},
       [](Station& s, QWidget&) { ItemListCommand(s, kSpecItemDll, "Before Image"); },
       [](Station& s, QWidget&) {
         const CBaseDraw* view = s.main.SiteView(0);
         return view != nullptr && view->CapturedImage() && view->CaptureName() == ItemNameOfRow(s, kSpecItemDll) &&
                !view->CaptureName().empty();
       },
       [](Station& s, QWidget&) { return CaptureShown(s) + ", row's item " + ItemNameOfRow(s, kSpecItemDll); },
       nullptr},
      // The module streams, is measured and passes: the setup window left site A's board as its test needs it.
      {"item list's Site Test: the site tests its items", nullptr, false, [](Station&) {},
       [](Station& s, QWidget&) { ItemListCommand(s, kSpecItemDll, "Site Test"); },
       [](Station& s, QWidget&) { return SiteAPassed(s); },
       [](Station& s, QWidget&) {
         return "rows " + SiteARows(s) + "site label " + s.panel.ResultLabel(0)->text().toStdString();
       }, nullptr},
      {"protocol window: Escape closes it", kProtocolTitle, false, MainCommand("Base Spec", kProtocol), Escape(),
       Hidden(), Visibility(), AlreadyClosed},
      {"protocol window's Map > Mes: the second board's tab shows", "MES", false, FromProtocolMap("Mes"),
       SecondTab("4080"), OnSecondTab("4080"), TabText("4080"), EscapeWith({kProtocolTitle})},
      // It opens on the model's draw mode, the first entry.
      {"config: the draw mode takes the next entry", "Config", true, MainCommand("File", kConfig), NextEntry("1215"),
       OnEntry("1215", 1), EntryText("1215"), Escape()},
      {"platform memory: a row selects", "Platform Memory", false, MainCommand("Base Spec", kPfMemory), FirstRow("List"),
       OnFirstRow("List"), RowText("List"), Escape()},
      {"dll manager: the second site's tab shows", "Dll Manager", true, MainCommand("Item Manager", kDllManager),
       SecondTab("1210"), OnSecondTab("1210"), TabText("1210"), Escape()},
      {"item spec: the second tab shows", "Spec Setting", false, MainCommand("Item Manager", kItemSpec),
       SecondTab("1219"), OnSecondTab("1219"), TabText("1219"), Escape()},
      {"cycle manager: the second site's tab shows", "Cycle Manager", true, MainCommand("Item Manager", kCycleManager),
       SecondTab("1221"), OnSecondTab("1221"), TabText("1221"), ClickOn("2")},
      {"cycle spec: the second site's tab shows", "Cycle Spec", false, MainCommand("Item Manager", kCycleSpec),
       SecondTab("1221"), OnSecondTab("1221"), TabText("1221"), Escape()},
      {"test log info: the second site's tab shows", "Test Log", false, MainCommand("Item Manager", kTestLogInfo),
       SecondTab("1221"), OnSecondTab("1221"), TabText("1221"), Escape()},
      {"error code edit: a library row selects", "Error Code", true, MainCommand("Item Manager", kErrorCodeEdit),
       FirstRow("1245"), OnFirstRow("1245"), RowText("1245"), Escape()},
      {"list log: the second site's tab shows", "List Log", false, MainCommand("View", kShowListBox), SecondTab("1221"),
       OnSecondTab("1221"), TabText("1221"), Escape()},
      {"communication: the keyboard option checks", "Communication", true, MainCommand("Test Option", kCommunication),
       TickOn("1121"), IsChecked("1121"), CheckedText("1121"), ClickOn("2")},
      {"test mode: the aging mode is chosen", "Test Mode", true, MainCommand("Test Option", kTestMode), TickOn("1026"),
       IsChecked("1026"), CheckedText("1026"), ClickOn("2")},
      // It opens on its release mode, the last entry.
      {"platform log: the mode takes the debug entry", "QRV Platform Log", false, MainCommand("About", kPlatformLog),
       EntryAbove("1227"), OnEntry("1227", 0), EntryText("1227"), Escape()},
      {"controller setting: the para standard is chosen", "Controller Setting", false,
       PanelCommand("UI Manager", kControllerSetting), TickOn("1238"), IsChecked("1238"), CheckedText("1238"),
       ClickOn("2")},
      {"current library: a library row selects", "Current Dll Loadlibrary", false,
       PanelCommand("Library", kCurrentLibrary), FirstRow("1232"), OnFirstRow("1232"), RowText("1232"), Escape()},
      {kLotRow, "Lot Number", true,
       PanelCommand("Setting", kLotNumber),
       [](Station&, QWidget& w) {
         TouchEdit(w, "1042", kTypedLot);
         // Pictured with the typed lot: Start closes the window.
         qrv::test::SaveScreenshot(w, ScreenName(kLotRow));
         if (auto* start = Child<QWidget>(&w, "1")) Click(*start);
       },
       [](Station&, QWidget& w) {
         return static_cast<QDialog&>(w).result() == QDialog::Accepted &&
                Child<QLineEdit>(&w, "1042")->text() == QLatin1String(kTypedLot);
       },
       [](Station&, QWidget& w) {
         return "result " + std::to_string(static_cast<QDialog&>(w).result()) + ", edit " +
                Child<QLineEdit>(&w, "1042")->text().toStdString();
       },
       AlreadyClosed},
      // The panel takes the lot once the window's loop has returned.
      {"lot number: the station stores the typed lot and the panel's lot button shows it", "Site Panel", false,
       [](Station&) {}, [](Station&, QWidget&) {}, [](Station& s, QWidget&) { return StationLot(s) == LotSeen(kTypedLot); },
       [](Station& s, QWidget&) { return StationLot(s); }, nullptr},
      {"about: Escape closes it", "Tarvesta System", true, MainCommand("About", kAbout), Escape(),
       Hidden(), Visibility(), AlreadyClosed},
      {"login: LogOut takes the station back to the operator", "Login", true, MainCommand("File", kLogin),
       ClickOn("LogOut"),
       // The panel takes the login from the window once its loop has returned; the window shows it first.
       [](Station&, QWidget& w) {
         return !w.isVisible() && !Child<QWidget>(&w, "LogOut")->isEnabled() && Child<QWidget>(&w, "Login")->isEnabled();
       },
       [](Station&, QWidget& w) {
         return "visible=" + std::to_string(w.isVisible()) +
                " LogOut enabled=" + std::to_string(Child<QWidget>(&w, "LogOut")->isEnabled());
       },
       AlreadyClosed},
      {"main window: a view's double click enlarges it without the caption", nullptr, false, [](Station&) {},
       [](Station& s, QWidget&) { DoubleClickView(s); }, [](Station& s, QWidget&) { return Enlarged(s.main); },
       [](Station& s, QWidget&) { return MainWindowState(s.main); }, nullptr},
      {"main window: a second double click gives the caption back", nullptr, false, [](Station&) {},
       [](Station& s, QWidget&) { DoubleClickView(s); }, [](Station& s, QWidget&) { return Tiled(s.main); },
       [](Station& s, QWidget&) { return MainWindowState(s.main); }, nullptr},
  };
  return rows;
}

// A station whose boards do not open: the hardware library raises its setup dialog by itself.
const std::vector<WindowRow>& BoardsFailRows() {
  static const std::vector<WindowRow> rows = {
      {"setup dialog raised when the boards fail: DCR Pin On logs its line", kHardwareTitle, false, [](Station&) {},
       ClickOn("7099"), [](Station&, QWidget& w) { return Lists(Child<QListWidget>(&w, "7047"), "35 Pin ON"); },
       [](Station&, QWidget& w) { return "SDP log: " + Texts(Child<QListWidget>(&w, "7047")); }, ClickOn("7009")},
  };
  return rows;
}

constexpr char kStationRows[] = "station";
constexpr char kBoardsFailRows[] = "boards fail";

const std::vector<WindowRow>& Rows(const std::string& table) {
  return table == kBoardsFailRows ? BoardsFailRows() : StationRows();
}

std::string RowLine(const WindowRow& row, const std::string& outcome) {
  return std::string("window row [") + row.name + "]: " + outcome;
}

// The input to the window made active, as the operator works the window in front; the state, a picture of it,
// and the close. A window the input closes is pictured as it opened.
std::string WorkWindow(Station& s, const WindowRow& row, QWidget& opened) {
  QPointer<QWidget> window = &opened;
  if (!Activate(*window)) return "never became active";
  qrv::test::SaveScreenshot(*window, ScreenName(row.name));
  row.input(s, *window);
  const bool shown = qrv::test::ProcessEventsUntil([&] { return !window.isNull() && row.shows(s, *window); });
  if (window.isNull()) return "the window went away";
  if (window->isVisible()) qrv::test::SaveScreenshot(*window, ScreenName(row.name));
  const std::string seen = shown ? std::string() : "shows " + row.seen(s, *window);
  if (row.close) row.close(s, *window);
  const bool closed =
      !row.close || qrv::test::ProcessEventsUntil([&] { return window.isNull() || !window->isVisible(); });
  if (!shown) return seen;
  return closed ? kShows : "did not close";
}

QWidget* RowWindow(Station& s, const WindowRow& row) {
  return row.title == nullptr ? &s.main : ShownWindow(QString::fromLatin1(row.title));
}

// A modal window is worked from inside the loop that its opening step runs.
std::string RunModalRow(Station& s, const WindowRow& row) {
  std::string outcome = "did not open";
  bool acted = false;
  const qrv::test::ModalWatch watch([&](QDialog& dialog) {
    acted = true;
    outcome = dialog.windowTitle() == QLatin1String(row.title)
                  ? WorkWindow(s, row, dialog)
                  : "opened \"" + dialog.windowTitle().toStdString() + "\" instead";
  });
  row.open(s);
  return qrv::test::ProcessEventsUntil([&] { return acted; }) ? outcome : "did not open";
}

std::string RowOutcome(Station& s, const WindowRow& row) {
  // Each window is opened by its own command, not found where an earlier row left it.
  if (row.close && RowWindow(s, row) != nullptr) return "was shown before its command";
  if (row.modal) return RunModalRow(s, row);
  row.open(s);
  if (!qrv::test::ProcessEventsUntil([&] { return RowWindow(s, row) != nullptr; })) return "did not open";
  return WorkWindow(s, row, *RowWindow(s, row));
}

std::string RunRow(Station& s, const WindowRow& row) {
  MissedSteps().clear();
  const std::string outcome = RowOutcome(s, row);
  return MissedSteps() + outcome;
}

// Runs inside the station once its main window runs; ends it as the operator's confirmed close does.
void DriveRows() {
  CQRVBaseDlg* main = qrv::test::RunningMainWindow();
  if (main == nullptr) {
    QTimer::singleShot(100, DriveRows);
    return;
  }
  Station station{*main, *main->SitePanel()};
  for (const WindowRow& row : Rows(std::getenv(kInStation)))
    std::fprintf(stderr, "%s\n", RowLine(row, RunRow(station, row)).c_str());
  main->RequestExit();
}

// ---- the board-call log open while a handler tests on every site

constexpr char kBoardLogRun[] = "board log";
constexpr char kBoardLogTitle[] = "Brisca3 Single Encapsulation";
constexpr const char* kLevels[] = {"NONE", "INFO"};
// Ten modules on every site at each level, in passes of two: each level comes as often early in the run as
// late, so a load on the machine that grows or ebbs meanwhile weighs on both levels alike.
constexpr int kModulesPerPass = 2;
constexpr int kPassLevels[] = {0, 1, 1, 0, 0, 1, 1, 0, 0, 1};
constexpr int kModulesPerLevel = 10;
// The engineer's pace: a click on the setup window this often while the handler tests.
constexpr auto kClickEvery = 200ms;
constexpr double kInfoSlowdownLimit = 1.5;

struct HandlerPass {
  int results = 0;
  double seconds = 0;
  int clicks = 0;
  long long slowestClickMs = 0;
  std::string failures;

  HandlerPass& operator+=(const HandlerPass& pass) {
    results += pass.results;
    seconds += pass.seconds;
    clicks += pass.clicks;
    slowestClickMs = std::max(slowestClickMs, pass.slowestClickMs);
    failures += pass.failures;
    return *this;
  }
};

int SdpLogCount(QWidget& setup, const QString& text) {
  const auto* list = Child<QListWidget>(&setup, "7047");
  int count = 0;
  for (int row = 0; list != nullptr && row < list->count(); ++row) count += list->item(row)->text() == text ? 1 : 0;
  return count;
}

// DCR Pin On clicked in the setup window; its line in the SDP log is the window's answer. The time to it.
std::chrono::milliseconds ClickAnswered(QWidget& setup, std::string& failures) {
  const QString line = QStringLiteral("35 Pin ON");
  const int before = SdpLogCount(setup, line);
  const auto clicked = std::chrono::steady_clock::now();
  if (auto* button = Child<QWidget>(&setup, "7099")) Click(*button);
  if (!qrv::test::ProcessEventsUntil([&] { return SdpLogCount(setup, line) == before + 1; }))
    failures += "a click on DCR Pin On got no answer; ";
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked);
}

// Server i starts sites i and i + 4 in turn, every start after the result before, as the model's handler does.
std::string TestOnServer(int server, int port, std::atomic<int>& results) {
  handler::HandlerPeer peer;
  const std::vector<std::string> failures = qrv::test::TestSiteModules(
      peer, server, port, kModulesPerPass, [&](int, int, const std::string& result) {
        ++results;
        const std::string ret(protocol::GetPacketField(protocol::ProtocolPacket(result).Data(), "RET"));
        return ret == "1" ? std::string() : "a result of " + ret + ": " + result;
      });
  return failures.empty() ? std::string() : failures.front() + "; ";
}

// Every site tests its modules through the four handler links while the engineer clicks in the setup window.
HandlerPass RunHandlerPass(QWidget& setup) {
  const std::vector<int> ports = qrv::test::SimModelPorts(port::ProgramFolder(), qrv::test::kServers);
  HandlerPass pass;
  std::atomic<int> results = 0;
  std::atomic<int> running = qrv::test::kServers;
  std::vector<std::string> failures(ports.size());
  std::vector<std::chrono::steady_clock::time_point> ended(ports.size());
  const auto began = std::chrono::steady_clock::now();
  std::vector<std::thread> handlers;
  for (std::size_t server = 0; server < ports.size(); ++server)
    handlers.emplace_back([&, server] {
      failures[server] = TestOnServer(static_cast<int>(server), ports[server], results);
      ended[server] = std::chrono::steady_clock::now();
      --running;
    });
  while (running.load() > 0) {
    const auto next = std::chrono::steady_clock::now() + kClickEvery;
    const long long answeredMs = ClickAnswered(setup, pass.failures).count();
    pass.slowestClickMs = std::max(pass.slowestClickMs, answeredMs);
    ++pass.clicks;
    static_cast<void>(qrv::test::ProcessEventsUntil(
        [&] { return running.load() == 0 || std::chrono::steady_clock::now() >= next; }));
  }
  for (std::thread& handler : handlers) handler.join();
  for (const std::string& failure : failures) pass.failures += failure;
  pass.results = results.load();
  pass.seconds = std::chrono::duration<double>(*std::max_element(ended.begin(), ended.end()) - began).count();
  return pass;
}

std::string PassText(const HandlerPass& pass, int modules) {
  return port::Format("%d of %d results in %.1f s, %d clicks answered, the slowest in %lld ms", pass.results,
                      qrv::test::kSites * modules, pass.seconds, pass.clicks, pass.slowestClickMs);
}

// The hardware setup and its PCI Log opened as the engineer opens them and left open; the handler tests while
// the level goes between NONE and INFO.
void DriveBoardLog() {
  CQRVBaseDlg* main = qrv::test::RunningMainWindow();
  if (main == nullptr) {
    QTimer::singleShot(100, DriveBoardLog);
    return;
  }
  Station station{*main, *main->SitePanel()};
  MissedSteps().clear();
  FromHardware("7098")(station);
  Step(qrv::test::ProcessEventsUntil([] { return ShownWindow(kBoardLogTitle) != nullptr; }), "the PCI Log's opening");
  QWidget* setup = ShownWindow(kHardwareTitle);
  QWidget* log = ShownWindow(kBoardLogTitle);
  auto* level = Child<QComboBox>(log, "4008");
  auto* list = Child<QListWidget>(log, "4006");
  if (setup == nullptr || level == nullptr || list == nullptr) {
    std::fprintf(stderr, "board log: %sthe windows are not there\n", MissedSteps().c_str());
    return main->RequestExit();
  }
  HandlerPass atLevel[2];
  for (std::size_t pass = 0; pass < std::size(kPassLevels); ++pass) {
    const int wanted = kPassLevels[pass];
    if (level->currentIndex() != wanted)
      Step(ChooseEntry(*level, wanted - level->currentIndex()), std::string("the level's ") + kLevels[wanted] + " entry");
    const HandlerPass done = RunHandlerPass(*setup);
    std::fprintf(stderr, "board log pass %zu at %s: %s\n", pass, kLevels[wanted], PassText(done, kModulesPerPass).c_str());
    atLevel[wanted] += done;
  }
  Step(qrv::test::ProcessEventsUntil([&] { return list->count() > 0 && list->currentRow() == list->count() - 1; }),
       "the board-call log's last line selected");
  qrv::test::SaveScreenshot(*log, ScreenName("board call log at info under a handler"));
  for (int at = 0; at < 2; ++at)
    std::fprintf(stderr, "board log at %s: %s\n", kLevels[at], PassText(atLevel[at], kModulesPerLevel).c_str());
  std::fprintf(stderr, "board log: level %s, %d lines listed, row %d selected; %s%s%s\n",
               level->currentText().toStdString().c_str(), list->count(), list->currentRow(), MissedSteps().c_str(),
               atLevel[0].failures.c_str(), atLevel[1].failures.c_str());
  main->RequestExit();
}

void ScheduleRows() {
  const bool boardLog = std::getenv(kInStation) == std::string(kBoardLogRun);
  QTimer::singleShot(0, boardLog ? DriveBoardLog : DriveRows);
}

// Site A lists, after the model's item, an item that has its own settings window.
bool RegisterSpecItemOnSiteA(const std::string& station) {
  const std::string list = station + "/Ref/" + qrv::test::kSimModel + "/DllManager.ini";
  return port::ini::WriteString(list, "A.QRV_DLL_LOAD", "Count", "2") &&
         port::ini::WriteString(list, "A.QRV_DLL_LOAD", "1", (std::string(kSpecItemDll) + ",1,1").c_str());
}

std::string CurrentTest() {
  const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(test.test_suite_name()) + "." + test.name();
}

// Starts the test's own program file as the station, with the in-station part `table` and the extra variables;
// `errors` gets what the station wrote on standard error until it ended.
void RunStation(const std::string& table, std::map<std::string, std::string> env, std::string& errors) {
  const qrv::test::FreshStation fresh(qrv::test::FreshStation::Model::SimModule);
  ASSERT_EQ(fresh.Failure(), "");
  ASSERT_TRUE(qrv::test::GiveEveryLevelAllRights(fresh.Path()));
  if (table != kBoardLogRun) {
    ASSERT_TRUE(RegisterSpecItemOnSiteA(fresh.Path()));
  }
  env[kInStation] = table;
  qrv::test::StationProcess run(fresh.Path(), fresh.Env(env), WINDOWS_TEST_PROGRAM,
                                {"--gtest_filter=" + CurrentTest()});
  ASSERT_TRUE(run.Started());
  EXPECT_EQ(run.WaitForExit(kRunTimeout), 0) << run.Errors();
  errors = run.Errors();
}

// Starts the station with the rows of `table` and the extra variables; each row's line says it shows.
void DriveStation(const std::string& table, std::map<std::string, std::string> env) {
  std::string errors;
  ASSERT_NO_FATAL_FAILURE(RunStation(table, std::move(env), errors));
  for (const WindowRow& row : Rows(table)) {
    const std::size_t line = errors.find(RowLine(row, ""));
    ASSERT_NE(line, std::string::npos) << "the station ended before row [" << row.name << "]:\n" << errors;
    EXPECT_EQ(errors.substr(line, errors.find('\n', line) - line), RowLine(row, kShows));
  }
}

TEST(WindowsE2eTest, EveryWindowTheOperatorOpensTakesInputInTheRunningStation) {
  if (std::getenv(kInStation) != nullptr) return qrv::test::RunStationInProcess(ScheduleRows);
  DriveStation(kStationRows, {});
}

// The seconds of the level's passes, after their line is checked: every result back, clicks answered.
double LevelSeconds(const std::string& errors, const char* level) {
  const std::string head = std::string("board log at ") + level + ": ";
  const std::size_t at = errors.find(head);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no passes at " << level;
    return 0;
  }
  const std::string line = errors.substr(at, errors.find('\n', at) - at);
  int results = 0, expected = 0, clicks = 0;
  double seconds = 0;
  const int read = std::sscanf(line.c_str() + head.size(), "%d of %d results in %lf s, %d clicks", &results, &expected,
                               &seconds, &clicks);
  EXPECT_EQ(read, 4) << line;
  EXPECT_EQ(results, qrv::test::kSites * kModulesPerLevel) << line;
  EXPECT_GT(clicks, 0) << line;
  std::printf("%s\n", line.c_str());
  return seconds;
}

// Opened from the hardware setup, the board-call log is left open while the handler tests ten modules on every
// site at NONE and ten at INFO: the results come back about as fast at INFO, and the setup window answers the
// engineer's clicks all along.
TEST(WindowsE2eTest, TheBoardCallLogAtInfoHoldsNeitherTheHandlerNorTheWindows) {
  if (std::getenv(kInStation) != nullptr) return qrv::test::RunStationInProcess(ScheduleRows);
  std::string errors;
  ASSERT_NO_FATAL_FAILURE(RunStation(kBoardLogRun, {}, errors));
  const double none = LevelSeconds(errors, "NONE");
  const double info = LevelSeconds(errors, "INFO");
  EXPECT_LE(info, kInfoSlowdownLimit * none) << "at INFO " << info << " s against " << none << " s at NONE";
  const std::size_t at = errors.find("board log: level ");
  ASSERT_NE(at, std::string::npos) << errors;
  const std::string line = errors.substr(at, errors.find('\n', at) - at);
  std::printf("%s\n", line.c_str());
  int listed = 0, selected = 0;
  const char* format = "board log: level INFO, %d lines listed, row %d selected;";
  ASSERT_EQ(std::sscanf(line.c_str(), format, &listed, &selected), 2) << line;
  EXPECT_GT(listed, 0) << line;
  EXPECT_EQ(selected, listed - 1) << line;
  EXPECT_TRUE(line.ends_with("selected; ")) << "missed steps or failures: " << line;
  if (HasFailure()) ADD_FAILURE() << errors;
}

TEST(WindowsE2eTest, TheSetupDialogRaisedWhenTheBoardsFailTakesInput) {
  if (std::getenv(kInStation) != nullptr) return qrv::test::RunStationInProcess(ScheduleRows);
  // No board at all: the hardware library cannot open one.
  DriveStation(kBoardsFailRows, {{"QRV_SIM_BOARDS", "0"}});
}

}  // namespace
