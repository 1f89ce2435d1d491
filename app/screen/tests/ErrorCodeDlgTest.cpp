// The error-code editor over a station folder with two test items in its Dll folder: what it lists and shows,
// what Save writes and what the lookups then find, the auto-save on leaving a library, and refused input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <filesystem>

#include "ErrorCodeDlg.h"
#include "ErrorCodeTable.h"
#include "GridCtrl.h"
#include "port/message_box.h"
#include "qrv_test/screenshot.h"
#include "qrv_test/station_folder.h"

namespace {

using qrv::test::StationFolder;
namespace fs = std::filesystem;

// Gives each test a fresh station folder. Every test builds its ErrorCodeDlg only after the
// constructor has finished, so the dialog lists libraries and reads the tables from a folder that
// is already complete.
class ErrorCodeDlgTest : public ::testing::Test {
 protected:
  // TestItemA's section has count=5 but no key 3, so its fourth row comes out empty. The table has
  // no STOP_CODE key, so the dialog and the lookups fall back to 999.
  ErrorCodeDlgTest() {
    // The application object must exist before any widget is created.
    qrv::test::TestApplication();
    fs::create_directories(m_station.Path("Dll"));
    fs::create_directories(m_station.Path("Cycle"));
    // TestItemB is copied before TestItemA, yet the list shows TestItemA first, so the row order
    // comes from the dialog and not from the order of copying.
    fs::copy_file(TEST_ITEM_B, m_station.Path("Dll/TestItemB.dll"));
    fs::copy_file(TEST_ITEM_A, m_station.Path("Dll/TestItemA.dll"));
    // The same item under Cycle must not be listed, because only the Dll folder is read; the
    // expected count of 2 checks this.
    fs::copy_file(TEST_ITEM_A, m_station.Path("Cycle/CycleItem.dll"));
    // A .dll without a version block has no item name, so the list leaves it out.
    m_station.Write("Dll/NotAnItem.dll", "no version block");
    // The ver=7 here is the message-file version the dialog shows in label 1189.
    m_station.Write("Msg/Message_KR.ini", "[INI_VERSION]\r\nver=7\r\n[CODE]\r\n5=five\r\n");
    // As the tests read it, an entry is index=enabled,output,handler,text. TestItemA's enabled
    // values are 1, 2, 0 and 1, which make good cases for the "exact 1" rule.
    m_station.Write("Ref/M/ErrorCode.ini",
                    "[INI_VERSION]\r\nver=2.5\r\n[KR_PATH]\r\nMESSAGE_KR_PATH=" + m_station.Path("Msg/Message_KR.ini") +
                        "\r\n[TestItemA.dll]\r\ncount=5\r\n0=1,5,105,Five\r\n1=2,6,106,Six\r\n2=0,7,107,Seven\r\n"
                        "4=1,9,109,Nine\r\n[TestItemB.dll]\r\ncount=1\r\n0=1,3,303,Three\r\n");
    // Empties the message-box record so that box counts in each test start at zero.
    port::ClearShownMessageBoxes();
  }

  // Check states of the rows from top to bottom; an empty list gives an empty vector.
  static std::vector<bool> Checks(const CGridCtrl* list) {
    std::vector<bool> checks;
    for (int row = 0; row < list->GetItemCount(); ++row) checks.push_back(list->GetCheck(row));
    return checks;
  }

  // Pixel widths of the columns in order, compared with fixed layouts.
  static std::vector<int> Widths(const CGridCtrl* list) {
    std::vector<int> widths;
    for (int column = 0; column < list->GetColumnCount(); ++column) widths.push_back(list->columnWidth(column));
    return widths;
  }

  // Every header and cell text fits its column with the view's margins, so nothing is cut or wrapped.
  static void ExpectWholeTexts(const CGridCtrl* list) {
    // Allows 8 pixels for the left and right cell margins; a text 100 pixels wide needs a column
    // at least 108 wide.
    constexpr int kMargins = 8;
    const QFontMetrics metrics(list->font());
    for (int column = 0; column < list->GetColumnCount(); ++column) {
      // The header text must fit as well as the cells.
      std::vector<QString> texts{list->horizontalHeaderItem(column)->text()};
      for (int row = 0; row < list->GetItemCount(); ++row) texts.push_back(list->GetItemText(row, column));
      for (const QString& text : texts)
        EXPECT_LE(metrics.horizontalAdvance(text) + kMargins, list->columnWidth(column))
            << list->objectName().toStdString() << ": " << text.toStdString();
    }
  }

