// The site panel's layout over a station folder of its own: which key each control id stands for, where the
// controls go and whether they show, how the Controller.ini fonts style the labels, the texts of the
// information labels, and the handler link text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <memory>
#include <vector>

#include "FontStatic.h"
#include "GridCtrl.h"
#include "LayoutPanel.h"
#include "MainScreenLayout.h"
#include "SiteCtrl.h"
#include "SiteModel.h"
#include "StaticImage.h"
#include "port/ini.h"
#include "qrv_test/file_size_limit.h"
#include "qrv_test/file_text.h"
#include "qrv_test/station_folder.h"
#include "qrv_test/wait.h"

namespace {

using qrv::test::Panel;

// The model folder M's layout and font file inside the station folder.
constexpr char kController[] = "Ref/M/Controller.ini";

constexpr std::uint32_t Rgb(int red, int green, int blue) {
  // Red is packed in the low byte and blue in bits 16–23: Rgb(128, 65, 217) is 0xD94180.
  return static_cast<std::uint32_t>(red) | static_cast<std::uint32_t>(green) << 8 |
         static_cast<std::uint32_t>(blue) << 16;
}

// Waits until the site A's thread average label, drawn through the UI thread's queue, reads `expected`.
::testing::AssertionResult ThreadAverageShown(Panel& panel, const std::string& expected) {
  // Repeats the read, pumping events on each try, until label 2040 reads `expected`. `between` is
  // empty because the lambda already pumps.
  return qrv::test::WaitUntilEq(
      [&] {
        QCoreApplication::processEvents();
        return panel.Label(2040)->text().toStdString();
      },
      expected, {.between = [] {}});
}

}  // namespace

TEST(MainScreenLayoutTest, ControlIdsNameTheirKeysForTheConfiguredSitesOnly) {
  const struct {
    int id;
    int sites;
    const char* key;
  } cases[] = {{1205, 8, "INFORMATION_MSG"}, {1232, 1, "ERROR_LIST"}, {2010, 8, "TEST_STATE_C"},
               {2000, 1, "DLL_LIST_A"},       {2055, 8, "YIELD_LIST_H"}, {2042, 3, "AVERAGE_THREAD_C"},
               {2011, 3, ""},                  {2056, 8, ""},             {1999, 8, ""},
               {2019, 4, "ERROR_MSG_D"}};
  // Site-indexed ids come in blocks of eight from 2000, the offset being the site letter. 2010 is
  // 2008 + 2, TEST_STATE_C. 2042 is C of AVERAGE_THREAD and 2019 is D of ERROR_MSG. 2011 is site D
  // with only 3 sites, so it has no key; 1999 and 2056 fall outside every block.
  for (const auto& c : cases)
    EXPECT_EQ(MainScreenLayout::ControlKey(c.id, c.sites), c.key) << c.id << " with " << c.sites << " sites";
}

TEST(MainScreenLayoutTest, ADraggedControlIsStoredShownUnderItsKeyAndOnlyForConfiguredSites) {
  qrv::test::StationFolder station;
  Panel panel(3);
  MainScreenLayout& layout = panel.Start();
  layout.SaveControlRect(2010, QrvRect{10, 20, 110, 70});
  // A stored rect reads "shown.left.top.right.bottom" with shown set to 1.
  layout.SaveControlRect(1204, QrvRect{1, 2, 3, 4});
  // 2011 is site D while three sites are configured, so nothing is written for it.
  layout.SaveControlRect(2011, QrvRect{5, 5, 50, 50});
  const std::string file = station.Path(kController);
  EXPECT_EQ(port::ini::ReadString(file, "USER_INTERFACE", "TEST_STATE_C", ""), "1.10.20.110.70");
  EXPECT_EQ(port::ini::ReadString(file, "USER_INTERFACE", "LOT_BUTTON", ""), "1.1.2.3.4");
  EXPECT_EQ(port::ini::ReadString(file, "USER_INTERFACE", "TEST_STATE_D", "missing"), "missing");
}

