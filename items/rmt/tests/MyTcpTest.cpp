// Connecting to an instrument: an address that never answers costs the time-out, not the station.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "MyTcp.h"
#include "UnansweredPort.h"
#include "port/clock.h"
#include "qrv_test/thread_state.h"
#include "qrv_test/wait.h"

namespace {

// A listening socket on the loopback address, and the one connection it accepts.
class Peer {
 public:
  Peer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener_, 1) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~Peer() {
    if (accepted_ >= 0) ::close(accepted_);
    ::close(listener_);
  }
  int port() const { return port_; }
  bool Accept() { return (accepted_ = ::accept(listener_, nullptr, nullptr)) >= 0; }
  void Send(const char* text) { ::send(accepted_, text, std::strlen(text), MSG_NOSIGNAL); }

 private:
  int listener_ = -1;
  int accepted_ = -1;
  int port_ = 0;
};

// SIGUSR1 caught by a handler that does nothing, for as long as the object lives.
class CaughtSignal {
 public:
  CaughtSignal() {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, &previous_);
  }
  ~CaughtSignal() { ::sigaction(SIGUSR1, &previous_, nullptr); }

 private:
  struct sigaction previous_ {};
};

}  // namespace

// The wait is measured on the station's clock: on virtual time it runs its whole time-out at once, and it
// ends there, not before and not later.
TEST(MyTcpTest, ConnectToAnAddressThatNeverAnswersGivesUpAtItsTimeOut) {
  const UnansweredPort unanswered;
  ASSERT_NE(unanswered.port(), 0);
  constexpr int kTimeOutMs = 200;
  const port::clock::VirtualTimeScope virtualTime;
  CMyTCP link;
  const auto start = port::clock::Now();
  EXPECT_EQ(link.Connect("127.0.0.1", unanswered.port(), kTimeOutMs), 0);
  EXPECT_EQ(port::clock::ElapsedMs(start), kTimeOutMs);
  EXPECT_EQ(link.IsConnected(), 0);
}

// A refusal or an address that cannot be used ends the connect at once: with a time-out no test run reaches,
// a connect that waited it out would never return.
TEST(MyTcpTest, RefusedAndMalformedAddressesFailAtOnce) {
  constexpr int kNeverMs = 24 * 60 * 60 * 1000;
  struct Case {
    const char* ip;
    int port;
  };
  const Case cases[] = {{"127.0.0.1", 1}, {"0.0.0.0", 4001}, {"300.1.1.1", 4001}, {nullptr, 4001}};
  for (const Case& c : cases) {
    CMyTCP link;
    EXPECT_EQ(link.Connect(c.ip, c.port, kNeverMs), 0) << (c.ip ? c.ip : "null");
    EXPECT_EQ(link.IsConnected(), 0);
  }
}

// A signal that lands on the thread waiting for a reply interrupts its poll; the link must keep waiting for
// the rest of the time instead of reading the interruption as a broken link.
TEST(MyTcpTest, ASignalDuringAReceiveKeepsTheWaitAndTheLink) {
  const CaughtSignal caught;
  Peer peer;
  ASSERT_NE(peer.port(), 0);
  CMyTCP link;
  ASSERT_EQ(link.Connect("127.0.0.1", peer.port(), 1000), 1);
  ASSERT_TRUE(peer.Accept());

  std::atomic<pid_t> waiterId{0};
  int result = -2;
  std::thread waiter([&] {
    waiterId = qrv::test::CurrentThreadId();
    result = link.Receive(10000);
  });
  // Each signal lands while the waiter sleeps in its poll, and the next one only once it polls again.
  const auto polling = [&] {
    const pid_t tid = waiterId.load();
    return tid != 0 && (qrv::test::ThreadSleepsIn(tid, SYS_poll) || qrv::test::ThreadSleepsIn(tid, SYS_ppoll));
  };
  const auto seen = [](bool polls) { return polls; };
  int signalled = 0;
  while (signalled < 3 && qrv::test::WaitUntil(polling, seen)) {
    ::pthread_kill(waiter.native_handle(), SIGUSR1);
    ++signalled;
  }
  EXPECT_EQ(signalled, 3) << "the waiter was not seen in its poll";
  EXPECT_TRUE(qrv::test::WaitUntil(polling, seen)) << "the wait goes on after the signals";
  peer.Send("1.0E+0");
  waiter.join();
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(link.Text(), "1.0E+0");
  EXPECT_EQ(link.IsConnected(), 1);
}
