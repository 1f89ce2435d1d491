// The settings dialogs opened from the site panel over a copy of the built station: each opens from its
// opener with the stored values, what it saves takes effect in the running station, and every save is
// refused while a site tests.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <functional>

#include "CommunicationDlg.h"
#include "ErrorCodeDlg.h"
#include "GridCtrl.h"
#include "qrv_test/modal_driver.h"
#include "PlatformErrorLog.h"
#include "SitePanelFixture.h"
#include "TestRunFixture.h"
#include "port/clock.h"
#include "port/message_box.h"
#include "qrv_test/file_text.h"
#include "qrv_test/screenshot.h"
#include "qrv_test/station_folder.h"

namespace {

// Looks up the dialog's child by object name, which is the control id in decimal. A missing
// control records a non-fatal failure that names the id, and the caller still gets null back.
template <typename Control>
Control* Find(const QWidget& dialog, int id) {
  auto* control = dialog.findChild<Control*>(QString::number(id));
  EXPECT_NE(control, nullptr) << id;
  return control;
}

// Matches anywhere in each recorded box's text, so a caller passes just the distinctive part of a
// message.
bool BoxShown(const std::string& part) {
  const auto boxes = port::ShownMessageBoxes();
  return std::any_of(boxes.begin(), boxes.end(),
                     [&](const port::ShownMessageBox& box) { return box.text.find(part) != std::string::npos; });
}

// Walks the fake protocol's call record from the newest call back and returns the first call that
// starts with "SendResultCode" (rfind at position 0 is a starts-with test). Returns an empty
// string when no result was sent.
std::string LastResult(const SitePanelStation& station) {
  const std::vector<std::string> calls = station.ProtocolCalls();
  for (auto call = calls.rbegin(); call != calls.rend(); ++call)
    if (call->rfind("SendResultCode", 0) == 0) return *call;
  return {};
}

// Reads the error log for today's local date. The search restarts one character past each hit, so
// overlapping occurrences are also counted.
int CountInErrorLog(const std::string& text) {
  const std::string log = qrv::test::ReadFile(platform_error_log::GetErrorLogPath(port::clock::NowLocal()));
  int count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

// Clicks only the first button whose caption matches exactly. A missing key records a failure but
// does not stop the test.
void ClickKey(QDialog& keyboard, const QString& caption) {
  for (QPushButton* button : keyboard.findChildren<QPushButton*>())
    if (button->text() == caption) return button->click();
  ADD_FAILURE() << "no key " << caption.toStdString();
}

// One site with TestItemA registered, its panel started and the item's answers in the test's hands.
class OneSiteSettingsTest : public testing::Test {
 protected:
  // Runs the site once with every step of the item answering `code`, and waits for the run's result.
  void RunOnce(int code) {
    item.Script(0, std::vector<int>(6, code));
    // An ASSERT in this void helper only leaves the helper, so callers wrap RunOnce in
    // ASSERT_NO_FATAL_FAILURE to stop the test too.
    ASSERT_EQ(panel.StartSite(0, 0, 0), 0);
    ASSERT_TRUE(station.WaitFor([&] { return station.CountCalls("SendStatus") == 1; }));
  }

  // Static so that the initializer of `panel` can register the item before the panel starts.
  // Members initialize in declaration order: station first, then panel, then item.
  static DynamicDlg& StartWithItemA(SitePanelStation& station) {
    station.RegisterItems(1, {"TestItemA.dll"});
    return station.StartPanel();
  }

  SitePanelStation station{"1", "1"};
  DynamicDlg& panel = StartWithItemA(station);
  const TestItemControl item{station.Root() + "/Dll/TestItemA.dll"};
};

}  // namespace

// The station starts with site "2" and para "2". Setting combo 1213 to index 0 saves para as "1",
// and combo 1215 at index 3 becomes draw mode 3. Combo 1211 is left alone, so the site count stays
// 2.
TEST(SettingsPanelTest, ConfigOpensWithTheModelsValuesAndTheStationReadsWhatItSaved) {
  SitePanelStation station("2", "2");
  station.WriteConfig("LOG", "LineName", "L7");
  DynamicDlg& panel = station.StartPanel();
  // The handler has to be registered before OpenConfig, because OpenConfig blocks in the modal
  // loop and the handler runs inside it.
  qrv::test::OnNextModal([](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), "131");
    EXPECT_EQ(Find<QComboBox>(dialog, 1211)->currentText(), "2");
    EXPECT_EQ(Find<QComboBox>(dialog, 1213)->currentText(), "2");
    EXPECT_EQ(Find<QLineEdit>(dialog, 1105)->text(), "L7");
    Find<QComboBox>(dialog, 1213)->setCurrentIndex(0);
    Find<QComboBox>(dialog, 1215)->setCurrentIndex(3);
    Find<QLineEdit>(dialog, 1105)->setText("L8");
    Find<QPushButton>(dialog, 1)->click();
  });
  EXPECT_EQ(panel.OpenConfig(), QDialog::Accepted);
  EXPECT_EQ(station.ReadConfig("PARA", "para"), "1");
  EXPECT_EQ(panel.GetPara(), 1u);
  EXPECT_EQ(panel.DrawMode(), 3);
  EXPECT_EQ(panel.GetLineName(), "L8");
  EXPECT_EQ(panel.SiteCount(), 2);
  EXPECT_EQ(panel.GetSiteCount(), 2u);
}

