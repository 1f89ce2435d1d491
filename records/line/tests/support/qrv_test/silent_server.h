#pragma once
// A server on the loopback that takes a connection and never says a word, as a line server hung after its
// accept: whoever waits on it waits for ever, or for its own time-out.
#include <chrono>

namespace qrv::test {

class SilentServer {
 public:
  SilentServer();  // listening on a free port; Port() is 0 when it cannot
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int Port() const { return m_port; }
  // Takes the first connection and waits for its first bytes; false when none came within `limit`.
  bool WaitForClientsWords(std::chrono::milliseconds limit);
  // Reads what the client sent until it hangs up; false when it is still connected after `limit`.
  bool WaitForClientToHangUp(std::chrono::milliseconds limit);

 private:
  int m_listener = -1;
  int m_client = -1;
  int m_port = 0;
};

}  // namespace qrv::test
