#include "display/SocketServer.h"

#include "LoopbackClient.h"
#include "core/NotifyEventObserver.h"
#include "platform/TcpServer.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using Display::TSocketServer;

namespace {

// A listening socket server whose data observer reads every whole line queued, as the display
// server does.
class SocketServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server.Listen(0);
        ASSERT_TRUE(Server.IsListening());
    }

    std::uint16_t Port() const { return Server.GetPort(); }

    bool WaitForClients(int count) {
        return WaitUntil([&] { return Server.GetServer()->ClientCount() == count; });
    }
    bool WaitForLines(std::size_t count) {
        return WaitUntil([&] { return Lines.size() >= count; });
    }

    TSocketServer Server;
    std::vector<std::string> Lines;
    Ry::TNotifyEventObserver Reader{[this](QObject*) {
                                        UnicodeString line;
                                        while (Server.ReadText(line, 0, '\n', 0))
                                            Lines.push_back(line.toStdString());
                                    },
                                    &Server.GetDataObservable()};
};

} // namespace

TEST_F(SocketServerTest, ConnectionNotificationsCountTheClientArrivingOrLeaving) {
    std::vector<std::string> seen;
    Ry::TNotifyEventObserver watcher(
        [&](QObject*) {
            seen.push_back(std::to_string(Server.GetConnectDelta()) +
                           (Server.IsConnected() ? " connected" : " alone"));
        },
        &Server.GetConnectionObservable());
    EXPECT_FALSE(Server.IsConnected());

    auto client = std::make_unique<TLoopbackClient>(Port());
    ASSERT_TRUE(WaitForClients(1));
    EXPECT_TRUE(Server.IsConnected());
    client.reset();
    ASSERT_TRUE(WaitForClients(0));
    EXPECT_FALSE(Server.IsConnected());
    EXPECT_EQ(seen, (std::vector<std::string>{"1 connected", "-1 alone"}));
    EXPECT_EQ(Server.GetConnectDelta(), 0);
}

TEST_F(SocketServerTest, OnlyWholeLinesReachTheQueueWhateverTheSegments) {
    TLoopbackClient client(Port());
    ASSERT_TRUE(WaitForClients(1));

    // A request split in the middle of its word, then two in one segment, and a line ending
    // in a carriage return, which is kept in the line.
    ASSERT_TRUE(client.Send("?TRA"));
    ASSERT_TRUE(WaitUntil([&] { return Server.Received().empty() && Lines.empty(); }));
    ASSERT_TRUE(client.Send("CK_INF\n?TRACK_PTS\n?TRACK_GPS\r\n"));
    ASSERT_TRUE(WaitForLines(3));
    EXPECT_EQ(Lines, (std::vector<std::string>{"?TRACK_INF", "?TRACK_PTS", "?TRACK_GPS\r"}));
}

TEST_F(SocketServerTest, InterleavedPartialLinesOfTwoClientsStayApart) {
    TLoopbackClient a(Port());
    TLoopbackClient b(Port());
    ASSERT_TRUE(WaitForClients(2));

    // Each piece is taken by the server before the next is sent.
    for (auto [client, piece] : {std::pair{&a, "?TRACK"}, {&b, "?TRA"}, {&a, "_INF"}, {&b, "CK_GPS\n"}}) {
        ASSERT_TRUE(client->Send(piece));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(WaitForLines(1));
    ASSERT_TRUE(a.Send("\n"));
    ASSERT_TRUE(WaitForLines(2));
    EXPECT_EQ(Lines, (std::vector<std::string>{"?TRACK_GPS", "?TRACK_INF"}));
}

TEST_F(SocketServerTest, ADepartedClientsPartialLineIsDropped) {
    auto gone = std::make_unique<TLoopbackClient>(Port());
    TLoopbackClient next(Port());
    ASSERT_TRUE(WaitForClients(2));
    ASSERT_TRUE(gone->Send("?TRACK_"));
    gone.reset();
    ASSERT_TRUE(WaitForClients(1));

    ASSERT_TRUE(next.Send("?TRACK_INF\n"));
    ASSERT_TRUE(WaitForLines(1));
    EXPECT_EQ(Lines, (std::vector<std::string>{"?TRACK_INF"}));
}

TEST_F(SocketServerTest, AnOversizedLineIsDroppedUpToItsLineFeed) {
    TLoopbackClient client(Port());
    ASSERT_TRUE(WaitForClients(1));

    struct Case {
        std::size_t Body;
        bool Kept;
    };
    for (const Case c : {Case{TSocketServer::MaxLineLength, true},
                         Case{TSocketServer::MaxLineLength + 1, false}, Case{100000, false}}) {
        Lines.clear();
        // Sent in pieces, so that the line is cut by the cap while it is still arriving.
        const std::string body(c.Body, 'x');
        for (std::size_t from = 0; from < body.size(); from += 1500)
            ASSERT_TRUE(client.Send(body.substr(from, 1500)));
        ASSERT_TRUE(client.Send("\n?TRACK_INF\n"));
        ASSERT_TRUE(WaitForLines(c.Kept ? 2 : 1)) << c.Body;
        EXPECT_EQ(Lines.back(), "?TRACK_INF") << c.Body;
        EXPECT_EQ(Lines.size(), c.Kept ? 2u : 1u) << c.Body;
        if (c.Kept) {
            EXPECT_EQ(Lines.front().size(), c.Body);
        }
    }
}

TEST_F(SocketServerTest, SendingReachesEveryClientAndNeedsAListeningServer) {
    TLoopbackClient a(Port());
    TLoopbackClient b(Port());
    ASSERT_TRUE(WaitForClients(2));

    // More than two 512-byte pieces, every byte value.
    RyCommunication::TByteList bytes;
    std::string expected;
    for (int i = 0; i < 1300; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i));
        expected.push_back(static_cast<char>(i));
    }
    EXPECT_TRUE(Server.Send(bytes));
    EXPECT_TRUE(Server.Send({}));
    EXPECT_TRUE(Server.SendText(QStringLiteral("é\n")));
    Server.Flush();
    expected += "\xC3\xA9\n";
    ASSERT_TRUE(WaitUntil([&] {
        a.Pump();
        b.Pump();
        return a.Received.size() >= expected.size() && b.Received.size() >= expected.size();
    }));
    EXPECT_EQ(a.Received, expected);
    EXPECT_EQ(b.Received, expected);

    Server.Close();
    EXPECT_FALSE(Server.IsListening());
    EXPECT_FALSE(Server.IsConnected());
    EXPECT_FALSE(Server.Send(bytes));
    EXPECT_FALSE(Server.SendText(QStringLiteral("x")));
}

