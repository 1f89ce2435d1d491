// The site item list's double-click test of one item, against a real site runner and test plug-ins.
#include <gtest/gtest.h>

#include <QApplication>

#include "FakeSiteHost.h"
#include "SiteCtrl.h"
#include "qrv_test/station_folder.h"
#include "qrv_test/wait.h"
#include "TestRunFixture.h"
#include "TestThread.h"

namespace {

using qrv::test::ProcessEventsUntil;
using qrv::test::TestApplication;

// TestItemA and MissingEntry are loaded, while NotRegistered.dll is only a row. The three rows
// exercise a runnable item, one without entry points and one that is not loaded. `app` is declared
// first, so the application exists before the list widget is built.
class SingleItemTest : public ::testing::Test {
 protected:
  SingleItemTest() {
    station.LoadItem("TestItemA.dll");
    station.LoadItem("MissingEntry.dll");
    station.Record().m_nLoginLevel = 2;
    list.InitColumns();
    // The update hook carries model changes to the list. Rows reach the list through events, which
    // is why the constructor waits for three rows.
    model.SetUpdateHook(list.UpdateHook());
    ItemRow a, missing, gone;
    a.dllName = "TestItemA.dll";
    missing.dllName = "MissingEntry.dll";
    gone.dllName = "NotRegistered.dll";
    model.SetRows({a, missing, gone});
    list.SetLinks(SiteCtrlLinks{&runner, &station.Items(), &station.Record(),
                                [this] { return station.ErrorCodePath(); }, {}, {}, {}});
    EXPECT_TRUE(ProcessEventsUntil([&] { return list.GetItemCount() == 3; }));
  }
  std::string Result(int row) const { return model.Row(row).result; }

  QApplication& app = TestApplication();
  TestStation station;
  FakeSiteHost host{station.ErrorCodePath()};
  SiteModel model;
  CTestThread runner{host, station.Record(), station.Items(), model, 0, 0};
  CSiteCtrl list{'A', &model};
};

TEST_F(SingleItemTest, AnEngineersDoubleClickRunsTheItemOnceAndShowsItsResult) {
  station.ItemA().Script(0, {7});
  list.OnDoubleClick(0);
  list.JoinSingleItem();
  EXPECT_EQ(station.ItemA().Calls(0), 1);
  EXPECT_EQ(Result(0), "FAIL");
  EXPECT_EQ(model.Row(0).code, "7");
  // After the run, the model's label shows the failed row's error message.
  EXPECT_EQ(model.Label(), model.Row(0).errorMsg);
  EXPECT_FALSE(runner.IsRunning()) << "the site is free again";
  ASSERT_TRUE(ProcessEventsUntil([&] { return list.GetItemText(0, CSiteCtrl::kColResult) == "FAIL"; }));

  station.ItemA().Script(0, {0});
  list.OnDoubleClick(0);
  list.JoinSingleItem();
  EXPECT_EQ(Result(0), "PASS");
  EXPECT_EQ(model.Row(0).code, "0");
}

TEST_F(SingleItemTest, ASecondDoubleClickOrABusySiteStartsNothing) {
  // The 200 ms delay keeps the first run busy, so the second double-click arrives while it is
  // still running.
  station.ItemA().SetDelayMs(200);
  list.OnDoubleClick(0);
  list.OnDoubleClick(0);
  list.JoinSingleItem();
  station.ItemA().SetDelayMs(0);
  EXPECT_EQ(station.ItemA().Calls(0), 1);

  // The runner claims the site first, so the double-click finds it busy and starts nothing.
  ASSERT_TRUE(runner.TryBeginSingleItem());  // the site's own run holds the site
  list.OnDoubleClick(0);
  list.JoinSingleItem();
  runner.EndSingleItem();
  EXPECT_EQ(station.ItemA().Calls(0), 1);
}

TEST_F(SingleItemTest, AnItemWithoutEntryPointsFailsAndAnUnloadedOneIsNotRun) {
  list.OnDoubleClick(1);
  list.JoinSingleItem();
  EXPECT_EQ(Result(1), "FAIL");
  // An item without entry points gets code -1 and "Dll path FAIL" rather than being run.
  EXPECT_EQ(model.Row(1).code, "-1");
  EXPECT_EQ(model.Row(1).errorMsg, "Dll path FAIL");

  list.OnDoubleClick(2);
  list.JoinSingleItem();
  // A row whose module was never loaded keeps "Ready", and the site stays idle.
  EXPECT_EQ(Result(2), "Ready");
  EXPECT_FALSE(runner.IsRunning());
}

// The close cuts the item's power-up short: the row is the close's, FAIL with neither code nor text, and not the
// power-up failure the cut wait returns.
TEST_F(SingleItemTest, TheCloseCutsTheItemAndItsRowNamesNoCodeOfTheModule) {
  station.ItemA().Script(0, {0});
  station.ItemA().RaiseAtCall(0, 1, 5);  // waits as a power-up does until the close
  const int begun = station.ItemA().HoldsBegun();
  list.OnDoubleClick(0);
  // Waiting for one more hold guarantees the stop lands while the item is blocked, not before its
  // call begins.
  ASSERT_TRUE(qrv::test::WaitUntilEq([&] { return station.ItemA().HoldsBegun(); }, begun + 1));
  runner.RequestStop();
  list.JoinSingleItem();
  EXPECT_EQ(station.ItemA().Calls(0), 1);
  EXPECT_EQ(Result(0), "FAIL");
  EXPECT_EQ(model.Row(0).code, "");
  EXPECT_EQ(model.Row(0).errorMsg, "");
}

}  // namespace
