#pragma once

#include "Pty.h"

#include <QProcess>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>

// A program run the way a user runs it from a shell: a pseudo-terminal is its controlling
// terminal and its standard input, output and error. The test reads what it writes and types
// on the device side of the pty; the waits are bounded by a limit a passing test never reaches.
class TTerminalProcess {
public:
    // inChild runs in the child once the terminal is set up, before the program starts.
    TTerminalProcess(const QString& program, const QStringList& arguments, const QString& directory,
                     std::function<void()> inChild = {},
                     const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        const QByteArray slave = QByteArray::fromStdString(Pty.SlavePath);
        Process.setProgram(program);
        Process.setArguments(arguments);
        Process.setWorkingDirectory(directory);
        Process.setProcessEnvironment(environment);
        // Runs in the child between fork and exec: only calls that are safe there.
        Process.setChildProcessModifier([slave, inChild] {
            ::setsid();
            const int fd = ::open(slave.constData(), O_RDWR);
            ::ioctl(fd, TIOCSCTTY, 0);
            for (int stream = 0; stream < 3; ++stream)
                ::dup2(fd, stream);
            if (fd > 2)
                ::close(fd);
            if (inChild)
                inChild();
        });
        Process.start();
        Process.waitForStarted();
    }
    ~TTerminalProcess() {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished();
        }
    }

    // Reads what the program writes until the text has come (true) or the limit passed.
    bool ReadUntil(const std::string& text) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Output.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            ReadSome(50);
        }
        return true;
    }

    // Waits for the program's end and takes the rest of its output.
    bool Finish() {
        const bool finished = Process.waitForFinished(10'000);
        ReadSome(0);
        return finished;
    }

    // Typed on the keyboard. Not awaited in the line's input queue, as TPty::Send does: the
    // terminal itself takes Ctrl-C and Ctrl-D, and the program may read the rest at once.
    void Type(const std::string& text) {
        [[maybe_unused]] const ssize_t n = ::write(Pty.Master, text.data(), text.size());
    }
    void Signal(int signal) { ::kill(static_cast<pid_t>(Process.processId()), signal); }

    // Whether the terminal echoes what is typed.
    bool Echoes() const {
        termios line{};
        ::tcgetattr(Pty.Keeper, &line);
        return (line.c_lflag & ECHO) != 0;
    }

    TPty Pty;
    QProcess Process;
    std::string Output;

private:
    void ReadSome(int waitMs) {
        pollfd entry{Pty.Master, POLLIN, 0};
        ::poll(&entry, 1, waitMs);
        char chunk[512];
        ssize_t n;
        while ((n = ::read(Pty.Master, chunk, sizeof chunk)) > 0)
            Output.append(chunk, static_cast<std::size_t>(n));
    }
};
