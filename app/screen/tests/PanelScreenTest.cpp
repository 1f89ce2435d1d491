// The main window and its site panel on the shipped layout, at the two screen sizes a station has: every
// window within the screen, no control over another or outside the panel, labels and buttons at a legible
// size, each item list showing its names and results; eight sites in every state, pictured into screens/.
// Also the layout file's drawing switches as the site views and the image library see them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabBar>

#include "BaseDraw.h"
#include "ControllerIni.h"
#include "FontStatic.h"
#include "GridCtrl.h"
#include "QRVBaseDlg.h"
#include "SiteCtrl.h"
#include "SitePanelFixture.h"
#include "StaticImage.h"
#include "TestRunFixture.h"
#include "UIManagerDlg.h"
#include "port/ini.h"
#include "port/text.h"
#include "port/ui_thread.h"
#include "qrv_test/screenshot.h"

namespace {

// Eight sites; the panel check expects at least 12 + 7 × 8 = 68 numbered controls for this count.
constexpr int kSites = 8;
// Smallest pixel size a panel label may be fitted to; it is compared against each label's
// FittedPixelSize.
constexpr int kLegiblePixels = 12;
// The ink of a line of 12-pixel text, capitals to descenders.
constexpr int kLegibleInkRows = 9;

// Rows of the first line of text that site A's view shows on its information picture: the first band of rows
// with dark ink.
int FirstInfoLineRows(CBaseDraw& view) {
  // The surface's mutex is held for the whole scan, so the image is read only while no other
  // holder of that lock is changing it.
  port::Surface& surface = *view.Surface();
  const std::lock_guard lock(surface.Mutex());
  const QImage& image = surface.Image();
  int top = -1;
  // Rows are scanned top down. A row counts as ink if any pixel's grey level is below 160. For
  // example, ink on rows 20 to 28 with row 29 blank returns 9. It returns 0 when no row has ink,
  // or when the first band runs to the bottom edge.
  for (int y = 0; y < image.height(); ++y) {
    bool ink = false;
    for (int x = 0; x < image.width() && !ink; ++x) ink = qGray(image.pixel(x, y)) < 160;
    if (ink && top < 0) top = y;
    if (!ink && top >= 0) return y - top;
  }
  return 0;
}

// A site counts as idle only when its runner exists, has finished at least `runs` runs and is not
// running now. A missing runner makes the whole answer false.
bool SitesIdle(DynamicDlg& panel, const std::vector<int>& sites, int runs) {
  for (const int site : sites) {
    const CTestThread* runner = panel.Runner(site);
    if (runner == nullptr || runner->RunCount() < runs || runner->IsRunning()) return false;
  }
  return true;
}

// Only direct children whose object name parses as an integer are kept, and only if they would be
// visible with the panel shown. Unnamed or text-named children are skipped.
std::vector<QWidget*> PanelControls(DynamicDlg& panel) {
  std::vector<QWidget*> controls;
  for (QWidget* child : panel.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    bool numbered = false;
    child->objectName().toInt(&numbered);
    if (numbered && child->isVisibleTo(&panel)) controls.push_back(child);
  }
  return controls;
}

void ExpectFitsAndReadable(DynamicDlg& panel, const QSize& screen, QWidget& window, const std::string& name) {
  const QRect desk(QPoint(0, 0), screen);
  EXPECT_TRUE(desk.contains(window.frameGeometry())) << name << ": main window within the screen";
  EXPECT_TRUE(desk.contains(panel.frameGeometry())) << name << ": site panel within the screen";
  const std::vector<QWidget*> controls = PanelControls(panel);
  // This lower bound keeps a shrunken or empty control list from passing the overlap and size
  // checks below without testing anything.
  EXPECT_GE(controls.size(), 12u + 7u * kSites) << name;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const QWidget* a = controls[i];
    EXPECT_TRUE(panel.rect().contains(a->geometry())) << name << ": " << a->objectName().toStdString() << " outside";
    // Each pair is compared once, since j starts after i.
    for (std::size_t j = i + 1; j < controls.size(); ++j)
      EXPECT_FALSE(a->geometry().intersects(controls[j]->geometry()))
          << name << ": " << a->objectName().toStdString() << " over " << controls[j]->objectName().toStdString();
    if (const auto* label = qobject_cast<const CFontStatic*>(a)) {
      EXPECT_GE(label->FittedPixelSize(), kLegiblePixels)
          << name << ": label " << a->objectName().toStdString() << " \"" << label->text().toStdString() << "\"";
    }
    if (const auto* button = qobject_cast<const QPushButton*>(a)) {
      // The text's advance plus a 12-pixel margin must not exceed the button's width.
      EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 12, button->width())
          << name << ": button " << button->text().toStdString();
    }
  }
  for (int site = 0; site < panel.SiteCount(); ++site) {
    CSiteCtrl* list = panel.ItemList(site);
    // This ASSERT leaves only this helper. The calling test goes on to its picture and cleanup.
    ASSERT_GT(list->GetItemCount(), 0) << name;
    const QString item = list->GetItemText(0, CSiteCtrl::kColItem);
    EXPECT_GE(list->columnWidth(CSiteCtrl::kColItem), list->fontMetrics().horizontalAdvance(item))
        << name << ": the item name " << item.toStdString() << " is cut";
    // The result column's right edge, measured in viewport coordinates, must lie within the
    // viewport width.
    EXPECT_LE(list->columnViewportPosition(CSiteCtrl::kColResult) + list->columnWidth(CSiteCtrl::kColResult),
              list->viewport()->width())
        << name << ": site " << site << "'s result column is out of sight";
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(0, CSiteCtrl::kColItem))))
        << name << ": site " << site << "'s first row is out of sight";
  }
}

}  // namespace

