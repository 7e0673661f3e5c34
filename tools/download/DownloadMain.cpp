// tarvex-download (--com N | --bluetooth NAME) (--list | --download K --db PATH)
// The personal code comes on standard input, never as an argument, and is never shown.
#include "DownloadTool.h"
#include "core/RyString.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// One line from standard input, not echoed when it is a terminal.
UnicodeString ReadCode() {
    termios saved{};
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        std::fputs("Personal code: ", stderr);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return RyString::FromAnsiString(AnsiString::fromStdString(line));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    DownloadTool::TOptions options;
    UnicodeString error;
    if (!DownloadTool::ParseArguments(application.arguments().mid(1), options, error)) {
        err << error;
        return 1;
    }
    const UnicodeString code = ReadCode();
    const bool bluetooth = !options.Bluetooth.isEmpty();
    Quarlo::TTARVEX device(bluetooth ? Quarlo::TTARVEX::KindBluetooth : Quarlo::TTARVEX::KindSerial,
                           options.Com);
    device.Connect(options.Bluetooth);
    if (!device.IsConnected()) {
        err << "Unable to connect device " << device.GetName() << "\n";
        return 1;
    }
    return DownloadTool::Run(options, device, code, out, err);
}
