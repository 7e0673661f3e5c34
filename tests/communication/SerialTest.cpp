/*
 * Drives TSerial over a pseudo-terminal. The SerialTest fixture makes TPtyPorts the port map
 * through TSeamScope and Platform::SetSerialPortMap, and points port 7 at the pty's slave path;
 * tests then read line settings and exchange bytes from the master side. Connect takes a port
 * number and table indices for speed, data bits, stop bits and parity. The tests check what each
 * index puts on the line, which refused settings fail the connection, and that port 0 only closes.
 * Further tests cover byte transparency, send size limits, flooded lines in both directions,
 * discarding unsent output on close, exclusive opening and noticing a hang-up.
 */
#include "communication/Serial.h"

#include "DebugCapture.h"
#include "Pty.h"
#include "QtPrinters.h"
#include "SeamScope.h"
#include "platform/SerialPort.h"

#include <asm/termbits.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using RyCommunication::TByteList;
using RyCommunication::TSerial;

namespace {

// Points COM ports at pseudo-terminals; every other port names a device that does not exist.
struct TPtyPorts : Platform::TSerialPortMap {
    // Maps COM port numbers to device paths. A port missing here resolves to a path that does not
    // exist, so Connect fails on it.
    std::map<int, std::string> Paths;
    // Every port number PortPath was asked for, in order, so a test can see whether Connect looked
    // a port up at all.
    std::vector<int> Asked;
    UnicodeString PortPath(int port) override {
        Asked.push_back(port);
        const auto found = Paths.find(port);
        return QString::fromStdString(found != Paths.end() ? found->second : "/nonexistent/tty");
    }
};

// The line's settings as the device side sees them.
termios2 LineOf(const TPty& pty) {
    // Zero-initialised: if the ioctl fails, the speed code reads as B0, which BaudOf maps to -1,
    // so a failure cannot pass as a real speed.
    termios2 line{};
    ::ioctl(pty.Master, TCGETS2, &line);
    return line;
}

int BaudOf(const termios2& line) {
    // BOTHER means the speed is held in c_ospeed instead of a fixed code; this is how 14,400 and
    // 56,000 show up. Any code not listed, B0 included, gives -1.
    switch (line.c_cflag & CBAUD) {
    case BOTHER:
        return static_cast<int>(line.c_ospeed);
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    default:
        return -1;
    }
}

// Byte i is first + i truncated to 8 bits, so counts above 256 repeat the cycle. Sequence(256)
// covers every value exactly once.
TPty::TBytes Sequence(std::size_t count, int first = 0) {
    TPty::TBytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + static_cast<int>(i));
    return bytes;
}

TByteList ListOf(const TPty::TBytes& bytes) {
    return TByteList(bytes.begin(), bytes.end());
}

TPty::TBytes VectorOf(const TByteList& bytes) {
    return TPty::TBytes(bytes.begin(), bytes.end());
}

class SerialTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops the test early if no pseudo-terminal could be opened, before any Connect uses its
        // path.
        ASSERT_TRUE(Pty.IsOpen());
        Ports.Paths[7] = Pty.SlavePath;
    }

    // Members are built in declaration order and destroyed in reverse. Pty and Ports therefore
    // exist before PortScope installs Ports, and PortScope goes first at teardown.
    TPty Pty;
    TPtyPorts Ports;
    TSeamScope<Platform::TSerialPortMap> PortScope{Platform::SetSerialPortMap, &Ports};
};

} // namespace

