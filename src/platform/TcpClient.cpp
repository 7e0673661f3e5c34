#include "platform/TcpClient.h"

#include "platform/TcpServer.h"

#include <QTcpSocket>
#include <algorithm>

namespace Platform {

TTcpClient::TTcpClient(QTcpSocket* socket, TTcpServer* server) : Socket(socket), Server(server) {
    Socket->setParent(this);
    connect(Socket, &QTcpSocket::readyRead, this, [this] {
        if (!Gone && OnDataAvailable)
            OnDataAvailable(this);
    });
    // Once gone, the client may outlive its server until the event loop deletes it.
    connect(Socket, &QTcpSocket::disconnected, this, [this] {
        if (!Gone)
            Server->Remove(this);
    });
}

TTcpClient::~TTcpClient() = default;

std::ptrdiff_t TTcpClient::Receive(std::uint8_t* buffer, std::size_t size) {
    const qint64 n = Socket->read(reinterpret_cast<char*>(buffer), static_cast<qint64>(size));
    return static_cast<std::ptrdiff_t>(std::max<qint64>(n, 0));
}

bool TTcpClient::Send(const std::uint8_t* bytes, std::size_t size) {
    if (!IsOpen())
        return false;
    return Socket->write(reinterpret_cast<const char*>(bytes), static_cast<qint64>(size)) ==
           static_cast<qint64>(size);
}

bool TTcpClient::SendStr(const AnsiString& bytes) {
    return Send(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                static_cast<std::size_t>(bytes.size()));
}

void TTcpClient::Flush() {
    if (IsOpen())
        Socket->flush();
}

std::int64_t TTcpClient::BytesToWrite() const {
    return Socket->bytesToWrite();
}

bool TTcpClient::IsOpen() const {
    return !Gone && Socket->state() == QAbstractSocket::ConnectedState;
}

void TTcpClient::Abort() {
    if (Gone)
        return;
    Socket->abort();
    // A socket that was already closing reports no disconnection of its own.
    if (!Gone)
        Server->Remove(this);
}

} // namespace Platform
