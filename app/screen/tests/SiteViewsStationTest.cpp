// The site views and the panel's view commands over a running station: the pixel inspector and panning on a
// known frame, the zoom slider's drag, the tab view of draw mode 3 and its follower, the item lists' commands
// and the keys Enter and Esc while the keypad commands are on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "BaseDraw.h"
#include "FontStatic.h"
#include "QRVBaseDlg.h"
#include "QRV_InterFace_SW.h"
#include "SiteCtrl.h"
#include "SitePanelFixture.h"
#include "StaticImage.h"
#include "TestRunFixture.h"
#include "port/ini.h"
#include "port/module.h"
#include "port/ui_thread.h"
#include "qrv_test/screenshot.h"

namespace {

// Sends the event synchronously, so the widget's handler has run before this returns; the global
// position is mapped from the widget point so handlers that read either position see the same
// place.
void Mouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &event);
}

// Presses, moves to the midpoint and then to the end, and releases, keeping the left button in the
// held buttons during both moves so handlers see a drag in two steps rather than one jump.
void Drag(QWidget& widget, QPoint from, QPoint to) {
  Mouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  Mouse(widget, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
  Mouse(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  Mouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Fills the style option the way the slider fills its own, so the style reports the handle
// rectangle the slider really draws; a press at its centre grabs the handle instead of paging.
QRect SliderHandle(const QSlider& slider) {
  QStyleOptionSlider option;
  option.initFrom(&slider);
  option.orientation = slider.orientation();
  option.minimum = slider.minimum();
  option.maximum = slider.maximum();
  option.sliderPosition = slider.sliderPosition();
  option.sliderValue = slider.value();
  option.singleStep = slider.singleStep();
  option.pageStep = slider.pageStep();
  // Some styles read the orientation from the state flags rather than the orientation field, so
  // both are set.
  if (slider.orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
  return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
}

// Top-level windows are searched by title; nullptr means the inspector is not open.
QWidget* SoftwareSpecWindow() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->windowTitle() == "Software Spec") return window;
  return nullptr;
}

QString InspectorText(const char* id) {
  QWidget* window = SoftwareSpecWindow();
  const QLabel* label = window != nullptr ? window->findChild<QLabel*>(id) : nullptr;
  // A missing window or label yields "<no id>" text, so the failing expectation prints which
  // control was absent instead of dereferencing null.
  return label != nullptr ? label->text() : QString("<no %1>").arg(id);
}

// Shown as far as the panel is concerned (the panel itself may not be on screen).
bool Shown(const QWidget* widget) { return widget != nullptr && !widget->isHidden(); }

// Panel controls are found by an object name that is their numeric id written in decimal.
QWidget* PanelControl(DynamicDlg& panel, int id) { return panel.findChild<QWidget*>(QString::number(id)); }

// Shows the window and lets every view run its first paint.
void ShowAndPaint(SitePanelStation& station, CQRVBaseDlg& window) {
  // A fatal assertion here leaves only this helper; the calling test goes on, so callers that need
  // the paint check it through later assertions.
  window.show();
  ASSERT_TRUE(station.WaitFor([&] {
    // Repainting on every poll pushes each view through its paint; hidden views never paint, so
    // they are skipped rather than waited for.
    window.repaint();
    for (int site = 0; site < window.ViewCount(); ++site)
      if (!window.SiteView(site)->isHidden() && !window.SiteView(site)->FirstPaintDone()) return false;
    return true;
  }));
  // Calls posted during the first paints are run before the test touches the views.
  ASSERT_TRUE(station.RunPostedCalls());
}

// A frame whose pixel (x, y), counted from the top, is red x, green y, blue 77; rows stored bottom-up.
std::vector<std::uint8_t> GradientFrame(int width, int height) {
  // The size is computed in size_t so a large width times height times three cannot overflow int.
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom-up, so screen row y lives at stored row height - 1 - y; with height
    // 480, y 0 is stored row 479.
    std::uint8_t* row = &frame[static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) * 3];
    for (int x = 0; x < width; ++x) {
      // Bytes go blue, green, red: pixel (40, 30) becomes 77, 30, 40 in memory and QColor(40, 30,
      // 77) on screen; coordinates past 255 wrap modulo 256.
      row[3 * x] = 77;
      row[3 * x + 1] = static_cast<std::uint8_t>(y % 256);
      row[3 * x + 2] = static_cast<std::uint8_t>(x % 256);
    }
  }
  return frame;
}