TEST_F(SerialTest, ConnectMakesACookedLineRaw9600Baud8N1) {
    const termios2 before = LineOf(Pty);
    // The pty starts cooked, with echo and canonical mode on, so every flag found cleared below
    // was cleared by Connect.
    ASSERT_NE(before.c_lflag & ECHO, 0u);
    ASSERT_NE(before.c_lflag & ICANON, 0u);

    TSerial serial;
    // Indices 3, 1, 0, 0 select 9600 baud, 8 data bits, one stop bit and no parity. VMIN and VTIME
    // of 0 make reads return at once with whatever is waiting.
    serial.Connect(7, 3, 1, 0, 0);
    ASSERT_TRUE(serial.IsConnected());
    const termios2 line = LineOf(Pty);
    EXPECT_EQ(BaudOf(line), 9600);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (CSTOPB | PARENB | CRTSCTS), 0u);
    EXPECT_EQ(line.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(line.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(line.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    EXPECT_EQ(line.c_cc[VMIN], 0);
    EXPECT_EQ(line.c_cc[VTIME], 0);
}

TEST_F(SerialTest, EachSpeedAndStopBitsIndexShowsOnTheLine) {
    struct Case {
        int baudIndex, stopBitsIndex;
        int baud;
        bool twoStops;
    };
    // 14,400 and 56,000 have no speed code of their own; the line has no one and a half stop
    // bits, so index 1 gives two.
    const Case cases[] = {{0, 0, 1200, false},  {1, 1, 2400, true},   {2, 2, 4800, true},
                          {3, 0, 9600, false},  {4, 0, 14400, false}, {5, 2, 19200, true},
                          {6, 0, 38400, false}, {7, 1, 56000, true},  {8, 0, 57600, false}};
    // One TSerial connects again for every case without closing in between. Each Connect is
    // expected to succeed and replace the line settings.
    TSerial serial;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        serial.Connect(7, c.baudIndex, 1, c.stopBitsIndex, 0);
        ASSERT_TRUE(serial.IsConnected());
        const termios2 line = LineOf(Pty);
        EXPECT_EQ(BaudOf(line), c.baud);
        EXPECT_EQ((line.c_cflag & CSTOPB) != 0, c.twoStops);
    }
}

TEST_F(SerialTest, SettingTheLineRefusesFailsConnect) {
    // A pseudo-terminal keeps 8 data bits and no parity whatever it is asked.
    struct Case {
        int dataBitsIndex, parityIndex;
    };
    TDebugCapture debug;
    TSerial serial;
    // Each pair asks for data bits or parity other than 8N1, which the pty cannot keep. Each
    // Connect therefore logs one failure and ends unconnected.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{1, 2}}) {
        serial.Connect(7, 3, c.dataBitsIndex, 0, c.parityIndex);
        EXPECT_FALSE(serial.IsConnected());
    }
    // Exactly three lines are expected, one per refused attempt.
    EXPECT_EQ(debug.Lines(), QStringList(3, QStringLiteral("TSerial|Connect|SetCommState failed")));
    // The refused attempts left the port free.
    serial.Connect(7, 3, 1, 0, 0);
    EXPECT_TRUE(serial.IsConnected());
}

TEST_F(SerialTest, IndexOutsideItsTableKeepsThatSettingOnly) {
    TSerial serial;
    serial.Connect(7, 5, 1, 2, 0); // 19200 8N2
    // Baud index 9 is past its table, so the speed stays at the 19200 from the previous Connect.
    // The valid stop bits index 0 replaces the earlier two stop bits.
    serial.Connect(7, 9, 1, 0, 0);
    ASSERT_TRUE(serial.IsConnected());
    termios2 line = LineOf(Pty);
    EXPECT_EQ(BaudOf(line), 19200);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (CSTOPB | PARENB), 0u);

    // Only the baud index is valid here. The others are out of range on either side and keep 8
    // bits, one stop bit and no parity as the line already had them.
    serial.Connect(7, 3, -1, 3, 3);
    ASSERT_TRUE(serial.IsConnected());
    line = LineOf(Pty);
    EXPECT_EQ(BaudOf(line), 9600);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (CSTOPB | PARENB), 0u);
}

// Sequence(256) holds every byte value, so any translation of carriage returns, line feeds,
// flow-control characters or high bytes would show in either direction.
TEST_F(SerialTest, EveryByteValueCrossesBothWaysUnchanged) {
    TSerial serial;
    serial.Connect(7, 3, 1, 0, 0);
    ASSERT_TRUE(serial.IsConnected());
    const TPty::TBytes all = Sequence(256);

    Pty.Send(all);
    TByteList received;
    EXPECT_TRUE(serial.ReadAll(received));
    EXPECT_EQ(VectorOf(received), all);

    EXPECT_TRUE(serial.Send(ListOf(all)));
    EXPECT_EQ(Pty.Receive(all.size()), all);

    // SendText writes the text as UTF-8: é becomes the two bytes 0xC3 0xA9.
    EXPECT_TRUE(serial.SendText(QStringLiteral("caf\u00e9\n")));
    EXPECT_EQ(Pty.Receive(6), (TPty::TBytes{'c', 'a', 'f', 0xC3, 0xA9, '\n'}));
}

TEST_F(SerialTest, PortZeroOnlyClosesAndTheQueueOutlivesTheConnection) {
    TSerial serial;
    serial.Connect(7, 3, 1, 0, 0);
    ASSERT_TRUE(serial.IsConnected());
    Pty.Send({1, 2, 3});
    serial.Poll();
    serial.Connect(0, 3, 1, 0, 0);
    EXPECT_FALSE(serial.IsConnected());
    // Port 0 closes without a path lookup, so Asked holds only the 7 from the first Connect. The
    // bytes polled before the close stay in Received, while sends fail once closed.
    EXPECT_EQ(Ports.Asked, std::vector<int>{7});
    EXPECT_EQ(serial.Received(), (TByteList{1, 2, 3}));
    EXPECT_FALSE(serial.Send({1}));
    EXPECT_FALSE(serial.SendText(QStringLiteral("x")));
}

