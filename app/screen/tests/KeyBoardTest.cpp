/*
 * Tests the full-keyboard and number-pad dialogs by clicking their buttons, found by object name,
 * or by sending key events to the line edit. Most cases run inside the dialog's own modal loop
 * through RunModal, so Enter, OK, Esc or Cancel end `exec()`. The result code and `GetInputText()`
 * are then checked together. The second constructor argument of `KeyBoardDlg` selects plain or
 * password echo, as the password test shows with 1.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "KeyBoardDlg.h"
#include "KeyBoardNumDlg.h"
#include "qrv_test/screenshot.h"
#include "qrv_test/test_application.h"

namespace {

void Press(QDialog& keyboard, const QString& caption) {
  // `findChild` matches on objectName, so each caption here must be the button's object name, not
  // only its shown text.
  auto* key = keyboard.findChild<QPushButton*>(caption);
  // A fatal assertion in a void helper returns from `Press` only, so the calling test goes on and
  // reports its own failures after this one.
  ASSERT_NE(key, nullptr) << caption.toStdString();
  key->click();
}

void SendKey(QWidget* target, int key, const QString& text = {}) {
  // Only a press is sent, synchronously; the line edit handles it before `sendEvent` returns.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
}

// Runs the keyboard modally as a caller does, with `act` pressing keys once it is shown.
template <typename Keyboard, typename Act>
int RunModal(Keyboard& keyboard, Act act) {
  // A zero-delay single shot fires only once `exec()` has started its event loop, so `act` presses
  // keys while the dialog is modal. A key that closes the dialog makes `exec()` return its result.
  QTimer::singleShot(0, &keyboard, [&] { act(); });
  return keyboard.exec();
}

class KeyBoardTest : public ::testing::Test {
 protected:
  // Creates the application object before any widget is built in a test.
  void SetUp() override { qrv::test::TestApplication(); }
};

struct KeyCase {
  const char* initial;
  std::vector<QString> keys;
  const char* expected;
};

TEST_F(KeyBoardTest, KeysEditTheTextAndEnterReturnsIt) {
  // Traced cases. In the first, Q, 1 and SPACE give "Q1 " and Backspace drops the blank, leaving
  // "Q1". In the second, Backspace on empty text leaves it empty. In the third, the keys are
  // appended after the initial "LOT".
  const std::vector<KeyCase> cases = {
      {"", {"Q", "1", "SPACE", "Backspace", "Enter"}, "Q1"},
      {"", {"Backspace", "Backspace", "Enter"}, ""},
      {"LOT", {"_", "7", ",", ".", "SPACE", "Z", "Enter"}, "LOT_7,. Z"},
  };
  for (const KeyCase& c : cases) {
    KeyBoardDlg keyboard(c.initial, 0);
    const int result = RunModal(keyboard, [&] {
      for (const QString& key : c.keys) Press(keyboard, key);
    });
    // Streaming the expected text names the failing case among the three.
    EXPECT_EQ(result, QDialog::Accepted) << c.expected;
    EXPECT_EQ(keyboard.GetInputText().toStdString(), c.expected);
  }
}

TEST_F(KeyBoardTest, PasswordEchoesStarsAndReturnsThePlainText) {
  KeyBoardDlg keyboard("", 1);
  Press(keyboard, "A");
  Press(keyboard, "9");
  // "1030" is the object name of the dialog's line edit.
  auto* edit = keyboard.findChild<QLineEdit*>("1030");
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  // Two keys show as two stars, while `GetInputText` below still returns the plain "A9".
  EXPECT_EQ(edit->displayText().toStdString(), "**");
  EXPECT_EQ(keyboard.GetInputText(), "A9");
  EXPECT_FALSE(qrv::test::SaveScreenshot(keyboard, "keyboard_password").empty());
}

TEST_F(KeyBoardTest, PhysicalTypingCountsAndEnterOrEscEndTheRun) {
  KeyBoardDlg keyboard("", 0);
  auto* edit = keyboard.findChild<QLineEdit*>("1030");
  int result = RunModal(keyboard, [&] {
    SendKey(edit, Qt::Key_X, "x");
    Press(keyboard, "2");
    // A physical key and an on-screen key land in the same edit, and Return accepts as the Enter
    // button does.
    SendKey(edit, Qt::Key_Return);
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(keyboard.GetInputText(), "x2");

  KeyBoardDlg cancelled("KEEP", 0);
  // Esc rejects the run; the initial "KEEP" text plays no part in the result.
  result = RunModal(cancelled, [&] { SendKey(cancelled.findChild<QLineEdit*>("1030"), Qt::Key_Escape); });
  EXPECT_EQ(result, QDialog::Rejected);
}

TEST_F(KeyBoardTest, NumberPadAppendsDigitsAndOkOrCancelEndsIt) {
  KeyBoardNumDlg pad;
  int result = RunModal(pad, [&] {
    // The digits and the dot are appended in press order, giving "10.5", and OK accepts.
    for (const char* key : {"1", "0", ".", "5", "OK"}) Press(pad, key);
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(pad.GetInputText(), "10.5");

  KeyBoardNumDlg cancelled;
  result = RunModal(cancelled, [&] { Press(cancelled, "Cancel"); });
  EXPECT_EQ(result, QDialog::Rejected);
}

TEST_F(KeyBoardTest, Screenshots) {
  KeyBoardDlg keyboard("LOT2026", 0);
  // Sized to its size hint before capture, since the dialog is never shown here.
  keyboard.resize(keyboard.sizeHint());
  EXPECT_FALSE(qrv::test::SaveScreenshot(keyboard, "keyboard").empty());
  KeyBoardNumDlg pad;
  EXPECT_FALSE(qrv::test::SaveScreenshot(pad, "keyboard_number").empty());
}

}  // namespace
