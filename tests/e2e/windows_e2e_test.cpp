// Every window the operator opens in a running station takes input. The test's own program file starts the
// station in-process through the program's start-up, from a station folder it is copied into; once the main
// window runs, the operator's steps go through the window system (QTest events on each window's QWindow), so
// a window blocked by a modal one drops them as it drops a person's clicks.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <string>

#include "BaseDraw.h"
#include "CommandMenuBar.h"
#include "DynamicDlg.h"
#include "MenuTable.h"
#include "QRVBaseApp.h"
#include "QRVBaseDlg.h"
#include "SimModelStation.h"
#include "StationRun.h"
#include "StationSetup.h"
#include "port/ini.h"
#include "qrv_test/free_ports.h"
#include "qrv_test/screenshot.h"
#include "qrv_test/station_folder.h"
#include "qrv_test/temp_dir.h"

using namespace std::chrono_literals;

namespace {

constexpr char kInStation[] = "QRV_WINDOWS_TEST_IN_STATION";
constexpr char kShows[] = "shows it";
// The settings-grid row the engineer changes, and what is typed.
constexpr char kTypedValue[] = "4321";
constexpr auto kRunTimeout = 240s;

// ---- the operator's hands: events through the window system

QWindow* WindowOf(QWidget& widget) {
  QWidget* top = widget.window();
  return top != nullptr ? top->windowHandle() : nullptr;
}

QPoint InWindow(QWidget& widget, QPoint pos) { return widget.mapTo(widget.window(), pos); }

void Click(QWidget& widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
  if (QWindow* window = WindowOf(widget)) QTest::mouseClick(window, button, {}, InWindow(widget, pos));
}
void Click(QWidget& widget) { Click(widget, widget.rect().center()); }
void DoubleClick(QWidget& widget, QPoint pos) {
  if (QWindow* window = WindowOf(widget)) QTest::mouseDClick(window, Qt::LeftButton, {}, InWindow(widget, pos));
}
void Key(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  if (QWindow* handle = WindowOf(window)) QTest::keyClick(handle, key, modifiers);
}
void Type(QWidget& window, const char* text) {
  if (QWindow* handle = WindowOf(window))
    for (const char* c = text; *c != '\0'; ++c) QTest::keyClick(handle, *c);
}

QWidget* ShownWindow(const QString& title) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible() && widget->windowTitle() == title) return widget;
  return nullptr;
}