// Four sites, each running TestItemA, shown one at a time (draw mode 3).
void SetUpTabView(SitePanelStation& station) {
  // Both settings are written before the window is created, which is the order every caller keeps.
  station.WriteConfig("DRAW", "draw", "3");
  station.RegisterItems(4, {"TestItemA.dll"});
}

// GetUSBID takes a plain function pointer, so the value it returns lives in this namespace
// variable rather than a capturing lambda.
int g_usbId = 0;
int TestUsbId() { return g_usbId; }

}  // namespace

TEST(SiteViewsTest, InspectorReportsThePixelUnderTheCursorAndAZoomedViewPansByDrag) {
  SitePanelStation station("1", "1");
  CQRVBaseDlg window;
  ShowAndPaint(station, window);
  DynamicDlg& panel = *window.SitePanel();
  CBaseDraw& view = *window.SiteView(0);
  const CInterFace_SW* sw = panel.m_pInterFaceSW;
  ASSERT_NE(sw, nullptr);
  const int width = view.width(), height = view.height();
  ASSERT_GT(width, 300);
  ASSERT_GT(height, 200);
  const std::vector<std::uint8_t> frame = GradientFrame(width, height);
  // The frame reaches the view's surface only after OutDrawImage follows InDrawImage; the pixel
  // check below depends on both.
  sw->InDrawImage(0, frame.data(), width, height);
  sw->OutDrawImage(0);
  {
    // The surface is locked because the image library draws into it from other threads.
    const std::lock_guard lock(view.Surface()->Mutex());
    EXPECT_EQ(view.Surface()->Image().pixelColor(40, 30), QColor(40, 30, 77)) << "the frame is in the view";
  }
  // Looks up the exported "OnSpecDlg" function in the loaded software module; calling it opens the
  // "Software Spec" window.
  const auto specDialog = port::FindFunction<void (*)()>(sw->m_hSoftware, "OnSpecDlg");
  ASSERT_NE(specDialog, nullptr);
  specDialog();
  ASSERT_NE(SoftwareSpecWindow(), nullptr);
  const auto hover = [&](QPoint at) { Mouse(view, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); };

  hover(QPoint(40, 30));
  // "#281E4D" is red 0x28 = 40, green 0x1E = 30, blue 0x4D = 77, the gradient's colour at (40,
  // 30).
  EXPECT_EQ(InspectorText("10017"), "#281E4D");
  EXPECT_EQ(InspectorText("10016"), "X: 40, Y : 30");
  // These labels carry the frame's values at that pixel: red x, green y, blue 77.
  EXPECT_EQ(InspectorText("10013"), "40");
  EXPECT_EQ(InspectorText("10014"), "30");
  EXPECT_EQ(InspectorText("10015"), "77");

  // At 100 % a drag does not pan.
  Drag(view, QPoint(100, 100), QPoint(80, 90));
  hover(QPoint(40, 30));
  EXPECT_EQ(InspectorText("10016"), "X: 40, Y : 30");

  // At 200 % the cursor covers half the frame; dragging 20 left and 10 up moves the picture with the mouse.
  window.SetViewZoom(200);
  // The window's zoom and the panel's zoom display are both set to 200.
  panel.ShowZoom(200);
  // Worked example: with width 640, x = 40 * 320 / 640 = 20; integer division keeps the result
  // exact only for even sizes, which is why it is computed the same way the view maps it.
  const int x = 40 * (width / 2) / width, y = 30 * (height / 2) / height;
  hover(QPoint(40, 30));
  EXPECT_EQ(InspectorText("10016"), QString("X: %1, Y : %2").arg(x).arg(y));
  Drag(view, QPoint(100, 100), QPoint(80, 90));
  hover(QPoint(40, 30));
  // The drag moves the mouse by (-20, -10) and the picture with it, so the frame point under (40,
  // 30) moves by (+20, +10).
  EXPECT_EQ(InspectorText("10016"), QString("X: %1, Y : %2").arg(x + 20).arg(y + 10));
  EXPECT_EQ(InspectorText("10013"), QString::number(x + 20));
  EXPECT_EQ(InspectorText("10014"), QString::number(y + 10));
  qrv::test::SaveScreenshot(*SoftwareSpecWindow(), "pixel_inspector_over_site_view");
  qrv::test::SaveScreenshot(window, "site_view_zoomed_and_panned");

  // With the zoom slider hidden in the layout, no drag pans.
  port::ini::WriteString(station.ModelFile("Controller.ini"), "USER_INTERFACE", "ZOOM_SLIDER", "0.5.155.500.180");
  Drag(view, QPoint(100, 100), QPoint(60, 60));
  hover(QPoint(40, 30));
  EXPECT_EQ(InspectorText("10016"), QString("X: %1, Y : %2").arg(x + 20).arg(y + 10));
  // The exit request leaves the UI's closing state set, so it is cleared for the tests that run
  // after this one in the same process.
  window.RequestExit();
  port::ui::SetClosing(false);
}

