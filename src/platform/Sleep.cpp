/*
 * Blocks the thread through an installed sleeper when there is one, and otherwise with the
 * standard library's sleep.
 */
#include "platform/Sleep.h"

#include "platform/Seam.h"

#include <chrono>
#include <thread>

namespace {

Platform::TSeam<Platform::TSleeper> InstalledSleeper;

} // namespace

namespace Platform {

TSleeper* SetSleeper(TSleeper* sleeper) {
    return InstalledSleeper.Set(sleeper);
}

void Sleep(int milliseconds) {
    if (TSleeper* sleeper = InstalledSleeper.Get()) {
        sleeper->Sleep(milliseconds);
        return;
    }
    // An installed sleeper sees zero and negative times as well, while the real sleep skips them.
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace Platform
