#include "QuietTerminal.h"

#include <csignal>
#include <iterator>
#include <unistd.h>

namespace DownloadTool {

namespace {

// The signals whose default action ends the program while the code is typed.
constexpr int Endings[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the signal handler needs: a handler sees only static storage. Written before the
// handlers are installed and read only by them.
int RestoreFd = -1;
termios Saved{};
struct sigaction Previous[std::size(Endings)]{};

extern "C" void RestoreAndEnd(int signal) {
    // Both calls are safe in a signal handler. The handler was installed for one run: once it
    // returns, the signal, held back meanwhile, ends the program as it would have.
    ::tcsetattr(RestoreFd, TCSANOW, &Saved);
    const char newLine = '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, &newLine, 1);
    ::raise(signal);
}

} // namespace

TQuietTerminal::TQuietTerminal(int fd) : FFd(fd) {
    if (!::isatty(fd) || ::tcgetattr(fd, &Saved) != 0)
        return;
    RestoreFd = fd;
    struct sigaction restore {};
    restore.sa_handler = RestoreAndEnd;
    sigemptyset(&restore.sa_mask);
    restore.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(Endings); ++i)
        ::sigaction(Endings[i], &restore, &Previous[i]);
    termios quiet = Saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(fd, TCSANOW, &quiet);
    FActive = true;
}

TQuietTerminal::~TQuietTerminal() {
    if (!FActive)
        return;
    ::tcsetattr(FFd, TCSANOW, &Saved);
    for (std::size_t i = 0; i < std::size(Endings); ++i)
        ::sigaction(Endings[i], &Previous[i], nullptr);
}

} // namespace DownloadTool
