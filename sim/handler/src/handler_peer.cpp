/*
 * Plays the handler end of the handler link over one TCP socket. SendCommand and the start
 * builders frame Commands with a rolling ID, and ReadPacket splits what the tester sends into
 * '\r'-ended packets queued in pending_. WaitFor, ServeNext and RunTestSentBy all read through
 * ReadPacket and hand every tester Command they meet to Respond. Respond looks up the behaviour
 * set for that class and letters, then acknowledges with UsualAnswer or with the behaviour's own
 * data. RunTest and RunAbortedTest share one loop: ask the status, send the start, then wait for
 * the result notice.
 */
#include "handler/handler_peer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace handler {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0, so a passed deadline gives poll a zero wait rather than a negative one, which poll
// takes as waiting for ever.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

HandlerPeer::~HandlerPeer() { Close(); }

bool HandlerPeer::Connect(const std::string& host, int port, int timeoutMs) {
  // Closing first lets Connect be called again on a connected peer without keeping the old socket
  // open.
  Close();
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  // host must be a numeric IPv4 address; no name lookup is done, so a host name fails here.
  if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    ::close(fd);
    return false;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // A failed connect is retried every 10 ms until timeoutMs has passed, so the peer may be started
  // before the server listens.
  while (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (RemainingMs(deadline) == 0) {
      ::close(fd);
      return false;
    }
    ::poll(nullptr, 0, 10);
  }
  // TCP_NODELAY sends each small write at once instead of letting Nagle's algorithm hold it back
  // for merging.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  fd_ = fd;
  // A new connection starts with no partial or queued packets left from the old one.
  reassembler_ = {};
  pending_.clear();
  return true;
}

void HandlerPeer::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

bool HandlerPeer::SendRaw(std::string_view bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of SIGPIPE; a short
    // write loops for the rest.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return fd_ >= 0;
}

std::string HandlerPeer::CommandPacket(int id, char code, std::string_view ext, std::string_view data) {
  char head[16];
  // The ID is cut to five digits, so 123456 is written as 23456; id 7, code 'K', ext "SOT" gives
  // "$THC00007KSOT", then data and '\r'.
  std::snprintf(head, sizeof head, "$THC%05d%c", id % 100000, code);
  return std::string(head) + std::string(ext) + std::string(data) + "\r";
}

bool HandlerPeer::SendCommand(char code, std::string_view ext, std::string_view data) {
  const std::string packet = CommandPacket(nextId_, code, ext, data);
  // The ID advances only after the packet is built, so the packet carries the current ID.
  nextId_ = protocol::NextSequence(nextId_);
  return SendRaw(packet);
}

std::string HandlerPeer::StartOfTestData(const StartOfTest& start) {
  char fields[128];
  std::snprintf(fields, sizeof fields, "@Site=%d@Usb=%d@Para=%d@GrrMode=0@TestSequence=1", start.site, start.usb,
                start.para);
  // The barcode and VCM are appended as strings, so their length is not bounded by the 128-byte
  // buffer.
  std::string data = fields + ("@BCD=" + start.bcd) + ("@VCM=" + start.vcm);
  // With site 0 and dualRight 1, this adds "@DUAL=1@DUAL_SITE_L=0@DUAL_SITE_R=1".
  if (start.dualRight >= 0) {
    std::snprintf(fields, sizeof fields, "@DUAL=1@DUAL_SITE_L=%d@DUAL_SITE_R=%d", start.site, start.dualRight);
    data += fields;
  }
  return data + start.extra;
}

bool HandlerPeer::SendStartOfTest(const StartOfTest& start) { return SendCommand('K', "SOT", StartOfTestData(start)); }

std::optional<std::string> HandlerPeer::ReadPacket(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    // Packets already split out are handed out first, one per call, before the socket is read
    // again.
    const std::size_t end = pending_.find('\r');
    if (end != std::string::npos) {
      std::string packet = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return packet;
    }
    if (fd_ < 0) return std::nullopt;
    pollfd wait{fd_, POLLIN, 0};
    // A time-out or poll error returns nullopt; packets already queued stay for the next call.
    if (::poll(&wait, 1, RemainingMs(deadline)) <= 0) return std::nullopt;
    char block[4096];
    const ssize_t got = ::recv(fd_, block, sizeof block, 0);
    // When the tester closes, the socket is closed and the loop runs once more, handing out
    // anything queued before it reports nullopt.
    if (got <= 0) {
      Close();
      continue;
    }
    for (auto& packet : reassembler_.Feed(std::string_view(block, static_cast<std::size_t>(got))).packets) {
      // Each packet is cut after its first '\r'. A packet with no '\r' adds nothing, since npos +
      // 1 wraps to 0.
      pending_ += packet.substr(0, packet.find('\r') + 1);
    }
  }
}

