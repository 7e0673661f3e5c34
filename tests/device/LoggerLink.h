#pragma once

#include "ManualTime.h"
#include "SeamScope.h"
#include "Simulator.h"
#include "SocketTransport.h"
#include "device/QuarloDevice.h"
#include "platform/SerialPort.h"

#include <sys/socket.h>

// The protocol object and a simulated logger on the two ends of a link.

// Over the simulator's pty, opened as COM 7 by the serial transport, in real time.
class TPtyLogger : public Platform::TSerialPortMap {
public:
    explicit TPtyLogger(LoggerSim::TLoggerImage image = {})
        : Simulator(std::move(image)), Path(Simulator.StartPty()), Ports(Platform::SetSerialPortMap, this),
          Device(new Quarlo::TTARVEX(Quarlo::TTARVEX::KindSerial, 7)) {
        Device->Connect(QString());
    }
    UnicodeString PortPath(int port) override {
        return port == 7 ? QString::fromStdString(Path) : QStringLiteral("/nonexistent/tty");
    }

    LoggerSim::TSimulator Simulator;
    std::string Path;
    TSeamScope<Platform::TSerialPortMap> Ports;
    Ry::TPtr<Quarlo::TTARVEX> Device;
};

// Over a socketpair, on the manual tick: before each read the transport waits until the
// logger has answered every frame sent, so what the logger said is all there and silence is
// really silence, whatever the threads' timing.
class TSocketLogger {
public:
    explicit TSocketLogger(LoggerSim::TLoggerImage image = {}, std::uint64_t tick = 1'000'000)
        : Time(tick), Simulator(std::move(image)) {
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
        Simulator.StartFd(fds[0]);
        Transport = new TSocketTransport(fds[1]);
        Transport->BeforePoll = [this] { Settle(); };
        Device = Ry::TPtr<Quarlo::TTARVEX>(new Quarlo::TTARVEX(
            Quarlo::TTARVEX::KindSerial, 7, Ry::TPtr<RyCommunication::TCommunication>(Transport)));
    }

    void Settle() {
        if (Simulator.Vanished())
            return;
        Simulator.WaitFrames(static_cast<std::size_t>(Transport->Sends), std::chrono::seconds(2));
        Simulator.WaitIdle();
    }

    TManualTime Time;
    TPumpHook Pump;
    LoggerSim::TSimulator Simulator;
    TSocketTransport* Transport; // owned by the device
    Ry::TPtr<Quarlo::TTARVEX> Device;
};
