/*
 * Holds the list's bytes in Storage after Head, so erasing from the front only advances Head. Any
 * removal that empties the list goes through clear, which resets Head and gives the front room
 * back.
 */
#include "communication/ByteList.h"

#include <algorithm>

namespace RyCommunication {

void TByteList::clear() {
    Storage.clear();
    Head = 0;
    // Only a buffer above KeptCapacity is released; one up to 64 KiB stays for later reads.
    if (Storage.capacity() > KeptCapacity)
        Storage.shrink_to_fit();
}

void TByteList::pop_back() {
    Storage.pop_back();
    if (empty())
        clear();
}

TByteList::iterator TByteList::erase(const_iterator first, const_iterator last) {
    const auto offset = static_cast<std::size_t>(first - begin());
    if (offset == 0)
        Head += static_cast<std::size_t>(last - first);
    else
        Storage.erase(Storage.begin() + (first - Storage.data()), Storage.begin() + (last - Storage.data()));
    if (empty())
        clear();
    return begin() + offset;
}

bool operator==(const TByteList& a, const TByteList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

void TByteList::MakeRoomAtEnd(std::size_t count) {
    if (Head > 0 && Storage.size() + count > Storage.capacity()) {
        Storage.erase(Storage.begin(), Storage.begin() + static_cast<std::ptrdiff_t>(Head));
        Head = 0;
    }
}

void TByteList::MakeRoomAtFront(std::size_t count) {
    if (Head >= count)
        return;
    // Example: putting 3 bytes before 10 gives room 3 + 10 = 13. The copy sits after 13 spare
    // bytes, and the caller's Head -= 3 leaves 10 bytes of room.
    const std::size_t room = count + std::max(count, size());
    std::vector<std::uint8_t> moved;
    moved.reserve(room + size());
    moved.resize(room);
    moved.insert(moved.end(), begin(), end());
    Storage.swap(moved);
    Head = room;
}

} // namespace RyCommunication