TEST(PanelScreenTest, TheShippedLayoutFitsBothScreensWithEightSitesInEveryState) {
  const struct {
    const char* name;
    QSize screen;
  } screens[] = {{"main_screen_1920x1080", QSize(1920, 1080)}, {"main_screen_1280x1024", QSize(1280, 1024)}};
  for (const auto& s : screens) {
    // A fresh station for each screen keeps the ini changes and site states of one size from
    // leaking into the next.
    SitePanelStation station("8", "2");
    station.RegisterItems(kSites, {"TestItemA.dll"});
    const std::string controller = station.ModelFile("Controller.ini");
    // Where the station puts the main window on that screen (an offscreen run has no screen to fit).
    const QrvRect saved = ControllerIni::ReadRect("USER_INIT", "VIEW_SIZE");
    const QrvRect sub = ControllerIni::ReadRect("USER_INIT", "VIEW_SIZE_SUB");
    // The saved rectangle is stored as edges, so it is turned into position and size before
    // fitting it to this screen size.
    const QRect frame = CQRVBaseDlg::FitFrameToScreen(
        QRect(saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top), sub.right + 10,
        QRect(QPoint(0, 0), s.screen));
    // A start applies the user layout's window rectangle first, then the stored frame.
    const std::string fitted =
        port::Format("1.%d.%d.%d.%d", frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1);
    // Both sections get the same fitted value because a start applies the user layout's rectangle
    // before the stored frame. A stale value in either one would move the window.
    for (const char* section : {"USER_INTERFACE", "USER_INIT"})
      port::ini::WriteString(controller, section, "VIEW_SIZE", fitted.c_str());
    const TestItemControl item(station.Root() + "/Dll/TestItemA.dll");
    // Sites 1 and 6 are scripted here, and they are the two later expected to show the failure
    // picture and red text.
    item.Script(1, {7});
    item.Script(6, {7});
    CQRVBaseDlg window;
    window.show();
    ASSERT_TRUE(station.WaitFor([&] { return window.isVisible(); }));
    DynamicDlg& panel = *window.SitePanel();
    ASSERT_EQ(panel.SiteCount(), kSites);
    station.ProcessEvents();
    // Site 0 expects "ERROR_MSG_A" and site 7 expects "ERROR_MSG_H".
    for (int site = 0; site < kSites; ++site)
      EXPECT_EQ(panel.ResultLabel(site)->text(), QString("ERROR_MSG_%1").arg(QChar('A' + site)))
          << s.name << ": before its first test a site's label shows its key";

    panel.StartButton()->click();
    // Every site must finish its first run before some sites are restarted into other states.
    ASSERT_TRUE(station.WaitFor([&] { return SitesIdle(panel, {0, 1, 2, 3, 4, 5, 6, 7}, 1); })) << s.name;
    // Sites 2 and 3 then run a second time with finish-after-pass set; site 2's label is later
    // expected to read "Finish".
    panel.SetFinishAfterPass();
    panel.StartSite(2, 2, 0);
    panel.StartSite(3, 3, 0);
    ASSERT_TRUE(station.WaitFor([&] { return SitesIdle(panel, {2, 3}, 2); })) << s.name;
    // With the tester request on, sites 4 and 5 are held at "Testing...". It is switched off again
    // before the window exits.
    item.SetTesterRequest(true);
    panel.StartSite(4, 4, 0);
    panel.StartSite(5, 5, 0);
    ASSERT_TRUE(station.WaitFor([&] {
      return panel.Model(4)->Label() == "Testing..." && panel.Model(5)->Label() == "Testing...";
    })) << s.name;

    // Expected picture state per site. Sites run once (0, 7), run twice (2, 3), still testing (4,
    // 5) and scripted (1, 6) each share one value.
    const int pictures[kSites] = {2, 3, 4, 4, 1, 1, 3, 2};
    // Pictures are found by object name 2008 + site, so site 0 is "2008" and site 7 is "2015".
    const auto pictureOf = [&](int site) { return panel.findChild<CStaticImage*>(QString::number(2008 + site)); };
    // The screen follows the sites' states through calls posted to the UI thread.
    EXPECT_TRUE(station.WaitFor([&] {
      for (int site = 0; site < kSites; ++site)
        if (pictureOf(site) == nullptr || pictureOf(site)->StateIndex() != pictures[site]) return false;
      return panel.ResultLabel(4)->DrawnTextColour() == CFontStatic::kTestingColour;
    })) << s.name;
    // Runs any calls still posted to the UI thread, so the states read below are the final ones.
    ASSERT_TRUE(station.RunPostedCalls());
    for (int site = 0; site < kSites; ++site) {
      const auto* picture = panel.findChild<CStaticImage*>(QString::number(2008 + site));
      ASSERT_NE(picture, nullptr);
      EXPECT_EQ(picture->StateIndex(), pictures[site]) << s.name << " site " << site;
      EXPECT_TRUE(picture->HasPicture()) << s.name << " site " << site;
    }
    EXPECT_EQ(panel.ResultLabel(2)->text(), "Finish");
    EXPECT_EQ(panel.ResultLabel(4)->DrawnTextColour(), CFontStatic::kTestingColour);
    for (const int failed : {1, 6}) {
      EXPECT_EQ(panel.Model(failed)->Picture(), kPictureFail) << s.name << " site " << failed;
      EXPECT_EQ(panel.ResultLabel(failed)->DrawnTextColour(), kColourFail)
          << s.name << ": a failure's text \"" << panel.ResultLabel(failed)->text().toStdString() << "\" is red";
    }
    const auto* errors = panel.findChild<CGridCtrl*>("1232");
    ASSERT_NE(errors, nullptr);
    EXPECT_GE(errors->GetItemCount(), 1) << s.name;
    // The error grid's viewport must be tall enough for three rows of its first row's height.
    EXPECT_GE(errors->viewport()->height(), 3 * errors->rowHeight(0)) << s.name << ": the error list shows three rows";
    ExpectFitsAndReadable(panel, s.screen, window, s.name);
    // Site A's first information line must show at least as many ink rows as 12-pixel text,
    // capitals to descenders.
    EXPECT_GE(FirstInfoLineRows(*window.SiteView(0)), kLegibleInkRows) << s.name << ": site A's information lines";
    EXPECT_TRUE(qrv::test::SaveScreenPicture(qrv::test::ScreensFile(s.name), s.screen, {&window, &panel})) << s.name;

    // Teardown for this screen: release the held sites, exit the window, and reset the UI closing
    // flag before the next screen's station starts.
    item.SetTesterRequest(false);
    window.RequestExit();
    port::ui::SetClosing(false);
  }
}