  // A left click on a cell as the operator makes it: press and release on the cell's centre.
  static void ClickCell(CGridCtrl* list, int row) {
    // Centre of the row's first cell, in viewport coordinates. Mouse input goes to the viewport,
    // not to the view itself.
    const QPoint at = list->visualItemRect(list->item(row, 0)).center();
    // The press carries LeftButton among the held buttons and the release carries NoButton, as Qt
    // reports a real click.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      // sendEvent delivers synchronously, so the selection change and the dialog's reaction finish
      // before the next event is sent.
      QApplication::sendEvent(list->viewport(), &event);
    }
  }

  // The raw table text lets a test compare the file byte for byte before and after a refused save.
  std::string Table() const { return m_station.Read("Ref/M/ErrorCode.ini"); }

  // Tries to leave the first library, which holds an inserted row, for the second by a click, a key and the
  // program; after each, the first is still selected and shown with its six rows, the table is as it was,
  // and the refusal showed this many boxes.
  void ExpectTheFirstLibraryStays(ErrorCodeDlg& dialog, const std::string& before, std::size_t boxes) {
    CGridCtrl* dlls = dialog.DllList();
    // Runs every check after each attempt, then clears the boxes so the next attempt is counted on
    // its own.
    const auto stays = [&](const char* how) {
      SCOPED_TRACE(how);
      // boxes is 1 when the refusal explains itself and 0 when a running site refuses silently.
      EXPECT_EQ(port::ShownMessageBoxes().size(), boxes) << "what the refusal says";
      port::ClearShownMessageBoxes();
      EXPECT_EQ(dlls->currentRow(), 0);
      // Exactly one row must be selected and it must be row 0, so the view's selection is restored
      // and not only its current row.
      EXPECT_EQ(dlls->selectionModel()->selectedRows().size(), 1);
      EXPECT_TRUE(dlls->selectionModel()->isRowSelected(0, QModelIndex()));
      EXPECT_EQ(dialog.ShownDll(), "TestItemA.dll");
      // Five stored rows plus the inserted one.
      EXPECT_EQ(dialog.CodeList()->GetItemCount(), 6) << "the inserted row is still there";
      EXPECT_EQ(Table(), before);
    };
    ClickCell(dlls, 1);
    stays("click");
    // The down arrow goes to the list itself and would move the current row from 0 to 1.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(dlls, &down);
    stays("down arrow");
    // The program moves the current cell directly, without any mouse or key event.
    dlls->setCurrentCell(1, 0);
    stays("the program");
  }
  // A new lookup object on each call reads the table path given by the lambda.
  ErrorCodeTable Lookup() const {
    return ErrorCodeTable([this] { return m_station.Path("Ref/M/ErrorCode.ini"); });
  }

  StationFolder m_station;
};

TEST_F(ErrorCodeDlgTest, ListsTheDllFoldersItemsAndShowsTheFirstOnesEntries) {
  ErrorCodeDlg dialog({});
  const CGridCtrl* dlls = dialog.DllList();
  // NotAnItem.dll and Cycle/CycleItem.dll are left out, which leaves two rows.
  ASSERT_EQ(dlls->GetItemCount(), 2) << "only libraries with an item name, only from Dll";
  EXPECT_EQ(dlls->GetItemText(0, ErrorCodeDlg::kDllNameColumn), "TestItemA.dll");
  EXPECT_EQ(dlls->GetItemText(0, ErrorCodeDlg::kItemColumn), "TestItemA");
  EXPECT_EQ(dlls->GetItemText(1, ErrorCodeDlg::kVersionColumn), "1.0.0.2");
  // Only the length of the update text is checked, so the test does not depend on its exact value.
  EXPECT_EQ(dlls->GetItemText(0, ErrorCodeDlg::kUpdateColumn).size(), 19);

  const CGridCtrl* codes = dialog.CodeList();
  // Count=5 gives rows for keys 0 to 4, with the missing key 3 among them.
  ASSERT_EQ(codes->GetItemCount(), 5);
  // Enabled values 1, 2, 0, missing and 1 give true, false, false, false, true: a 2 does not count
  // as enabled.
  EXPECT_EQ(Checks(codes), (std::vector<bool>{true, false, false, false, true}))
      << "only an exact 1 is enabled, as the lookups read it";
  EXPECT_EQ(codes->GetItemText(0, ErrorCodeDlg::kHandlerColumn), "105");
  EXPECT_EQ(codes->GetItemText(3, ErrorCodeDlg::kOutputColumn), "") << "a missing key is an empty row";
  EXPECT_EQ(codes->GetItemText(4, ErrorCodeDlg::kTextColumn), "Nine");

  EXPECT_EQ(dialog.findChild<QLineEdit*>("1247")->text(), "999") << "a missing stop code is the lookups' 999";
  // 2.5 comes from the table's [INI_VERSION] section and 7 from the message file's.
  EXPECT_EQ(dialog.findChild<QLabel*>("1188")->text(), "2.5");
  EXPECT_EQ(dialog.findChild<QLabel*>("1189")->text(), "7");
  const CGridCtrl* handler = dialog.HandlerList();
  ASSERT_EQ(handler->GetItemCount(), 4);
  EXPECT_EQ(handler->GetItemText(0, 0), "Count Error");
  EXPECT_EQ(handler->GetItemText(3, 1), "618");
  // A non-empty result means the screenshot file was written.
  EXPECT_FALSE(qrv::test::SaveScreenshot(dialog, "error_code").empty());
  // Fixed widths; ExpectWholeTexts below then checks that every text fits within them.
  EXPECT_EQ(Widths(dlls), (std::vector<int>{120, 110, 50, 123}));
  EXPECT_EQ(Widths(codes), (std::vector<int>{25, 95, 95, 213}));
  EXPECT_EQ(Widths(handler), (std::vector<int>{200, 200}));
  EXPECT_EQ(codes->horizontalHeaderItem(ErrorCodeDlg::kHandlerColumn)->text(), "HANDELER CODE");
  for (const CGridCtrl* list : {dlls, codes, handler}) ExpectWholeTexts(list);
}