TEST_F(SocketServerTest, APortInUseLeavesTheServerNotListening) {
    TSocketServer late;
    late.Listen(Port());
    EXPECT_FALSE(late.IsListening());
    EXPECT_FALSE(late.IsConnected());
    EXPECT_FALSE(late.SendText(QStringLiteral("?")));
}

TEST_F(SocketServerTest, AClientThatNeverReadsIsDroppedBeforeItsBytesPassTheBound) {
    // The sleeper is the first client: the one dropped in the middle of a broadcast must not
    // keep the answer from those after it.
    TLoopbackClient sleeper(Port());
    ASSERT_TRUE(WaitForClients(1));
    TLoopbackClient reader(Port());
    ASSERT_TRUE(WaitForClients(2));

    const UnicodeString answer = QString(100000, QLatin1Char('x')) + QLatin1Char('\n');
    std::int64_t mostBuffered = 0;
    std::size_t sent = 0;
    // The loopback's own buffers take several megabytes before anything waits in the server.
    for (int round = 0; round < 400 && Server.GetServer()->ClientCount() == 2; ++round) {
        ASSERT_TRUE(Server.SendText(answer));
        sent += static_cast<std::size_t>(answer.size());
        for (Platform::TTcpClient* client : Server.GetServer()->ClientsSnapshot())
            mostBuffered = std::max(mostBuffered, client->BytesToWrite());
        QCoreApplication::processEvents();
        reader.Pump();
    }
    ASSERT_EQ(Server.GetServer()->ClientCount(), 1) << "the sleeper was never dropped";
    EXPECT_LE(mostBuffered, TSocketServer::MaxUnsentBytes);
    ASSERT_TRUE(WaitUntil([&] {
        reader.Pump();
        return reader.Received.size() == sent;
    }));
    EXPECT_EQ(reader.Received.find_first_not_of("x\n"), std::string::npos);
    EXPECT_TRUE(WaitUntil([&] {
        sleeper.Pump();
        return sleeper.Closed;
    }));
}

TEST_F(SocketServerTest, AnAnswerLargerThanTheBoundStillReachesAClientWithNothingWaiting) {
    TLoopbackClient client(Port());
    ASSERT_TRUE(WaitForClients(1));
    const auto size = static_cast<int>(TSocketServer::MaxUnsentBytes * 3);
    ASSERT_TRUE(Server.SendText(QString(size, QLatin1Char('y'))));
    EXPECT_EQ(Server.GetServer()->ClientCount(), 1);
    ASSERT_TRUE(WaitUntil([&] {
        client.Pump();
        return client.Received.size() == static_cast<std::size_t>(size);
    }));
}

// Bytes without a line feed are dropped as they come, but a client sending them as fast as it
// can must not be read without end in one pass: what follows them waits for later passes.
TEST_F(SocketServerTest, AClientSendingNoLineFeedIsReadABoundedAmountAPass) {
    TLoopbackClient flooder(Port());
    ASSERT_TRUE(WaitForClients(1));
    const std::size_t read = TSocketServer::MaxReadsPerPass * 512;
    std::string flood(16 * read, 'x');
    flood += "\n?TRACK_INF\n";
    ASSERT_TRUE(flooder.Send(flood));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Lines.empty());
    ASSERT_TRUE(WaitForLines(1));
    EXPECT_EQ(Lines, (std::vector<std::string>{"?TRACK_INF"}));
}
