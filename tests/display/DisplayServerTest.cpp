#include "display/Displayserver.h"

#include "EngineFixture.h"
#include "LoopbackClient.h"
#include "StageBuilders.h"
#include "core/RyString.h"
#include "display/SocketServer.h"
#include "platform/TcpServer.h"

using Display::TDisplayServer;
using Display::TEngine;
using Display::TSocketServer;

namespace {

// The display server on a port of the system's choosing, over an engine on its own data.db.
class DisplayServerTest : public EngineFixture {
protected:
    ~DisplayServerTest() override { TDisplayServer::DeleteInstance(); }

    static TSocketServer& Socket() {
        return dynamic_cast<TSocketServer&>(*TDisplayServer::Instance()->GetTransport());
    }
    static std::uint16_t Port() { return Socket().GetPort(); }
    static bool WaitForClients(int count) {
        return WaitUntil([&] { return Socket().GetServer()->ClientCount() == count; });
    }
    // Every client's next lines, as many as asked for.
    static bool WaitForLines(std::initializer_list<TLoopbackClient*> clients, std::size_t count) {
        return WaitUntil([&] {
            for (TLoopbackClient* client : clients) {
                client->Pump();
                if (static_cast<std::size_t>(
                        std::count(client->Received.begin(), client->Received.end(), '\n')) < count)
                    return false;
            }
            return true;
        });
    }
    static std::string Expected(const UnicodeString& request) {
        return RyString::ToAnsiString(TDisplayServer::Answer(request)).toStdString();
    }

    TSeamValueScope<int> PortScope{Display::SetDisplayServerPort, 0};
};

} // namespace

TEST_F(DisplayServerTest, WithoutALapOnlyTheReplyWordIsSent) {
    for (const auto& [request, answer] : {std::pair{"?TRACK_INF", "@TRACK_INF\n"},
                                          {"?TRACK_PTS", "@TRACK_PTS\n"},
                                          {"?TRACK_GPS", "@TRACK_GPS\n"}})
        EXPECT_EQ(TDisplayServer::Answer(request), answer);
    for (const char* other : {"?TRACK_INF\r", "?track_inf", " ?TRACK_INF", "?TRACK_INF ", "", "?TRACK"})
        EXPECT_TRUE(TDisplayServer::Answer(other).isEmpty()) << other;
}

TEST_F(DisplayServerTest, TheInformationAnswerCarriesLap1AndTheView) {
    const std::vector<int> laps = StoreCircuit("TRK", 2, 60, false, "ANN");
    const std::vector<int> other = StoreCircuit("Other", 1);
    TEngine& engine = Engine();
    engine.AddLap(laps[0], false);
    engine.AddLap(other[0], false);
    engine.SetOrientation(2);
    engine.SetRotation(-90);
    EXPECT_EQ(TDisplayServer::Answer("?TRACK_INF"), "@TRACK_INF|TRK|ANN|SE|270\n");

    struct Case {
        double Rotation;
        const char* Sent;
    };
    for (const Case c : {Case{0, "0"}, Case{-0.4, "0"}, Case{-0.6, "359"}, Case{179.5, "180"},
                         Case{-180, "180"}, Case{359.6, "360"}}) {
        engine.SetRotation(c.Rotation);
        EXPECT_EQ(TDisplayServer::Answer("?TRACK_INF"), QString("@TRACK_INF|TRK|ANN|SE|%1\n").arg(c.Sent))
            << c.Rotation;
    }
    engine.SetRotation(0);
    for (const auto& [hemisphere, name] : {std::pair{0, "NE"}, {1, "NW"}, {3, "SW"}, {4, ""}, {-1, ""}}) {
        engine.SetOrientation(hemisphere);
        EXPECT_EQ(TDisplayServer::Answer("?TRACK_INF"), QString("@TRACK_INF|TRK|ANN|%1|0\n").arg(name))
            << hemisphere;
    }
}

TEST_F(DisplayServerTest, PointAndSampleAnswersAreTheStoredIntegersInOrder) {
    Synthetic::TCircuit circuit;
    circuit.SamplesPerLap = 1199;
    circuit.LapCount = 1;
    Engine().AddLap(Circuits.LapIds(Circuits.Store(circuit))[0], false);

    const Data::TSessionDownload body = circuit.Download();
    QString points = "@TRACK_PTS";
    for (const Data::TGpsCoordinate& p : body.Points)
        points += QString("|%1,%2,0").arg(p.Longitude).arg(p.Latitude);
    EXPECT_EQ(TDisplayServer::Answer("?TRACK_PTS"), points + "\n");
    EXPECT_EQ(TDisplayServer::Answer("?TRACK_PTS").count('|'), 11);
    EXPECT_EQ(TDisplayServer::Answer("?TRACK_PTS").count(','), 22);

    // The lap's 1200 samples, first to last, with their altitudes.
    QString samples = "@TRACK_GPS";
    for (int i = 1; i <= 1200; ++i) {
        const Data::TGpsCoordinate& c = body.Records.GetRef(i);
        samples += QString("|%1,%2,%3").arg(c.Longitude).arg(c.Latitude).arg(c.Altitude);
    }
    EXPECT_EQ(TDisplayServer::Answer("?TRACK_GPS"), samples + "\n");
}

