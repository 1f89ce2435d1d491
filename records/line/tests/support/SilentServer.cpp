/*
 * Opens a loopback listener on a port the kernel picks, accepts at most one client and never
 * writes to it. WaitForClientsWords has to come first, since it is the only call that accepts.
 * WaitForClientToHangUp then drains the client's bytes until the end of the stream.
 */
#include "qrv_test/silent_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qrv::test {
namespace {

using Clock = std::chrono::steady_clock;

// Whether `fd` turns readable before the deadline.
bool Readable(int fd, Clock::time_point deadline) {
  // A deadline that has already passed gives left <= 0, so no poll is made and the result is
  // false.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  pollfd ready{fd, POLLIN, 0};
  return left > 0 && poll(&ready, 1, static_cast<int>(left)) == 1;
}

}  // namespace

SilentServer::SilentServer() {
  m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The zeroed address has port 0, so bind chooses a free port, which getsockname reads back; any
  // failed step leaves m_port at 0.
  if (m_listener >= 0 && bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      listen(m_listener, 4) == 0 && getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    m_port = ntohs(address.sin_port);
}

SilentServer::~SilentServer() {
  if (m_client >= 0) close(m_client);
  if (m_listener >= 0) close(m_listener);
}

bool SilentServer::WaitForClientsWords(std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  // A second call keeps the client it already accepted instead of taking another, and the accept
  // and the read share one deadline.
  if (m_client < 0 && Readable(m_listener, deadline)) m_client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
  return m_client >= 0 && Readable(m_client, deadline);
}

bool SilentServer::WaitForClientToHangUp(std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  char bytes[512];
  while (m_client >= 0 && Readable(m_client, deadline)) {
    const ssize_t got = read(m_client, bytes, sizeof bytes);
    // A read of 0 bytes is the end of the stream, meaning the client hung up; a read error counts
    // as not hung up.
    if (got == 0) return true;
    if (got < 0) return false;
  }
  return false;
}

}  // namespace qrv::test