// KEY_USE_9 is seeded so row 9 shows STOP when the dialog opens. The save maps keypad key 4 to
// START and turns the keypad on. It must reload the protocol exactly once, and the reload's delete
// record must show the items were already unloaded.
TEST(SettingsPanelTest, CommunicationTurnsTheKeypadOnAndLoadsTheHandlerLinkAfterTheItems) {
  SitePanelStation station("2", "1");
  station.RegisterItems(2, {"TestItemA.dll"});
  station.WriteConfig("COMMUNICATION", "KEY_USE_9", "STOP");
  DynamicDlg& panel = station.StartPanel();
  // Holds the item's module, so the protocol library's unload can count the item's deletes.
  const TestItemControl item(station.Root() + "/Dll/TestItemA.dll");
  const int loads = station.CountCalls("Load_Protocol");
  qrv::test::OnNextModal([](QDialog& dialog) {
    auto* keys = dynamic_cast<CommunicationDlg*>(&dialog);
    ASSERT_NE(keys, nullptr);
    EXPECT_FALSE(keys->KeyUse()->isChecked());
    EXPECT_EQ(keys->List()->GetItemText(9, 1), "STOP");
    keys->KeyUse()->setChecked(true);
    keys->List()->SetItemText(4, 1, "START");
    Find<QPushButton>(dialog, 1)->click();
  });
  EXPECT_EQ(panel.OpenCommunication(), QDialog::Accepted);
  // A single extra Load_Protocol call shows the save reloaded the handler link exactly once.
  EXPECT_EQ(station.CountCalls("Load_Protocol"), loads + 1);
  const std::vector<std::string> calls = station.ProtocolCalls();
  const auto unload = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
    return call.rfind("Load_OnDelete", 0) == 0;
  });
  ASSERT_NE(unload, calls.end());
  // A count of 0 or -1 in the unload record would mean the protocol library went before the item
  // modules.
  EXPECT_EQ(unload->find("items-deleted=0"), std::string::npos) << *unload << ": the items went first";
  EXPECT_EQ(unload->find("items-deleted=-1"), std::string::npos) << *unload;

  // The event carries KeypadModifier and the text "4", matching row 4, which the dialog just set
  // to START. One press should give exactly one run of site 0.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_4, Qt::KeypadModifier, "4");
  QCoreApplication::sendEvent(&panel, &press);
  ASSERT_TRUE(station.WaitFor([&] { return station.CountCalls("SendStatus") == 1; }));
  EXPECT_EQ(panel.Runner(0)->RunCount(), 1);
  EXPECT_NE(LastResult(station).find("SendResultCode 0 0"), std::string::npos) << "the reloaded item passed";
}

TEST_F(OneSiteSettingsTest, TheErrorCodeEditorsSavedTableChangesTheNextRunsHandlerCode) {
  // No code table entry exists yet, so the item's answer 7 reaches the handler unchanged.
  ASSERT_NO_FATAL_FAILURE(RunOnce(7));
  EXPECT_NE(LastResult(station).find("SendResultCode 0 7"), std::string::npos) << LastResult(station);

  qrv::test::OnNextModal([](QDialog& dialog) {
    auto* editor = dynamic_cast<ErrorCodeDlg*>(&dialog);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(Find<QLineEdit>(dialog, 1247)->text(), "999");
    CGridCtrl* dlls = editor->DllList();
    // Selecting the DLL row switches the code list to that DLL, which ShownDll then confirms.
    for (int row = 0; row < dlls->GetItemCount(); ++row)
      if (dlls->GetItemText(row, ErrorCodeDlg::kDllNameColumn) == "TestItemA.dll") dlls->setCurrentCell(row, 0);
    ASSERT_EQ(editor->ShownDll(), "TestItemA.dll");
    editor->OnBnClickedInsert();
    CGridCtrl* codes = editor->CodeList();
    // The inserted row is appended, so it is the last row.
    const int row = codes->GetItemCount() - 1;
    codes->SetCheck(row, true);
    // The row maps the item's output 7 to handler code 321, so the next run should report 321
    // instead of 7.
    codes->SetItemText(row, ErrorCodeDlg::kOutputColumn, "7");
    codes->SetItemText(row, ErrorCodeDlg::kHandlerColumn, "321");
    codes->SetItemText(row, ErrorCodeDlg::kTextColumn, "Seven");
    Find<QPushButton>(dialog, 1)->click();
  });
  panel.OpenErrorCode();
  ASSERT_EQ(panel.StartSite(0, 0, 0), 0);
  ASSERT_TRUE(station.WaitFor([&] { return station.CountCalls("SendStatus") == 2; }));
  EXPECT_NE(LastResult(station).find("SendResultCode 0 321"), std::string::npos) << LastResult(station);
}

