/*
 * Takes over an accepted QTcpSocket as its child and passes each block read to the packet log,
 * then to the reassembler, handing the packets it completes to the sink; a disconnect is
 * re-emitted as closed.
 */
#include "client_socket.h"

namespace protocol {

CClientSocket::CClientSocket(QTcpSocket* socket, PacketSink sink, LineLog packetLog, QObject* parent)
    : QObject(parent), socket_(socket), sink_(std::move(sink)), packetLog_(std::move(packetLog)) {
  socket_->setParent(this);
  connect(socket_, &QTcpSocket::readyRead, this, &CClientSocket::OnReceive);
  connect(socket_, &QTcpSocket::disconnected, this, &CClientSocket::closed);
  // Bytes that arrived before the connection was taken over.
  OnReceive();
}

void CClientSocket::ReadArrived() {
  // A zero timeout only pulls in bytes already delivered and does not block.
  socket_->waitForReadyRead(0);
  OnReceive();
}

void CClientSocket::Close() {
  // Dropping the connections first stops OnReceive and closed from firing during and after the
  // disconnect.
  socket_->disconnect(this);
  socket_->disconnectFromHost();
}

void CClientSocket::OnReceive() {
  while (socket_->bytesAvailable() > 0) {
    const QByteArray block = socket_->read(static_cast<qint64>(kMaxPacket));
    if (block.isEmpty()) break;
    packetLog_(std::string(block.constData(), static_cast<std::size_t>(block.size())));
    sink_(reassembler_.Feed(std::string_view(block.constData(), static_cast<std::size_t>(block.size()))).packets);
  }
}

}  // namespace protocol
