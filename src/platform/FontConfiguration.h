#pragma once

#include <thread>

namespace Platform {

// Reads the system's font configuration (fontconfig's files and caches) on a thread of its
// own, from the moment the program starts: the first text the window measures would otherwise
// wait for it. Qt later finds it loaded; should Qt get there first, each loads its own and one
// is kept, so the program waits for the thread before its first text. The thread is joined at
// the latest when the object goes.
class TFontConfigurationLoad {
public:
    TFontConfigurationLoad();
    ~TFontConfigurationLoad();

    // Returns once the configuration is loaded.
    void Wait();
    TFontConfigurationLoad(const TFontConfigurationLoad&) = delete;
    TFontConfigurationLoad& operator=(const TFontConfigurationLoad&) = delete;

private:
    std::thread FThread;
};

} // namespace Platform