TEST(SiteViewsTest, DraggingTheZoomSliderZoomsTheViewsAsItGoes) {
  SitePanelStation station("2", "2");
  CQRVBaseDlg window;
  ShowAndPaint(station, window);
  DynamicDlg& panel = *window.SitePanel();
  QSlider& slider = *panel.ZoomSlider();
  ASSERT_TRUE(Shown(&slider));
  ASSERT_GT(slider.width(), 100);
  EXPECT_EQ(panel.ZoomText()->text(), "100%");

  // The press grabs the handle at its centre; every later move is measured from that point.
  const QPoint grip = SliderHandle(slider).center();
  Mouse(slider, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
  std::vector<int> seen;
  for (int step = 1; step <= 4; ++step) {
    // Each step moves the mouse one tenth of the slider's width further right while the button
    // stays held, and the zoom is read before release to show it tracks the drag.
    Mouse(slider, QEvent::MouseMove, grip + QPoint(step * slider.width() / 10, 0), Qt::NoButton, Qt::LeftButton);
    seen.push_back(window.Zoom());
    // A slider value of 0 shows 100%, so the text is always the value plus 100.
    EXPECT_EQ(panel.ZoomText()->text(), QString::number(slider.value() + 100) + "%") << step;
  }
  Mouse(slider, QEvent::MouseButtonRelease, grip + QPoint(4 * slider.width() / 10, 0), Qt::LeftButton, Qt::NoButton);
  // Four tenths of a slider wider than 100 pixels is expected to move the value past 20.
  EXPECT_GT(slider.value(), 20);
  EXPECT_EQ(window.Zoom(), slider.value() + 100);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]) << "the zoom follows the drag";
  qrv::test::SaveScreenshot(panel, "site_panel_zoom_slider_dragged");

  // Once released, the slider no longer zooms by itself.
  const int zoom = window.Zoom();
  // A programmatic value change after release must not reach the window's zoom.
  slider.setValue(5);
  EXPECT_EQ(window.Zoom(), zoom);
  window.RequestExit();
  port::ui::SetClosing(false);
}

