#include "communication/BlueToothClient.h"

#include "core/RyString.h"
#include "platform/BluetoothStack.h"
#include "platform/Sleep.h"
#include "platform/StreamSocket.h"
#include "platform/Tick.h"

#include <algorithm>
#include <vector>

namespace {

// Listing and matching use one order, paired devices first, so that a device in range that
// merely shares the logger's name never wins over the paired logger.
std::vector<Platform::TBluetoothDevice> KnownDevices(bool inquiry) {
    std::vector<Platform::TBluetoothDevice> devices = Platform::BluetoothDevices(inquiry);
    std::stable_partition(devices.begin(), devices.end(),
                          [](const Platform::TBluetoothDevice& device) { return device.Paired; });
    return devices;
}

bool IsBlank(const UnicodeString& name) {
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() <= u' '; });
}

// How long a send sleeps between attempts while the link drains.
constexpr int SendRetryPause = 5;

} // namespace

namespace RyCommunication {

TBlueToothClient::TBlueToothClient() = default;

TBlueToothClient::~TBlueToothClient() {
    Platform::CloseStream(Socket);
}

Ry::TList<UnicodeString> TBlueToothClient::DiscoverDevices(bool flush) {
    Ry::TList<UnicodeString> names;
    for (const Platform::TBluetoothDevice& device : KnownDevices(flush))
        if (!IsBlank(device.Name))
            names.Add(device.Name);
    return names;
}

void TBlueToothClient::Connect(const UnicodeString& name, bool) {
    Close();
    if (name.isEmpty())
        return;
    // Only names the system already knows: no search here.
    const std::vector<Platform::TBluetoothDevice> devices = KnownDevices(false);
    const auto device = std::find_if(devices.begin(), devices.end(),
                                     [&](const Platform::TBluetoothDevice& d) { return d.Name == name; });
    if (device == devices.end())
        return;
    Socket = Platform::ConnectBluetoothSerialPort(device->Address);
    Connected = Socket >= 0;
}

void TBlueToothClient::Poll() {
    if (!Connected)
        return;
    const std::ptrdiff_t n = Platform::ReceiveStream(Socket, ReceiveBuffer.data(), ReceiveBuffer.size());
    // Nothing waiting, a closed link and a failure all leave the transport as it was.
    if (n > 0)
        ReceiveQueue.insert(ReceiveQueue.end(), ReceiveBuffer.begin(), ReceiveBuffer.begin() + n);
}

void TBlueToothClient::Close() {
    if (!Connected)
        return;
    Platform::CloseStream(Socket);
    Socket = -1;
    Connected = false;
}

bool TBlueToothClient::IsConnected() {
    return Connected;
}

bool TBlueToothClient::Send(const TByteList& bytes) {
    if (!Connected)
        return false;
    const std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    return SendBytes(copy.data(), copy.size());
}

bool TBlueToothClient::SendText(const UnicodeString& text) {
    if (!Connected)
        return false;
    const AnsiString bytes = RyString::ToAnsiString(text);
    return SendBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                     static_cast<std::size_t>(bytes.size()));
}

void TBlueToothClient::Flush() {}

// A frame whose tail were lost would put the logger out of step with every later frame: the
// rest follows as the link takes it, and a link that takes nothing for too long fails the send.
bool TBlueToothClient::SendBytes(const std::uint8_t* bytes, std::size_t count) {
    const std::uint64_t deadline = Platform::GetTickCount64() + SendTimeout;
    while (count > 0) {
        const std::ptrdiff_t n = Platform::SendStream(Socket, bytes, count);
        if (n < 0)
            return false;
        if (n == 0) {
            if (Platform::GetTickCount64() >= deadline)
                return false;
            Platform::Sleep(SendRetryPause);
            continue;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace RyCommunication