// A case-sensitive sort would put aLower.dll after Zed.dll, because 'a' sorts after 'Z' in ASCII.
// The expected order therefore needs a comparison that ignores case.
TEST_F(ErrorCodeDlgTest, LibrariesAreListedByNameWithoutRegardToCase) {
  fs::copy_file(TEST_ITEM_A, m_station.Path("Dll/aLower.dll"));
  fs::copy_file(TEST_ITEM_A, m_station.Path("Dll/Zed.dll"));
  ErrorCodeDlg dialog({});
  const CGridCtrl* dlls = dialog.DllList();
  std::vector<QString> names;
  for (int row = 0; row < dlls->GetItemCount(); ++row) names.push_back(dlls->GetItemText(row, ErrorCodeDlg::kDllNameColumn));
  EXPECT_EQ(names, (std::vector<QString>{"aLower.dll", "TestItemA.dll", "TestItemB.dll", "Zed.dll"}));
}

TEST_F(ErrorCodeDlgTest, SaveWritesTheShownEntriesAndTheLookupsSeeOnlyThem) {
  ErrorCodeDlg dialog({});
  CGridCtrl* codes = dialog.CodeList();
  // Deleting row 2 three times removes old rows 2, 3 and 4, since each deletion moves the next row
  // up. The mark is set again before each deletion.
  for (int i = 0; i < 3; ++i) {
    codes->SetSelectionMark(2);
    dialog.OnBnClickedDelete();
  }
  ASSERT_EQ(codes->GetItemCount(), 2);
  // The editor's text is not committed here: Save still writes 616, so Save takes text that is
  // still pending in an editor.
  dialog.OnDblclkCodeList(1, ErrorCodeDlg::kHandlerColumn);
  ASSERT_NE(codes->GetEditor(), nullptr);
  codes->GetEditor()->setText("616");
  // The same holds for the handler list, whose row 0 is written to ItemVersion.ini as Count
  // code=700.
  dialog.OnDblclkHandlerList(0, 1);
  ASSERT_NE(dialog.HandlerList()->GetEditor(), nullptr);
  dialog.HandlerList()->GetEditor()->setText("700");
  // The button named "1" acts as Save in this test: the file changes and the dialog stays open.
  dialog.findChild<QPushButton*>("1")->click();

  const std::string table = Table();
  // The count follows the remaining rows, which are written as keys 0 and 1.
  EXPECT_NE(table.find("count=2"), std::string::npos) << table;
  EXPECT_NE(table.find("0=1,5,105,Five"), std::string::npos) << table;
  // Row 1 was read with enabled 2, was shown unchecked, and is written back as 0.
  EXPECT_NE(table.find("1=0,6,616,Six"), std::string::npos) << "a disabled entry stays disabled: " << table;
  // With no stored STOP_CODE, the 999 the dialog shows is written out.
  EXPECT_NE(table.find("STOP_CODE=999"), std::string::npos) << table;
  EXPECT_NE(m_station.Read("Ref/M/ItemVersion.ini").find("Count code=700"), std::string::npos);
  EXPECT_NE(dialog.result(), QDialog::Accepted) << "Save leaves the dialog open";

  // The old entry 4, with output 9, must not be found any more, because the lookup reads only as
  // many entries as count gives.
  int code = 9;
  EXPECT_FALSE(Lookup().GetHandlerCode("TestItemA.dll", code)) << "entries beyond the count are not read";
  // code goes in as the output to look for and comes back as the handler, so 5 becomes 105.
  code = 5;
  EXPECT_TRUE(Lookup().GetHandlerCode("TestItemA.dll", code));
  EXPECT_EQ(code, 105);
  EXPECT_EQ(Lookup().GetStopCode(), 999);
}