TEST(SiteViewsTest, TabViewShowsOneSiteAtATime) {
  SitePanelStation station("4", "4");
  SetUpTabView(station);
  const std::string controller = station.ModelFile("Controller.ini");
  // Every start applies the user's layout ([USER_INIT]) to the working one.
  for (const char* section : {"USER_INTERFACE", "USER_INIT"}) {
    port::ini::WriteString(controller, section, "AVERAGE_DLL_B", "0.10.400.290.440");
    port::ini::WriteString(controller, section, "AVERAGE_DLL_C", "1.10.400.290.440");
  }
  CQRVBaseDlg window;
  ShowAndPaint(station, window);
  DynamicDlg& panel = *window.SitePanel();
  ASSERT_EQ(window.ViewCount(), 4);

  const auto expectOnly = [&](int shown) {
    for (int site = 0; site < 4; ++site) {
      const bool mine = site == shown;
      EXPECT_EQ(Shown(window.SiteView(site)), mine) << "view " << site << " with tab " << shown;
      // In draw mode 3 every view, shown or hidden, covers the whole image area.
      EXPECT_EQ(window.SiteView(site)->geometry(), window.ImageArea()) << site;
      EXPECT_EQ(Shown(panel.ItemList(site)), mine) << "item list " << site;
      EXPECT_EQ(Shown(panel.ResultLabel(site)), mine) << "result label " << site;
      EXPECT_EQ(Shown(PanelControl(panel, 2008 + site)), mine) << "result picture " << site;
      if (!mine) {
        // Only hidden sites' average labels are checked here; the shown site's depends on its
        // layout entry.
        EXPECT_FALSE(Shown(PanelControl(panel, 2032 + site))) << "average label " << site;
      }
    }
  };
  // Switching the tab is enough to switch views and panel controls; no paint or posted call is
  // needed before expectOnly checks them.
  panel.SiteTab()->setCurrentIndex(2);
  expectOnly(2);
  EXPECT_TRUE(Shown(PanelControl(panel, 2034))) << "C's item-time average is shown by its layout entry";
  panel.SiteTab()->setCurrentIndex(1);
  expectOnly(1);
  EXPECT_FALSE(Shown(PanelControl(panel, 2033))) << "B's item-time average is hidden by its layout entry";
  // B's frame in B's view: the view shown is the site the tab shows, labelled once it has been painted.
  ASSERT_TRUE(station.WaitFor([&] {
    window.repaint();
    return window.SiteView(1)->FirstPaintDone();
  }));
  ASSERT_TRUE(station.RunPostedCalls());
  const std::vector<std::uint8_t> frame = GradientFrame(640, 480);
  panel.m_pInterFaceSW->InDrawImage(1, frame.data(), 640, 480);
  panel.m_pInterFaceSW->OutDrawImage(1);
  qrv::test::SaveScreenshot(panel, "site_panel_tab_view_site_b");
  qrv::test::SaveScreenshot(window, "main_window_tab_view_site_b");

  // Enlarging B and restoring it shows every view again over the image area; the panel keeps B's controls.
  CBaseDraw& viewB = *window.SiteView(1);
  // A double click toggles enlargement: the first one enlarges B, the second restores it.
  Mouse(viewB, QEvent::MouseButtonDblClick, QPoint(20, 20), Qt::LeftButton, Qt::LeftButton);
  ASSERT_TRUE(window.IsEnlarged());
  Mouse(viewB, QEvent::MouseButtonDblClick, QPoint(20, 20), Qt::LeftButton, Qt::LeftButton);
  ASSERT_FALSE(window.IsEnlarged());
  // The restore may finish through posted calls, so the layout is polled rather than checked at
  // once.
  EXPECT_TRUE(station.WaitFor([&] {
    for (int site = 0; site < 4; ++site)
      if (!Shown(window.SiteView(site)) || window.SiteView(site)->geometry() != window.ImageArea()) return false;
    return true;
  })) << "every view is shown again over the image area";
  ASSERT_TRUE(station.RunPostedCalls());
  for (int site = 0; site < 4; ++site) {
    EXPECT_TRUE(Shown(window.SiteView(site))) << "view " << site;
    EXPECT_EQ(window.SiteView(site)->geometry(), window.ImageArea()) << site;
    EXPECT_EQ(Shown(panel.ItemList(site)), site == 1) << "item list " << site;
  }
  window.RequestExit();
  port::ui::SetClosing(false);
}

// The tab view starts with site A's view; the panel starts on site A's controls only when the sites share one
// device, and otherwise shows every site's controls as the layout places them.
TEST(SiteViewsTest, TabViewStartsOnSiteAsControlsOnlyWithOneSharedDevice) {
  const struct {
    const char* para;
    bool onlySiteA;
  } cases[] = {{"1", true}, {"4", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.para);
    SitePanelStation station("4", c.para);
    SetUpTabView(station);
    CQRVBaseDlg window;
    ShowAndPaint(station, window);
    DynamicDlg& panel = *window.SitePanel();
    ASSERT_EQ(panel.SiteTab()->currentIndex(), 0);
    for (int site = 0; site < 4; ++site) {
      EXPECT_EQ(Shown(window.SiteView(site)), site == 0) << "view " << site;
      EXPECT_EQ(Shown(panel.ItemList(site)), site == 0 || !c.onlySiteA) << "item list " << site;
      EXPECT_EQ(Shown(panel.ResultLabel(site)), site == 0 || !c.onlySiteA) << "result label " << site;
    }
    window.RequestExit();
    port::ui::SetClosing(false);
  }
}

