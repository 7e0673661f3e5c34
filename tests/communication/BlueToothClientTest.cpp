/*
 * Drives TBlueToothClient against a fake Bluetooth stack whose known and in-range devices,
 * refusal, send buffer size and peer socket each test sets. The tests check which devices the
 * client lists, which one it connects to, and the bytes that reach or leave the peer socket.
 * ReadPeer empties what the peer holds without waiting, and the TManualTime tests read the
 * client's sleeps and elapsed time from it.
 */
#include "communication/BlueToothClient.h"

#include "FakeBluetoothStack.h"
#include "ManualTime.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using RyCommunication::TBlueToothClient;
using RyCommunication::TByteList;

namespace {

QStringList NamesOf(const Ry::TList<UnicodeString>& list) {
    QStringList names;
    // Ry::TList counts from 1, so the loop runs from 1 to Count inclusive.
    for (int i = 1; i <= list.Count(); ++i)
        names << list[i];
    return names;
}

std::vector<std::uint8_t> ReadPeer(int peer) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    for (;;) {
        // MSG_DONTWAIT returns at once when nothing is queued; 0 (closed) or -1 (nothing more)
        // ends the drain with what was read.
        const ssize_t n = ::recv(peer, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n <= 0)
            return bytes;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

std::vector<std::uint8_t> MixedBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return bytes;
}

class BlueToothClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each entry is name, address and paired flag: the entries of 01 and 05 are there to be
        // left out of the list, and "Logger" is known both unpaired (03) and paired (04).
        Stack.Known = {{QStringLiteral(" "), QStringLiteral("00:00:00:00:00:01"), true},
                       {QStringLiteral("Logger "), QStringLiteral("00:00:00:00:00:02"), false},
                       {QStringLiteral("Logger"), QStringLiteral("00:00:00:00:00:03"), false},
                       {QStringLiteral("Logger"), QStringLiteral("00:00:00:00:00:04"), true},
                       {QStringLiteral("\t\x01 "), QStringLiteral("00:00:00:00:00:05"), false},
                       {QStringLiteral("Phone"), QStringLiteral("00:00:00:00:00:06"), true}};
    }

    void ConnectLogger() {
        Client.Connect(QStringLiteral("Logger"), true);
        ASSERT_TRUE(Client.IsConnected());
    }

    TFakeBluetoothStack Stack;
    TBlueToothClient Client;
};

} // namespace

TEST_F(BlueToothClientTest, DiscoverDevicesListsNamedDevicesPairedFirstWithDuplicates) {
    // Paired devices come first in list order (04, 06), then unpaired ones (02, 03); duplicate
    // names stay.
    EXPECT_EQ(NamesOf(Client.DiscoverDevices(false)), (QStringList{"Logger", "Phone", "Logger ", "Logger"}));
    Stack.InRange = {{QStringLiteral("Scanned"), QStringLiteral("00:00:00:00:00:07"), false}};
    EXPECT_EQ(NamesOf(Client.DiscoverDevices(true)),
              (QStringList{"Logger", "Phone", "Logger ", "Logger", "Scanned"}));
    // The first call lists without a search, the second searches, and the scanned device comes
    // after every known one.
    EXPECT_EQ(Stack.Inquiries, (std::vector<bool>{false, true}));
}

TEST_F(BlueToothClientTest, ConnectTakesTheFirstExactNameInListOrderWithoutSearching) {
    struct Case {
        QString name;
        QString address; // empty: not connected
    };
    const Case cases[] = {
        // The paired logger wins over an earlier, unpaired device of the same name.
        {QStringLiteral("Logger"), QStringLiteral("00:00:00:00:00:04")},
        {QStringLiteral("Logger "), QStringLiteral("00:00:00:00:00:02")},
        {QStringLiteral("logger"), QString()},
        {QStringLiteral(" Logger"), QString()},
        {QStringLiteral("Nobody"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Stack.Connects.clear();
        Client.Connect(c.name, true);
        EXPECT_EQ(Client.IsConnected(), !c.address.isEmpty());
        EXPECT_EQ(Stack.Connects, c.address.isEmpty() ? QStringList() : QStringList{c.address});
    }
    // No Connect call recorded a search.
    EXPECT_EQ(std::count(Stack.Inquiries.begin(), Stack.Inquiries.end(), true), 0);
}

TEST_F(BlueToothClientTest, RefusalLeavesItUnconnected) {
    ConnectLogger();
    Stack.Refuse = true;
    Client.Connect(QStringLiteral("Logger"), true);
    EXPECT_FALSE(Client.IsConnected());
    EXPECT_FALSE(Client.Send({1}));
    EXPECT_FALSE(Client.SendText(QStringLiteral("x")));
    TByteList out;
    EXPECT_FALSE(Client.ReadAll(out));
}

TEST_F(BlueToothClientTest, EachPollTakesAtMost512Bytes) {
    ConnectLogger();
    const std::vector<std::uint8_t> sent = MixedBytes(700);
    ASSERT_EQ(::send(Stack.Peer, sent.data(), sent.size(), 0), 700);
    TByteList out;
    ASSERT_TRUE(Client.ReadAll(out));
    // One read takes 512 of the 700 bytes; the next appends the remaining 188 to out, which then
    // holds all 700 in order.
    EXPECT_EQ(out.size(), 512u);
    ASSERT_TRUE(Client.ReadAll(out));
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end()), sent);
    EXPECT_FALSE(Client.ReadAll(out));
}