// A stage's later run begins on the sample where the run before finished, 104 m from its start
// on the simulator's stage, 15 m or 25 m on a loop stage: a client drawing the run gets the run's
// own samples only, the first run all of its own, a run the session ended in likewise. The
// session's layout tells it, whatever lap rows remain: with the rows of runs 1 and 4 deleted,
// runs 2 and 5 still begin on a finish. Before, a loop stage's later run gave the run before's
// finish first, and a run whose run before was deleted gave it again.
TEST_F(DisplayServerTest, TheSamplesOfAStagesLaterRunAreTheRunsOwnOnlyHoweverNearItsFinishLies) {
    struct Case {
        const char* Name;
        LoggerSim::TSessionDescription Description;
        bool Deleted; // the rows of runs 1 and 4 deleted after the download
    };
    const Case cases[] = {{"five runs", StageBuilders::SimulatorStage(500), false},
                          {"the session ends mid-run", StageBuilders::SimulatorStage(500, true), false},
                          {"finish 15 m beside the start", StageBuilders::LoopStage(100, 15), false},
                          {"finish 25 m beside the start", StageBuilders::LoopStage(530, 25), false},
                          {"runs before deleted", StageBuilders::LoopStage(100, 15), true}};
    int stored = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const StageBuilders::TSession stage = StageBuilders::FromDescription(c.Description);
        Data::TSession header = StageBuilders::StoredHeader(stage);
        header.DateTime = header.DateTime + TTimeValue(++stored * 3600 * TTimeValue::OneSecond);
        const std::vector<int> ids = StoreDownload(header, stage.Body);
        ASSERT_EQ(ids.size(), 5u);
        if (c.Deleted) {
            Ry::TList<int> doomed;
            doomed.Add(ids[0]);
            doomed.Add(ids[3]);
            Circuits.Sessions().Laps()->Delete(doomed, true);
        }
        for (int run : c.Deleted ? std::vector<int>{2, 5} : std::vector<int>{1, 2, 5}) {
            Engine().ClearLaps();
            ASSERT_NE(Engine().AddLap(ids[static_cast<std::size_t>(run - 1)], false), nullptr);
            const Data::TLap& lap = stage.Body.Laps.GetRef(run);
            QString samples = "@TRACK_GPS";
            for (int i = run == 1 ? lap.Start : lap.Start + 1; i <= lap.End; ++i) {
                const Data::TGpsCoordinate& sample = stage.Body.Records.GetRef(i);
                samples +=
                    QString("|%1,%2,%3").arg(sample.Longitude).arg(sample.Latitude).arg(sample.Altitude);
            }
            EXPECT_EQ(TDisplayServer::Answer("?TRACK_GPS"), samples + "\n") << "run " << run;
        }
    }
}