// A run started from anywhere (here the panel's own start of one site) brings its site's view to the front.
TEST(SiteViewsTest, TabViewShowsTheViewOfTheSiteThatStartsARun) {
  SitePanelStation station("4", "4");
  SetUpTabView(station);
  CQRVBaseDlg window;
  ShowAndPaint(station, window);
  DynamicDlg& panel = *window.SitePanel();
  ASSERT_TRUE(Shown(window.SiteView(0)));
  // Site 2 runs before site 1 so each run has to move the tab away from the site shown before it.
  for (const int site : {2, 1}) {
    SCOPED_TRACE(site);
    // A zero return is required before waiting for the view to switch.
    ASSERT_EQ(panel.StartSite(site, site, 0), 0);
    ASSERT_TRUE(station.WaitFor([&] { return Shown(window.SiteView(site)); }));
    for (int other = 0; other < 4; ++other)
      EXPECT_EQ(Shown(window.SiteView(other)), other == site) << "view " << other;
    // Each run ends before the next starts, so the next site's switch is not mixed with a running
    // site.
    ASSERT_TRUE(station.WaitFor([&] { return !panel.Runner(site)->IsRunning(); }));
  }
  qrv::test::SaveScreenshot(window, "main_window_tab_view_after_site_b_run");
  window.RequestExit();
  port::ui::SetClosing(false);
}

TEST(SiteViewsTest, TabFollowerSelectsTheSharedDevicesSiteWhenItExists) {
  SitePanelStation station("4", "1");
  station.WriteConfig("DRAW", "draw", "3");
  CQRVBaseDlg window;
  ShowAndPaint(station, window);
  DynamicDlg& panel = *window.SitePanel();
  // The follower asks GetUSBID which site to select; here it answers from g_usbId.
  panel.GetUSBID = &TestUsbId;
  g_usbId = 2;
  panel.TabFollowPass();
  ASSERT_TRUE(station.WaitFor([&] { return panel.SiteTab()->currentIndex() == 2; }));
  EXPECT_TRUE(Shown(window.SiteView(2)));
  EXPECT_FALSE(Shown(window.SiteView(0)));
  EXPECT_TRUE(Shown(panel.ItemList(2)));
  EXPECT_FALSE(Shown(panel.ItemList(0)));

  // The four sites are numbered 0 to 3, so 4 names none.
  g_usbId = 4;  // no such site: nothing changes
  panel.TabFollowPass();
  ASSERT_TRUE(station.RunPostedCalls());
  EXPECT_EQ(panel.SiteTab()->currentIndex(), 2);
  EXPECT_TRUE(Shown(window.SiteView(2)));
  // The hook is cleared before the window closes so no later pass calls the test's function.
  panel.GetUSBID = nullptr;
  window.RequestExit();
  port::ui::SetClosing(false);
}