TEST_F(ErrorCodeDlgTest, LeavingALibrarySavesItAndShowsTheNextOnesEntries) {
  ErrorCodeDlg dialog({});
  // The new row is appended at index 5, selected and unchecked.
  dialog.OnBnClickedInsert();
  CGridCtrl* codes = dialog.CodeList();
  ASSERT_EQ(codes->GetItemCount(), 6);
  EXPECT_EQ(codes->GetSelectionMark(), 5);
  EXPECT_FALSE(codes->GetCheck(5));
  // Changing the current library from code saves TestItemA before TestItemB is shown.
  dialog.DllList()->setCurrentCell(1, 0);

  // The inserted row is stored as disabled, with zero codes and the text "-".
  EXPECT_NE(Table().find("5=0,0,0,-"), std::string::npos) << Table();
  EXPECT_NE(Table().find("count=6"), std::string::npos);
  EXPECT_EQ(dialog.ShownDll(), "TestItemB.dll");
  ASSERT_EQ(codes->GetItemCount(), 1);
  EXPECT_EQ(codes->GetItemText(0, ErrorCodeDlg::kHandlerColumn), "303");
}

// A click on a library shows its stored entries, also on the library already shown: what was not saved
// there is dropped. A click on another library first saves the one left.
TEST_F(ErrorCodeDlgTest, AClickOnALibraryShowsItsStoredEntries) {
  ErrorCodeDlg dialog({});
  // The dialog is shown so that the cells have laid-out rectangles for ClickCell to hit.
  dialog.show();
  CGridCtrl* dlls = dialog.DllList();
  CGridCtrl* codes = dialog.CodeList();
  dialog.OnBnClickedInsert();
  ASSERT_EQ(codes->GetItemCount(), 6);
  const std::string before = Table();
  // A click on the library already shown reloads it from the file and saves nothing.
  ClickCell(dlls, 0);
  EXPECT_EQ(dialog.ShownDll(), "TestItemA.dll");
  EXPECT_EQ(codes->GetItemCount(), 5) << "the row inserted and not saved is gone";
  EXPECT_EQ(Table(), before) << "a click on the shown library saves nothing";

  // After a second insert, leaving for TestItemB saves TestItemA with six entries.
  dialog.OnBnClickedInsert();
  ClickCell(dlls, 1);
  EXPECT_EQ(dialog.ShownDll(), "TestItemB.dll");
  EXPECT_EQ(codes->GetItemCount(), 1);
  EXPECT_NE(Table().find("count=6"), std::string::npos) << "the library left was saved: " << Table();
}

// A library whose save is refused for what was typed is not left, by a click or a key: its unsaved rows stay.
TEST_F(ErrorCodeDlgTest, ALibraryWhoseSaveIsRefusedKeepsTheSelectionAndItsUnsavedRows) {
  ErrorCodeDlg dialog({});
  dialog.show();
  CGridCtrl* dlls = dialog.DllList();
  CGridCtrl* codes = dialog.CodeList();
  dialog.OnBnClickedInsert();
  ASSERT_EQ(codes->GetItemCount(), 6);
  // A stop code of 0 makes the save fail, and a failed save blocks leaving the library.
  dialog.findChild<QLineEdit*>("1247")->setText("0");
  const std::string before = Table();
  ExpectTheFirstLibraryStays(dialog, before, 1);  // the refusal says why
  qrv::test::SaveScreenshot(dialog, "error_code_save_refused");

  // 998 is accepted, so the click saves TestItemA without a box and moves to TestItemB.
  dialog.findChild<QLineEdit*>("1247")->setText("998");
  ClickCell(dlls, 1);
  EXPECT_TRUE(port::ShownMessageBoxes().empty());
  EXPECT_EQ(dialog.ShownDll(), "TestItemB.dll");
  EXPECT_TRUE(dlls->selectionModel()->isRowSelected(1, QModelIndex()));
  // Returning to TestItemA reads the six stored rows back, including the inserted "-" row.
  ClickCell(dlls, 0);
  EXPECT_EQ(codes->GetItemCount(), 6) << "the row was saved when the library was left";
  EXPECT_EQ(codes->GetItemText(5, ErrorCodeDlg::kTextColumn), "-");
}