TEST_F(OneSiteSettingsTest, EverySaveIsRefusedWhileASiteTests) {
  // The tester request holds site 0 mid-test. Waiting for one request in flight guarantees every
  // dialog below opens while the site is testing.
  item.SetTesterRequest(true);
  ASSERT_EQ(panel.StartSite(0, 0, 0), 0);
  ASSERT_TRUE(station.WaitFor([&] { return station.HandlerRequestsInFlight() == 1; }));
  const std::string configBefore = qrv::test::ReadFile(station.ModelFile("Config.ini"));
  const std::string codesBefore = qrv::test::ReadFile(station.ModelFile("ErrorCode.ini"));

  // Each entry opens one dialog and makes one edit that a save would write to the model files.
  const struct {
    const char* name;
    std::function<int()> open;
    std::function<void(QDialog&)> edit;
  } dialogs[] = {
      {"Config", [&] { return panel.OpenConfig(); },
       [](QDialog& dialog) { Find<QLineEdit>(dialog, 1106)->setText("changed"); }},
      {"Communication", [&] { return panel.OpenCommunication(); },
       [](QDialog& dialog) { Find<QCheckBox>(dialog, 1121)->setChecked(true); }},
      {"Error Code", [&] { return panel.OpenErrorCode(); },
       [](QDialog& dialog) { Find<QLineEdit>(dialog, 1247)->setText("555"); }},
  };
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.name);
    port::ClearShownMessageBoxes();
    bool stayedOpen = false;
    qrv::test::OnNextModal([&](QDialog& dialog) {
      d.edit(dialog);
      Find<QPushButton>(dialog, 1)->click();
      // Visibility is read inside the handler, right after the click, while the modal loop is
      // still running, so a refused save shows as a dialog that stayed visible.
      stayedOpen = dialog.isVisible();
    });
    EXPECT_NE(d.open(), QDialog::Accepted);
    EXPECT_TRUE(stayedOpen);
    // These three dialogs refuse silently. The lot dialog's refusals below are counted in the
    // error log instead.
    EXPECT_FALSE(BoxShown("Platform Testing...")) << "the refusal says nothing";
  }
  EXPECT_EQ(qrv::test::ReadFile(station.ModelFile("Config.ini")), configBefore);
  EXPECT_EQ(qrv::test::ReadFile(station.ModelFile("ErrorCode.ini")), codesBefore);

  // A baseline is taken so that only the two new refusals count: one for button 1 and one for
  // button 2.
  const int refusals = CountInErrorLog("Platform Testing...");
  bool stayedOpen = false;
  qrv::test::OnNextModal([&](QDialog& dialog) {
    Find<QPushButton>(dialog, 1)->click();
    Find<QPushButton>(dialog, 2)->click();
    stayedOpen = dialog.isVisible();
  });
  panel.OnMenuLotNumber();
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(CountInErrorLog("Platform Testing..."), refusals + 2);
  EXPECT_EQ(qrv::test::ReadFile(station.ModelFile("Config.ini")), configBefore);
  // The held site is still running, so the refusals did not end its test.
  EXPECT_TRUE(panel.Runner(0)->IsRunning());
}

TEST(SettingsPanelTest, ALotNumberTypedOnTheKeyboardStartsTheLot) {
  SitePanelStation station("2", "2");
  station.RegisterItems(2, {"TestItemA.dll"});
  DynamicDlg& panel = station.StartPanel();
  // Both registered sites run, giving two SendStatus calls. Site 0's total becomes 1, and the
  // saved lot number must later reset it to 0.
  panel.StartButton()->click();
  ASSERT_TRUE(station.WaitFor([&] { return station.CountCalls("SendStatus") == 2; }));
  ASSERT_EQ(panel.Model(0)->Counts().total, 1);

  const std::string oldLot = station.ReadConfig("LOT_NUMBER", "number");
  qrv::test::OnNextModal([&](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), "170");
    auto* edit = Find<QLineEdit>(dialog, 1042);
    EXPECT_EQ(edit->text().toStdString(), oldLot);
    // The keyboard opens modally from inside the lot dialog, so its handler must be registered
    // before the focus event that opens it.
    qrv::test::OnNextModal([](QDialog& keyboard) {
      for (const QString caption : {"4", "2", "7"}) ClickKey(keyboard, caption);
      qrv::test::SaveScreenshot(keyboard, "lot_keyboard");
      ClickKey(keyboard, "Enter");
    });
    // A FocusIn event with a mouse reason stands in for touching the edit, which opens the
    // keyboard.
    QFocusEvent touch(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(edit, &touch);
    // The typed text reaches the edit only through events after the keyboard closes, so the test
    // polls until it reads "427".
    ASSERT_TRUE(qrv::test::ProcessEventsUntil([&] { return edit->text() == "427"; }));
    Find<QPushButton>(dialog, 1)->click();
  });
  panel.LotButton()->click();
  EXPECT_EQ(panel.GetLotNumber(), "427");
  EXPECT_EQ(panel.LotButton()->text(), "427");
  EXPECT_EQ(station.ReadConfig("LOT_NUMBER", "number"), "427");
  EXPECT_EQ(panel.Model(0)->Counts().total, 0);
}