TEST(SiteViewsTest, ItemListCommandsWorkInTheStation) {
  SitePanelStation station("2", "2");
  // Each of the two sites runs both items, which gives site B's list two rows.
  station.RegisterItems(2, {"TestItemA.dll", "TestItemB.dll"});
  CQRVBaseDlg window;
  ShowAndPaint(station, window);
  DynamicDlg& panel = *window.SitePanel();
  CSiteCtrl& list = *panel.ItemList(1);
  ASSERT_EQ(list.GetItemCount(), 2);
  // Action 1 is "Before Image" and action 2 is "Site Test", as the steps below use them; all four
  // start enabled.
  const std::unique_ptr<QMenu> menu = list.CreateItemMenu();
  ASSERT_EQ(menu->actions().size(), 4);
  for (const QAction* action : menu->actions()) EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();

  // The view is captured by reference through an init-capture, and every read locks its surface
  // mutex.
  const auto centreOfView = [&view = *window.SiteView(1)] {
    const std::lock_guard lock(view.Surface()->Mutex());
    return view.Surface()->Image().pixelColor(view.width() / 2, view.height() / 2);
  };
  // The live colour is kept so the end of the test can prove the view went back to it.
  const QColor live = centreOfView();
  // "Before Image": site B's view shows the picture its last run captured for the selected row's item.
  const std::string item = list.GetItemText(1, CSiteCtrl::kColItem).toStdString();
  ASSERT_FALSE(item.empty());
  // The picture is looked up under "Image capture/<site index>/<item>.jpg", so site B uses folder
  // 1.
  std::filesystem::create_directories(station.Root() + "/Image capture/1");
  QImage picture(160, 120, QImage::Format_RGB32);
  picture.fill(QColor(0, 0, 255));
  // A solid blue 160 by 120 picture makes the view's centre an easy check after scaling.
  ASSERT_TRUE(picture.save(QString::fromStdString(station.Root() + "/Image capture/1/" + item + ".jpg"), "JPG"));
  list.SetSelectionMark(1);
  menu->actions()[1]->trigger();
  CBaseDraw& view = *window.SiteView(1);
  EXPECT_TRUE(view.CapturedImage());
  EXPECT_EQ(view.CaptureName(), item);
  {
    const std::lock_guard lock(view.Surface()->Mutex());
    const QColor centre = view.Surface()->Image().pixelColor(view.width() / 2, view.height() / 2);
    // JPEG is lossy, so the colour is bounded rather than compared exactly.
    EXPECT_LT(centre.red(), 30);
    EXPECT_GT(centre.blue(), 220);
  }
  // The picture stays through a redraw, until a run of the site starts.
  window.SetViewZoom(100);
  {
    const std::lock_guard lock(view.Surface()->Mutex());
    EXPECT_GT(view.Surface()->Image().pixelColor(view.width() / 2, view.height() / 2).blue(), 220);
  }
  qrv::test::SaveScreenshot(window, "main_window_before_image_site_b");

  // "Site Test" runs site B once.
  menu->actions()[2]->trigger();
  // Only site B's runner counts a run; site A's stays at zero.
  ASSERT_TRUE(station.WaitFor([&] { return panel.Runner(1)->RunCount() == 1; }));
  EXPECT_EQ(panel.Runner(0)->RunCount(), 0);
  ASSERT_TRUE(station.WaitFor([&] { return !panel.Runner(1)->IsRunning(); }));
  EXPECT_FALSE(view.CapturedImage()) << "the run takes the view back to the live image";
  // The live image may take more than one frame to return, so the centre colour is polled.
  EXPECT_TRUE(station.WaitFor([&] { return centreOfView() == live; }))
      << "the view's middle shows " << centreOfView().name().toStdString() << ", its live image "
      << live.name().toStdString();
  window.RequestExit();
  port::ui::SetClosing(false);
}

