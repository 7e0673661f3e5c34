#include "communication/Communication.h"

#include "core/RyString.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace RyCommunication {

// Where a unit's end marker lies and the first byte after the unit (after end2 when used).
struct TCommunication::TUnitEnd {
    bool Found = false;
    TByteList::iterator Marker;
    TByteList::iterator After;
};

TCommunication::TCommunication() = default;

TCommunication::~TCommunication() = default;

void TCommunication::ClearReceived() {
    ReceiveQueue.clear();
}

TByteList& TCommunication::Received() {
    return ReceiveQueue;
}

bool TCommunication::ReadByte(std::uint8_t& out) {
    Poll();
    if (ReceiveQueue.empty())
        return false;
    out = ReceiveQueue.front();
    ReceiveQueue.pop_front();
    return true;
}

bool TCommunication::ReadAll(TByteList& out) {
    Poll();
    if (ReceiveQueue.empty())
        return false;
    if (out.empty()) {
        out.swap(ReceiveQueue);
    } else {
        out.insert(out.end(), ReceiveQueue.begin(), ReceiveQueue.end());
        ReceiveQueue.clear();
    }
    return true;
}

bool TCommunication::ReadFrame(TByteList& out, std::uint8_t start, std::uint8_t end, std::uint8_t end2) {
    Poll();
    if (ReceiveQueue.empty() || !SkipToStart(start))
        return false;
    // The scan includes the start marker itself, so a start equal to end closes the frame at once.
    const TUnitEnd unit = FindEnd(ReceiveQueue.begin(), end, end2);
    if (!unit.Found)
        return false;
    out.insert(out.begin(), ReceiveQueue.begin(), unit.After);
    ReceiveQueue.erase(ReceiveQueue.begin(), unit.After);
    return true;
}

bool TCommunication::ReadText(UnicodeString& out, std::uint8_t start, std::uint8_t end, std::uint8_t end2) {
    if (!ReadBody(start, end, end2))
        return false;
    out = RyString::FromAnsiString(AnsiString(reinterpret_cast<const char*>(LineBuffer.get())));
    return true;
}

bool TCommunication::ReadAnsiText(AnsiString& out, std::uint8_t start, std::uint8_t end, std::uint8_t end2) {
    if (!ReadBody(start, end, end2))
        return false;
    out = AnsiString(reinterpret_cast<const char*>(LineBuffer.get()));
    return true;
}

void TCommunication::EnsureBuffer(std::size_t count) {
    std::size_t size = 256;
    while (size < count)
        size *= 2;
    size *= 2;
    LineBuffer.reset();
    LineBuffer = std::make_unique<std::uint8_t[]>(size);
    LineCapacity = static_cast<std::uint32_t>(size - 16);
}

// Drops the bytes before the start marker; a queue without one is emptied.
bool TCommunication::SkipToStart(std::uint8_t start) {
    if (start == 0 || ReceiveQueue.front() == start)
        return true;
    const auto found = std::find(ReceiveQueue.begin(), ReceiveQueue.end(), start);
    const bool present = found != ReceiveQueue.end();
    ReceiveQueue.erase(ReceiveQueue.begin(), found);
    return present;
}

// With end2, an end byte followed by anything else takes that byte into the unit unexamined:
// "E E F" is body E, body E, then an ordinary F.
TCommunication::TUnitEnd TCommunication::FindEnd(TByteList::iterator from, std::uint8_t end,
                                                 std::uint8_t end2) {
    TUnitEnd unit;
    for (auto it = from; it != ReceiveQueue.end(); ++it) {
        if (*it != end)
            continue;
        auto next = std::next(it);
        if (end2 == 0)
            return {true, it, next};
        if (next == ReceiveQueue.end())
            return unit;
        if (*next == end2)
            return {true, it, std::next(next)};
        it = next;
    }
    return unit;
}

// Cuts one line: its body goes into LineBuffer with a terminating zero, and the whole unit
// (start marker, body, end markers) leaves the queue.
bool TCommunication::ReadBody(std::uint8_t start, std::uint8_t end, std::uint8_t end2) {
    Poll();
    if (ReceiveQueue.empty() || !SkipToStart(start))
        return false;
    auto body = ReceiveQueue.begin();
    if (start != 0 && ++body == ReceiveQueue.end())
        return false;
    const TUnitEnd unit = FindEnd(body, end, end2);
    if (!unit.Found)
        return false;
    const auto length = static_cast<std::size_t>(std::distance(body, unit.Marker));
    if (LineCapacity < length + 1)
        EnsureBuffer(length + 1);
    std::uint8_t* const copied = std::copy(body, unit.Marker, LineBuffer.get());
    *copied = 0;
    ReceiveQueue.erase(ReceiveQueue.begin(), unit.After);
    return true;
}

} // namespace RyCommunication
