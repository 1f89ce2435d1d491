// The facade's log window: switched to INFO, each forwarded call leaves its two lines in the list and in
// the daily file of its board; NONE writes nothing; Reset empties only the list. Lines written faster than
// the window turns reach its list together, in one queued call.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "CSpecDlg.h"
#include "EncapsulationTable.h"
#include "encapsulation_log.h"
#include "fake_board_control.h"
#include "port/clock.h"
#include "port/module.h"
#include "qrv_test/file_text.h"
#include "qrv_test/screenshot.h"
#include "qrv_test/temp_dir.h"
#include "qrv_test/test_application.h"
#include "qrv_test/window_key.h"

extern "C" {
std::remove_pointer_t<Fn_VKL_GPIOWrite> GPIOWrite;
std::remove_pointer_t<Fn_VKL_LVDS_Start> LVDS_Start;
}

namespace {

class LogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.Clear();
    qrv::test::TestApplication();
    encap::TheLog().SetFolder(folder_.path());
    window_ = std::make_unique<encap::CSpecDlg>(encap::TheLog());
    window_->show();
  }
  void TearDown() override {
    window_.reset();
    encap::TheLog().SetLevel(encap::LogLevel::None);
  }
  std::string DayText(int id) const {
    const auto t = port::clock::NowLocal();
    const std::string file = encap::TheLog().DayFile(id, t.year, t.month, t.day);
    return std::filesystem::exists(file) ? qrv::test::ReadFile(file) : std::string();
  }
  QListWidget& List() const { return *window_->findChild<QListWidget*>("4006"); }
  QStringList ListLines() {
    QApplication::processEvents();
    QStringList lines;
    for (int i = 0; i < List().count(); ++i) lines << List().item(i)->text();
    return lines;
  }
  void SetInfo() { window_->findChild<QComboBox*>("4008")->setCurrentIndex(1); }

  qrv::test::TempDir folder_;
  std::unique_ptr<encap::CSpecDlg> window_;
  encap_test::FakeBoardControl board_{port::ProgramFolder() + "/V6_Velkara_x64.dll"};
};

TEST_F(LogWindowTest, InfoWritesBothLinesOfEachCallToTheBoardsDailyFile) {
  EXPECT_EQ(window_->windowTitle(), "Brisca3 Single Encapsulation");
  auto* level = window_->findChild<QComboBox*>("4008");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->currentText(), "NONE");
  GPIOWrite(2, 1, 1);
  EXPECT_EQ(DayText(2), "");
  EXPECT_TRUE(ListLines().isEmpty());

  level->setCurrentIndex(1);  // INFO
  const int result = GPIOWrite(2, 1, 1);
  LVDS_Start(3);
  const std::string day = DayText(2);
  const std::string before = "] GPIOWrite :: \r\n";
  const std::string after = "] GPIOWrite :: Ret=" + std::to_string(result) + " \r\n";
  ASSERT_NE(day.find(before), std::string::npos) << day;
  EXPECT_NE(day.find(after), std::string::npos) << day;
  EXPECT_LT(day.find(before), day.find(after));
  EXPECT_EQ(day.find("LVDS_Start"), std::string::npos);  // board 3 has its own file
  EXPECT_NE(DayText(3).find("] LVDS_Start :: Ret="), std::string::npos);

  const QStringList lines = ListLines();
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[0].endsWith("] GPIOWrite :: ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].endsWith("] GPIOWrite :: Ret=" + QString::number(result) + " "));
  EXPECT_FALSE(qrv::test::SaveScreenshot(*window_, "encap_log_window").empty());

  window_->findChild<QPushButton*>("4009")->click();
  EXPECT_TRUE(ListLines().isEmpty());
  EXPECT_EQ(DayText(2), day);  // Reset leaves the files alone
}