template <typename T>
T* Child(QWidget* window, const char* name) {
  return window != nullptr ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// The popup's title clicked on the menu bar, then the command in the opened popup.
bool ChooseMenu(QMenuBar& bar, QMenu& popup, QAction& command) {
  Click(bar, bar.actionGeometry(popup.menuAction()).center());
  if (!qrv::test::ProcessEventsUntil([&] { return popup.isVisible(); })) return false;
  Click(popup, popup.actionGeometry(&command).center());
  return qrv::test::ProcessEventsUntil([&] { return !popup.isVisible(); });
}

// A combo box's next entry chosen in its opened list with the arrow key.
bool ChooseNextEntry(QComboBox& box) {
  const int before = box.currentIndex();
  Click(box);
  if (!qrv::test::ProcessEventsUntil([] { return QApplication::activePopupWidget() != nullptr; })) return false;
  QWidget& list = *QApplication::activePopupWidget();
  Key(list, Qt::Key_Down);
  Key(list, Qt::Key_Return);
  return qrv::test::ProcessEventsUntil([&] { return box.currentIndex() == before + 1; });
}

// ---- the station as the test finds it

struct Station {
  CQRVBaseDlg& main;
  DynamicDlg& panel;
};

QWidget* FromMainMenu(Station& s, const char* popupTitle, int command, const char* windowTitle) {
  CommandMenuBar& bar = *s.main.MenuBar();
  QMenu* popup = bar.Popup(popupTitle);
  QAction* action = bar.Action(command);
  if (popup == nullptr || action == nullptr || !ChooseMenu(bar, *popup, *action)) return nullptr;
  qrv::test::ProcessEventsUntil([&] { return ShownWindow(windowTitle) != nullptr; });
  return ShownWindow(windowTitle);
}

QWidget* Hardware(Station& s) {
  return FromMainMenu(s, "Base Spec", menu_table::kHardware, "HW_Velkara_LPDP");
}

// From the hardware setup, as the engineer goes on from there.
QWidget* FromHardware(Station& s, const char* button, const char* windowTitle) {
  QWidget* setup = Hardware(s);
  auto* open = Child<QAbstractButton>(setup, button);
  if (open == nullptr) return nullptr;
  Click(*open);
  qrv::test::ProcessEventsUntil([&] { return ShownWindow(windowTitle) != nullptr; });
  return ShownWindow(windowTitle);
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

// The settings grid's first row with a numeric value; -1 when none.
int NumericSpecRow(const QTableWidget& grid) {
  for (int row = 0; row < grid.rowCount(); ++row) {
    const QTableWidgetItem* key = grid.item(row, 1);
    const QTableWidgetItem* value = grid.item(row, 2);
    bool number = false;
    if (key != nullptr && !key->text().isEmpty() && value != nullptr) value->text().toInt(&number);
    if (number) return row;
  }
  return -1;
}

std::string SensorValueOfRow(Station& s, QWidget& setup) {
  const auto* grid = Child<QTableWidget>(&setup, "7003");
  const int row = grid != nullptr ? NumericSpecRow(*grid) : -1;
  if (row < 0) return "<no numeric row>";
  return port::ini::ReadString(s.panel.GetSensorPath(), grid->item(row, 0)->text().toStdString().c_str(),
                               grid->item(row, 1)->text().toStdString().c_str(), "<missing>");
}

// The engineer double-clicks the value, types over it, confirms and saves.
void TypeIntoSpecGridAndSave(QWidget& setup) {
  auto* grid = Child<QTableWidget>(&setup, "7003");
  const int row = grid != nullptr ? NumericSpecRow(*grid) : -1;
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

// ---- one row per window: how it opens, one input, the state it must show

struct WindowRow {
  const char* name;
  std::function<QWidget*(Station&)> open;
  std::function<void(Station&, QWidget&)> input;
  std::function<bool(Station&, QWidget&)> shows;
  std::function<std::string(Station&, QWidget&)> seen;
};

const std::vector<WindowRow>& Rows() {
  static const std::vector<WindowRow> rows = {
      {"hardware setup: SDP On greys itself", Hardware,
       [](Station&, QWidget& w) { Click(*Child<QWidget>(&w, "7018")); },
       [](Station&, QWidget& w) { return !Child<QWidget>(&w, "7018")->isEnabled(); },
       [](Station&, QWidget& w) { return "SDP On enabled=" + std::to_string(Child<QWidget>(&w, "7018")->isEnabled()); }},
      {"hardware setup: DCR Pin On logs its line", Hardware,
       [](Station&, QWidget& w) { Click(*Child<QWidget>(&w, "7099")); },
       [](Station&, QWidget& w) { return Lists(Child<QListWidget>(&w, "7047"), "35 Pin ON"); },
       [](Station&, QWidget& w) { return "SDP log: " + Texts(Child<QListWidget>(&w, "7047")); }},
      {"hardware setup: a value typed into the settings grid and saved reaches Sensor.ini", Hardware,
       [](Station&, QWidget& w) { TypeIntoSpecGridAndSave(w); },
       [](Station& s, QWidget& w) { return SensorValueOfRow(s, w) == kTypedValue; },
       [](Station& s, QWidget& w) { return "Sensor.ini holds " + SensorValueOfRow(s, w); }},
      {"board-call log: INFO logs the board calls",
       [](Station& s) { return FromHardware(s, "7098", "Brisca3 Single Encapsulation"); },
       [](Station& s, QWidget& w) {
         if (auto* level = Child<QComboBox>(&w, "4008"); level == nullptr || !ChooseNextEntry(*level)) return;
         // A board call from the board-function panel.
         if (QWidget* functions = FromHardware(s, "7069", "V5 & Brisca Function"))
           Click(*Child<QWidget>(functions, "7083"));
       },
       [](Station&, QWidget& w) { return Child<QListWidget>(&w, "4006")->count() > 0; },
       [](Station&, QWidget& w) {
         return "level=" + Child<QComboBox>(&w, "4008")->currentText().toStdString() +
                " lines: " + Texts(Child<QListWidget>(&w, "4006"));
       }},
      {"board-function panel: DeviceDataFormat logs its line",
       [](Station& s) { return FromHardware(s, "7069", "V5 & Brisca Function"); },
       [](Station&, QWidget& w) { Click(*Child<QWidget>(&w, "7079")); },
       [](Station&, QWidget&) {
         return Lists(Child<QListWidget>(ShownWindow("HW_Velkara_LPDP"), "7047"), "[DeviceDataFormat]");
       },
       [](Station&, QWidget&) { return "SDP log: " + Texts(Child<QListWidget>(ShownWindow("HW_Velkara_LPDP"), "7047")); }},
      {"software spec: the check box checks",
       [](Station& s) { return FromMainMenu(s, "Base Spec", menu_table::kSoftware, "Software Spec"); },
       [](Station&, QWidget& w) {
         auto* box = Child<QCheckBox>(&w, "10005");
         Click(*box, QPoint(8, box->height() / 2));
       },
       [](Station&, QWidget& w) { return Child<QCheckBox>(&w, "10005")->isChecked(); },
       [](Station&, QWidget& w) { return "checked=" + std::to_string(Child<QCheckBox>(&w, "10005")->isChecked()); }},
      {"protocol window: Escape closes it",
       [](Station& s) { return FromMainMenu(s, "Base Spec", menu_table::kProtocol, "QTS Tester"); },
       [](Station&, QWidget& w) { Key(w, Qt::Key_Escape); },
       [](Station&, QWidget& w) { return !w.isVisible(); },
       [](Station&, QWidget& w) { return "visible=" + std::to_string(w.isVisible()); }},
      {"hardware setup: Escape closes it", Hardware,
       [](Station&, QWidget& w) { Key(w, Qt::Key_Escape); },
       [](Station&, QWidget& w) { return !w.isVisible(); },
       [](Station&, QWidget& w) { return "visible=" + std::to_string(w.isVisible()); }},
      {"main window: a view's double click enlarges it without the caption",
       [](Station& s) -> QWidget* { return &s.main; },
       [](Station& s, QWidget&) { DoubleClickView(s); },
       [](Station& s, QWidget&) { return Enlarged(s.main); },
       [](Station& s, QWidget&) { return MainWindowState(s.main); }},
      {"main window: a second double click gives the caption back",
       [](Station& s) -> QWidget* { return &s.main; },
       [](Station& s, QWidget&) { DoubleClickView(s); },
       [](Station& s, QWidget&) { return Tiled(s.main); },
       [](Station& s, QWidget&) { return MainWindowState(s.main); }},
  };
  return rows;
}

std::string RowLine(const WindowRow& row, const std::string& outcome) {
  return std::string("window row [") + row.name + "]: " + outcome;
}

std::string ScreenName(int index) { return "windows_e2e_row_" + std::to_string(index); }

std::string RunRow(Station& s, const WindowRow& row, int index) {
  QPointer<QWidget> window = row.open(s);
  if (window.isNull()) return "did not open";
  row.input(s, *window);
  const bool shown = qrv::test::ProcessEventsUntil([&] { return !window.isNull() && row.shows(s, *window); });
  if (window.isNull()) return "the window went away";
  qrv::test::SaveScreenshot(*window, ScreenName(index));
  return shown ? kShows : "shows " + row.seen(s, *window);
}

CQRVBaseDlg* RunningMainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<CQRVBaseDlg*>(widget);
    if (window != nullptr && window->isVisible() && window->SitePanel() != nullptr) return window;
  }
  return nullptr;
}

// Runs inside the station once its main window runs; ends it as the operator's confirmed close does.
void DriveRows() {
  CQRVBaseDlg* main = RunningMainWindow();
  if (main == nullptr) {
    QTimer::singleShot(100, DriveRows);
    return;
  }
  Station station{*main, *main->SitePanel()};
  const std::vector<WindowRow>& rows = Rows();
  for (std::size_t index = 0; index < rows.size(); ++index)
    std::fprintf(stderr, "%s\n", RowLine(rows[index], RunRow(station, rows[index], static_cast<int>(index))).c_str());
  main->RequestExit();
}

void ScheduleRows() { QTimer::singleShot(0, DriveRows); }

// Every command of both menu bars for the operator.
bool GiveOperatorAllRights(const std::string& station) {
  const std::string config = station + "/Config/QRV_Config.ini";
  bool written = true;
  for (const auto* menu : {&menu_table::MainMenu(), &menu_table::PanelMenu()}) {
    for (const MenuPopup& group : *menu) {
      std::string flags;
      for (std::size_t i = 0; i < group.Commands().size(); ++i) flags += "1;";
      written &= port::ini::WriteString(config, "MENU_ENABLE", (std::string("OP_") + group.rightsKey).c_str(),
                                        flags.c_str());
    }
  }
  return written;
}

TEST(WindowsE2eTest, EveryWindowTheOperatorOpensTakesInputInTheRunningStation) {
  if (std::getenv(kInStation) != nullptr) {
    // The station itself, started as main starts it.
    static int argc = 1;
    static char name[] = "QRVBase";
    static char* argv[] = {name, nullptr};
    qAddPreRoutine(ScheduleRows);
    CQRVBaseApp app(argc, argv);
    EXPECT_EQ(app.InitInstance(), 0);
    return;
  }
  const qrv::test::TempDir dir;
  const std::string station = dir.File("station");
  const std::vector<int> ports = qrv::test::FreeLoopbackPorts(qrv::test::kServers);
  ASSERT_TRUE(qrv::test::PrepareSimModelStation(station, ports)) << "the built station is missing";
  ASSERT_TRUE(GiveOperatorAllRights(station));
  const qrv::test::StationRegistry registry(dir);
  qrv::test::StationProcess run(station, qrv::test::HeadlessStationEnv(dir, {{kInStation, "1"}}), WINDOWS_TEST_PROGRAM,
                                {"--gtest_filter=WindowsE2eTest.*"});
  ASSERT_TRUE(run.Started());
  EXPECT_EQ(run.WaitForExit(kRunTimeout), 0) << run.Errors();
  const std::string& errors = run.Errors();
  for (const WindowRow& row : Rows()) {
    const std::size_t line = errors.find(RowLine(row, ""));
    ASSERT_NE(line, std::string::npos) << "the station ended before row [" << row.name << "]:\n" << errors;
    EXPECT_EQ(errors.substr(line, errors.find('\n', line) - line), RowLine(row, kShows));
  }
}

}  // namespace
