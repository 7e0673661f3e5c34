#pragma once

#include <cstdint>

namespace Platform {

// Where the monotonic millisecond count comes from. The program installs none and reads the
// system's steady clock; tests install a manual tick. 64 bits: it never wraps in practice, so
// deadlines compare without any wrap-around rule.
class TTickSource {
public:
    virtual std::uint64_t TickCount64() = 0;

protected:
    ~TTickSource() = default;
};

// Installs a tick source (nullptr for the system's) and returns the one it replaces.
TTickSource* SetTickSource(TTickSource* source);

// Milliseconds since an arbitrary fixed point; never goes backwards, whatever the wall clock
// does.
std::uint64_t GetTickCount64();

} // namespace Platform