TEST_F(BlueToothClientTest, SendsEverythingInOrderAndAnEmptySendWritesNothing) {
    ConnectLogger();
    EXPECT_TRUE(Client.Send({}));
    EXPECT_TRUE(Client.SendText(QString()));
    EXPECT_TRUE(ReadPeer(Stack.Peer).empty());
    EXPECT_TRUE(Client.Send({0x00, 0xFF, 0x2B}));
    EXPECT_TRUE(Client.SendText(QStringLiteral("\u00e9")));
    // SendText sends UTF-8, so é arrives as the two bytes C3 A9 after the three raw bytes.
    EXPECT_EQ(ReadPeer(Stack.Peer), (std::vector<std::uint8_t>{0x00, 0xFF, 0x2B, 0xC3, 0xA9}));
}

TEST_F(BlueToothClientTest, CloseTwiceIsHarmlessAndKeepsTheQueue) {
    Client.Close();
    ConnectLogger();
    ASSERT_EQ(::send(Stack.Peer, "ab", 2, 0), 2);
    Client.Poll();
    Client.Close();
    Client.Close();
    EXPECT_FALSE(Client.IsConnected());
    // What was polled before the close stays readable after both closes, and a poll while closed
    // adds nothing.
    EXPECT_EQ(Client.Received(), (TByteList{'a', 'b'}));
    Client.Poll();
    EXPECT_EQ(Client.Received().size(), 2u);
}

TEST_F(BlueToothClientTest, SendToADroppedDeviceReturnsFalseInsteadOfEndingTheProgram) {
    ConnectLogger();
    Stack.DropPeer();
    // Without care the system raises SIGPIPE here, which ends the program.
    EXPECT_FALSE(Client.Send({1, 2, 3}));
    EXPECT_FALSE(Client.SendText(QStringLiteral("abc")));
    // The drop itself goes unnoticed: reads stay quiet and never wait.
    TByteList out;
    EXPECT_FALSE(Client.ReadAll(out));
    EXPECT_TRUE(Client.IsConnected());
    Client.Close();
}

TEST_F(BlueToothClientTest, ShortSendSendsTheRestAsTheLinkDrains) {
    Stack.SendBufferSize = 4096;
    ConnectLogger();
    TManualTime time;
    std::vector<std::uint8_t> arrived;
    // Each sleep of the client drains the peer as a link taking bytes would, so a send held up by
    // the 4096-byte buffer can go on.
    time.OnSleep = [&](int) {
        const std::vector<std::uint8_t> now = ReadPeer(Stack.Peer);
        arrived.insert(arrived.end(), now.begin(), now.end());
    };
    const std::vector<std::uint8_t> frame = MixedBytes(200000);
    EXPECT_TRUE(Client.Send(TByteList(frame.begin(), frame.end())));
    const std::vector<std::uint8_t> rest = ReadPeer(Stack.Peer);
    arrived.insert(arrived.end(), rest.begin(), rest.end());
    // 200000 bytes cannot fit the buffer at once, so the send had to wait at least once.
    EXPECT_FALSE(time.Sleeps.empty());
    EXPECT_EQ(arrived.size(), frame.size());
    EXPECT_TRUE(arrived == frame);
}

TEST_F(BlueToothClientTest, ShortSendFailsWhenTheLinkTakesNothingForTooLong) {
    Stack.SendBufferSize = 4096;
    ConnectLogger();
    TManualTime time;
    EXPECT_FALSE(Client.Send(TByteList(200000, 0x55)));
    // Nothing reads the peer, so the send gives up once the clock reaches SendTimeout and less
    // than 100 past it.
    EXPECT_GE(time.Now, static_cast<std::uint64_t>(TBlueToothClient::SendTimeout));
    EXPECT_LT(time.Now, static_cast<std::uint64_t>(TBlueToothClient::SendTimeout) + 100);
}
