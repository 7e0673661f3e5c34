#pragma once

#include <cstddef>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer's run-time library (not every compiler installs its header).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// The bytes the process holds on its heap at this moment, every arena and every large mapped
// block included. Under AddressSanitizer the heap is the sanitizer's own, which glibc's count
// does not see.
inline std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}