TEST_F(ErrorCodeDlgTest, ATextWithACommaAndAStopCodeThatReportsAPassAreRefused) {
  ErrorCodeDlg dialog({});
  CGridCtrl* codes = dialog.CodeList();
  dialog.OnDblclkCodeList(0, ErrorCodeDlg::kTextColumn);
  ASSERT_NE(codes->GetEditor(), nullptr);
  codes->GetEditor()->clear();
  // The key events carry only text. The editor drops the comma, so "a", "," and "b" leave "ab".
  for (const char* typed : {"a", ",", "b"}) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
    QApplication::sendEvent(codes->GetEditor(), &press);
  }
  EXPECT_EQ(codes->GetEditor()->text(), "ab") << "a comma is not typed";
  // setText does not pass through key handling, so the comma reaches the editor and Save itself
  // must refuse it.
  codes->GetEditor()->setText("Short, circuit");
  const std::string unchanged = Table();
  EXPECT_FALSE(dialog.SaveErrorCodes());
  EXPECT_EQ(Table(), unchanged);
  ASSERT_EQ(port::ShownMessageBoxes().size(), 1u);
  EXPECT_NE(port::ShownMessageBoxes()[0].text.find("comma"), std::string::npos);
  // With a comma-free text in place, the saves below can fail only because of the stop code.
  codes->SetItemText(0, ErrorCodeDlg::kTextColumn, "Short circuit");

  const std::string before = Table();
  // Each value is refused: it is empty, it is not a number, or it reads as 0 or 1, as "00", "01"
  // and " 1 " do.
  for (const char* stopCode : {"", "0", "-", "00", "1", "01", " 1 "}) {
    port::ClearShownMessageBoxes();
    dialog.findChild<QLineEdit*>("1247")->setText(stopCode);
    EXPECT_FALSE(dialog.SaveErrorCodes()) << stopCode;
    ASSERT_EQ(port::ShownMessageBoxes().size(), 1u) << stopCode;
    EXPECT_EQ(port::ShownMessageBoxes()[0].text,
              "Stop error code: type a number other than 0 and 1 (0 and 1 report a pass).");
  }
  EXPECT_EQ(Table(), before);
  // A negative code other than 0 or 1 is accepted, and the lookup returns it unchanged.
  dialog.findChild<QLineEdit*>("1247")->setText("-7");
  EXPECT_TRUE(dialog.SaveErrorCodes());
  EXPECT_EQ(Lookup().GetStopCode(), -7);
}

// A stop code of 1 already stored reads as the default: the lookups report a stopped run as a failure and
// say why in the platform error log; the editor shows what is stored and refuses to save it.
TEST_F(ErrorCodeDlgTest, AStoredStopCodeOfOneIsShownRefusedAndReadAsTheDefault) {
  // The table holds only STOP_CODE=1, with no version and no item sections.
  m_station.Write("Ref/M/ErrorCode.ini", "[CODE]\r\nSTOP_CODE=1\r\n");
  EXPECT_EQ(Lookup().GetStopCode(), kDefaultStopCode);
  std::string errorLog;
  // All log files in the folder are joined, because the test does not fix the log's file name.
  for (const auto& file : fs::directory_iterator(m_station.Path("System/PlatformErrorLog")))
    errorLog += m_station.Read("System/PlatformErrorLog/" + file.path().filename().string());
  EXPECT_NE(errorLog.find("ErrorCode.ini [CODE] STOP_CODE=1 would report a stopped run as a pass: 999 is used."),
            std::string::npos)
      << errorLog;

  ErrorCodeDlg dialog({});
  // The editor shows the stored 1, not the default, and refuses to save it.
  EXPECT_EQ(dialog.findChild<QLineEdit*>("1247")->text(), "1");
  EXPECT_FALSE(dialog.SaveErrorCodes());
  EXPECT_EQ(port::ShownMessageBoxes().size(), 1u);
  EXPECT_EQ(Table(), "[CODE]\r\nSTOP_CODE=1\r\n");
}