TEST_F(SerialTest, MissingPortOrOneHeldByAnotherOpenerStaysUnconnected) {
    TDebugCapture debug;
    TSerial missing;
    missing.Connect(3, 3, 1, 0, 0);
    EXPECT_FALSE(missing.IsConnected());
    // Port 3 has no entry and maps to a missing path; error 2 is the no-such-file error code.
    EXPECT_EQ(debug.Lines(), QStringList{QStringLiteral("TSerial|Connect|Create File failed error 2")});

    TSerial first, second;
    first.Connect(7, 3, 1, 0, 0);
    ASSERT_TRUE(first.IsConnected());
    second.Connect(7, 3, 1, 0, 0);
    EXPECT_FALSE(second.IsConnected());
    // The refused opener left the holder's line exclusive.
    int exclusive = 0;
    // TIOCGEXCL reads the line's exclusive flag through Pty.Keeper. It must stay set after the
    // refused second open and be clear once first.Close() runs.
    ASSERT_EQ(::ioctl(Pty.Keeper, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    // The first opener's line is untouched by the refused one.
    EXPECT_TRUE(first.Send({0x42}));
    EXPECT_EQ(Pty.Receive(1), TPty::TBytes{0x42});

    first.Close();
    ASSERT_EQ(::ioctl(Pty.Keeper, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    second.Connect(7, 3, 1, 0, 0);
    EXPECT_TRUE(second.IsConnected());
}

TEST_F(SerialTest, SendKeepsTheSizeRules) {
    TSerial closed;
    EXPECT_FALSE(closed.Send({1}));

    TSerial serial;
    serial.Connect(7, 3, 1, 0, 0);
    ASSERT_TRUE(serial.IsConnected());
    // An empty list or empty text succeeds. 4096 bytes, or 4096 characters, are refused, and 4095
    // bytes is the largest send accepted.
    EXPECT_TRUE(serial.Send({}));
    EXPECT_TRUE(serial.SendText(QString()));
    EXPECT_FALSE(serial.Send(TByteList(4096, 0x55)));
    EXPECT_FALSE(serial.SendText(QString(4096, u'x')));
    const TPty::TBytes largest = Sequence(4095, 7);
    EXPECT_TRUE(serial.Send(ListOf(largest)));
    // Only the 4095 bytes arrive: the refused and the empty sends wrote nothing.
    EXPECT_EQ(Pty.Receive(4095), largest);
    // Nothing beyond the 4095 bytes is waiting on the device side.
    EXPECT_TRUE(Pty.ReceiveNow().empty());
}

TEST_F(SerialTest, OnePollTakesEverythingWaitingInOrder) {
    TSerial serial;
    serial.Connect(7, 3, 1, 0, 0);
    ASSERT_TRUE(serial.IsConnected());
    const TPty::TBytes waiting = Sequence(70, 1);
    Pty.Send(waiting);
    serial.Poll();
    EXPECT_EQ(VectorOf(serial.Received()), waiting);
    // After a single Poll, Pty.InputQueued() is expected to report nothing left unread on the
    // line.
    EXPECT_EQ(Pty.InputQueued(), 0);
}

TEST_F(SerialTest, FloodedLineLosesNothingEitherWay) {
    TSerial serial;
    serial.Connect(7, 3, 1, 0, 0);
    ASSERT_TRUE(serial.IsConnected());

    // Far more than the line buffers: the device writes what the line takes, the transport
    // reads between its writes.
    const TPty::TBytes incoming = Sequence(100000, 3);
    TByteList received;
    std::size_t written = 0;
    // The loop ends once every byte is written and read back, or after 100000 rounds. write may
    // take fewer bytes than offered, so written advances only by n.
    for (int round = 0; round < 100000 && (written < incoming.size() || received.size() < incoming.size());
         ++round) {
        const ssize_t n = ::write(Pty.Master, incoming.data() + written, incoming.size() - written);
        if (n > 0)
            written += static_cast<std::size_t>(n);
        ::poll(nullptr, 0, n > 0 ? 1 : 0);
        serial.ReadAll(received);
    }
    EXPECT_EQ(VectorOf(received), incoming);

    // The transport writes far more than the line takes while the device reads nothing; what
    // the line cannot take waits, in order, and goes out as the device reads.
    TPty::TBytes outgoing;
    // 40 frames of 4000 bytes, 160,000 in all. Each frame starts at a different value, so a
    // dropped or reordered frame changes the comparison. Send must accept all of them while the
    // device reads nothing.
    for (int frame = 0; frame < 40; ++frame) {
        const TPty::TBytes bytes = Sequence(4000, frame);
        ASSERT_TRUE(serial.Send(ListOf(bytes)));
        outgoing.insert(outgoing.end(), bytes.begin(), bytes.end());
    }
    TPty::TBytes arrived;
    for (int round = 0; round < 100000 && arrived.size() < outgoing.size(); ++round) {
        const TPty::TBytes now = Pty.ReceiveNow();
        arrived.insert(arrived.end(), now.begin(), now.end());
        ::poll(nullptr, 0, now.empty() ? 1 : 0);
        // Flush runs between device reads, so the bytes still waiting in TSerial go out as the
        // line drains.
        serial.Flush();
    }
    EXPECT_EQ(arrived.size(), outgoing.size());
    EXPECT_TRUE(arrived == outgoing);
}

TEST_F(SerialTest, CloseDiscardsUnsentOutputWithoutHanging) {
    TSerial serial;
    serial.Connect(7, 3, 1, 0, 0);
    ASSERT_TRUE(serial.IsConnected());
    for (int frame = 0; frame < 40; ++frame)
        ASSERT_TRUE(serial.Send(TByteList(4000, 0xAA)));
    // Close must return with 160,000 bytes still pending, and a second Close must also be
    // accepted.
    serial.Close();
    EXPECT_FALSE(serial.IsConnected());
    serial.Close();
    EXPECT_FALSE(serial.IsConnected());
    // What was still unsent is gone: it cannot trail into a later connection.
    Pty.ReceiveNow();
    serial.Connect(7, 3, 1, 0, 0);
    ASSERT_TRUE(serial.IsConnected());
    serial.Flush();
    EXPECT_TRUE(serial.Send({0x01}));
    // After the new send, the loop keeps collecting, so any stale bytes from before the close
    // would show up behind the single 0x01.
    TPty::TBytes tail = Pty.Receive(1);
    for (int round = 0; round < 20; ++round) {
        const TPty::TBytes more = Pty.ReceiveNow();
        tail.insert(tail.end(), more.begin(), more.end());
    }
    EXPECT_EQ(tail, TPty::TBytes{0x01});
}

TEST_F(SerialTest, VanishedDeviceLeavesReadsQuietAndSendsFalse) {
    TSerial serial;
    serial.Connect(7, 3, 1, 0, 0);
    ASSERT_TRUE(serial.IsConnected());
    Pty.CloseMaster();
    TByteList received;
    // With the master closed, a read reports nothing, a send fails, and Close afterwards must
    // still return.
    EXPECT_FALSE(serial.ReadAll(received));
    EXPECT_FALSE(serial.Send({1, 2, 3}));
    serial.Close();
}

// A hung-up line reads as empty, like a quiet one; the transport must still notice it, or a
// reply wait runs on to its deadline and every later command goes into the dead port.
TEST_F(SerialTest, HungUpLineClosesTheTransportAtTheNextReadOrSendKeepingTheQueue) {
    struct Case {
        const char* Name;
        std::function<void(TSerial&)> Notice;
    };
    const Case cases[] = {
        {"read", [](TSerial& s) { s.Poll(); }},
        {"send",
         [](TSerial& s) {
             EXPECT_FALSE(s.Send({1, 2, 3}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case uses its own pty on port 8, because closing its master would spoil the
        // fixture's port 7.
        TPty pty;
        Ports.Paths[8] = pty.SlavePath;
        TSerial serial;
        serial.Connect(8, 3, 1, 0, 0);
        ASSERT_TRUE(serial.IsConnected());
        pty.Send({0x11, 0x22});
        // The two bytes are polled into the queue before the hang-up, so the test can see that the
        // automatic close keeps them.
        serial.Poll();
        pty.CloseMaster();
        c.Notice(serial);
        EXPECT_FALSE(serial.IsConnected());
        EXPECT_EQ(VectorOf(serial.Received()), TPty::TBytes({0x11, 0x22}));
        // The port opens again once the device is back.
        TPty back;
        // Pointing port 8 at a fresh pty shows that Connect works again after the transport closed
        // itself.
        Ports.Paths[8] = back.SlavePath;
        serial.Connect(8, 3, 1, 0, 0);
        EXPECT_TRUE(serial.IsConnected());
    }
}
