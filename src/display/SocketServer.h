#pragma once

#include "communication/Communication.h"
#include "core/Observable.h"
#include "core/Ptr.h"

#include <QByteArray>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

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
    // Whole lines of one client that may wait in the queue. A client with this many waiting
    // is not read until the readers take them: the rest of what it sends stays in the kernel,
    // whose full buffer then holds the sender back, and another client's request never queues
    // behind a flood.
    static constexpr int MaxWaitingLines = 4;
    // Reads of one client a pass at the most: bytes without a line feed are dropped as they
    // come, and a client sending them as fast as it can must not hold the event loop either.
    static constexpr int MaxReadsPerPass = 16;
    // A client that does not read is dropped once the bytes it failed to take, after the
    // server tried to write them, pass this bound, or the size of the answer at hand when
    // that is larger: the broadcast would otherwise grow the process's memory without limit.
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
    // To every client, in one buffer that they all share.
    bool Send(const RyCommunication::TByteList& bytes) override;
    bool SendText(const UnicodeString& text) override;
    void Flush() override;

    int GetConnectDelta() const { return ConnectDelta; }
    Ry::TObservable& GetConnectionObservable() { return ConnectionObservable; }
    // Told after a data event, at most once a pass, and again on the next pass while whole
    // lines stay queued and its observers keep taking them or more arrive.
    Ry::TObservable& GetDataObservable() { return DataObservable; }
    // The listening server, for a test to look at its clients; null before Listen.
    Platform::TTcpServer* GetServer() const { return WSocketServer.Get(); }
    // The memory held by what was sent and not yet taken by every client it went to, each
    // buffer counted once however many clients share it. The clients get the same buffers in
    // the same order, so this is about what the client furthest behind still holds, which
    // MaxUnsentBytes bounds.
    std::int64_t GetUnsentBytes() const;
    // True while another answer may be sent: the socket of some client took everything
    // offered to it so far, or none is connected. Answers are made at the pace of the client
    // that takes them fastest, so that requests arriving together never pile more on reading
    // clients than their sockets take; a client that falls the bound behind is dropped.
    bool ClientsKeepUp() const;

private:
    // What the server holds of one client's bytes.
    struct TClientLines {
        // The part of its current line received so far.
        QByteArray Partial;
        // The line grew too long: everything up to its line feed is dropped.
        bool Discarding = false;
        // Received but not yet cut into lines: the rest of one read, left when the client
        // reached its bound of waiting lines.
        QByteArray Unread;
        // Its whole lines in the queue.
        int Waiting = 0;
    };
    // The client of one whole line in the queue; null once the client went away.
    struct TLineOwner {
        Platform::TTcpClient* Client;
        std::size_t Length;
    };

    void OnClientConnect(Platform::TTcpClient* client);
    void OnClientDisconnect(Platform::TTcpClient* client);
    void OnDataAvailable(Platform::TTcpClient* client);
    // A client caught up, came or went: lines left waiting for that may be answered now.
    void OnRoom();
    // A client that ended its sending is closed once its lines are answered and written.
    void CloseWhenAnswered(Platform::TTcpClient* client, const TClientLines& lines);
    void ReadLines(Platform::TTcpClient* client, TClientLines& lines);
    std::size_t TakeBytes(Platform::TTcpClient* client, TClientLines& lines, const std::uint8_t* bytes,
                          std::size_t count);
    void SettleTakenLines();
    void NotifyData();
    // Sends to every client, dropping those over the unsent bound.
    void Broadcast(const QByteArray& bytes);

    bool Listening = false;
    Ry::TPtr<Platform::TTcpServer> WSocketServer;
    std::uint8_t IoBuffer[512] = {};
    int ConnectDelta = 0;
    Ry::TObservable ConnectionObservable;
    Ry::TObservable DataObservable;
    std::unordered_map<Platform::TTcpClient*, TClientLines> ClientLines;
    // The owners of the queue's whole lines, oldest first, and the bytes those lines hold.
    std::deque<TLineOwner> LineOwners;
    std::size_t OwnedBytes = 0;
    // Clients whose waiting lines were taken since the last pass: they are read again.
    std::vector<Platform::TTcpClient*> Resumed;
    bool DataPassPending = false;
    // Whole lines reached the queue, or a client caught up, since the observers were last
    // told: they may take more.
    bool LinesArrived = false;
    bool RoomPassPending = false;
};

} // namespace Display