// While a site runs nothing is saved, the Save button says nothing. A library whose rows were changed is not
// left, by a click, a key or the program, so they are not lost; one shown as stored may be left to look at
// another. Once the sites are done, leaving it saves it.
TEST_F(ErrorCodeDlgTest, WhileASiteRunsChangedRowsKeepTheirLibrary) {
  const std::string before = Table();
  // The dialog asks the lambda each time, so setting running to false later takes effect without
  // building a new dialog.
  bool running = true;
  ErrorCodeDlg dialog([&running] { return running; });
  dialog.show();
  CGridCtrl* dlls = dialog.DllList();
  CGridCtrl* codes = dialog.CodeList();
  // A library that was not changed may be left while a site runs.
  ClickCell(dlls, 1);
  EXPECT_EQ(dialog.ShownDll(), "TestItemB.dll") << "an unchanged library is left";
  ClickCell(dlls, 0);
  ASSERT_EQ(dialog.ShownDll(), "TestItemA.dll");
  EXPECT_TRUE(port::ShownMessageBoxes().empty());

  dialog.OnBnClickedInsert();
  ASSERT_EQ(codes->GetItemCount(), 6);
  EXPECT_FALSE(dialog.SaveErrorCodes());
  EXPECT_TRUE(port::ShownMessageBoxes().empty()) << "Save while a site runs says nothing";
  ExpectTheFirstLibraryStays(dialog, before, 0);  // the refusal says nothing
  qrv::test::SaveScreenshot(dialog, "error_code_site_testing");

  // A text typed into a cell and not yet taken counts as a change too.
  codes->SetSelectionMark(5);
  // Deleting the inserted row makes the rows match the stored ones again, so the pending editor
  // text is the only change left.
  dialog.OnBnClickedDelete();
  dialog.OnDblclkCodeList(0, ErrorCodeDlg::kTextColumn);
  ASSERT_NE(codes->GetEditor(), nullptr);
  codes->GetEditor()->setText("Five soft");
  // The click is refused because uncommitted editor text counts as a change.
  ClickCell(dlls, 1);
  EXPECT_EQ(dialog.ShownDll(), "TestItemA.dll");
  EXPECT_TRUE(port::ShownMessageBoxes().empty());
  EXPECT_EQ(codes->GetItemText(0, ErrorCodeDlg::kTextColumn), "Five soft");

  // Once the sites are done, leaving saves TestItemA with the edited text, and the count returns
  // to 5.
  running = false;
  ClickCell(dlls, 1);
  EXPECT_TRUE(port::ShownMessageBoxes().empty());
  EXPECT_EQ(dialog.ShownDll(), "TestItemB.dll");
  EXPECT_NE(Table().find("0=1,5,105,Five soft"), std::string::npos) << Table();
  EXPECT_NE(Table().find("count=5"), std::string::npos) << Table();
}

TEST_F(ErrorCodeDlgTest, TheMessageFileIsChosenAndOpenedOnlyWhenItExists) {
  ErrorCodeDlg dialog({});
  auto* path = dialog.findChild<QLineEdit*>("1207");
  // An empty path from the picker means nothing was chosen, so the field keeps the message path
  // read from the table.
  dialog.SetFilePicker([] { return std::string(); });
  dialog.OnBnClickedBrowse();
  EXPECT_EQ(path->text().toStdString(), m_station.Path("Msg/Message_KR.ini")) << "nothing chosen, nothing changed";
  // A chosen path goes into the field even though no file exists there.
  dialog.SetFilePicker([this] { return m_station.Path("Msg/Other.ini"); });
  dialog.OnBnClickedBrowse();
  EXPECT_EQ(path->text().toStdString(), m_station.Path("Msg/Other.ini"));

  dialog.OnBnClickedOpen();
  ASSERT_EQ(port::ShownMessageBoxes().size(), 1u);
  EXPECT_EQ(port::ShownMessageBoxes()[0].text, "ErrorCode file is not exist");
  EXPECT_FALSE(m_station.Exists("Msg/Other.ini")) << "opening creates nothing";
  path->setText(QString::fromStdString(m_station.Path("Msg/Message_KR.ini")));
  // For an existing file no further box appears, so the count stays at 1.
  dialog.OnBnClickedOpen();
  EXPECT_EQ(port::ShownMessageBoxes().size(), 1u);
}

}  // namespace
