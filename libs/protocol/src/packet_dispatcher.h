#pragma once
// Handles one packet of a server on its worker (a start of test on the thread that receives it, see
// HandledAtOnce): the requests of the handler and the answers they get.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "clock_request.h"
#include "mes_grids.h"
#include "protocol_packet.h"
#include "server_line.h"

namespace protocol {

class PacketDispatcher {
 public:
  PacketDispatcher(std::shared_ptr<ServerLine> line, const std::atomic<bool>& simulationMode, MesGrids& mes);

  // Long waits of a request end early when this says the worker is stopping.
  void SetStopQuery(std::function<bool()> isStopping) { isStopping_ = std::move(isStopping); }
  // Where a valid clock request goes; the system clock unless a test says otherwise.
  void SetClockSetter(ClockSetter setter) { clockSetter_ = std::move(setter); }
  // `link` is the connection the packet came from: its answer goes to that connection alone.
  void DispatchPacket(std::string packet, LinkId link);
  // A start of test only signals the sites and answers, so the thread that receives it may handle it itself:
  // it is the handler's hot path.
  static bool HandledAtOnce(const std::string& packet);
  // A packet read from a connection the station closes before handling it: a start is refused, so that its
  // handler knows it never ran; anything else goes unanswered with its connection.
  void RefuseUnhandled(std::string packet, LinkId link);

 private:
  // A request in hand and the connection it came from.
  struct Request {
    const ProtocolPacket& packet;
    LinkId link;
  };

  void Answer(const Request& request, std::string_view data);
  // Logs the refusal on the site's log and answers the start with the failure the handler knows.
  void AnswerStartFail(const Request& request, int site);
  void OnStartOfTest(const Request& request);
  bool StartOfTestInRange(const PacketFields& fields) const;
  void TakeStartFields(const PacketFields& fields, const BarCodeData& codes);
  void AnnounceStart(int site, int usb, const ProtocolPacket& packet, StartNumber start);
  bool StartSite(const ProtocolPacket& packet, StartNumber start);
  bool StartPair(const ProtocolPacket& packet, StartNumber start);
  void OnEndOfTest(const Request& request);
  void OnPause(const Request& request);
  bool WaitForPauseConfirmation(int timeoutSec, LinkId link);
  void OnFocusHome(const Request& request);
  void OnStatusInquiry(const Request& request);
  // The state and message of the simulated handler's status row.
  std::pair<int, std::string> SimulatedStatus();
  void OnStandbyOffset(const Request& request);
  void OnLot(const Request& request);
  void OnModelName(const Request& request);
  void OnClock(const Request& request);
  void OnFocusConeLoad(const Request& request);
  void OnMes(const Request& request);
  void OnNvm(const Request& request);

  std::shared_ptr<ServerLine> line_;
  const std::atomic<bool>& simulationMode_;
  MesGrids& mes_;
  std::function<bool()> isStopping_ = [] { return false; };
  ClockSetter clockSetter_ = SetSystemClock;
};

}  // namespace protocol