// Enter typed on the list or on the level leaves the list as it is: only a click on Reset empties it.
TEST_F(LogWindowTest, EnterLeavesTheListAsItIs) {
  SetInfo();
  encap::TheLog().Log(0, "kept");
  ASSERT_EQ(ListLines().size(), 1);
  for (const char* id : {"4006", "4008"}) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
      ASSERT_TRUE(qrv::test::PressKeyOn(*window_->findChild<QWidget*>(id), key)) << id;
      EXPECT_EQ(ListLines().size(), 1) << "Enter on " << id << " emptied the list";
    }
  }
  EXPECT_EQ(window_->findChild<QComboBox*>("4008")->currentText(), "INFO");
  EXPECT_FALSE(qrv::test::SaveScreenshot(*window_, "encap_log_window_after_enter").empty());
}

// Counts the queued calls that reach the object it watches.
class QueuedCalls : public QObject {
 public:
  explicit QueuedCalls(QObject& watched) { watched.installEventFilter(this); }
  int Count() const { return count_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MetaCall) ++count_;
    return false;
  }

 private:
  int count_ = 0;
};

std::size_t LineCount(const std::string& text) { return static_cast<std::size_t>(std::ranges::count(text, '\n')); }

TEST_F(LogWindowTest, LinesFromWorkerThreadsReachTheListInOneCallWithTheLastSelected) {
  constexpr int kWorkers = 4;
  constexpr int kLinesEach = 25000;
  SetInfo();
  const QueuedCalls calls(*window_);
  std::vector<std::thread> workers;
  for (int id = 0; id < kWorkers; ++id)
    workers.emplace_back([id] {
      for (int i = 0; i < kLinesEach; ++i) encap::TheLog().Log(id, "worker %d line %d", id, i);
    });
  for (std::thread& worker : workers) worker.join();
  encap::TheLog().Log(0, "last line");

  // 100001 lines: the 10001st of each run of them empties the list, so the last 9992 stay.
  constexpr int kListed = (kWorkers * kLinesEach + 1) % 10001;
  ASSERT_TRUE(qrv::test::ProcessEventsUntil([&] { return List().count() == kListed; }))
      << List().count() << " lines listed";
  EXPECT_EQ(calls.Count(), 1);
  EXPECT_EQ(List().currentRow(), kListed - 1);
  const QString last = List().item(kListed - 1)->text();
  EXPECT_TRUE(last.endsWith("] last line")) << last.toStdString();
  std::size_t filed = 0;
  for (int id = 0; id < kWorkers; ++id) filed += LineCount(DayText(id));
  EXPECT_EQ(filed, kWorkers * kLinesEach + 1u);  // the files keep every line
}

// Lines written while the window does not turn: the entry past 10000 empties the list, as if each had been
// added on its own.
TEST_F(LogWindowTest, TheEntryPastTenThousandEmptiesTheList) {
  struct Case {
    int lines;
    int listed;
  };
  SetInfo();
  for (const Case c : {Case{10000, 10000}, Case{10001, 0}, Case{10002, 1}, Case{20003, 1}}) {
    window_->findChild<QPushButton*>("4009")->click();
    for (int i = 0; i < c.lines; ++i) encap::TheLog().Log(1, "line %d", i);
    const QStringList lines = ListLines();
    ASSERT_EQ(lines.size(), c.listed) << c.lines << " lines";
    if (c.listed == 0) continue;
    EXPECT_TRUE(lines.last().endsWith(QString("] line %1").arg(c.lines - 1))) << lines.last().toStdString();
    EXPECT_EQ(List().currentRow(), c.listed - 1);
  }
}

TEST_F(LogWindowTest, ResetDropsTheLinesStillOnTheirWay) {
  SetInfo();
  encap::TheLog().Log(0, "before");
  window_->findChild<QPushButton*>("4009")->click();
  encap::TheLog().Log(0, "after");
  const QStringList lines = ListLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].endsWith("] after")) << lines[0].toStdString();
  EXPECT_NE(DayText(0).find("] before\r\n"), std::string::npos);
}

}  // namespace
