#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "port/ui_thread.h"
#include "port/window_message.h"
#include "qrv_test/test_application.h"
#include "qrv_test/wait.h"

namespace {

using namespace std::chrono_literals;

// Runs the UI thread's event loop until the condition holds.
template <typename Condition>
[[nodiscard]] ::testing::AssertionResult PumpUntil(Condition condition) {
  const qrv::test::WaitOptions pumping{qrv::test::kWaitLimit, &qrv::test::ServeEvents};
  return qrv::test::WaitUntil(condition, [](bool held) { return held; }, pumping);
}

class UiThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port::ui::SetClosing(false);
    port::ui::InstallDispatcher();
  }
  void TearDown() override { port::ui::SetClosing(false); }

  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[1] = {name_};
  QCoreApplication app_{argc_, argv_};
};

TEST(UiThreadWithoutDispatcherTest, CallsRunOnTheCaller) {
  ASSERT_FALSE(port::ui::HasDispatcher());
  bool sent = false;
  EXPECT_TRUE(port::ui::Send([&] { sent = true; }));
  EXPECT_TRUE(sent);
  bool posted = false;
  port::ui::Post([&] { posted = true; });
  EXPECT_TRUE(posted);
}

TEST_F(UiThreadTest, SendFromWorkerRunsOnTheUiThreadAndWaits) {
  ASSERT_TRUE(port::ui::IsUiThread());
  std::atomic<bool> ranOnUi{false};
  std::atomic<bool> done{false};
  bool sendResult = false;
  std::thread worker([&] {
    EXPECT_FALSE(port::ui::IsUiThread());
    sendResult = port::ui::Send([&] { ranOnUi = port::ui::IsUiThread(); });
    EXPECT_TRUE(ranOnUi);
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(sendResult);
}

// A call reads on the UI thread what its worker wrote, unguarded, before it queued the call, and the worker
// reads what a sent call wrote once Send returns. Qt's queue orders both; ThreadSanitizer sees that order only
// through the hand-off's annotation, and would take either read for a race without it.
TEST_F(UiThreadTest, ACallSeesWhatItsWorkerWroteBeforeQueuingIt) {
  std::string forPost;
  std::string forSend;
  std::string posted;
  std::string sent;
  std::string answer;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    forPost = "written before the post";
    port::ui::Post([&] { posted = forPost; });
    forSend = "written before the send";
    EXPECT_TRUE(port::ui::Send([&] {
      sent = forSend;
      answer = "written by the call";
    }));
    EXPECT_EQ(answer, "written by the call");
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(posted, "written before the post");
  EXPECT_EQ(sent, "written before the send");
}

// Holds the UI thread at the first queued call it is about to run and, while the call is queued still, does
// what a closing station does: sets closing, and waits for the sender to give up before the call goes on.
class ClosesWhileQueued : public QObject {
 public:
  explicit ClosesWhileQueued(const std::atomic<bool>& senderReturned) : senderReturned_(senderReturned) {}
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() == QEvent::MetaCall && !held_) {
      held_ = true;
      port::ui::SetClosing(true);
      EXPECT_TRUE(qrv::test::WaitUntil([&] { return senderReturned_.load(); }, [](bool done) { return done; }));
    }
    return QObject::eventFilter(receiver, event);
  }
  bool held() const { return held_; }

 private:
  const std::atomic<bool>& senderReturned_;
  bool held_ = false;
};

TEST_F(UiThreadTest, SendGivesUpWhenClosingAndTheCallNeverRunsLater) {
  std::atomic<bool> returned{false};
  bool sendResult = true;
  bool ran = false;
  ClosesWhileQueued closer(returned);
  app_.installEventFilter(&closer);
  std::thread worker([&] {
    sendResult = port::ui::Send([&] { ran = true; });
    returned = true;
  });
  // Once held, the call ends its delivery: a call that ran now would have run after its sender gave up.
  EXPECT_TRUE(PumpUntil([&] { return closer.held(); }));
  worker.join();
  app_.removeEventFilter(&closer);
  EXPECT_FALSE(sendResult);
  EXPECT_FALSE(ran);
}

TEST_F(UiThreadTest, PostIsQueuedEvenOnTheUiThread) {
  bool ran = false;
  port::ui::Post([&] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_TRUE(PumpUntil([&] { return ran; }));
}

TEST_F(UiThreadTest, WindowMessagesReachTheirHandlerOnTheUiThread) {
  int anchor = 0;
  const auto window = reinterpret_cast<port::WindowHandle>(&anchor);  // an opaque handle; never dereferenced
  port::RegisterMessageHandler(window, [](unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    return port::ui::IsUiThread() ? static_cast<std::intptr_t>(message + wParam + lParam) : -2;
  });
  std::atomic<std::intptr_t> answer{0};
  std::thread worker([&] { answer = port::SendMessage(window, port::kWmUser, 1, 2); });
  EXPECT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
  worker.join();
  EXPECT_EQ(answer, port::kWmUser + 3);

  std::atomic<int> posted{0};
  port::RegisterMessageHandler(window, [&](unsigned, std::uintptr_t, std::intptr_t) { return ++posted; });
  EXPECT_TRUE(port::PostMessage(window, port::kWmUser, 0, 0));
  EXPECT_TRUE(PumpUntil([&] { return posted == 1; }));

  port::UnregisterMessageHandler(window);
  EXPECT_EQ(port::SendMessage(window, port::kWmUser, 0, 0), -1);
  EXPECT_FALSE(port::PostMessage(window, port::kWmUser, 0, 0));
}

// A window that goes away while workers keep sending to it: no call after it unregistered, no crash.
TEST_F(UiThreadTest, UnregisterWhileWorkersSend) {
  int anchor = 0;
  const auto window = reinterpret_cast<port::WindowHandle>(&anchor);
  std::atomic<bool> registered{true};
  std::atomic<int> lateCalls{0};
  std::atomic<bool> stop{false};
  std::atomic<int> finished{0};
  auto handler = [&](unsigned, std::uintptr_t, std::intptr_t) -> std::intptr_t {
    if (!registered) ++lateCalls;
    return 1;
  };
  port::RegisterMessageHandler(window, handler);
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) {
    workers.emplace_back([&] {
      while (!stop) port::SendMessage(window, port::kWmUser, 0, 0);
      ++finished;
    });
  }
  for (int round = 0; round < 50; ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    registered = false;
    port::UnregisterMessageHandler(window);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    registered = true;
    port::RegisterMessageHandler(window, handler);
  }
  stop = true;
  port::UnregisterMessageHandler(window);
  registered = false;
  // Workers may be waiting for the UI thread: keep it running until they are out.
  EXPECT_TRUE(PumpUntil([&] { return finished == 3; }));
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(lateCalls, 0);
}

}  // namespace
