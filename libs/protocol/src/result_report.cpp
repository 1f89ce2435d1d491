#include "result_report.h"

#include <optional>

#include "port/text.h"

namespace protocol {
namespace {

// Whether the notice reached the handler.
bool SendResult(ServerLine& line, int stationCode, const std::string& message) {
  const int code = prototable::HandlerResult(stationCode);
  const std::string bcd = line.barCode.BCD;
  const std::string vcm = line.barCode.VCM;
  line.Log(port::Format("Protocol ResultCode: %d", code));
  line.Log(port::Format("Module BarCode: %s", bcd.c_str()));
  const bool sent =
      line.SendPacket(PacketType::Notify, 'R', "RET",
                      port::Format("@RET=%d@MSG=%s@BCD=%s@VCM=%s", code, message.c_str(), bcd.c_str(), vcm.c_str()));
  line.MarkMonitor(AckMonitor::List::Recv);
  line.MarkMonitor(AckMonitor::List::Send);
  return sent;
}

// The pair's result at its second report: the code a test item set for the pair, else the first failure of
// the two sites with that site's message, else the pass. Caller holds resultMutex.
void TakePairResult(const ServerLine& line, int& code, std::string& message) {
  if (line.dualCode) {
    code = *line.dualCode;
  } else if (line.dualFirstCode != 0) {
    code = line.dualFirstCode;
    message = line.dualMessage;
  }
}

// A run of a start the link has given up (its handler went, a later start came) answers that start no more: sent
// now, it would be taken as the answer to whatever the handler started since. Caller holds resultMutex.
bool IsStartGone(const ServerLine& line, std::uint64_t start) { return start != 0 && start != line.heldStart; }

void TellPair(ServerLine& line, std::uint64_t pair, int code, std::string message, bool sent) {
  {
    const std::lock_guard lock(line.resultMutex);
    line.dualPairTold = pair;
    line.dualToldCode = code;
    line.dualToldMessage = std::move(message);
    line.dualToldUntold = !sent;
  }
  line.dualTold.notify_all();
}

}  // namespace

void ReportResult(ServerLine& line, std::uint64_t start, int code, std::string message,
                  prototable::ResultTold& told) {
  std::optional<std::uint64_t> pair;
  {
    const std::lock_guard lock(line.resultMutex);
    if (IsStartGone(line, start)) {
      told = {false, 0, code, std::move(message), true};
      line.Log("Protocol - result not sent: the handler's link no longer holds the start of this run");
      return;
    }
    if (line.dual.load() != 0) {
      if (++line.dualResultCount == 1) {
        line.dualFirstCode = code;
        line.dualMessage = std::move(message);
        told = {true, line.dualPair, 0, {}, false};
        return;
      }
      TakePairResult(line, code, message);
      pair = line.dualPair;
    }
  }
  const bool sent = SendResult(line, code, message);
  told = {false, pair.value_or(0), code, message, !sent};
  // Told once the packet is out: a half counted before it would stand counted for a result a kill kept from the
  // handler.
  if (pair) TellPair(line, *pair, code, std::move(message), sent);
}

bool AwaitPairResult(ServerLine& line, prototable::ResultTold& told) {
  std::unique_lock lock(line.resultMutex);
  const auto ended = [&] {
    return line.dualPairTold == told.pair || line.heldStart != told.pair || line.closed.load();
  };
  line.dualTold.wait(lock, [&] { return ended() || line.pairWaitsEnded; });
  // At the station's close the other half ends in its stopped run and reports at once; only a half whose pair
  // never reports is let go without it, after the grace.
  if (!ended()) line.dualTold.wait_for(lock, kPairCloseGrace, ended);
  if (line.dualPairTold != told.pair) return false;
  told = {false, told.pair, line.dualToldCode, line.dualToldMessage, line.dualToldUntold};
  return true;
}

void EndPairWaits(ServerLine& line) {
  { const std::lock_guard lock(line.resultMutex); }
  line.dualTold.notify_all();
}

void EndPairWaitsForClose(ServerLine& line) {
  {
    const std::lock_guard lock(line.resultMutex);
    line.pairWaitsEnded = true;
  }
  line.dualTold.notify_all();
}

std::uint64_t HoldNewStart(ServerLine& line, bool dual) {
  std::uint64_t start = 0;
  {
    const std::lock_guard lock(line.resultMutex);
    start = line.heldStart = ++line.startCount;
    if (dual) {
      line.dualCode.reset();
      line.dualResultCount = 0;
      line.dualFirstCode = 0;
      line.dualMessage.clear();
      line.dualSequenceCount = 0;
      line.dualPair = start;
    }
  }
  // A half still waiting for the pair this start replaces will hear of no result for it.
  line.dualTold.notify_all();
  return start;
}

bool ReleaseStart(ServerLine& line, std::uint64_t start) {
  {
    const std::lock_guard lock(line.resultMutex);
    if (start != 0 && line.heldStart != start) return false;
    line.heldStart = 0;
  }
  line.dualTold.notify_all();
  return true;
}

int ReportStatus(ServerLine& line) {
  const std::lock_guard lock(line.resultMutex);
  int state = line.testerState.load();
  const bool done = line.dual.load() == 0 || line.dualResultCount >= 2;
  if (state == kTesterWorking && done) line.testerState.compare_exchange_strong(state, kTesterReady);
  return state;
}

}  // namespace protocol