bool HandlerPeer::Acknowledge(const std::string& packet, std::string_view data) {
  const protocol::ProtocolPacket received(packet);
  const std::string id(received.Id());
  // The answer reuses the request's ID, class and letters with type 'A', so the tester can match
  // it; only the data is this peer's.
  return SendRaw("$TH" + std::string("A") + id + received.Code() + std::string(received.Ext()) + std::string(data) + "\r");
}

std::optional<std::string> HandlerPeer::WaitFor(char code, std::string_view ext, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Every read gets only what is left of one deadline, so Commands answered on the way, Late
  // sleeps included, count against timeoutMs.
  while (auto packet = ReadPacket(RemainingMs(deadline))) {
    const protocol::ProtocolPacket received(*packet);
    if (received.Code() == code && received.Ext() == ext) return packet;
    if (received.Type() == 'C') Respond(*packet);
  }
  return std::nullopt;
}

std::optional<std::string> HandlerPeer::ServeNext(int timeoutMs) {
  auto packet = ReadPacket(timeoutMs);
  if (packet && protocol::ProtocolPacket(*packet).Type() == 'C') Respond(*packet);
  return packet;
}

HandlerPeer::Status HandlerPeer::AskStatus(int timeoutMs) {
  if (!SendCommand('I', "IOT", "")) {
    lastFailure_ = "the status inquiry could not be sent";
    return Status::Failed;
  }
  const std::optional<std::string> answer = WaitFor('I', "IOT", timeoutMs);
  if (!answer) {
    lastFailure_ = "no answer to the status inquiry";
    return Status::Failed;
  }
  // "000" is ready and "002" is working; any other RET, a missing one included, is a failure.
  const std::string ret = protocol::GetPacketField(protocol::ProtocolPacket(*answer).Data(), "RET");
  if (ret == "000") return Status::Ready;
  if (ret == "002") return Status::Working;
  lastFailure_ = "the tester is not ready: " + *answer;
  return Status::Failed;
}

bool HandlerPeer::SendStartAndEndOfTest(const StartOfTest& start) {
  const int startId = nextId_;
  const int endId = protocol::NextSequence(startId);
  // Both IDs are reserved together, so start and end carry consecutive IDs and go out in a single
  // SendRaw.
  nextId_ = protocol::NextSequence(endId);
  return SendRaw(CommandPacket(startId, 'K', "SOT", StartOfTestData(start)) + CommandPacket(endId, 'K', "EOT", ""));
}

std::optional<std::string> HandlerPeer::RunTest(const StartOfTest& start, int timeoutMs, int* refusals) {
  return RunTestSentBy([this, &start] { return SendStartOfTest(start); }, timeoutMs, refusals);
}

std::optional<std::string> HandlerPeer::RunAbortedTest(const StartOfTest& start, int timeoutMs) {
  return RunTestSentBy([this, &start] { return SendStartAndEndOfTest(start); }, timeoutMs, nullptr);
}

std::optional<std::string> HandlerPeer::RunTestSentBy(const std::function<bool()>& sendStart, int timeoutMs,
                                                      int* refusals) {
  // After 1000 refusals, 10 ms apart, a tester that stays busy ends the run.
  constexpr int kMaxRefusals = 1000;
  constexpr auto kRetryPause = std::chrono::milliseconds(10);
  lastFailure_.clear();
  for (int attempt = 0; attempt < kMaxRefusals; ++attempt) {
    const Status status = AskStatus(timeoutMs);
    if (status == Status::Failed) return std::nullopt;
    if (status == Status::Ready) {
      if (!sendStart()) return std::nullopt;
      // The result deadline starts only once the start has been sent.
      const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
      std::optional<std::string> answer;
      while ((answer = ReadPacket(RemainingMs(deadline)))) {
        const protocol::ProtocolPacket received(*answer);
        if (received.Type() == 'N' && received.IsCommand('R', "RET")) {
          Acknowledge(*answer, "@RET=1");
          return answer;
        }
        // Any acknowledgement of the start breaks the wait with answer set; it is counted below as
        // a refusal, and the loop asks the status again.
        if (received.Type() == 'A' && received.IsCommand('K', "SOT")) break;
        if (received.Type() == 'C') Respond(*answer);
      }
      if (!answer) {
        lastFailure_ = "no result within the time-out";
        return std::nullopt;
      }
    }
    // This is reached both after a working status and after a start that was acknowledged.
    if (refusals != nullptr) ++*refusals;
    std::this_thread::sleep_for(kRetryPause);
  }
  lastFailure_ = "the tester stayed busy";
  return std::nullopt;
}

