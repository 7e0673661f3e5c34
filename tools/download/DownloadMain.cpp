// tarvex-download (--com N | --bluetooth NAME) (--list | --download K --db PATH)
// The personal code comes on standard input, never as an argument, and is never shown.
#include "DownloadTool.h"
#include "QuietTerminal.h"
#include "core/RyString.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

// One line from standard input, not echoed when it is a terminal.
UnicodeString ReadCode() {
    std::string line;
    {
        DownloadTool::TQuietTerminal quiet(STDIN_FILENO);
        if (quiet.IsTerminal())
            std::fputs("Personal code: ", stderr);
        std::getline(std::cin, line);
        if (quiet.IsTerminal())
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
    if (!options.Information.isEmpty()) {
        out << options.Information;
        return 0;
    }
    // A file that cannot take the session is said before the port, the code and the download.
    if (!DownloadTool::CheckDatabase(options, err))
        return 1;
    const bool bluetooth = !options.Bluetooth.isEmpty();
    Quarlo::TTARVEX device(bluetooth ? Quarlo::TTARVEX::KindBluetooth : Quarlo::TTARVEX::KindSerial,
                           options.Com);
    // The port first: a missing logger is said before the user types the code for nothing.
    device.Connect(options.Bluetooth);
    if (!device.IsConnected()) {
        err << "Unable to connect device " << device.GetName() << "\n";
        return 1;
    }
    const UnicodeString code = ReadCode();
    return DownloadTool::Run(options, device, code, out, err);
}
