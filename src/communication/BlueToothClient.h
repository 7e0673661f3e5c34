#pragma once

#include "communication/Communication.h"
#include "core/List.h"

#include <array>
#include <cstdint>

namespace RyCommunication {

// The transport over a Bluetooth RFCOMM link to a device's serial-port service, chosen by the
// device's name. The lookup and the connect block until the system answers; afterwards nothing
// waits: a poll takes what has arrived, and a dropped link shows only as silence.
class TBlueToothClient : public TCommunication {
public:
    TBlueToothClient();
    // The owner closes the link first; the socket is let go here in any case.
    ~TBlueToothClient() override;

    // The names of the devices the system knows, paired ones first, duplicates kept; names
    // made only of blanks and control characters are left out. With flush the devices in
    // range are searched for first.
    Ry::TList<UnicodeString> DiscoverDevices(bool flush);
    // Connects to the first device, in the order of DiscoverDevices, whose name is exactly
    // name (case and blanks count). The link never waits afterwards, whatever async says.
    // Success shows as IsConnected.
    void Connect(const UnicodeString& name, bool async);

    // One receive of at most 512 bytes.
    void Poll() override;
    void Close() override;
    bool IsConnected() override;
    // All the bytes or false: what the socket cannot take at once is sent as it drains, for a
    // bounded time.
    bool Send(const TByteList& bytes) override;
    bool SendText(const UnicodeString& text) override;
    void Flush() override;

    // How long a send waits at most for the link to take the rest of the bytes.
    static constexpr int SendTimeout = 2000;

private:
    bool SendBytes(const std::uint8_t* bytes, std::size_t count);

    bool Connected = false;
    // The RFCOMM stream socket while connected; -1 otherwise.
    int Socket = -1;
    std::array<std::uint8_t, 512> ReceiveBuffer{};
};

} // namespace RyCommunication
