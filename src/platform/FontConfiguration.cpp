#include "platform/FontConfiguration.h"

#include <fontconfig/fontconfig.h>
#include <system_error>

namespace Platform {

TFontConfigurationLoad::TFontConfigurationLoad() {
    try {
        FThread = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: Qt loads it when it first needs a font, as it would anyway.
    }
}

TFontConfigurationLoad::~TFontConfigurationLoad() {
    Wait();
}

void TFontConfigurationLoad::Wait() {
    if (FThread.joinable())
        FThread.join();
}

} // namespace Platform
