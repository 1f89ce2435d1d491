/*
 * Turns each packet a handler sends to one server into that server's action and answer.
 * DispatchPacket strips the final '\r' from every packet except MES, logs it and shows it in the
 * monitor, then picks a handler by command letter and code; a packet that matches none is stored
 * as a tester answer. A start of test passes range checks and the line's ledger, copies its fields
 * into the shared ServerLine and asks the main program, through exported symbols, to start one
 * site or a pair; a refusal at any step answers START FAIL. RefuseUnhandled gives that same
 * refusal to starts taken from the queue without being handled.
 */
#include "packet_dispatcher.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "QRV_Exports.h"
#include "QRV_LinkStart.h"
#include "QRV_PairStart.h"
#include "QRV_StartFields.h"
#include "answer_store.h"
#include "clock_request.h"
#include "port/clock.h"
#include "port/module.h"
#include "port/path.h"
#include "port/text.h"
#include "port/ui_thread.h"
#include "port/window_message.h"
#include "text_rules.h"

namespace protocol {
namespace {

// A single start's Usb must be 0..3; a pair also uses Usb+1, so its Usb must be 0..2.
constexpr int kBoardCount = 4;
// The pause wait is capped at one day: 86,400 s, which is 86,400,000 ms once multiplied in the
// 64-bit product.
constexpr int kMaxPauseSec = 24 * 60 * 60;
constexpr int kMaxSimulatedDelayMs = 60 * 1000;
constexpr std::string_view kStartFail = "@RET=0@MSG=Platform START FAIL";
constexpr const char* kColourMeterFile = "d:\\test\\machine\\i1pro.ini";

int IntField(const ProtocolPacket& packet, std::string_view key) { return PacketFields(packet.Data()).Int(key); }

bool IsBoard(int usb) { return usb >= 0 && usb < kBoardCount; }
bool IsPara(int para) { return para >= 0 && para < kMaxSites; }

// Used to compare the station's lot with a new one: "L1\r\n" becomes "L1", so a trailing line end
// alone never counts as a lot change.
std::string WithoutLineEnds(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

}  // namespace

PacketDispatcher::PacketDispatcher(std::shared_ptr<ServerLine> line, const std::atomic<bool>& simulationMode,
                                   MesGrids& mes)
    : line_(std::move(line)), simulationMode_(simulationMode), mes_(mes) {}

// With empty data the ack echoes the request's own data; it always carries the request's code and
// ext and goes back on the request's link.
void PacketDispatcher::Answer(const Request& request, std::string_view data) {
  const ProtocolPacket& packet = request.packet;
  line_->SendPacket(PacketType::Ack, packet.Code(), packet.Ext(), data.empty() ? packet.Data() : data, &packet,
                    request.link);
}

// Only a K/SOT start passes this test, which is handed to the worker.
bool PacketDispatcher::HandledAtOnce(const std::string& packet) { return ProtocolPacket(packet).IsCommand('K', "SOT"); }

void PacketDispatcher::DispatchPacket(std::string text, LinkId link) {
  // MES is detected on the raw text so that its '\r' survives for OnMes to judge whether the data
  // is whole; "X\r" of any other command becomes "X".
  const bool isMes = ProtocolPacket(text).IsCommand('M', "MES");
  if (!text.empty() && text.back() == '\r' && !isMes) text.pop_back();
  const ProtocolPacket packet(text);
  const Request request{packet, link};
  // A start is not logged or shown here: OnStartOfTest adds its row only after the monitor may
  // have begun a new test.
  if (!packet.IsCommand('K', "SOT")) line_->Log(text);
  if (line_->monitor && !packet.IsCommand('K', "SOT")) line_->monitor->AddRecvRow(line_->Server(), text);

  if (packet.IsCommand('K', "SOT")) return OnStartOfTest(request);
  if (packet.IsCommand('K', "EOT")) return OnEndOfTest(request);
  if (packet.IsCommand('K', "PAU")) return OnPause(request);
  if (packet.IsCommand('K', "HOF")) return OnFocusHome(request);
  if (packet.IsCommand('I', "IOT")) return OnStatusInquiry(request);
  if (packet.IsCommand('H', "SBY")) return OnStandbyOffset(request);
  if (packet.IsCommand('M', "LOT")) return OnLot(request);
  if (packet.IsCommand('M', "FTP")) return OnModelName(request);
  if (packet.IsCommandNoCase('S', "TIM")) return OnClock(request);
  if (packet.IsCommand('M', "MES")) return OnMes(request);
  if (packet.IsCommand('M', "NVM")) return OnNvm(request);
  if (packet.IsCommand('F', "FLR")) return OnFocusConeLoad(request);
  if (packet.IsCommand('T', "STP")) return Answer(request, {});
  // Anything unmatched, including packets that share a code under another letter, is kept as a
  // tester answer.
  StoreTesterAnswer(*line_, packet);
}

// Only starts get an answer; every other packet left in the queue is dropped unanswered.
void PacketDispatcher::RefuseUnhandled(std::string text, LinkId link) {
  if (!text.empty() && text.back() == '\r') text.pop_back();
  const ProtocolPacket packet(text);
  if (!packet.IsCommand('K', "SOT")) return;
  if (line_->monitor) line_->monitor->AddRecvRow(line_->Server(), packet.Text());
  AnswerStartFail({packet, link}, PacketFields(packet.Data()).Int("Site"));
}

void PacketDispatcher::AnswerStartFail(const Request& request, int site) {
  line_->LogToSite(site, "Protocol - START FAIL");
  Answer(request, kStartFail);
}

// Every number that selects a site, a board or a table slot is checked before anything starts.
bool PacketDispatcher::StartOfTestInRange(const PacketFields& fields) const {
  // For example, DUAL=1 with Usb=3 fails because 4 is not a board, and no ledger entry is made.
  const int usb = fields.Int("Usb");
  if (!IsPara(fields.Int("Para"))) return false;
  if (fields.Int("DUAL") == 0) return line_->IsConfiguredSite(fields.Int("Site")) && IsBoard(usb);
  return line_->IsConfiguredSite(fields.Int("DUAL_SITE_L")) && line_->IsConfiguredSite(fields.Int("DUAL_SITE_R")) &&
         IsBoard(usb) && IsBoard(usb + 1);
}

// The ledger alone decides whether the start is taken: a start refused leaves every value as it was.
void PacketDispatcher::OnStartOfTest(const Request& request) {
  const PacketFields fields(request.packet.Data());
  const bool dual = fields.Int("DUAL") != 0;
  BarCodeData codes{};
  port::CopyText(codes.BCD, fields.Get("BCD"));
  port::CopyText(codes.VCM, fields.Get("VCM"));
  port::CopyText(codes.BCD_SUB, fields.Get("BCD_SUB"));
  port::CopyText(codes.TIME, fields.Get("TIME"));
  // An out-of-range start never reaches the ledger and stays kNoStart.
  StartNumber start = kNoStart;
  if (StartOfTestInRange(fields)) {
    // A single start's order has -1 as its second site; a pair's order carries its left and right
    // sites.
    const StartOrder order{request.link, fields.Int(dual ? "DUAL_SITE_L" : "Site"),
                           dual ? fields.Int("DUAL_SITE_R") : -1, codes.BCD, codes.VCM};
    start = line_->ledger.Accept(order, simulationMode_.load());
  }
  // Only an accepted start begins a new test in the monitor: a refused one joins the running test's lists.
  if (line_->monitor) {
    if (start != kNoStart) line_->monitor->StartTest(line_->Server());
    line_->monitor->AddRecvRow(line_->Server(), request.packet.Text());
  }
  // A refusal is logged under the packet's own Site field, because TakeStartFields has not run and
  // the line still holds the previous start.
  if (start == kNoStart) return AnswerStartFail(request, fields.Int("Site"));
  // The fields must be copied before starting, since StartSite and StartPair read site, usbIndex
  // and the dual sites from the line.
  TakeStartFields(fields, codes);
  const bool started = dual ? StartPair(request.packet, start) : StartSite(request.packet, start);
  if (started) return;
  // Nothing started: the refusal is the start's one answer.
  line_->ledger.Refuse(start);
  AnswerStartFail(request, line_->site.load());
}

// The start's values, for the test items to read.
void PacketDispatcher::TakeStartFields(const PacketFields& fields, const BarCodeData& codes) {
  ServerLine& line = *line_;
  line.answers.ClearForStart();
  line.site = fields.Int("Site");
  line.usbIndex = fields.Int("Usb");
  line.para = fields.Int("Para");
  line.grrMode = fields.Int("GrrMode");
  line.testSequence = fields.Int("TestSequence");
  line.dual = fields.Int("DUAL");
  line.firstStart = fields.Int("FIRST_START");
  line.lastStart = fields.Int("LAST_START");
  line.distanceTarget = ParseFloat(fields.Get("DISTANCE_TARGET"));
  line.distanceActual = ParseFloat(fields.Get("DISTANCE_ACTUAL"));
  line.testCount = fields.Int("TESTCNT");
  line.barCode = codes;
  line.agingMode = fields.Int("Aging_Mode");
  line.userInsertBcd = fields.Int("USER_INSERT_BCD");
  line.foxLog = fields.Int("FOXLOG");
  line.pauseStatus = 0;
  line.RestartSequence();
  // For a pair the line's site becomes the left site, overriding the Site field copied above, and
  // the pair's sequence count restarts at 0.
  if (line.dual.load() != 0) {
    line.dualSequenceCount = 0;
    line.dualSiteLeft = fields.Int("DUAL_SITE_L");
    line.dualSiteRight = fields.Int("DUAL_SITE_R");
    line.site = line.dualSiteLeft.load();
  }
}

// The START line, the start's fields and its number for the site's run, before the main program is asked to
// start it.
void PacketDispatcher::AnnounceStart(int site, int usb, const ProtocolPacket& packet, StartNumber start) {
  // Both exports are looked up by name on every call, and either one that is missing is skipped
  // without error.
  line_->LogToSite(site, port::Format("[Protocol] Test START : Site %d, Usb %d, Server %d, GrrMode %d", site, usb,
                                      line_->Server(), line_->grrMode.load()));
  if (auto fields = reinterpret_cast<ExportStartFields_Fn>(port::FindProgramSymbol(kExportStartFieldsName)))
    fields(site, line_->Server(), std::string(packet.Data()));
  if (auto number = reinterpret_cast<ExportLinkStart_Fn>(port::FindProgramSymbol(kExportLinkStartName)))
    number(site, line_->Server(), start);
}

// False when the main program refused the start (the station is loading its items, or closing).
bool PacketDispatcher::StartSite(const ProtocolPacket& packet, StartNumber start) {
  const int site = line_->site.load();
  const int usb = line_->usbIndex.load();
  AnnounceStart(site, usb, packet, start);
  // A negative status means the start was refused; with ExportPlatformStart absent, status stays 0
  // and the start counts as taken.
  int status = 0;
  if (auto start = reinterpret_cast<ExportPlatformStart_Fn>(port::FindProgramSymbol("ExportPlatformStart")))
    status = start(site, usb, line_->Server(), line_->grrMode.load());
  line_->LogToSite(site, packet.Text());
  return status >= 0;
}

// Both sites of the pair start in one call, or neither does, so that the one answer the handler gets speaks
// for both of its modules.
bool PacketDispatcher::StartPair(const ProtocolPacket& packet, StartNumber start) {
  const int left = line_->dualSiteLeft.load();
  const int right = line_->dualSiteRight.load();
  const int usb = line_->usbIndex.load();
  AnnounceStart(left, usb, packet, start);
  AnnounceStart(right, usb + 1, packet, start);
  // With the pair export absent, status stays -1 and the pair counts as refused. The right site
  // always runs on Usb+1.
  int status = -1;
  if (auto start = reinterpret_cast<ExportPlatformStartPair_Fn>(port::FindProgramSymbol(kExportPlatformStartPairName)))
    status = start(left, usb, right, usb + 1, line_->Server(), line_->grrMode.load());
  line_->LogToSite(left, packet.Text());
  line_->LogToSite(right, packet.Text());
  return status >= 0;
}

// The handler hears that its end of test is taken once the runs are stopped, not after the panel's thread has
// shown it.
void PacketDispatcher::OnEndOfTest(const Request& request) {
  // Runs stop before the ack is sent, and the panel is updated only after the handler has its
  // answer.
  line_->StopRuns();
  Answer(request, {});
  line_->ShowStopOnPanel();
  line_->MarkMonitor(AckMonitor::List::Recv);
  line_->MarkMonitor(AckMonitor::List::Send);
}

void PacketDispatcher::OnPause(const Request& request) {
  const int asked = IntField(request.packet, "PauseStatus");
  auto& status = line_->pauseStatus;
  auto reply = [&](int ret, int shown, const char* message) {
    Answer(request, port::Format("@RET=%d@Status=%d@MSG=%s", ret, shown, message));
  };
  if (asked == 2) return reply(2, status.load(), "VERIFY_FAIL");
  if (asked == 1 && !line_->ledger.Working(request.link)) {
    line_->Log("Pause......Is not working");
    return reply(10, status.load(), "IS_NOT_WORKING");
  }
  // A traced case: with status 0, asking 1 sets status to 1 and waits. Confirmation answers RET 1,
  // Status 2. A timeout puts status back to 0 and answers RET 3. With status 2, asking 0 resumes
  // with READY. Status 1 means a pause is already waiting, so the answer is VERIFY_FAIL.
  switch (status.load()) {
    case 0:
      if (asked != 1) return reply(1, 0, "TESTER_PAUSE_STATUS_PAUSE_OK");
      status = 1;
      if (WaitForPauseConfirmation(IntField(request.packet, "TIMEOUT_SEC"), request.link))
        return reply(1, 2, "TESTER_PAUSE_STATUS_PAUSE_OK");
      status = 0;
      return reply(3, 0, "PAUSE_SET_TIMEOUT");
    case 2:
      if (asked != 0) return reply(1, 2, "TESTER_PAUSE_STATUS_PAUSE_OK");
      status = 0;
      return reply(1, 0, "TESTER_PAUSE_STATUS_READY");
    default:
      return reply(2, 1, "VERIFY_FAIL");
  }
}

bool PacketDispatcher::WaitForPauseConfirmation(int timeoutSec, LinkId link) {
  // TIMEOUT_SEC 30 gives 30,000 ms. A negative value clamps to 0 and fails on the first check
  // unless the status is already 2.
  const std::int64_t timeoutMs = std::int64_t{std::clamp(timeoutSec, 0, kMaxPauseSec)} * 1000;
  const auto start = port::clock::Now();
  // This method never sets 2 itself; it polls every millisecond until something else does, or
  // until a timeout, a stop or a lost start ends the wait.
  while (line_->pauseStatus.load() != 2) {
    if (port::clock::ElapsedMs(start) >= timeoutMs) {
      line_->Log("Paus Timeout");
      return false;
    }
    // The stop query comes from the worker, so a stopping worker ends the wait at once.
    if (line_->Record()->GetStopButtonFlag() != 0 || isStopping_()) {
      line_->Log("Paus Stop. Button Flag");
      return false;
    }
    if (!line_->ledger.Working(link)) {
      line_->Log("Paus Stop. Is not working");
      return false;
    }
    port::clock::SleepMs(1);
  }
  return true;
}

void PacketDispatcher::OnFocusHome(const Request& request) {
  // The library is loaded from Root/Cycle on every request.
  const std::string path =
      port::JoinPath(port::JoinPath(line_->Record()->GetRoot(), "Cycle"), "QRV_InterFace_AutoFocus.dll");
  const port::ModuleHandle library = port::LoadModule(path);
  if (!library) return line_->Log("QRV_InterFace_AutoFocus Null pointer");
  auto moveHome = port::FindFunction<int (*)()>(library, "Move_Home");
  if (!moveHome) return;
  const int result = moveHome();
  line_->Log(port::Format("AutoFocus Move_Home : Ret=%d", result));
  Answer(request, port::Format("@RET=%d", result));
}

// The row a simulation run's last "Status" remembered: "delay,state".
std::pair<int, std::string> PacketDispatcher::SimulatedStatus() {
  // statusRow picks the row, with a negative index read as 0 and a missing row read as empty. A
  // value of "1500,3" sleeps 1500 ms on this thread and yields state 3, while "200" sleeps 200 ms
  // and yields state 0. Delays are clamped to 0..60,000 ms.
  const Sequence rows = line_->sequences ? line_->sequences->Rows(line_->Server()) : Sequence{};
  const std::size_t row = static_cast<std::size_t>(std::max(0, line_->statusRow.load()));
  const auto items = SplitList(row < rows.size() ? rows[row].value : std::string());
  const int state = items.size() > 1 ? ParseInt(items[1]) : 0;
  port::clock::SleepMs(items.empty() ? 0 : std::clamp(ParseInt(items[0]), 0, kMaxSimulatedDelayMs));
  return {state, "SimulationMode Status return"};
}

// The state is the ledger's: working while the connection holds a start under way. A simulated handler's status
// row may name any state but ready while a start of the connection tests.
void PacketDispatcher::OnStatusInquiry(const Request& request) {
  CQRV_LoadMemory* record = line_->Record();
  const std::string sensor = record->GetSensorPath();
  std::string message;
  int state = kTesterReady;
  if (simulationMode_.load()) {
    std::tie(state, message) = SimulatedStatus();
    if (state == kTesterReady && line_->ledger.Working(request.link)) state = kTesterWorking;
  } else {
    if (record->IniRead_Int) {
      // With Para 1 the board index is re-read from the sensor file before the open flag is
      // checked.
      if (record->GetPara() == 1) line_->usbIndex = record->IniRead_Int("QRV_HW", "HW_USB_ID", 0, sensor.c_str());
      const int usb = line_->usbIndex.load();
      const std::string key = port::Format("OPEN_DEVICE_INIT_FLAG_%d", usb);
      if (record->IniRead_Int("HW_INIT", key.c_str(), 0, sensor.c_str()) == 0) {
        // The board error is set in the ledger before State is read, so this same answer already
        // reports it.
        line_->ledger.SetBoardError(request.link);
        message = "Hardware Open device Error";
        line_->Log(port::Format("HW_INIT :: OPEN_DEVICE Error [USB ID : %d]", usb));
      }
    }
    state = line_->ledger.State(request.link);
  }
  if (message.empty() && state == kTesterWorking) message = "Platform Workiing..";
  if (message.empty() && state == kTesterReady) message = "Platform Ready";
  // The time text may fill its fixed buffer without a terminator, so strnlen bounds its length.
  const std::string time(line_->i1Pro.text, strnlen(line_->i1Pro.text, sizeof line_->i1Pro.text));
  // A cut-short MES (error 4 from OnMes) overrides whatever state the tester has.
  if (line_->mesError.load() == 4)
    return Answer(request, port::Format("@RET=%.3d@MSG=MES_ERROR@TIME=%s", 4, time.c_str()));
  // %.3d pads the state to three digits: state 2 is sent as "002".
  Answer(request, port::Format("@RET=%.3d@MSG=%s@TIME=%s", state, message.c_str(), time.c_str()));
}

void PacketDispatcher::OnStandbyOffset(const Request& request) {
  const PacketFields fields(request.packet.Data());
  const int para = fields.Int("Para");
  const int site = fields.Int("Site");
  const int usb = fields.Int("Usb");
  int result = 0;
  // Any value out of range answers RET=0 without calling the hardware.
  if (IsPara(para) && line_->IsConfiguredSite(site) && IsBoard(usb)) {
    auto instance = reinterpret_cast<GetHardwareInstance_Fn>(port::FindProgramSymbol("GetHardwareInstance"));
    const port::ModuleHandle hardware = instance ? instance() : nullptr;
    if (auto measure = port::FindFunction<int (*)(int, int, int)>(hardware, "OnStandbyDynamicOffset")) {
      result = measure(usb, site, para);
    }
  }
  Answer(request, port::Format("@RET=%d", result));
}

void PacketDispatcher::OnLot(const Request& request) {
  CQRV_LoadMemory* record = line_->Record();
  // The site panel changes the station's lot on the UI thread only: read there, it is never half written.
  std::string heldLot;
  // If the UI thread cannot be reached, the lot is left as it was.
  if (!port::ui::Send([&] { heldLot = record->GetLotNumber(); })) return;  // the station is closing
  const std::string oldLot = WithoutLineEnds(heldLot);
  const std::string newLot = SafeLotName(GetPacketField(request.packet.Data(), "LOT"));
  if (oldLot != newLot) {
    // A lot change zeroes the eight AE_Delta keys in the meter file, but only when the station
    // offers an ini writer.
    if (record->IniWrite_Double) {
      const std::string meter = port::NormalizePath(kColourMeterFile);
      for (const char* key : {"D50_Average_1", "D50_Count_1", "D50_Average_0", "D50_Count_0", "A_Average_1",
                              "A_Count_1", "A_Average_0", "A_Count_0"}) {
        record->IniWrite_Double("AE_Delta", key, 0.0, meter.c_str());
      }
    }
    line_->Log(port::Format("LotChange old : %s new : %s", oldLot.c_str(), newLot.c_str()));
  }
  // The lot is stored and sent to the panel even when it has not changed.
  port::CopyText(line_->mes.LOT, newLot);
  line_->SendCommandToPanel("LOT_NUMBER," + newLot);
}

void PacketDispatcher::OnModelName(const Request& request) {
  const std::string model = line_->Record()->GetModelName();
  // RET is 1 only on an exact match with the station's model name.
  const bool same = GetPacketField(request.packet.Data(), "REFNAME") == model;
  Answer(request, port::Format("@REFNAME=%s@RET=%d", model.c_str(), same ? 1 : 0));
}

void PacketDispatcher::OnClock(const Request& request) {
  const std::string time = GetPacketField(request.packet.Data(), "TIME");
  line_->SendPacket(PacketType::Ack, 'S', "TIM", ClockAnswer(time, clockSetter_), &request.packet, request.link);
}

// The handler's own focus-cone-load result, kept for GetLoadResult.
void PacketDispatcher::OnFocusConeLoad(const Request& request) {
  // The RET field is kept as sent, and the ack echoes the packet's data.
  line_->answers.Flag(AckFlag::FLR).store(IntField(request.packet, "RET"), std::memory_order_release);
  Answer(request, {});
}

// A MES packet keeps its final '\r' up to here: without it the data may be cut short, which the status
// answer reports until a whole one arrives.
void PacketDispatcher::OnMes(const Request& received) {
  std::string_view text = received.packet.Text();
  // mesError becomes 0 for a packet ending in '\r' and 4 for one without it; OnStatusInquiry
  // reports the 4.
  const bool whole = !text.empty() && text.back() == '\r';
  if (whole) text.remove_suffix(1);
  line_->mesError = whole ? 0 : 4;
  const ProtocolPacket packet(text);
  mes_.ParseMesData(line_->Server(), packet.Data(), line_->mes);
  line_->SendCommandToPanel("LOT_NUMBER," + SafeLotName(line_->mes.LOT));
  // The packet is rebuilt without the '\r', so the ack echoes the data without it.
  Answer({packet, received.link}, packet.Data());
}

void PacketDispatcher::OnNvm(const Request& request) {
  line_->SendPacket(PacketType::Ack, 'M', "NVM", mes_.BuildNvmReply(request.packet.Data()), &request.packet,
                    request.link);
}

}  // namespace protocol
