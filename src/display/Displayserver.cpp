#include "display/Displayserver.h"

#include "core/NotifyEventObserver.h"
#include "core/Numbers.h"
#include "core/RyString.h"
#include "display/Engine.h"
#include "display/SocketServer.h"
#include "platform/Seam.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace Display {

namespace {

TDisplayServer* Server = nullptr;
Platform::TSeam<const int> PortOverride;

const char* const Hemispheres[] = {"NE", "NW", "SE", "SW"};

// A lap's samples answer with thousands of points: each number is written in place, with no
// text of its own.
void AppendPoint(UnicodeString& text, const Data::TGpsCoordinate& point) {
    char digits[16];
    const std::int32_t values[] = {point.Longitude, point.Latitude, point.Altitude};
    for (int k = 0; k < 3; ++k) {
        text += QLatin1Char(k == 0 ? '|' : ',');
        const char* end = std::to_chars(digits, digits + sizeof digits, values[k]).ptr;
        text += QLatin1StringView(digits, end - digits);
    }
}

void AppendInformation(UnicodeString& text, const TEngine& engine, const TDisplayLap& lap) {
    text += QLatin1Char('|');
    text += lap.GetSession().Track;
    text += QLatin1Char('|');
    text += lap.GetSession().Driver;
    text += QLatin1Char('|');
    const int hemisphere = engine.GetOrientation();
    if (hemisphere >= 0 && hemisphere <= 3)
        text += QLatin1String(Hemispheres[hemisphere]);
    text += QLatin1Char('|');
    auto rotation = static_cast<std::int32_t>(RoundToInt64(engine.GetRotation()));
    if (rotation < 0)
        rotation += 360;
    text += QString::number(rotation);
}

} // namespace

const int* SetDisplayServerPort(const int* port) {
    return PortOverride.Set(port);
}

int DisplayServerPort() {
    const int* port = PortOverride.Get();
    return port ? *port : TDisplayServer::Port;
}

TDisplayServer* TDisplayServer::Instance() {
    if (!Server)
        Server = new TDisplayServer();
    return Server;
}

void TDisplayServer::DeleteInstance() {
    delete std::exchange(Server, nullptr);
}

TDisplayServer::TDisplayServer() {
    auto* socketServer = new TSocketServer();
    Socket = socketServer;
    Transport = Ry::TPtr<RyCommunication::TCommunication>(socketServer);
    socketServer->Listen(DisplayServerPort());
    RequestObserver = Ry::TPtr<Ry::TObserver>(new Ry::TNotifyEventObserver(
        [this](QObject* sender) { OnRequest(sender); }, &socketServer->GetDataObservable()));
}

TDisplayServer::~TDisplayServer() {
    RequestObserver = Ry::TPtr<Ry::TObserver>();
    Transport = Ry::TPtr<RyCommunication::TCommunication>();
}

void TDisplayServer::OnRequest(QObject*) {
    // The socket server queues whole lines only, so each read takes one request. A line left
    // waiting while no client has caught up is answered once one has.
    RyCommunication::TByteList line;
    for (int n = 0; n < MaxLinesPerPass && Socket->ClientsKeepUp(); ++n) {
        line.clear();
        if (!Transport->ReadFrame(line, 0, '\n', 0))
            break;
        const auto body = static_cast<qsizetype>(line.size() - 1);
        // A NUL makes the line another one, not a shorter one.
        if (std::find(line.begin(), line.begin() + body, 0) != line.begin() + body)
            continue;
        const UnicodeString answer =
            Answer(RyString::FromAnsiString(QByteArray(reinterpret_cast<const char*>(line.begin()), body)));
        if (!answer.isEmpty())
            Transport->SendText(answer);
    }
}

UnicodeString TDisplayServer::Answer(const UnicodeString& line) {
    enum { Information, TrackPoints, Samples } request;
    if (line == QLatin1String("?TRACK_INF"))
        request = Information;
    else if (line == QLatin1String("?TRACK_PTS"))
        request = TrackPoints;
    else if (line == QLatin1String("?TRACK_GPS"))
        request = Samples;
    else
        return {};

    static const char* const Words[] = {"@TRACK_INF", "@TRACK_PTS", "@TRACK_GPS"};
    UnicodeString text = QLatin1String(Words[request]);
    TEngine* engine = TEngine::Instance();
    if (engine->GetLaps().Count() > 0) {
        // Held for the answer: nothing may delete lap 1 while it is read.
        const Ry::TPtr<TDisplayLap> lap = engine->GetLaps().Get(1);
        switch (request) {
        case Information:
            AppendInformation(text, *engine, *lap);
            break;
        case TrackPoints:
            for (int i = 0; i < 11; ++i)
                AppendPoint(text, lap->GetTrackPoints()[i]);
            break;
        case Samples: {
            // A stage's later run begins on the sample where the run before finished: a client
            // drawing the run would join that finish to its start.
            const Ry::TList<Data::TGpsCoordinate>& samples = lap->GetCoordinates();
            text.reserve(text.size() + samples.Count() * 28);
            for (int i = lap->FirstOwnSample(); i <= samples.Count(); ++i)
                AppendPoint(text, samples.GetRef(i));
            break;
        }
        }
    }
    text += QLatin1Char('\n');
    return text;
}

} // namespace Display