TEST(PanelScreenTest, TheLayoutFilesDrawSwitchesDecideWhatTheViewsDraw) {
  const struct {
    const char* siteDraw;
    const char* resultDraw;
    const char* fpsDraw;
    std::string label;
    std::string headline;
    int fps;
  } cases[] = {{"1", "0", "1", "A", "", 1}, {"0", "1", "0", "", "FAIL", 0}, {"1", "1", "0", "A", "FAIL", 0}};
  for (const auto& c : cases) {
    // One site, so the single view attached below is site 0's.
    SitePanelStation station("1", "1");
    const std::string controller = station.ModelFile("Controller.ini");
    port::ini::WriteString(controller, "USER_INTERFACE", "SITE_DRAW", c.siteDraw);
    port::ini::WriteString(controller, "USER_INTERFACE", "BASE_DRAW", c.resultDraw);
    port::ini::WriteString(controller, "USER_INTERFACE", "FPS_DRAW", c.fpsDraw);
    DynamicDlg& panel = station.StartPanel();
    CBaseDraw view(0);
    // A view labels itself only once it has been painted.
    view.SetSiteLabelSwitch(true);
    panel.AttachSiteViews({&view});
    // The result is drawn before the label, so each case checks both what the result call and the
    // label call left on the view.
    panel.DrawSiteResult(0, 0, 5, "Sensor register set fail");
    panel.DrawSiteLabel(0);
    EXPECT_EQ(view.SiteLabelText(), c.label) << c.siteDraw << c.resultDraw;
    EXPECT_EQ(view.ResultHeadline(), c.headline) << c.siteDraw << c.resultDraw;
    EXPECT_EQ(panel.GetFpsDraw(), c.fps) << c.fpsDraw;
    station.ClosePanel();
  }
}

