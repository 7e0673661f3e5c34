// Building the protocol object for a transport kind, connecting and naming it.
#include "FakeBluetoothStack.h"
#include "LoggerLink.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using Quarlo::TTARVEX;

// Maps every serial port to a path that does not exist, so each serial open fails.
struct TNoPorts : Platform::TSerialPortMap {
    UnicodeString PortPath(int) override { return QStringLiteral("/nonexistent/tty"); }
};

// The name comes from the port number on Connect, whether or not the port opens, and Disconnect
// leaves it.
TEST(QuarloConnect, SerialPortIsNamedEvenWhenItDoesNotOpen) {
    TNoPorts ports;
    TSeamScope<Platform::TSerialPortMap> scope(Platform::SetSerialPortMap, &ports);
    TTARVEX device(TTARVEX::KindSerial, 7);
    EXPECT_EQ(device.GetKind(), 1);
    EXPECT_EQ(device.GetName(), QString());
    EXPECT_EQ(device.GetDevices(true).Count(), 0);
    // A serial device ignores the name passed to Connect.
    device.Connect(QStringLiteral("ignored"));
    EXPECT_FALSE(device.IsConnected());
    EXPECT_EQ(device.GetName(), QStringLiteral("COM7"));
    device.Disconnect();
    EXPECT_EQ(device.GetName(), QStringLiteral("COM7"));
}

TEST(QuarloConnect, BluetoothListsConnectsByNameAndTalksToTheLogger) {
    TFakeBluetoothStack stack;
    stack.Known = {{QStringLiteral("TARVEX 12"), QStringLiteral("00:11:22:33:44:55"), true}};
    TTARVEX device(TTARVEX::KindBluetooth, 0);
    EXPECT_EQ(device.GetKind(), 0);
    const Ry::TList<UnicodeString> names = device.GetDevices(false);
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names.GetRef(1), QStringLiteral("TARVEX 12"));

    device.Connect(QString());
    EXPECT_FALSE(device.IsConnected());
    EXPECT_TRUE(stack.Connects.isEmpty()) << "an empty name opens nothing";
    EXPECT_EQ(device.GetName(), QString());

    // Connecting by a listed name opens the link and takes that name as the device's name.
    device.Connect(QStringLiteral("TARVEX 12"));
    ASSERT_TRUE(device.IsConnected());
    EXPECT_EQ(device.GetName(), QStringLiteral("TARVEX 12"));
    // With the link open, a connect with an empty name closes it and opens nothing new.
    device.Connect(QString());
    EXPECT_EQ(device.GetName(), QStringLiteral("TARVEX 12")) << "kept by a connect with an empty name";
    EXPECT_FALSE(device.IsConnected()) << "a connect closes first";

    device.Connect(QStringLiteral("TARVEX 12"));
    LoggerSim::TLoggerImage image;
    image.AddSession({});
    LoggerSim::TSimulator simulator(image);
    simulator.SetPersonalCode("4321");
    // std::exchange gives the connected peer descriptor to the simulator and leaves -1 in the
    // stack, so only the simulator holds it.
    simulator.StartFd(std::exchange(stack.Peer, -1));
    EXPECT_TRUE(device.CheckPersonalCode(QStringLiteral("4321")));
    int count = 0;
    device.GetSessionCount(count);
    EXPECT_EQ(count, 1);
    device.Disconnect();
    EXPECT_FALSE(device.IsConnected());
}

TEST(QuarloConnect, AddressBitsAboveTheTwentyFourthAreDropped) {
    TSocketLogger link;
    Quarlo::TByteList data;
    // 0x7F123456 goes out as the three little-endian bytes 56 34 12; the 0x7F byte above the 24th
    // bit is dropped.
    link.Device->GetFlash(0x7F123456, 1, data, nullptr);
    // The frame checked below carries 0x1234 as 34 12, then 0x56 from 0x156 and 0x0A from 0x10A:
    // only the low byte of each of the last two arguments is sent.
    link.Device->GetBlock(0x1234, 0x156, 0x10A, data);
    const auto frames = link.Simulator.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(std::vector<std::uint8_t>(frames[0].Bytes.begin(), frames[0].Bytes.begin() + 6),
              std::vector<std::uint8_t>({0x14, 0x56, 0x34, 0x12, 0x01, 0x00}));
    EXPECT_EQ(std::vector<std::uint8_t>(frames[1].Bytes.begin(), frames[1].Bytes.begin() + 6),
              std::vector<std::uint8_t>({0x2B, 0x34, 0x12, 0x56, 0x0A, 0x00}));
    // The block read returns 10 bytes, the 0x0A that was sent, not 0x10A.
    EXPECT_EQ(data.size(), 10u);
}

} // namespace
