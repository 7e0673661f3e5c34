/*
 * Returns milliseconds from an installed tick source when one is set, and otherwise from
 * std::chrono::steady_clock, so tests can drive time by hand.
 */
#include "platform/Tick.h"

#include "platform/Seam.h"

#include <chrono>

namespace {

Platform::TSeam<Platform::TTickSource> InstalledTickSource;

} // namespace

namespace Platform {

TTickSource* SetTickSource(TTickSource* source) {
    return InstalledTickSource.Set(source);
}

std::uint64_t GetTickCount64() {
    if (TTickSource* source = InstalledTickSource.Get())
        return source->TickCount64();
    // The steady clock's epoch is fixed but unspecified, so only differences between counts carry
    // meaning.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

} // namespace Platform
