#include "listen_socket.h"

#include <QHostAddress>

#include "port/clock.h"
#include "port/text.h"

namespace protocol {
namespace {

// How long a handler's packets are still handled after it closed its connection.
constexpr std::chrono::milliseconds kClosingHandlerGrace{1000};

}  // namespace

CListenSocket::CListenSocket(std::shared_ptr<ServerLine> line, const std::atomic<bool>& simulationMode, MesGrids& mes)
    : line_(std::move(line)),
      dispatcher_(std::make_unique<PacketDispatcher>(line_, simulationMode, mes)) {
  worker_ = std::make_unique<PacketWorker>(
      [this](const std::string& packet, LinkId link) { dispatcher_->DispatchPacket(packet, link); },
      &PacketDispatcher::HandledAtOnce);
  dispatcher_->SetStopQuery([this] { return worker_->IsStopping(); });
  connect(&listener_, &QTcpServer::newConnection, this, &CListenSocket::OnAccept);
}

// A start that reached the station before its link closes is answered on that link, whatever moment the close
// comes: the worker ends first, so what it has in hand is answered and it takes nothing more; then whatever has
// arrived is read, and CloseClient refuses every start among the packets never handled.
CListenSocket::~CListenSocket() {
  line_->closed = true;
  // No start of this server is answered from here on but on its open connection below: a half waiting for its
  // pair's result waits no more.
  line_->ledger.ServerClosed();
  // Qt's pause needs a listening socket.
  if (listener_.isListening()) listener_.pauseAccepting();
  worker_->StopAndJoin();
  if (connection_) connection_->ReadArrived();
  CloseClient();
  listener_.close();
}

bool CListenSocket::Listen(int port, std::string& error) {
  if (port <= 0 || port > 65535) {
    error = "not a port number";
    return false;
  }
  listener_.setMaxPendingConnections(5);
  if (!listener_.listen(QHostAddress::Any, static_cast<quint16>(port))) {
    error = listener_.errorString().toStdString();
    return false;
  }
  line_->closed = false;
  line_->ledger.ServerOpened();
  return true;
}

int CListenSocket::Port() const { return listener_.serverPort(); }

// The connection is the line's before the client reads a byte: what it sent is handled as this connection's.
void CListenSocket::OnAccept() {
  while (QTcpSocket* socket = listener_.nextPendingConnection()) {
    CloseClient();
    const LinkId link = line_->Attach(socket, socket->socketDescriptor());
    auto* client = new CClientSocket(
        socket, [this, link](std::vector<std::string> packets) { worker_->Push(std::move(packets), link); },
        [line = line_](const std::string& text) { line->WritePacketLog(text); }, this);
    connection_ = client;
    connect(client, &CClientSocket::closed, this, [this, client] { OnClose(client); });
    line_->WritePacketLog(port::Format("Client Accept :: Port %d", Port()));
  }
}

// The handler closed: the connection goes at once, but the packets it sent that still wait are handled
// for a grace time, so a start or a lot sent just before the close is not lost to a worker busy with an
// earlier packet. Their answers find no connection, or the handler's next one.
void CListenSocket::OnClose(CClientSocket* client) {
  line_->WritePacketLog(port::Format("Client Close :: Port %d", Port()));
  line_->Detach(client->Socket());
  if (connection_ == client) {
    connection_ = nullptr;
    worker_->DropQueuedAt(port::clock::Now() + kClosingHandlerGrace);
  }
  client->deleteLater();
}

void CListenSocket::CloseClient() {
  CClientSocket* client = connection_;
  if (!client) return;
  for (PacketWorker::Received& queued : worker_->TakeQueued())
    dispatcher_->RefuseUnhandled(std::move(queued.packet), queued.source);
  line_->WritePacketLog(port::Format("Client Close :: Port %d", Port()));
  line_->Detach(client->Socket());
  connection_ = nullptr;
  client->disconnect(this);
  client->Close();
  client->deleteLater();
}

}  // namespace protocol

namespace protocol {

// A typed text is one packet, whatever it holds, as the handler's would be once cut from the stream. An edit
// field holds no '\r', so the packet gets the end a handler's has: a typed MES is then whole, not cut short.
void CListenSocket::Inject(const std::string& typed) {
  worker_->Push({typed.back() == '\r' ? typed : typed + '\r'}, line_->ledger.CurrentLink());
}

}  // namespace protocol