TEST(MainScreenLayoutTest, HiddenControlsAreMovedAndShowOnceSavedWhileItemListsShowRightAfterStart) {
  qrv::test::StationFolder station;
  station.Write(kController,
                "[USER_INTERFACE]\nUSER_MSG=0.10.10.200.60\nDLL_LIST_A=0.5.100.305.200\nSTART_BUTTON=1.1.2.101.42\n");
  Panel panel(1);
  MainScreenLayout& layout = panel.Start();
  QWidget* userMsg = panel.Control(1208);
  QWidget* list = panel.Control(2000);
  EXPECT_FALSE(userMsg->isVisibleTo(&panel.Owner()));
  // 0.10.10.200.60 gives QRect(10, 10, 190, 50). A hidden control is still moved.
  EXPECT_EQ(userMsg->geometry(), QRect(10, 10, 190, 50));
  EXPECT_TRUE(list->isVisibleTo(&panel.Owner())) << "every item list shows right after the start";
  EXPECT_EQ(list->geometry(), QRect(5, 100, 300, 100));
  EXPECT_EQ(panel.Controls().startButton->geometry(), QRect(1, 2, 100, 40));
  // 2008 is TEST_STATE_A, which has no entry.
  EXPECT_FALSE(panel.Control(2008)->isVisibleTo(&panel.Owner())) << "a missing key hides its control";

  layout.ShowControls();
  // `ShowControls` applies the stored shown flag to item lists too, so the list hidden by its 0
  // now hides.
  EXPECT_FALSE(list->isVisibleTo(&panel.Owner()));
  // Saving stores shown as 1, so the next `ShowControls` shows the message.
  layout.SaveControlRect(1208, QrvRect{10, 10, 200, 60});
  layout.ShowControls();
  EXPECT_TRUE(userMsg->isVisibleTo(&panel.Owner()));
}

TEST(MainScreenLayoutTest, OnlyTheConfiguredSitesGetControlsAndTabsCarryTheSiteNames) {
  qrv::test::StationFolder station;
  station.Write("Ref/M/Config.ini", "[SITE]\nsite=3\n[SITE_NAME]\n0=Left\n2=Right\n");
  Panel panel(3);
  panel.Start();
  // The tab count follows the configured sites. A site with no SITE_NAME entry shows "-1".
  ASSERT_EQ(panel.Controls().siteTab->count(), 3);
  EXPECT_EQ(panel.Controls().siteTab->tabText(0), "Left");
  EXPECT_EQ(panel.Controls().siteTab->tabText(1), "-1") << "a missing name shows as it reads";
  EXPECT_EQ(panel.Controls().siteTab->tabText(2), "Right");
  // Each block has controls for offsets 0 to 2 only, one per configured site.
  for (const int first : {2000, 2008, 2016, 2024, 2032, 2040, 2048}) {
    EXPECT_NE(panel.Control(first + 2), nullptr) << first;
    EXPECT_EQ(panel.Control(first + 3), nullptr) << first;
  }
}

TEST(MainScreenLayoutTest, FontEntriesGiveSizeColoursItalicAndBorder) {
  qrv::test::TestApplication();
  qrv::test::StationFolder station;
  station.Write(kController,
                "[USER_INIT]\nINFORMATION_MSG_FONT=15.242.230.97.128.65.217.1.1\n"
                "USER_MSG_FONT=20.300.0.0.0.256.0.0.0\n");
  CFontStatic styled, wrapped, missing;
  const struct {
    CFontStatic* label;
    const char* name;
    int size;
    std::uint32_t text;
    std::uint32_t back;
    bool italic;
    bool border;
  } cases[] = {{&styled, "INFORMATION_MSG", 15, Rgb(128, 65, 217), Rgb(242, 230, 97), true, true},
               {&wrapped, "USER_MSG", 20, Rgb(0, 0, 0), Rgb(44, 0, 0), false, false},
               {&missing, "ITEM_VERSION", 10, 0, 0, false, false}};
  for (const auto& c : cases) {
    MainScreenLayout::ApplyControlFont(c.label, "USER_INIT", c.name);
    EXPECT_EQ(c.label->LabelFont().pixelSize(), c.size) << c.name;
    EXPECT_EQ(c.label->TextColour(), c.text) << c.name;
    EXPECT_TRUE(c.label->HasBackColor()) << c.name;
    EXPECT_EQ(c.label->BackColour(), c.back) << c.name;
    EXPECT_EQ(c.label->LabelFont().italic(), c.italic) << c.name;
    EXPECT_EQ(c.label->LabelFont().weight(), QFont::Black) << c.name;
    EXPECT_EQ(c.label->frameShape() == QFrame::Box, c.border) << c.name;
  }
}

