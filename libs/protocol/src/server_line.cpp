/*
 * Holds one handler line's send path and its logging. Attach duplicates the connection's
 * descriptor, gives each connection a new LinkId and passes it to the ledger; Detach undoes this
 * only for the connection still attached. SendPacket, under sendMutex_, picks the packet ID,
 * records the packet in the monitor and the packet log, waits out the send pause, then writes
 * through the duplicate. Site logging goes through the record's SetLog callback, to the named site
 * when it is configured and to site 0 otherwise.
 */
#include "server_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "mes_record.h"
#include "QRV_Messages.h"
#include "port/text.h"
#include "port/window_message.h"
#include "socket_write.h"
#include "text_rules.h"

namespace protocol {

ServerLine::ServerLine(int server, CQRV_LoadMemory* record, char siteCode)
    : site(record->GetSiteCount() == 1 ? 0 : server),
      usbIndex(server),
      para(server),
      server_(server),
      record_(record),
      packetLog_(record->GetRoot(), SiteLetter(server)),
      siteCode_(siteCode) {
  // Each barcode field starts as "NULL", and a size of 5 fits its four letters and the terminator.
  for (char* text : {barCode.BCD, barCode.VCM, barCode.BCD_SUB, barCode.TIME}) std::snprintf(text, 5, "NULL");
  std::snprintf(i1Pro.text, sizeof i1Pro.text, "00000000");
  i1Pro.value = 0;
  InitMesRecord(mes);
}

ServerLine::~ServerLine() { CloseDescriptor(); }

LinkId ServerLine::Attach(const QObject* connection, std::intptr_t descriptor) {
  LinkId link = kNoLink;
  {
    const std::lock_guard lock(sendMutex_);
    // Any earlier duplicate is closed first, so attaching again leaves no descriptor open.
    CloseDescriptor();
    connection_ = connection;
    // The line owns this duplicate, which is closed on exec. A negative descriptor, or a failed
    // fcntl, leaves it at -1, and SendPacket then returns false.
    descriptor_ = descriptor >= 0 ? ::fcntl(static_cast<int>(descriptor), F_DUPFD_CLOEXEC, 0) : -1;
    // linkCount_ only grows, so links run 1, 2, 3 and a stale LinkId never matches link_ again.
    link = link_ = ++linkCount_;
  }
  // The ledger is told after sendMutex_ is released, so the two locks are not held together here.
  ledger.Connect(link);
  return link;
}

void ServerLine::Detach(const QObject* connection) {
  LinkId link = kNoLink;
  {
    const std::lock_guard lock(sendMutex_);
    // A late Detach from a connection that a newer Attach replaced is ignored, so it cannot close
    // the newer link.
    if (connection_ != connection) return;
    connection_ = nullptr;
    link = link_;
    link_ = kNoLink;
    CloseDescriptor();
  }
  ledger.Disconnect(link);
}

void ServerLine::SetSendPause(std::chrono::milliseconds pause) {
  const std::lock_guard lock(sendMutex_);
  sendPause_ = pause;
}

void ServerLine::CloseDescriptor() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

void ServerLine::RestartSequence() {
  const std::lock_guard lock(sendMutex_);
  sequence_ = 1;
}

bool ServerLine::SendPacket(PacketType type, char code, std::string_view ext, std::string_view data,
                            const ProtocolPacket* request, std::optional<LinkId> only) {
  std::string packet;
  int failure = 0;
  {
    const std::lock_guard lock(sendMutex_);
    if (descriptor_ < 0 || (only && *only != link_)) return false;
    int id = 0;
    if (type == PacketType::Ack && request) {
      // An Ack reuses its request's ID and leaves sequence_ where it is.
      id = ParseInt(request->Id());
    } else {
      id = sequence_;
      sequence_ = NextSequence(sequence_);
    }
    packet = BuildPacket(siteCode_.load(), type, id, code, ext, data);
    // The row is in the monitor before the handler can answer it, so its Ack always finds it.
    if (monitor) monitor->AddSendRow(server_, std::string_view(packet).substr(0, packet.size() - 1));
    // The descriptor is non-blocking, as the connection's own is: a full send buffer waits for room.
    // The pause after the last packet is taken before this one leaves: a lone packet is not held up.
    std::this_thread::sleep_until(nextSend_);
    // Logged before it leaves, so the handler's answer, logged on the socket's thread, can never come first.
    WritePacketLog(std::string_view(packet).substr(0, packet.size() - 1));
    failure = WriteAll(descriptor_, packet, kSendTimeout);
    // The pause is counted from the end of this write, so a write that waits for buffer room does
    // not also shorten the gap to the next packet.
    nextSend_ = std::chrono::steady_clock::now() + sendPause_;
  }
  // The last byte was already left out of the monitor row and the packet log; it is dropped here
  // before the site log too.
  packet.pop_back();
  Log(packet);
  if (failure != 0) Log(port::Format("Packet send fail : %s", std::strerror(failure)));
  return failure == 0;
}

void ServerLine::MarkMonitor(AckMonitor::List list) const {
  if (monitor) monitor->Mark(server_, list);
}

bool ServerLine::IsDebugMode() const {
  // Without a registry reader, debug mode is off, and only a stored value of 1 turns it on.
  return record_->RegeditRead_Int &&
         record_->RegeditRead_Int(RegRoot::CurrentUser, kProtocolDebugKey, "ProtocolDebug", 0) == 1;
}

void ServerLine::RunDebugSequence(int site) {
  // Without sequences or a function table, there is nothing to run.
  if (!sequences || !table) return;
  protocol::RunDebugSequence(sequences->Rows(site), {server_, table, record_, &statusRow});
}

void ServerLine::WritePacketLog(std::string_view text) {
  if (!packetSave.load()) return;
  const auto now = port::clock::NowLocal();
  const std::string line = PacketLog::FormatLine(now, text);
  if (status) status->Append(server_, line);
  packetLog_.WriteLine(now, line);
}

void ServerLine::SendCommandToPanel(const std::string& text) const {
  port::SendMessage(record_->m_hSiteWnd, kWmProtocolCommand, reinterpret_cast<std::uintptr_t>(text.c_str()), 0);
}

void ServerLine::StopRuns() const { record_->SetStopButtonFlag(1); }

void ServerLine::ShowStopOnPanel() const {
  // The text is static, so the pointer sent in the message never dangles.
  static constexpr char kStop[] = "STOP";
  port::SendMessage(record_->m_hSiteWnd, kWmProtocolCommand, reinterpret_cast<std::uintptr_t>(kStop),
                    kStopRaisedBySender);
}

bool ServerLine::IsConfiguredSite(int candidate) const {
  // Negative sites and sites at or past the record's site count are rejected before IsValidSite is
  // asked.
  return candidate >= 0 && static_cast<std::uint32_t>(candidate) < record_->GetSiteCount() && IsValidSite(candidate);
}

void ServerLine::Log(std::string_view text) const { LogToSite(site.load(), text); }

void ServerLine::LogToSite(int target, std::string_view text) const {
  if (!record_->SetLog) return;
  const std::string line(text);
  // The text goes in as the argument to "%s", so a '%' inside it is never read as a conversion.
  record_->SetLog(IsConfiguredSite(target) ? target : 0, "%s", line.c_str());
}

}  // namespace protocol