// What the operator ticks or chooses in the layout editor applies at once, unsaved: the label drawn after a
// site's result carries the board index the site ran on, and its alignment is the editor's choice.
TEST(PanelScreenTest, SiteLabelsFollowTheLayoutEditorsLiveChoices) {
  SitePanelStation station("2", "1");
  station.RegisterItems(2, {"TestItemA.dll"});
  const std::string controller = station.ModelFile("Controller.ini");
  // The file turns only SITE_DRAW on. Every change after this comes from the editor's controls,
  // not from the file.
  for (const auto& [key, value] : {std::pair{"SITE_DRAW", "1"}, {"PARA_DRAW", "0"}, {"SITE_DRAW_1", "0"},
                                   {"SITE_DRAW_2", "0"}, {"SITE_DRAW_3", "0"}})
    port::ini::WriteString(controller, "USER_INTERFACE", key, value);
  DynamicDlg& panel = station.StartPanel();
  CBaseDraw viewA(0), viewB(1);
  for (CBaseDraw* view : {&viewA, &viewB}) {
    // Both views get a size here, before any result is drawn on them.
    view->resize(400, 300);
    view->SetSiteLabelSwitch(true);
  }
  panel.AttachSiteViews({&viewA, &viewB});
  UIManagerDlg& editor = *panel.LayoutEditor();
  // Ticking box 1151 makes site B's label carry the board index, as the "B - 0" check below shows.
  editor.findChild<QCheckBox*>("1151")->setChecked(true);
  editor.findChild<QComboBox*>("1239")->setCurrentIndex(3);  // " DT_RIGHT"

  // Site B (index 1) is started on board 0; a return of 0 is required before waiting.
  ASSERT_EQ(panel.StartSite(1, 0, 0), 0);
  // The first SendStatus call is taken as the sign that site B's run has finished and reported.
  ASSERT_TRUE(station.WaitFor([&] { return station.CountCalls("SendStatus") == 1; }));
  EXPECT_EQ(viewB.SiteLabelText(), "B - 0") << "site B ran on board 0";
  EXPECT_TRUE(viewB.OverlayLayout().label.flags & Qt::AlignRight);
  EXPECT_EQ(port::ini::ReadString(controller, "USER_INTERFACE", "PARA_DRAW", ""), "0") << "nothing was saved";

  // With both boxes unticked, site A's run on board 0 must leave its view without a label.
  editor.findChild<QCheckBox*>("1151")->setChecked(false);
  editor.findChild<QCheckBox*>("1150")->setChecked(false);
  ASSERT_EQ(panel.StartSite(0, 0, 0), 0);
  // The second SendStatus call marks the end of site A's run.
  ASSERT_TRUE(station.WaitFor([&] { return station.CountCalls("SendStatus") == 2; }));
  EXPECT_EQ(viewA.SiteLabelText(), "") << "the \"Site\" box is off";
  station.ClosePanel();
}
