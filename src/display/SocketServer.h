#pragma once

#include "communication/Communication.h"
#include "core/Observable.h"
#include "core/Ptr.h"

#include <QByteArray>
#include <cstdint>
#include <unordered_map>

namespace Platform {
class TTcpClient;
class TTcpServer;
} // namespace Platform

namespace Display {

// A transport over a listening TCP server: what the clients send reaches the receive queue,
// and what is sent goes to every client. Each client's bytes are gathered into lines on their
// own, and only whole lines (line feed included) enter the shared queue, so one client's
// partial line never mixes with another's.
class TSocketServer : public RyCommunication::TCommunication {
public:
    // A line whose body grows past this many bytes is discarded up to its line feed.
    static constexpr int MaxLineLength = 4096;
    // A client that does not read is dropped once the bytes still waiting for it would pass
    // this bound, or the size of the answer at hand when that is larger: the broadcast would
    // otherwise grow the process's memory without limit.
    static constexpr std::int64_t MaxUnsentBytes = 1 << 20;

    TSocketServer();
    ~TSocketServer() override;

    // Listens on every local IPv4 address. A port that cannot be taken leaves the server not
    // listening, without an error: the program runs on without it.
    void Listen(int port);
    bool IsListening() const { return Listening; }
    // The port listened on (the one chosen by the system for port 0); 0 when not listening.
    std::uint16_t GetPort() const;

    // Bytes arrive through the socket's events, not by polling.
    void Poll() override {}
    void Close() override;
    // Counts a client while its arrival is being told and no longer while its departure is.
    bool IsConnected() override;
    // In pieces of at most 512 bytes, each to every client.
    bool Send(const RyCommunication::TByteList& bytes) override;
    bool SendText(const UnicodeString& text) override;
    void Flush() override;

    int GetConnectDelta() const { return ConnectDelta; }
    Ry::TObservable& GetConnectionObservable() { return ConnectionObservable; }
    // Told after each data event, and again on a later pass while whole lines stay queued
    // and its observers keep taking them.
    Ry::TObservable& GetDataObservable() { return DataObservable; }
    // The listening server, for a test to look at its clients; null before Listen.
    Platform::TTcpServer* GetServer() const { return WSocketServer.Get(); }

private:
    // The part of a client's current line received so far.
    struct TPartialLine {
        QByteArray Bytes;
        // The line grew too long: everything up to its line feed is dropped.
        bool Discarding = false;
    };

    void OnClientConnect(Platform::TTcpClient* client);
    void OnClientDisconnect(Platform::TTcpClient* client);
    void OnDataAvailable(Platform::TTcpClient* client);
    void TakeBytes(TPartialLine& line, const std::uint8_t* bytes, std::size_t count);
    void NotifyData();
    // Sends to every client, dropping those over the unsent bound.
    void Broadcast(const std::uint8_t* bytes, std::size_t count);

    bool Listening = false;
    Ry::TPtr<Platform::TTcpServer> WSocketServer;
    std::uint8_t IoBuffer[512] = {};
    int ConnectDelta = 0;
    Ry::TObservable ConnectionObservable;
    Ry::TObservable DataObservable;
    std::unordered_map<Platform::TTcpClient*, TPartialLine> PartialLines;
    bool DataPassPending = false;
};

} // namespace Display