TEST(MainScreenLayoutTest, StylingOneSiteMessageChangesThatSiteOnly) {
  qrv::test::StationFolder station;
  station.Write(kController, "[USER_INIT]\nERROR_MSG_FONT=19.0.0.0.255.255.255.0.0\n"
                             "[USER_INTERFACE]\nERROR_MSG_FONT=30.0.0.0.255.0.0.0.0\n");
  Panel panel(4);
  MainScreenLayout& layout = panel.Start();
  // Only site C's label, 2016 + 2, takes the USER_INTERFACE entry. The others keep the USER_INIT
  // style applied at start, and all stay centred.
  layout.StyleSiteMessage("USER_INTERFACE", 2);
  for (int site = 0; site < 4; ++site) {
    const CFontStatic* label = panel.Label(2016 + site);
    EXPECT_EQ(label->LabelFont().pixelSize(), site == 2 ? 30 : 19) << site;
    EXPECT_EQ(label->TextColour(), site == 2 ? Rgb(255, 0, 0) : Rgb(255, 255, 255)) << site;
    EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter) << site;
  }
}

TEST(MainScreenLayoutTest, EachSiteMessageShowsItsKeyUntilTheSitesFirstState) {
  qrv::test::StationFolder station;
  Panel panel(3);
  MainScreenLayout& layout = panel.Start();
  for (int site = 0; site < 3; ++site) {
    layout.RefreshSite(site);
    // Before its model has a state, each site's message shows its key, such as ERROR_MSG_A.
    EXPECT_EQ(panel.Label(2016 + site)->text(), QString("ERROR_MSG_%1").arg(QChar('A' + site))) << site;
  }
  panel.Model(1).SetLabel("Testing...");
  panel.Model(2).SetLabel("");
  for (int site = 0; site < 3; ++site) layout.RefreshSite(site);
  EXPECT_EQ(panel.Label(2016)->text(), "ERROR_MSG_A") << "a site without a state keeps its key";
  EXPECT_EQ(panel.Label(2017)->text(), "Testing...");
  // An empty label counts as a state and clears the key.
  EXPECT_EQ(panel.Label(2018)->text(), "") << "an empty state is a state";
}

TEST(MainScreenLayoutTest, InformationLabelsShowTheirFilesAndTheAveragesSayWhichTheyAre) {
  qrv::test::StationFolder station;
  station.Write("Ref/M/Config.ini", "[SITE]\nsite=2\n[LOG]\nLineName=L7\nMachineName=\nUserMsg=Night shift\n");
  station.Write("Ref/M/ItemVersion.ini", "[A.DLL_VERSION]\n[LOG]\nVERSION=Item set 4.2\n");
  Panel panel(2);
  panel.Start();
  // The information label is "LineName - MachineName"; an empty machine name leaves "L7 - ".
  EXPECT_EQ(panel.Label(1205)->text(), "L7 - ");
  EXPECT_EQ(panel.Label(1208)->text(), "Night shift");
  // The version comes from [LOG] VERSION of ItemVersion.ini; the A.DLL_VERSION section is not used
  // for it.
  EXPECT_EQ(panel.Label(1230)->text(), "Item set 4.2");
  EXPECT_EQ(panel.Label(1223)->text(), "") << "no firmware version is read";
  EXPECT_EQ(panel.Label(2024)->text(), "Test\nTime_A");
  // Both average labels of site B start at 0.0 s.
  EXPECT_EQ(panel.Label(2033)->text(), "Average_B\n0.0 s");
  EXPECT_EQ(panel.Label(2041)->text(), "Average_B\n0.0 s");
}

