#pragma once

#include <termios.h>

namespace DownloadTool {

// Turns the echo of a terminal off for as long as it lives, so that the personal code is not
// shown while it is typed, and puts the terminal's settings back on every way out: at the end
// of its scope and when a signal ends the program meanwhile (Ctrl-C, a hang-up, a kill), which
// would otherwise leave the user's shell without echo. Only one lives at a time.
class TQuietTerminal {
public:
    // Does nothing when fd is not a terminal.
    explicit TQuietTerminal(int fd);
    ~TQuietTerminal();
    TQuietTerminal(const TQuietTerminal&) = delete;
    TQuietTerminal& operator=(const TQuietTerminal&) = delete;

    bool IsTerminal() const { return FActive; }

private:
    int FFd;
    bool FActive = false;
};

} // namespace DownloadTool