TEST_F(OneSiteSettingsTest, EndingALotWritesItsLinesAndAYesResetsTheCountsButKeepsNumberAndStoredErrors) {
  ASSERT_NO_FATAL_FAILURE(RunOnce(5));
  const std::string lot = station.ReadConfig("LOT_NUMBER", "number");
  ASSERT_EQ(station.ReadConfig("ERROR_LIST", "COUNT"), "1");
  const std::string errorRow = station.ReadConfig("ERROR_LIST", "0");

  // No runs first, so its check that nothing was reset still sees the one fail from RunOnce. Yes
  // then resets the counts, and that leaves the screen's error grid empty for the final check.
  for (const int answer : {port::kIdNo, port::kIdYes}) {
    SCOPED_TRACE(answer);
    port::QueueMessageBoxAnswer(answer);
    // Button 2 is the lot dialog's End. The queued answer is consumed by the question that End
    // asks.
    qrv::test::OnNextModal([](QDialog& dialog) { Find<QPushButton>(dialog, 2)->click(); });
    panel.OnMenuLotNumber();
    // Waits until work the panel posted to the UI thread has run, before the counts are read.
    ASSERT_TRUE(station.RunPostedCalls());
    EXPECT_EQ(panel.Model(0)->Counts().total, answer == port::kIdYes ? 0 : 1);
    EXPECT_EQ(panel.Errors()->Rows().empty(), answer == port::kIdYes);
    EXPECT_EQ(station.ReadConfig("LOT_NUMBER", "number"), lot);
    EXPECT_EQ(station.ReadConfig("ERROR_LIST", "COUNT"), "1");
    EXPECT_EQ(station.ReadConfig("ERROR_LIST", "0"), errorRow);
    const std::string log = qrv::test::ReadFile(panel.TestLog(0)->Path());
    // With either answer, End writes the lot's summary with one test and one fail to site 0's test
    // log.
    EXPECT_NE(log.find(", Total: 1, Pass: 0, Fail: 1"), std::string::npos) << log;
  }
  EXPECT_EQ(panel.findChild<CGridCtrl*>("1232")->GetItemCount(), 0) << "the screen's error list is empty";
}

// "End" closed the lot with its summaries; the next lot's "Start" begins the new files and adds no second
// copy to the old one.
TEST_F(OneSiteSettingsTest, StartingALotAfterEndWritesTheOldLotsSummariesOnce) {
  ASSERT_NO_FATAL_FAILURE(RunOnce(5));
  const std::string oldLog = panel.TestLog(0)->Path();
  // Answering No ends the lot without resetting the counts. The second dialog then starts lot 428.
  port::QueueMessageBoxAnswer(port::kIdNo);
  qrv::test::OnNextModal([](QDialog& dialog) { Find<QPushButton>(dialog, 2)->click(); });
  panel.OnMenuLotNumber();
  qrv::test::OnNextModal([](QDialog& dialog) {
    Find<QLineEdit>(dialog, 1042)->setText("428");
    Find<QPushButton>(dialog, 1)->click();
  });
  panel.OnMenuLotNumber();
  ASSERT_EQ(station.ReadConfig("LOT_NUMBER", "number"), "428");
  const std::string log = qrv::test::ReadFile(oldLog);
  const std::string summary = "\r\n\r\n, Total: 1, Pass: 0, Fail: 1";
  ASSERT_NE(log.find(summary), std::string::npos) << log;
  // The assertion above proves the summary is present, so an equal first and last position means
  // it appears exactly once.
  EXPECT_EQ(log.find(summary), log.rfind(summary)) << log;
  // The item header marker must also appear only once in the old log.
  EXPECT_EQ(log.find(",Item Nmae : "), log.rfind(",Item Nmae : ")) << log;
  EXPECT_NE(panel.TestLog(0)->Path(), oldLog);
}
