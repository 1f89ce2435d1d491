// The test's hands make the state they wait for: a window left inactive, in each way the station's windows are,
// is made the active one again, and a touch on its edit then gives the edit the focus as a finger does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <ostream>

#include "WindowDriver.h"
#include "qrv_test/screenshot.h"
#include "qrv_test/test_application.h"

namespace {

// A dialog with a combo box and an edit that records the reason of the focus it takes.
class Dialog : public QDialog {
 public:
  Dialog() {
    setWindowTitle("Driven");
    auto* layout = new QVBoxLayout(this);
    box = new QComboBox(this);
    box->addItems({"Operator", "Maintenance", "Engineer"});
    edit = new QLineEdit(this);
    layout->addWidget(box);
    layout->addWidget(edit);
    edit->installEventFilter(this);
    // As the station's dialogs do: the focus starts away from the edit, so only a touch gives it.
    box->setFocus();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == edit && event->type() == QEvent::FocusIn) focusReason = static_cast<QFocusEvent*>(event)->reason();
    return QDialog::eventFilter(watched, event);
  }

  QComboBox* box;
  QLineEdit* edit;
  Qt::FocusReason focusReason = Qt::OtherFocusReason;
};

// Serves what is queued, so the window system's answers to the case's steps have all come.
void Settle() {
  for (int pass = 0; pass < 20; ++pass) qrv::test::ServeEvents();
}

struct LossCase {
  const char* name;
  std::function<void(Dialog&)> lose;
};

const LossCase kLosses[] = {
    // The combo box's list, opened and closed at once as a busy test's keys do.
    {"AListOpenedAndClosedOverIt",
     [](Dialog& d) {
       d.box->showPopup();
       d.box->hidePopup();
     }},
    // The main window's view that enlarges it without its caption.
    {"ItsFrameChanged",
     [](Dialog& d) {
       d.setWindowFlag(Qt::FramelessWindowHint, true);
       d.show();
     }},
    // A setup window the engineer closes and opens again.
    {"ClosedAndOpenedAgain",
     [](Dialog& d) {
       d.hide();
       Settle();
       d.show();
     }},
    // A message box over it that the operator closes.
    {"AWindowOverItClosed",
     [](Dialog& d) {
       auto box = std::make_unique<QDialog>(&d);
       box->show();
       Settle();
     }},
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class WindowDriverTest : public ::testing::TestWithParam<LossCase> {};

TEST_P(WindowDriverTest, AWindowLeftInactiveIsMadeActiveAndATouchFocusesItsEdit) {
  qrv::test::TestApplication();
  Dialog dialog;
  dialog.show();
  Settle();
  GetParam().lose(dialog);
  Settle();
  // The fault the driver mends: no window has the activation back, whatever time passes.
  ASSERT_NE(QApplication::activeWindow(), &dialog) << "the case left its window active";

  ASSERT_TRUE(qrv::test::Activate(*dialog.edit));
  EXPECT_EQ(QApplication::activeWindow(), &dialog);
  ASSERT_TRUE(qrv::test::Touch(*dialog.edit));
  // The focus of a touch comes with the click itself: nothing is left for a wait to miss.
  EXPECT_TRUE(dialog.edit->hasFocus());
  EXPECT_EQ(dialog.focusReason, Qt::MouseFocusReason);
  EXPECT_NE(qrv::test::SaveScreenshot(dialog, std::string("window_driver_") + GetParam().name), "");
}

INSTANTIATE_TEST_SUITE_P(Losses, WindowDriverTest, ::testing::ValuesIn(kLosses),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
