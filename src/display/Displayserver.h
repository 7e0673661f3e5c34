#pragma once

#include "communication/Communication.h"
#include "core/Observer.h"
#include "core/Ptr.h"
#include "platform/UnicodeString.h"

#include <QObject>

namespace Display {

class TSocketServer;

// The display server: an external display program asks for the track data of the replay
// engine's lap 1 over TCP, one request per line ("?TRACK_INF", "?TRACK_PTS", "?TRACK_GPS"),
// and every answer goes to every connected client. One server, created on first use.
class TDisplayServer {
public:
    static constexpr int Port = 8027;
    // Request lines answered per pass of the event loop; the rest wait for the next pass.
    static constexpr int MaxLinesPerPass = 32;

    static TDisplayServer* Instance();
    static void DeleteInstance();

    TDisplayServer(const TDisplayServer&) = delete;
    TDisplayServer& operator=(const TDisplayServer&) = delete;

    // Answers the complete request lines waiting in the transport, in order, while its clients
    // keep up with the answers.
    void OnRequest(QObject* sender);
    // The answer line (line feed included) to one request line; empty for any other line.
    static UnicodeString Answer(const UnicodeString& line);

    RyCommunication::TCommunication* GetTransport() const { return Transport.Get(); }

private:
    TDisplayServer();
    ~TDisplayServer();

    Ry::TPtr<RyCommunication::TCommunication> Transport;
    Ry::TPtr<Ry::TObserver> RequestObserver;
    // The transport itself, for the pace of its clients.
    TSocketServer* Socket = nullptr;
};

// The port the server listens on, in place of 8027 (0: one the system chooses); nullptr puts
// 8027 back. Returns the previous one. Only tests set one, so that they never compete for
// the real port.
const int* SetDisplayServerPort(const int* port);
// The port the server is to listen on: TDisplayServer::Port unless one was set.
int DisplayServerPort();

} // namespace Display
