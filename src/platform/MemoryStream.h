#pragma once

#include <QByteArray>
#include <cstdint>

// Bytes held in memory with a read/write position: the form in which blobs travel between
// the database and its callers.
class TMemoryStream {
public:
    TMemoryStream() = default;

    std::int64_t GetSize() const { return Bytes.size(); }
    // Grows with zero bytes or cuts; a position beyond the new end moves to the end.
    void SetSize(std::int64_t size);

    std::int64_t GetPosition() const { return Position; }
    // Clamped to 0..size.
    void SetPosition(std::int64_t position);

    // Writes count bytes at the position, growing the stream as needed, and moves the
    // position behind them. Returns the number of bytes written.
    std::int64_t Write(const void* data, std::int64_t count);

    // Direct access to the whole content; valid until the size changes.
    const char* Memory() const { return Bytes.constData(); }
    char* Memory() { return Bytes.data(); }

private:
    QByteArray Bytes;
    std::int64_t Position = 0;
};
