#include "result_report.h"

#include <optional>

#include "port/text.h"

namespace protocol {
namespace {

void SendResult(ServerLine& line, int stationCode, const std::string& message) {
  const int code = prototable::HandlerResult(stationCode);
  const std::string bcd = line.barCode.BCD;
  const std::string vcm = line.barCode.VCM;
  line.Log(port::Format("Protocol ResultCode: %d", code));
  line.Log(port::Format("Module BarCode: %s", bcd.c_str()));
  line.SendPacket(PacketType::Notify, 'R', "RET",
                  port::Format("@RET=%d@MSG=%s@BCD=%s@VCM=%s", code, message.c_str(), bcd.c_str(), vcm.c_str()));
  line.MarkMonitor(AckMonitor::List::Recv);
  line.MarkMonitor(AckMonitor::List::Send);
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

}  // namespace

void ReportResult(ServerLine& line, int code, std::string message, prototable::ResultTold& told) {
  std::optional<std::uint64_t> pair;
  {
    const std::lock_guard lock(line.resultMutex);
    if (line.dual.load() != 0) {
      if (++line.dualResultCount == 1) {
        line.dualFirstCode = code;
        line.dualMessage = std::move(message);
        told = {true, line.dualPair, 0, {}};
        return;
      }
      TakePairResult(line, code, message);
      pair = line.dualPair;
    }
  }
  SendResult(line, code, message);
  told = {false, pair.value_or(0), code, message};
  if (!pair) return;
  // Told once the packet is out: a half counted before it would stand counted for a result a kill kept from the
  // handler.
  {
    const std::lock_guard lock(line.resultMutex);
    line.dualPairTold = *pair;
    line.dualToldCode = code;
    line.dualToldMessage = std::move(message);
  }
  line.dualTold.notify_all();
}

bool AwaitPairResult(ServerLine& line, prototable::ResultTold& told) {
  std::unique_lock lock(line.resultMutex);
  line.dualTold.wait(lock, [&] {
    return line.dualPairTold == told.pair || line.dualPair != told.pair || line.closed.load();
  });
  if (line.dualPairTold != told.pair) return false;
  told = {false, told.pair, line.dualToldCode, line.dualToldMessage};
  return true;
}

void EndPairWaits(ServerLine& line) {
  { const std::lock_guard lock(line.resultMutex); }
  line.dualTold.notify_all();
}

int ReportStatus(ServerLine& line) {
  const std::lock_guard lock(line.resultMutex);
  int state = line.testerState.load();
  const bool done = line.dual.load() == 0 || line.dualResultCount >= 2;
  if (state == kTesterWorking && done) line.testerState.compare_exchange_strong(state, kTesterReady);
  return state;
}

}  // namespace protocol
