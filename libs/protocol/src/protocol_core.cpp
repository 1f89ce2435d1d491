/*
 * Builds the protocol library's state from the model's Protocol.ini: the constructor loads the
 * function table, then LoadSettings reads the options and server rows and starts each server.
 * Sockets are created and closed on the UI thread, while each server index keeps one ServerLine,
 * made once by LineOf and reused across restarts. Lines and the open_ flags are published to test
 * threads under serversMutex_, and IsServerCreated is how those threads learn whether a server is
 * open. Status text goes to the shared StatusLists.
 */
#include "protocol_core.h"

#include "port/ini.h"
#include "port/path.h"
#include "port/text.h"
#include "setup_report.h"
#include "text_rules.h"

namespace protocol {

ProtocolCore::ProtocolCore(CQRV_LoadMemory* record, ModuleHandle module)
    : record_(record), table_(std::make_unique<ProtocolFunctionTable>()), mes_(record) {
  // The table is filled before LoadSettings starts the servers, because LineOf hands table_ to
  // each line.
  LoadProtocolFunctionTable(table_.get(), module);
  LoadSettings();
}

ProtocolCore::~ProtocolCore() { CloseServers(); }

void ProtocolCore::LoadSettings() {
  ini_ = port::JoinPath(record_->GetModelPath(), "Protocol.ini");
  // A missing RegeditRead_Int leaves debug mode off.
  debugMode_ = record_->RegeditRead_Int &&
               record_->RegeditRead_Int(RegRoot::CurrentUser, kProtocolDebugKey, "ProtocolDebug", 0) == 1;
  // Simulation is on only when debug mode is: a "1" in the ini alone is not enough.
  simulationMode_ = debugMode_ && port::ini::ReadString(ini_, "PROTOCOL", "SIMULATION_MODE", "0") == "1";
  sequences_->Load(ini_);
  packetSave_ = port::ini::ReadString(ini_, "PROTOCOL", "PACKET_SAVE", "0") == "1";
  chart_.xInverse = port::ini::ReadString(ini_, "CHART", "X_INVERSE", "0") == "1";
  chart_.yInverse = port::ini::ReadString(ini_, "CHART", "Y_INVERSE", "0") == "1";
  chart_.xyChange = port::ini::ReadString(ini_, "CHART", "XY_CHANGE", "0") == "1";
  ftp_ = {port::ini::ReadString(ini_, "FTP", "IP", "127.0.0.1"),
          port::ini::ReadString(ini_, "FTP", "ACCOUNT", "administrator"),
          port::ini::ReadString(ini_, "FTP", "PASSWORD", "tinbox@581"), port::ini::ReadString(ini_, "FTP", "PORT", "8000")};
  // Each row is kept in rows_ for the dialog, then handed to CreateProtocolServer, which skips it
  // if either text is empty.
  for (int server = 0; server < kServerCount; ++server) {
    const char letter = SiteLetter(server);
    rows_[server] = {port::ini::ReadString(ini_, "PROTOCOL", port::Format("PORT_%c", letter), "T"),
                     port::ini::ReadString(ini_, "SITE_CODE", port::Format("TESTER_%c", letter), "T")};
    CreateProtocolServer(server, rows_[server].port, rows_[server].tester);
  }
}

void ProtocolCore::SaveSettings() const {
  // Adapts std::string keys and values to the C strings the ini writer takes.
  auto write = [this](const char* section, const std::string& key, const std::string& value) {
    port::ini::WriteString(ini_, section, key.c_str(), value.c_str());
  };
  auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
  write("PROTOCOL", "PACKET_SAVE", flag(packetSave_));
  write("PROTOCOL", "SIMULATION_MODE", flag(simulationMode_.load()));
  write("CHART", "X_INVERSE", flag(chart_.xInverse.load()));
  write("CHART", "Y_INVERSE", flag(chart_.yInverse.load()));
  write("CHART", "XY_CHANGE", flag(chart_.xyChange.load()));
  write("FTP", "IP", ftp_.ip);
  write("FTP", "ACCOUNT", ftp_.account);
  write("FTP", "PASSWORD", ftp_.password);
  write("FTP", "PORT", ftp_.port);
  for (int server = 0; server < kServerCount; ++server) {
    const char letter = SiteLetter(server);
    write("PROTOCOL", port::Format("PORT_%c", letter), rows_[server].port);
    write("SITE_CODE", port::Format("TESTER_%c", letter), rows_[server].tester);
  }
  sequences_->Save(ini_);
}

void ProtocolCore::SetServerSettings(int server, ServerRow row) {
  // Out-of-range indices are ignored; only the stored row changes, a running server keeps its port
  // until it is started again.
  if (server >= 0 && server < kServerCount) rows_[server] = std::move(row);
}

bool ProtocolCore::IsServerOpen(int server) const {
  const std::lock_guard lock(serversMutex_);
  return server >= 0 && server < kServerCount && open_[server];
}

void ProtocolCore::SetPacketSave(bool on) {
  packetSave_ = on;
  const std::lock_guard lock(serversMutex_);
  // Lines that already exist take the new flag at once; lines made later get it from packetSave_
  // in LineOf.
  for (const auto& line : lines_) {
    if (line) line->packetSave = on;
  }
}

void ProtocolCore::InjectPacket(int server, const std::string& text) {
  if (server < 0 || server >= kServerCount || text.empty()) return;
  // Injecting needs the server's socket, so a closed server gets a status line instead.
  if (!servers_[server]) {
    return AppendServerStatus(server, port::Format("Send fail : Server %c is not open", SiteLetter(server)));
  }
  servers_[server]->Inject(text);
}

void ProtocolCore::CreateProtocolServer(int server, const std::string& portText, const std::string& siteCode) {
  if (server < 0 || server >= kServerCount) return;
  // A row left empty is a server the station does not use.
  if (portText.empty() || siteCode.empty()) return;
  const char letter = SiteLetter(server);
  // A server already running at this index is closed first, so its port is freed before the new
  // Listen.
  if (servers_[server]) CloseServer(server);
  const std::optional<int> portNumber = ParsePortText(portText);
  // This text is reported when ParsePortText rejects the port text; Listen may replace it with its
  // own reason.
  std::string error = "not a port number from 1 to 65535";
  // The line is reused for this index and given the first character of the site code, e.g. "T"
  // gives 'T'.
  auto socket = std::make_unique<CListenSocket>(LineOf(server, siteCode.front()), simulationMode_, mes_);
  // On failure the new socket is destroyed here and open_ stays false.
  if (!portNumber || !socket->Listen(*portNumber, error)) {
    AppendServerStatus(server, port::Format("Listen Error :: Port [%s]", portText.c_str()));
    return ReportSetUpFault(server, port::Format("Protocol Server %c not listening : Port [%s] %s", letter,
                                                 portText.c_str(), error.c_str()));
  }
  servers_[server] = std::move(socket);
  {
    const std::lock_guard lock(serversMutex_);
    // open_ is set only after servers_ holds the socket, so a thread that sees the server open
    // finds its line ready.
    open_[server] = true;
  }
  AppendServerStatus(server, port::Format("Create server socket pass : Server %d", server));
}

std::shared_ptr<ServerLine> ProtocolCore::LineOf(int server, char siteCode) {
  const std::lock_guard lock(serversMutex_);
  auto& line = lines_[server];
  // The line is made once per index and kept through closes, so test threads holding it keep valid
  // pointers; a restart only refreshes its site code and shared settings.
  if (!line) line = std::make_shared<ServerLine>(server, record_, siteCode);
  line->SetSiteCode(siteCode);
  line->packetSave = packetSave_;
  line->sequences = sequences_;
  line->monitor = monitor_;
  line->status = status_;
  line->table = table_.get();
  return line;
}

void ProtocolCore::ReportSetUpFault(int server, const std::string& text) {
  AppendServerStatus(server, text);
  ReportServerSetUp(text);
}

void ProtocolCore::CloseServer(int server) {
  if (server < 0 || server >= kServerCount || !servers_[server]) return;
  {
    const std::lock_guard lock(serversMutex_);
    open_[server] = false;
  }
  AppendServerStatus(server, "Server Close");
  // The socket is moved out before it is destroyed, so servers_ already reads null while its
  // destructor runs.
  std::unique_ptr<CListenSocket> closing = std::move(servers_[server]);
  closing.reset();
}

void ProtocolCore::CloseServers() {
  for (int server = 0; server < kServerCount; ++server) CloseServer(server);
}

std::shared_ptr<ServerLine> ProtocolCore::IsServerCreated(int server) {
  if (server < 0 || server >= kServerCount) return nullptr;
  // The callback is copied under the lock and called after it is released, so neither it nor
  // AppendServerStatus runs with serversMutex_ held.
  std::function<void()> missing;
  {
    const std::lock_guard lock(serversMutex_);
    // Only an open server returns its line; a closed one gets a status line and the missing
    // callback.
    if (open_[server]) return lines_[server];
    missing = serverMissing_;
  }
  AppendServerStatus(server, port::Format("Protocol Server Create fail [Server : %c]", SiteLetter(server)));
  if (missing) missing();
  return nullptr;
}

std::shared_ptr<ServerLine> ProtocolCore::ExistingLine(int server) {
  if (server < 0 || server >= kServerCount) return nullptr;
  const std::lock_guard lock(serversMutex_);
  return lines_[server];
}

void ProtocolCore::SetServerMissing(std::function<void()> missing) {
  const std::lock_guard lock(serversMutex_);
  serverMissing_ = std::move(missing);
}

void ProtocolCore::AppendServerStatus(int server, const std::string& text) { status_->Append(server, text); }

void ProtocolCore::ClearServerStatus() { status_->Clear(); }

void ProtocolCore::SetStatusChanged(std::function<void()> changed) { status_->SetChanged(std::move(changed)); }

std::deque<std::string> ProtocolCore::ServerStatus(int server) const { return status_->Lines(server); }

}  // namespace protocol