TEST(SiteViewsTest, EnterAndEscGoToTheFocusedControlWhileTheKeypadIsOn) {
  // Each value gets a fresh station, since KEY_USE is read when the panel starts.
  for (const char* keyUse : {"1", "0"}) {
    SitePanelStation station("1", "1");
    station.WriteConfig("COMMUNICATION", "KEY_USE", keyUse);
    DynamicDlg& panel = station.StartPanel();
    panel.show();
    // The field and the button are parented to the panel, which deletes them with itself.
    auto* field = new QLineEdit(&panel);
    int entered = 0;
    QObject::connect(field, &QLineEdit::returnPressed, [&] { ++entered; });
    auto* defaultButton = new QPushButton("default", &panel);
    defaultButton->setDefault(true);
    defaultButton->show();
    int clicked = 0;
    QObject::connect(defaultButton, &QPushButton::clicked, [&] { ++clicked; });

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Enter sent to the field always reaches it, whatever KEY_USE says.
    QCoreApplication::sendEvent(field, &enter);
    EXPECT_EQ(entered, 1) << "KEY_USE " << keyUse << ": the field has the key";
    QKeyEvent enterOnPanel(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Enter sent to the panel itself is what a focused default button would otherwise take.
    QCoreApplication::sendEvent(&panel, &enterOnPanel);
    if (std::string(keyUse) == "1") {
      EXPECT_EQ(clicked, 0) << "Enter never presses the panel's default button";
    } else {
      EXPECT_GT(clicked, 0) << "without the keypad, Enter is the dialog's";
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape would normally close a dialog; in both modes the panel must survive it.
    QCoreApplication::sendEvent(&panel, &escape);
    EXPECT_FALSE(panel.IsDestroyed());
  }
}

TEST(SiteViewsTest, StartsAfterFreeLibraryLoadTheItemsAgainFirst) {
  SitePanelStation station("2", "2");
  station.RegisterItems(2, {"TestItemA.dll"});
  DynamicDlg& panel = station.StartPanel();
  // FreeLibrary unloads the items, so the start button has to load them again before running.
  ASSERT_TRUE(panel.AllItemsLoaded());
  ASSERT_TRUE(panel.FreeLibrary());
  EXPECT_FALSE(panel.AllItemsLoaded());
  panel.StartButton()->click();
  // One "SendStatus" per site marks both runs as finished.
  ASSERT_TRUE(station.WaitFor([&] { return station.CountCalls("SendStatus") == 2; }));
  EXPECT_TRUE(panel.AllItemsLoaded());
  const std::vector<std::string> calls = station.ProtocolCalls();
  // rfind(..., 0) == 0 is a prefix test: the calls counted start with "SendResultCode" and contain
  // "PASS", one per site.
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& call) { return call.rfind("SendResultCode", 0) == 0 &&
                                                               call.find("PASS") != std::string::npos; }),
            2)
      << "both sites ran their items, none refused them";

  ASSERT_TRUE(panel.FreeLibrary());
  // Starting one site after a second unload adds exactly one status call, bringing the count to 3.
  EXPECT_EQ(panel.StartSite(1, 1, 0), 0);
  ASSERT_TRUE(station.WaitFor([&] { return station.CountCalls("SendStatus") == 3; }));
  EXPECT_TRUE(panel.AllItemsLoaded());
}

namespace {

// Whether a pixel of site A's information picture is written on (its paper is white).
bool Inked(const QColor& pixel) { return pixel.red() < 160 || pixel.green() < 160 || pixel.blue() < 160; }

}  // namespace