void HandlerPeer::SetBehaviour(char code, std::string_view ext, AckBehaviour behaviour) {
  // The key is the class letter plus three letters, as Respond builds it; setting the same kind
  // again replaces the behaviour.
  behaviours_[code + std::string(ext)] = std::move(behaviour);
}

void HandlerPeer::Respond(const std::string& packet) {
  const protocol::ProtocolPacket request(packet);
  const auto found = behaviours_.find(request.Code() + std::string(request.Ext()));
  // A kind with no behaviour set is answered at once with the usual answer.
  const AckBehaviour behaviour = found != behaviours_.end() ? found->second : AckBehaviour{};
  // The answer is built before the kind is checked, so an MPUS request stores its data even when
  // Silent.
  const std::string answer = behaviour.data ? *behaviour.data : UsualAnswer(packet);
  const auto pause = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(behaviour.delayMs)); };
  switch (behaviour.kind) {
    case AckBehaviour::Kind::Silent:
      return;
    case AckBehaviour::Kind::Late:
      pause();
      break;
    case AckBehaviour::Kind::RetZeroThenOne:
      Acknowledge(packet, "@RET=0");
      pause();
      break;
    case AckBehaviour::Kind::Answer:
      break;
  }
  Acknowledge(packet, answer);
  // Silent Commands return above and are not counted.
  ++answered_;
}

std::string HandlerPeer::UsualAnswer(const std::string& packet) {
  const protocol::ProtocolPacket request(packet);
  const std::string data(request.Data());
  const auto field = [&](const char* key) { return protocol::GetPacketField(data, key); };
  const std::string kind = request.Code() + std::string(request.Ext());
  char text[256];
  // Kinds not listed below get "@RET=1".
  if (kind == "TTMP") {
    std::snprintf(text, sizeof text, "@RET=1@TEMP=%.2f", values_.temperature);
  } else if (kind == "MAML") {
    std::snprintf(text, sizeof text, "@RET=1@Axis=%s@X=%.3f@Y=%.3f@Z=%.3f", field("Axis").c_str(), values_.motorX,
                  values_.motorY, values_.motorZ);
  } else if (kind == "MVIS") {
    std::snprintf(text, sizeof text, "@X_POS=%.3f@Y_POS=%.3f@ANGLE=%.3f@RECEIVE_DATA=1@RESULT=1", values_.visionX,
                  values_.visionY, values_.visionAngle);
  } else if (kind == "LAVG") {
    return "@RET=1@COUNT=" + field("COUNT") + "@Channel=" + field("Channel") + "@OnOff=" + field("OnOff");
  } else if (kind == "MPUS") {
    // DATA is stored under KEY, replacing any earlier value; MPUG reads it back, with "NULL" for a
    // key never stored.
    values_.publicData[field("KEY")] = field("DATA");
    std::snprintf(text, sizeof text, "@LOCATION=%d", values_.publicLocation);
  } else if (kind == "MPUG") {
    const auto stored = values_.publicData.find(field("KEY"));
    const std::string value = stored != values_.publicData.end() ? stored->second : "NULL";
    return "@KEY=" + field("KEY") + "@DATA=" + value + "@LOCATION=" + std::to_string(values_.publicLocation);
  } else if (kind == "FSTP") {
    // FSTP echoes the request's data after RET=1.
    return "@RET=1" + data;
  } else {
    return "@RET=1";
  }
  // snprintf cuts output longer than the 256-byte buffer.
  return text;
}

}  // namespace handler
