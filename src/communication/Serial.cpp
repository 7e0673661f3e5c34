#include "communication/Serial.h"

#include "core/Debug.h"
#include "core/RyString.h"
#include "core/System.h"
#include "platform/SerialPort.h"

#include <algorithm>

namespace {

constexpr std::size_t WriteBufferSize = 4096;
// 4095, not 4096, is the largest write.
constexpr std::size_t LargestWrite = WriteBufferSize - 1;

// An index outside its table gives 0: the port keeps that setting.
int FromTable(std::initializer_list<int> table, int index) {
    if (index < 0 || index >= static_cast<int>(table.size()))
        return 0;
    return *(table.begin() + index);
}

void Warn(const UnicodeString& message) {
    DebugWarning(QStringLiteral("TSerial"), QStringLiteral("Connect"), message);
}

} // namespace

namespace RyCommunication {

TSerial::TSerial() = default;

TSerial::~TSerial() {
    Close();
}

void TSerial::Connect(int port, int baudIndex, int dataBitsIndex, int stopBitsIndex, int parityIndex) {
    Close();
    if (port == 0)
        return;
    const UnicodeString path = Platform::SerialPortPath(port, RySystem::GetStartupDirectory());
    int error = 0;
    const int fd = Platform::OpenSerialPort(path, error);
    if (fd < 0) {
        Warn(QStringLiteral("Create File failed error %1").arg(error));
        return;
    }
    Platform::TSerialLineSettings settings;
    settings.Baud = FromTable({1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600}, baudIndex);
    settings.DataBits = FromTable({7, 8}, dataBitsIndex);
    // The line has no one and a half stop bits: two is the nearest it does.
    settings.StopBits = FromTable({1, 2, 2}, stopBitsIndex);
    settings.Parity = static_cast<char>(FromTable({'N', 'E', 'O'}, parityIndex));
    switch (Platform::ConfigureSerialPort(fd, settings)) {
    case Platform::TSerialSetup::ReadFailed:
        Warn(QStringLiteral("GetCommState failed"));
        Platform::CloseSerialPort(fd);
        return;
    case Platform::TSerialSetup::WriteFailed:
        Warn(QStringLiteral("SetCommState failed"));
        Platform::CloseSerialPort(fd);
        return;
    case Platform::TSerialSetup::Done:
        break;
    }
    Platform::RaiseModemLines(fd);
    Handle = fd;
}

void TSerial::Poll() {
    if (Handle < 0)
        return;
    if (!WritePending()) {
        Close();
        return;
    }
    for (;;) {
        const std::ptrdiff_t n = Platform::ReadSerialPort(Handle, ReadChunk.data(), ReadChunk.size());
        if (n < 0) {
            // The device is gone for good (a hang-up or a failing line): closing shows it to
            // whoever waits for a reply, and a later Connect opens the port afresh.
            Close();
            return;
        }
        if (n == 0)
            return;
        ReceiveQueue.insert(ReceiveQueue.end(), ReadChunk.begin(), ReadChunk.begin() + n);
    }
}

void TSerial::Close() {
    if (Handle < 0)
        return;
    Pending.clear();
    Platform::CloseSerialPort(Handle);
    Handle = -1;
}

bool TSerial::IsConnected() {
    return Handle >= 0;
}

bool TSerial::Send(const TByteList& bytes) {
    if (Handle < 0)
        return false;
    if (bytes.empty())
        return true;
    if (bytes.size() > LargestWrite)
        return false;
    if (!WriteBuffer) {
        WriteBuffer = std::make_unique<std::uint8_t[]>(WriteBufferSize);
        WritePosition = 0;
    }
    if (static_cast<std::size_t>(WritePosition) + bytes.size() > LargestWrite)
        WritePosition = 0;
    std::uint8_t* const staged = WriteBuffer.get() + WritePosition;
    std::copy(bytes.begin(), bytes.end(), staged);
    WritePosition += static_cast<std::int32_t>(bytes.size());
    if (Write(staged, bytes.size()))
        return true;
    // The line refused the bytes: it is gone, as in Poll.
    Close();
    return false;
}

bool TSerial::SendText(const UnicodeString& text) {
    if (Handle < 0)
        return false;
    const AnsiString bytes = RyString::ToAnsiString(text);
    return Send(TByteList(bytes.begin(), bytes.end()));
}

void TSerial::Flush() {
    if (Handle >= 0 && !WritePending())
        Close();
}

// Earlier bytes the line has not taken go first, so nothing overtakes them.
bool TSerial::Write(const std::uint8_t* bytes, std::size_t count) {
    if (!WritePending())
        return false;
    if (Pending.empty()) {
        const std::ptrdiff_t n = Platform::WriteSerialPort(Handle, bytes, count);
        if (n < 0)
            return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    Pending.insert(Pending.end(), bytes, bytes + count);
    return true;
}

// False when the line refuses the bytes; what it cannot take yet stays pending.
bool TSerial::WritePending() {
    while (!Pending.empty()) {
        const std::ptrdiff_t n = Platform::WriteSerialPort(Handle, Pending.data(), Pending.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        Pending.erase(Pending.begin(), Pending.begin() + n);
    }
    return true;
}

} // namespace RyCommunication
