#pragma once

namespace Platform {

// What blocks the calling thread. The program installs none and really sleeps; tests install
// a double that records the sleeps and moves a manual tick instead of waiting.
class TSleeper {
public:
    virtual void Sleep(int milliseconds) = 0;

protected:
    ~TSleeper() = default;
};

// Installs a sleeper (nullptr for the real one) and returns the one it replaces.
TSleeper* SetSleeper(TSleeper* sleeper);

// Blocks the thread for the given milliseconds (nothing for 0 or less), without processing
// messages.
void Sleep(int milliseconds);

} // namespace Platform
