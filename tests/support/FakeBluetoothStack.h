#pragma once

#include "SeamScope.h"
#include "platform/BluetoothStack.h"

#include <QStringList>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// A Bluetooth stack without radio, installed for the test's scope: it knows the devices the
// test lists, adds the ones "in range" when searched, and connects to any address unless told
// to refuse, handing out one end of a socket pair whose other end (Peer) plays the device.
class TFakeBluetoothStack : public Platform::TBluetoothStack {
public:
    TFakeBluetoothStack() = default;
    ~TFakeBluetoothStack() {
        if (Peer >= 0)
            ::close(Peer);
    }
    TFakeBluetoothStack(const TFakeBluetoothStack&) = delete;
    TFakeBluetoothStack& operator=(const TFakeBluetoothStack&) = delete;

    std::vector<Platform::TBluetoothDevice> Devices(bool inquiry) override {
        Inquiries.push_back(inquiry);
        if (inquiry) {
            Known.insert(Known.end(), InRange.begin(), InRange.end());
            InRange.clear();
        }
        return Known;
    }

    int ConnectSerialPort(const UnicodeString& address) override {
        Connects << address;
        if (Refuse)
            return -1;
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
            return -1;
        if (SendBufferSize > 0)
            ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &SendBufferSize, sizeof SendBufferSize);
        if (Peer >= 0)
            ::close(Peer);
        Peer = ends[1];
        return ends[0];
    }

    // The device goes away.
    void DropPeer() {
        if (Peer >= 0)
            ::close(Peer);
        Peer = -1;
    }

    std::vector<Platform::TBluetoothDevice> Known;
    std::vector<Platform::TBluetoothDevice> InRange;
    std::vector<bool> Inquiries;
    QStringList Connects;
    bool Refuse = false;
    // Above 0: the transport's socket buffers only about this much, so sends come out short.
    int SendBufferSize = 0;
    int Peer = -1;

private:
    TSeamScope<Platform::TBluetoothStack> FScope{Platform::SetBluetoothStack, this};
};