// A run's time is in the write of its count: a station that ends after the count was stored has the run in its
// averages too, and a write the disk refused leaves both to the next one.
TEST(MainScreenLayoutTest, ARunsCountAndItsTimeAreStoredInOneWrite) {
  // `UpdateYield` takes the pass flag, the site, the time and the run time in ms as text, and
  // stores the count and the time together under LOT_COUNT_0.
  qrv::test::StationFolder station;
  Panel panel(1);
  MainScreenLayout& layout = panel.Start();
  const std::string config = station.Path("Ref/M/Config.ini");
  const auto stored = [&](const char* key) { return port::ini::ReadString(config, "LOT_COUNT_0", key, ""); };
  const qint64 now = QDateTime::currentMSecsSinceEpoch();

  EXPECT_TRUE(layout.UpdateYield(true, 0, now, "1200"));
  EXPECT_EQ(stored("TOTAL"), "1");
  EXPECT_EQ(stored("THREAD_TOTAL_TIME"), "1200");
  {
    // A file size limit of 0 makes the write fail, so the call returns false and nothing stored
    // changes.
    const qrv::test::FileSizeLimit full(0);
    ASSERT_TRUE(full.Holds());
    EXPECT_FALSE(layout.UpdateYield(false, 0, now, "800"));
  }
  EXPECT_EQ(stored("TOTAL"), "1");
  EXPECT_EQ(stored("THREAD_TOTAL_TIME"), "1200");
  EXPECT_TRUE(layout.UpdateYield(true, 0, now, "500"));
  // The refused fail run is written with the next one. TOTAL becomes 3, FAIL 1 and the time 1200 +
  // 800 + 500 = 2500, an average of 0.83 s shown as "0.8 s".
  EXPECT_EQ(stored("TOTAL"), "3");
  EXPECT_EQ(stored("FAIL"), "1");
  EXPECT_EQ(stored("THREAD_TOTAL_TIME"), "2500");
  EXPECT_TRUE(ThreadAverageShown(panel, "Average_A\n0.8 s"));
}

// Runs the start's catch-up adds from the records bring no time: the averages are over the new count at once,
// not after the site's next run.
TEST(MainScreenLayoutTest, RunsAddedFromTheRecordsLowerTheAveragesAtOnce) {
  qrv::test::StationFolder station;
  Panel panel(1);
  MainScreenLayout& layout = panel.Start();
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  EXPECT_TRUE(layout.UpdateYield(true, 0, now, "1000"));
  EXPECT_TRUE(ThreadAverageShown(panel, "Average_A\n1.0 s"));
  // The recorded runs carry no time, so the same 1000 ms is spread over the larger count and the
  // label drops at once.
  EXPECT_TRUE(layout.AddRecordedRuns(0, 3, 3, now));
  EXPECT_TRUE(ThreadAverageShown(panel, "Average_A\n0.2 s"));
}

TEST(MainScreenLayoutTest, AnItemVersionFileWithoutAVersionLeavesTheLabelEmpty) {
  qrv::test::StationFolder station;
  Panel panel(1);
  panel.Start();
  // With no ItemVersion.ini the label stays empty.
  EXPECT_EQ(panel.Label(1230)->text(), "");
}


// The station's result colours on the shipped layouts: green for a pass, yellow while testing, red for every
// other state, failures included.
TEST(MainScreenLayoutTest, TheShippedLayoutsShowEveryOtherResultInRed) {
  const struct {
    const char* text;
    std::uint32_t colour;
  } cases[] = {{"PASS", kColourPass}, {"Testing...", kColourTesting}, {"Unused", kColourFail},
               {"FAIL", kColourFail}, {"STOP", kColourFail},          {"Ready", kColourFail}};
  // Each shipped layout is copied into its own station folder. Label 2017 is site B's result
  // message, and its drawn colour follows only its text.
  for (const char* model : {"Init_Model", "Sim_Model"}) {
    qrv::test::StationFolder station;
    // `QRV_STATION_DIR` is the station tree the layouts are read from.
    station.Write(kController, qrv::test::ReadFile(std::string(QRV_STATION_DIR "/Ref/") + model + "/Controller.ini"));
    Panel panel(2);
    panel.Start();
    CFontStatic* label = panel.Label(2017);
    for (const auto& c : cases) {
      label->setText(c.text);
      EXPECT_EQ(label->DrawnTextColour(), c.colour) << model << " " << c.text;
    }
  }
}
