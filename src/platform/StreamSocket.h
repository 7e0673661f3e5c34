#pragma once

#include <cstddef>
#include <cstdint>

// The system calls on a connected stream socket (an RFCOMM link, or one end of a socket pair
// in tests). A socket is a file descriptor; -1 means none.
namespace Platform {

// Up to size bytes received, never waiting; 0 when nothing waits or the peer has closed, -1
// when the socket fails.
std::ptrdiff_t ReceiveStream(int socket, std::uint8_t* buffer, std::size_t size);

// How many bytes the socket took at once (0 when it is full); -1 when it refuses them, a peer
// that went away included. Never raises SIGPIPE: a dropped link must not end the program.
std::ptrdiff_t SendStream(int socket, const std::uint8_t* bytes, std::size_t size);

void CloseStream(int socket);

} // namespace Platform
