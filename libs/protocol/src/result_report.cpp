/*
 * Sends a site's report to the handler. Each entry point asks the line's ledger for a
 * ReportDecision and hands it to Carry. Only a Send decision puts a RET notice on the wire, and
 * Told reports the send's outcome back to the ledger so the start's answer settles. A Pending
 * decision marks `told` as waiting on its start, and AwaitPairResult then blocks in the ledger
 * until the pair's result has gone out or never will.
 */
#include "result_report.h"

#include <utility>

#include "port/text.h"

namespace protocol {
namespace {

// Whether the notice reached the handler.
bool SendResult(ServerLine& line, const ReportDecision& decision, int logSite) {
  const int code = prototable::HandlerResult(decision.code);
  // A report that names no start carries the line's last-start barcode fields; any other report
  // carries the barcode held with its start.
  const std::string bcd = decision.lastBarcode ? std::string(line.barCode.BCD) : decision.bcd;
  const std::string vcm = decision.lastBarcode ? std::string(line.barCode.VCM) : decision.vcm;
  line.LogToSite(logSite, port::Format("Protocol ResultCode: %d", code));
  line.LogToSite(logSite, port::Format("Module BarCode: %s", bcd.c_str()));
  // With decision.link as `only`, the notice is dropped and false is returned if a newer
  // connection has replaced the one the start came on.
  const bool sent = line.SendPacket(
      PacketType::Notify, 'R', "RET",
      port::Format("@RET=%d@MSG=%s@BCD=%s@VCM=%s", code, decision.message.c_str(), bcd.c_str(), vcm.c_str()),
      nullptr, decision.link);
  // Both monitor lists are marked whether or not the notice went out.
  line.MarkMonitor(AckMonitor::List::Recv);
  line.MarkMonitor(AckMonitor::List::Send);
  return sent;
}

const char* NotSentReason(ReportDecision::Kind kind) {
  switch (kind) {
    case ReportDecision::Kind::NoStart:
      return "Protocol - result not sent: no handler's start asked for this run";
    case ReportDecision::Kind::NotOf:
      return "Protocol - result not sent: the run is of no start the handler's link holds";
    default:
      return "Protocol - result not sent: the handler's link no longer holds the start of this run";
  }
}

// Carries out what the ledger decided of a report; `told` says what came of it, and a run whose report went
// nowhere keeps its own code and message, with nothing heard.
void Carry(ServerLine& line, ReportDecision decision, int logSite, int code, std::string message,
           prototable::ResultTold& told) {
  switch (decision.kind) {
    case ReportDecision::Kind::Pending:
      told = {true, decision.start, 0, {}, false};
      return;
    case ReportDecision::Kind::Send: {
      const bool sent = SendResult(line, decision, logSite);
      // A Send decided for a report that names no start has no held start to settle.
      if (decision.start != kNoStart) line.ledger.Told(decision.start, sent);
      told = {false, decision.start, decision.code, std::move(decision.message), !sent};
      return;
    }
    default:
      // Every kind other than Pending and Send means nothing goes out, so only the reason is
      // logged.
      line.LogToSite(logSite, NotSentReason(decision.kind));
      told = {false, decision.start, code, std::move(message), true};
      return;
  }
}

}  // namespace

void ReportRunResult(ServerLine& line, StartNumber start, int site, int code, std::string message,
                     prototable::ResultTold& told) {
  ReportDecision decision = line.ledger.Report(start, site, code, message);
  Carry(line, std::move(decision), site, code, std::move(message), told);
}

void ReportLatestResult(ServerLine& line, int code, std::string message, prototable::ResultTold& told) {
  ReportDecision decision = line.ledger.ReportLatest(code, message);
  // This report names no site, so it is logged to the site of the last start.
  Carry(line, std::move(decision), line.site.load(), code, std::move(message), told);
}

void DropStart(ServerLine& line, StartNumber start, int site, int stopCode) {
  prototable::ResultTold told;
  // The `told` filled here is discarded. A drop only has to settle its half in the ledger and send
  // any pair result that the drop completes.
  Carry(line, line.ledger.Drop(start, site, stopCode), site, stopCode, "STOP", told);
}

bool AwaitPairResult(ServerLine& line, prototable::ResultTold& told) {
  PairHeard heard = line.ledger.AwaitPair(told.pair);
  if (!heard.heard) return false;
  // The pending mark is cleared, and the pair's code and message replace this half's own.
  told = {false, told.pair, heard.code, std::move(heard.message), heard.untold};
  return true;
}

}  // namespace protocol
