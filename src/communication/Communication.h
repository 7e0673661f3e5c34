#pragma once

#include "communication/ByteList.h"
#include "platform/UnicodeString.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace RyCommunication {

// The base of every byte-stream transport: the concrete transport drops what it receives into
// the receive queue when polled, and the reading side here cuts bytes, frames and lines from
// it. Nothing polls a transport except its own reading operations, so bytes wait in the
// operating system until somebody reads.
class TCommunication {
public:
    TCommunication();
    TCommunication(const TCommunication&) = delete;
    TCommunication& operator=(const TCommunication&) = delete;

    // Appends whatever arrived since the last call, without waiting for more.
    virtual void Poll() = 0;
    // Does not close the connection: each transport decides that in its own destructor.
    virtual ~TCommunication();
    virtual void Close() = 0;
    // Whether the transport can send.
    virtual bool IsConnected() = 0;

    // Neither of these polls.
    virtual void ClearReceived();
    virtual TByteList& Received();

    // Each reading operation polls exactly once and then never waits: false means nothing
    // complete is queued, and an incomplete unit stays queued for later bytes.
    virtual bool ReadByte(std::uint8_t& out);
    // Every queued byte moves to the end of out, after what it already holds; into an empty
    // out the queue's buffer moves whole, without a copy.
    virtual bool ReadAll(TByteList& out);
    // A start or end2 of 0 means no such marker; end is always a marker (0 is the zero byte).
    // The frame, markers included, goes to the front of out.
    virtual bool ReadFrame(TByteList& out, std::uint8_t start, std::uint8_t end, std::uint8_t end2);
    // The body between the markers, decoded from UTF-8; a zero byte in it cuts the text short.
    virtual bool ReadText(UnicodeString& out, std::uint8_t start, std::uint8_t end, std::uint8_t end2);
    // The same body as raw 8-bit text.
    virtual bool ReadAnsiText(AnsiString& out, std::uint8_t start, std::uint8_t end, std::uint8_t end2);

    // True when the transport accepted the bytes; false when not connected or refused. The
    // list is not changed.
    virtual bool Send(const TByteList& bytes) = 0;
    // The UTF-8 bytes of the text, without terminator or byte-order mark.
    virtual bool SendText(const UnicodeString& text) = 0;
    // Pushes out what the transport still holds for sending.
    virtual void Flush() = 0;

protected:
    // Replaces (never resizes) the line buffer by one of twice the smallest power of two that
    // is at least max(count, 256); the old content is not kept.
    void EnsureBuffer(std::size_t count);

    // Bytes of LineBuffer a line body and its terminating zero may use.
    std::uint32_t LineCapacity = 0;
    std::unique_ptr<std::uint8_t[]> LineBuffer;
    // No size limit: bytes stay until a read takes them.
    TByteList ReceiveQueue;

private:
    struct TUnitEnd;

    bool SkipToStart(std::uint8_t start);
    TUnitEnd FindEnd(TByteList::iterator from, std::uint8_t end, std::uint8_t end2);
    bool ReadBody(std::uint8_t start, std::uint8_t end, std::uint8_t end2);
};

} // namespace RyCommunication