TEST_F(DisplayServerTest, RequestsAreAnsweredToEveryClientHoweverTheyArrive) {
    const std::vector<int> laps = StoreCircuit("TRK", 1, 60, false, "ANN");
    Engine().AddLap(laps[0], false);
    TLoopbackClient a(Port());
    TLoopbackClient b(Port());
    ASSERT_TRUE(WaitForClients(2));
    const std::string information = Expected("?TRACK_INF");
    const std::string points = Expected("?TRACK_PTS");
    const std::string samples = Expected("?TRACK_GPS");

    // Unanswered lines are consumed and leave nothing behind.
    ASSERT_TRUE(a.Send("?TRACK_INF\r\n?track_inf\n"));
    // Split inside the request word.
    ASSERT_TRUE(a.Send("?TRA"));
    ASSERT_TRUE(WaitUntil([&] { return Socket().Received().empty(); }));
    ASSERT_TRUE(a.Send("CK_INF\n"));
    ASSERT_TRUE(WaitForLines({&a, &b}, 1));
    // Two requests in one segment.
    ASSERT_TRUE(b.Send("?TRACK_PTS\n?TRACK_GPS\n"));
    ASSERT_TRUE(WaitForLines({&a, &b}, 3));
    // Partial lines of both clients interleaved.
    for (auto [client, piece] : {std::pair{&a, "?TRACK_"}, {&b, "?TRA"}, {&a, "GPS"}, {&b, "CK_INF\n"}}) {
        ASSERT_TRUE(client->Send(piece));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(WaitForLines({&a, &b}, 4));
    ASSERT_TRUE(a.Send("\n"));
    ASSERT_TRUE(WaitForLines({&a, &b}, 5));

    const std::string expected = information + points + samples + information + samples;
    EXPECT_EQ(a.Received, expected);
    EXPECT_EQ(b.Received, expected);
}

TEST_F(DisplayServerTest, ManyRequestsInOneSegmentAreAllAnsweredInOrder) {
    TLoopbackClient client(Port());
    ASSERT_TRUE(WaitForClients(1));
    // Several passes' worth of lines.
    std::string requests;
    std::string expected;
    const char* const words[] = {"INF", "PTS", "GPS"};
    for (int i = 0; i < 5 * TDisplayServer::MaxLinesPerPass; ++i) {
        requests += std::string("?TRACK_") + words[i % 3] + "\n";
        expected += std::string("@TRACK_") + words[i % 3] + "\n";
    }
    ASSERT_TRUE(client.Send(requests));
    ASSERT_TRUE(WaitUntil([&] {
        client.Pump();
        return client.Received.size() >= expected.size();
    }));
    EXPECT_EQ(client.Received, expected);
}

// A line is a request only when it is one byte for byte: a NUL does not end it early.
TEST_F(DisplayServerTest, ALineWithANulIsNotTheRequestBeforeIt) {
    TLoopbackClient client(Port());
    ASSERT_TRUE(WaitForClients(1));
    const char lines[] = "?TRACK_INF\0xyz\n?TRACK_INF\0\n\0?TRACK_INF\n?TRACK_PTS\n";
    ASSERT_TRUE(client.Send(std::string(lines, sizeof lines - 1)));
    ASSERT_TRUE(WaitForLines({&client}, 1));
    EXPECT_EQ(client.Received, Expected("?TRACK_PTS"));
}

// What `printf '?TRACK_INF\n' | nc -N host 8027` does: the request, then the end of the
// client's sending. Its answers are still written, every one, and then the connection closes.
TEST_F(DisplayServerTest, AClientThatEndsItsSendingAfterItsRequestsGetsTheirAnswersThenIsClosed) {
    Engine().AddLap(StoreCircuit("TRK", 1, 3000, false, "ANN")[0], false);
    const std::string information = Expected("?TRACK_INF");
    const std::string points = Expected("?TRACK_PTS");
    struct Case {
        std::string Requests;
        std::string Answers;
    };
    std::string manyRequests;
    std::string manyAnswers;
    // More than the lines of one client that may wait at once.
    for (int i = 0; i < 3 * TSocketServer::MaxWaitingLines; ++i) {
        manyRequests += "?TRACK_PTS\n";
        manyAnswers += points;
    }
    for (const Case& c : {Case{"?TRACK_INF\n", information}, Case{manyRequests, manyAnswers},
                          Case{"?TRACK_GPS\n?TRACK_INF\n?TRA", Expected("?TRACK_GPS") + information}}) {
        TLoopbackClient client(Port());
        ASSERT_TRUE(WaitForClients(1));
        ASSERT_TRUE(client.Send(c.Requests));
        ASSERT_EQ(::shutdown(client.Fd, SHUT_WR), 0);
        ASSERT_TRUE(WaitUntil([&] {
            client.Pump();
            return client.Closed;
        })) << c.Requests;
        EXPECT_TRUE(client.Received == c.Answers) << c.Requests << ": " << client.Received.size() << " bytes";
        ASSERT_TRUE(WaitForClients(0));
    }
}

TEST_F(DisplayServerTest, AnOversizedLineIsDroppedAndItsClientStillServed) {
    TLoopbackClient client(Port());
    ASSERT_TRUE(WaitForClients(1));
    const std::string junk(3 * TSocketServer::MaxLineLength, '?');
    ASSERT_TRUE(client.Send(junk));
    ASSERT_TRUE(client.Send("?TRACK_INF\n?TRACK_INF\n"));
    ASSERT_TRUE(WaitForLines({&client}, 1));
    EXPECT_EQ(client.Received, "@TRACK_INF\n");
}

TEST_F(DisplayServerTest, APortInUseLeavesTheServerSilentAndTheProgramRunning) {
    Platform::TTcpServer taken;
    ASSERT_TRUE(taken.Listen(0));
    const int port = taken.Port();
    const TSeamValueScope<int> scope(Display::SetDisplayServerPort, port);
    TDisplayServer* server = TDisplayServer::Instance();
    ASSERT_NE(server, nullptr);
    EXPECT_FALSE(Socket().IsListening());
    EXPECT_FALSE(server->GetTransport()->SendText("@TRACK_INF\n"));
    TDisplayServer::DeleteInstance();
}

// Read from the program, not by binding it: the program may be running on this machine.
TEST_F(DisplayServerTest, TheRealPortIsTheDefault) {
    EXPECT_EQ(Display::DisplayServerPort(), 0); // the fixture's: one the system gives
    const TSeamScope<const int> none(Display::SetDisplayServerPort, nullptr);
    EXPECT_EQ(Display::DisplayServerPort(), 8027);
    EXPECT_EQ(TDisplayServer::Port, 8027);
}
