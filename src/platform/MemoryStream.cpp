/*
 * A byte buffer that grows as it is written. Its position always stays between 0 and the size.
 */
#include "platform/MemoryStream.h"

#include <algorithm>
#include <cstring>

// A negative size becomes 0. Added bytes are zeroed, and a position past the new end is moved back
// to it.
void TMemoryStream::SetSize(std::int64_t size) {
    const std::int64_t old = Bytes.size();
    Bytes.resize(std::max<std::int64_t>(size, 0));
    if (Bytes.size() > old)
        std::memset(Bytes.data() + old, 0, static_cast<std::size_t>(Bytes.size() - old));
    Position = std::min<std::int64_t>(Position, Bytes.size());
}

void TMemoryStream::SetPosition(std::int64_t position) {
    Position = std::clamp<std::int64_t>(position, 0, Bytes.size());
}

std::int64_t TMemoryStream::Write(const void* data, std::int64_t count) {
    if (count <= 0 || !data)
        return 0;
    // Writing past the end grows the buffer first. For example, position 8, size 10 and count 5
    // give size 13.
    if (Position + count > Bytes.size())
        SetSize(Position + count);
    std::memcpy(Bytes.data() + Position, data, static_cast<std::size_t>(count));
    Position += count;
    return count;
}
