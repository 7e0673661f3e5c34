#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace RyCommunication {

// The bytes a transport sends and receives and the protocol builds its frames and collects
// its replies in, oldest first, in one contiguous buffer with room kept at its front: taking
// bytes from the front only moves where the list starts, bytes put in front go into that
// room, and the space of bytes taken is reused before the buffer grows. A session body of
// several hundred kilobytes takes one to two bytes of memory per byte (a list node per byte
// took some thirty), a 32-byte read appends as to a plain vector, and a reader scans raw
// bytes. The standard library has no such buffer: a deque pays for its blocks on every small
// append, a vector moves every byte on every read from its front.
class TByteList {
public:
    using value_type = std::uint8_t;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = std::uint8_t&;
    using const_reference = const std::uint8_t&;
    using iterator = std::uint8_t*;
    using const_iterator = const std::uint8_t*;

    // A list that empties gives a buffer of more than this back: a burst must not keep its
    // memory for the rest of a connection.
    static constexpr std::size_t KeptCapacity = 64 * 1024;

    TByteList() = default;
    TByteList(std::initializer_list<std::uint8_t> bytes) : Storage(bytes) {}
    TByteList(std::size_t count, std::uint8_t value) : Storage(count, value) {}
    template <std::input_iterator TIterator>
    TByteList(TIterator first, TIterator last) : Storage(first, last) {}

    iterator begin() { return Storage.data() + Head; }
    iterator end() { return Storage.data() + Storage.size(); }
    const_iterator begin() const { return Storage.data() + Head; }
    const_iterator end() const { return Storage.data() + Storage.size(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    std::size_t size() const { return Storage.size() - Head; }
    bool empty() const { return Head == Storage.size(); }
    // The bytes the buffer could hold without growing, the room in front included.
    std::size_t capacity() const { return Storage.capacity(); }
    std::uint8_t& front() { return Storage[Head]; }
    std::uint8_t front() const { return Storage[Head]; }
    std::uint8_t& back() { return Storage.back(); }
    std::uint8_t back() const { return Storage.back(); }

    void clear();
    void push_back(std::uint8_t byte) {
        MakeRoomAtEnd(1);
        Storage.push_back(byte);
    }
    void pop_back();
    void pop_front() { erase(begin(), begin() + 1); }
    void swap(TByteList& other) noexcept {
        Storage.swap(other.Storage);
        std::swap(Head, other.Head);
    }

    // Bytes at the end or at the front take amortised constant time per byte; anywhere else
    // the bytes after the position move.
    template <std::forward_iterator TIterator>
    iterator insert(const_iterator position, TIterator first, TIterator last) {
        const auto offset = static_cast<std::size_t>(position - begin());
        const auto count = static_cast<std::size_t>(std::distance(first, last));
        if (offset == 0 && count > 0 && !empty()) {
            MakeRoomAtFront(count);
            Head -= count;
            std::copy(first, last, Storage.begin() + static_cast<std::ptrdiff_t>(Head));
            return begin();
        }
        MakeRoomAtEnd(count);
        const auto at = Storage.begin() + static_cast<std::ptrdiff_t>(Head + offset);
        Storage.insert(at, first, last);
        return begin() + offset;
    }
    // Taking bytes from the front costs nothing but moving where the list starts.
    iterator erase(const_iterator first, const_iterator last);

    friend bool operator==(const TByteList& a, const TByteList& b);

private:
    // Before the buffer grows, the room in front is given back to the end.
    void MakeRoomAtEnd(std::size_t count);
    // Room for count bytes before the first one, with as much again kept, so that bytes put
    // in front one frame at a time do not move the list each time.
    void MakeRoomAtFront(std::size_t count);

    std::vector<std::uint8_t> Storage;
    // Where the list starts: the bytes before it are room.
    std::size_t Head = 0;
};

} // namespace RyCommunication
