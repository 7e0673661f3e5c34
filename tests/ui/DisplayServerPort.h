#pragma once

#include <cstdint>

// Every display server of the ui tests listens on a port the system gives, never on the
// program's own 8027, which a running program may hold: the test program sets port 0 once for
// all its tests.
//
// A port the system gave, free a moment ago, made the display server's for the scope, for a
// test that must know the port before the server listens.
class TFreeDisplayServerPort {
public:
    TFreeDisplayServerPort();
    ~TFreeDisplayServerPort();
    TFreeDisplayServerPort(const TFreeDisplayServerPort&) = delete;
    TFreeDisplayServerPort& operator=(const TFreeDisplayServerPort&) = delete;

    std::uint16_t Port() const { return static_cast<std::uint16_t>(Value); }

private:
    int Value = 0;
    const int* Previous = nullptr;
};
