#pragma once

#include <cerrno>
#include <cstddef>
#include <sys/types.h>

namespace Platform {

// The count a non-blocking read or write moved; 0 when it would have had to wait, -1 when the
// line or socket fails. An interrupted call is simply made again.
template <class TCall> std::ptrdiff_t WithoutWaiting(TCall call) {
    for (;;) {
        const ssize_t n = call();
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

} // namespace Platform
