#pragma once

#include "communication/Communication.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace RyCommunication {

// The transport over a COM port. Reads never wait for data and writes are not awaited: what
// the line does not take at once is kept and goes out, ahead of anything newer, at the next
// Send, Poll or Flush. A line that hangs up or fails closes the transport, so that
// IsConnected tells a vanished device at once.
class TSerial : public TCommunication {
public:
    TSerial();
    ~TSerial() override;

    // Port 0 only closes. The indexes pick from the tables of the device dialog:
    // baud 0 = 1200, 1 = 2400, 2 = 4800, 3 = 9600, 4 = 14400, 5 = 19200, 6 = 38400, 7 = 56000,
    // 8 = 57600; data bits 0 = 7, 1 = 8; stop bits 0 = one, 1 = one and a half, 2 = two;
    // parity 0 = none, 1 = even, 2 = odd. An index outside its table keeps what the port has.
    // Success shows as IsConnected.
    void Connect(int port, int baudIndex, int dataBitsIndex, int stopBitsIndex, int parityIndex);

    void Poll() override;
    // Unsent bytes are discarded, never awaited.
    void Close() override;
    bool IsConnected() override;
    // At most 4095 bytes at a time; 0 bytes succeed without writing anything.
    bool Send(const TByteList& bytes) override;
    bool SendText(const UnicodeString& text) override;
    void Flush() override;

private:
    bool Write(const std::uint8_t* bytes, std::size_t count);
    bool WritePending();

    // The open port; -1 while closed.
    int Handle = -1;
    std::array<std::uint8_t, 32> ReadChunk{};
    // Staging area of the bytes being written, allocated by the first write that sends
    // anything; consecutive writes lie one after the other and a write that would pass offset
    // 4095 starts again at 0.
    std::unique_ptr<std::uint8_t[]> WriteBuffer;
    std::int32_t WritePosition = 0;
    // What the line has not taken yet, oldest first.
    std::vector<std::uint8_t> Pending;
};

} // namespace RyCommunication