// Site A shows the platform's information lines until its first frame: readable at every layout, and whole
// where the view is wide enough for them at a readable size; a narrower view cuts the ends of the longest.
TEST(SiteViewsTest, PlatformInformationIsReadableInSiteAsViewAtEveryLayout) {
  const struct {
    const char* sites;
    const char* drawMode;
    bool whole;
  } layouts[] = {{"8", "0", false}, {"4", "0", false}, {"2", "0", true}, {"1", "0", true}, {"4", "3", true}};
  // The ink of a line of 12-pixel text, capitals to descenders.
  constexpr int kLegibleInkRows = 9;
  // Each layout gets a fresh station and window, since the site count and draw mode are read at
  // start.
  for (const auto& layout : layouts) {
    SCOPED_TRACE(testing::Message() << layout.sites << " sites, draw mode " << layout.drawMode);
    SitePanelStation station(layout.sites, "1");
    station.WriteConfig("DRAW", "draw", layout.drawMode);
    CQRVBaseDlg window;
    ShowAndPaint(station, window);
    CBaseDraw& view = *window.SiteView(0);
    QImage picture;
    {
      const std::lock_guard lock(view.Surface()->Mutex());
      // The image is copied under the lock so the scan below does not hold the surface mutex.
      picture = view.Surface()->Image().copy();
    }
    ASSERT_EQ(picture.size(), view.size());
    int inked = 0, lowest = 0, firstLineTop = -1, firstLineRows = 0;
    for (int y = 0; y < picture.height(); ++y) {
      bool rowInked = false;
      for (int x = 0; x < picture.width(); ++x) {
        if (!Inked(picture.pixelColor(x, y))) continue;
        ++inked;
        lowest = y;
        rowInked = true;
        // Only layouts marked whole must keep text clear of the right edge; the bottom edge is
        // checked for all.
        if (layout.whole) ASSERT_LT(x, picture.width() - 3) << "a line runs into the right edge at row " << y;
        ASSERT_LT(y, picture.height() - 3) << "a line runs into the bottom edge at column " << x;
      }
      // firstLineRows is the height of the first run of inked rows: rows 10 to 21 inked and row 22
      // blank give 12.
      if (rowInked && firstLineTop < 0) firstLineTop = y;
      if (!rowInked && firstLineTop >= 0 && firstLineRows == 0) firstLineRows = y - firstLineTop;
    }
    EXPECT_GE(firstLineRows, kLegibleInkRows) << "the lines are shrunk beyond reading";
    EXPECT_GT(inked, 500) << "the lines are there";
    // For a 640 by 480 view this requires more than 307 inked pixels, besides the fixed 500.
    EXPECT_GT(inked, picture.width() * picture.height() / 1000) << "the lines are not shrunk away";

    // A judgement and the site letter keep clear of the lines.
    view.SetSiteLabelSwitch(true);
    // The label is drawn through the panel, which passes the site's options to the view.
    window.SitePanel()->DrawSiteLabel(0);
    view.DrawResultText(5, "Dll path FAIL");
    const SiteOverlayLayout overlays = view.OverlayLayout();
    for (const OverlayText* text : {&overlays.label, &overlays.headline, &overlays.detail}) {
      EXPECT_FALSE(text->box.isEmpty()) << text->text.toStdString();
      // Every overlay's box must start below the lowest inked row, so none covers the information
      // lines.
      EXPECT_GT(text->box.top(), lowest) << text->text.toStdString() << " covers the lines";
    }
    ASSERT_TRUE(station.RunPostedCalls());
    qrv::test::SaveScreenshot(window, std::string("main_window_platform_information_") + layout.sites + "_sites_mode_" +
                                          layout.drawMode);
    window.RequestExit();
    port::ui::SetClosing(false);
  }
}

// After the sites have run, each tab of the tab view shows its site's own time and averages, as the panels of
// the other layouts do.
TEST(SiteViewsTest, TabViewShowsEachSitesTimeAndAveragesAfterItsRuns) {
  SitePanelStation station("4", "4");
  SetUpTabView(station);
  CQRVBaseDlg window;
  ShowAndPaint(station, window);
  DynamicDlg& panel = *window.SitePanel();
  // All four sites are started before waiting; four "SendStatus" calls mean every run has
  // finished.
  for (int site = 0; site < 4; ++site) ASSERT_EQ(panel.StartSite(site, site, 0), 0);
  ASSERT_TRUE(station.WaitFor([&] { return station.CountCalls("SendStatus") == 4; }));
  const auto text = [&](int id) {
    const auto* label = qobject_cast<const QLabel*>(PanelControl(panel, id));
    return label != nullptr ? label->text().toStdString() : std::string("<none>");
  };
  for (const int site : {1, 3, 0}) {
    SCOPED_TRACE(site);
    panel.SiteTab()->setCurrentIndex(site);
    // The time label is polled because the tab switch may update it through posted calls.
    ASSERT_TRUE(station.WaitFor([&] { return text(2024 + site).rfind("Now\n", 0) == 0; }))
        << "time label reads " << text(2024 + site);
    // The time label 2024, the average label 2032 and the third label 2040 of the selected site
    // must all be shown.
    for (const int id : {2024, 2032, 2040}) EXPECT_TRUE(Shown(PanelControl(panel, id + site))) << id + site;
    // 'A' + site gives the site's letter: site 1 expects labels starting "Average_B\n".
    const std::string average = std::string("Average_") + static_cast<char>('A' + site) + "\n";
    EXPECT_EQ(text(2032 + site).rfind(average, 0), 0u) << text(2032 + site);
    EXPECT_EQ(text(2040 + site).rfind(average, 0), 0u) << text(2040 + site);
    if (site == 1) qrv::test::SaveScreenshot(panel, "site_panel_tab_view_site_b_after_runs");
  }
  window.RequestExit();
  port::ui::SetClosing(false);
}
