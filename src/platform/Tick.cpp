#include "platform/Tick.h"

#include "platform/Seam.h"

#include <chrono>

namespace {

Platform::TSeam<Platform::TTickSource> Installed;

} // namespace

namespace Platform {

TTickSource* SetTickSource(TTickSource* source) {
    return Installed.Set(source);
}

std::uint64_t GetTickCount64() {
    if (TTickSource* source = Installed.Get())
        return source->TickCount64();
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

} // namespace Platform
