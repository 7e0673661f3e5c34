#pragma once

#include "platform/Sleep.h"
#include "platform/Tick.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

// Another program on the same files: a process of its own (fork) that runs the body once the
// test lets it go, and exits with the body's result. It waits and sleeps in real time, whatever
// the test installed (a lock held by another program is waited for on the real clock), and
// tells the test what it did in lines the test reads once it has ended.
//
//   TSecondProgram storer([&](TSecondProgram& self) {
//       ...; self.Pause(); ...; self.Tell("stored 7"); return 0; });
//   storer.Go();
//   storer.WaitPaused(); ...; storer.Go();
//   EXPECT_EQ(storer.Wait(), 0);
//   storer.Lines();
class TSecondProgram {
public:
    using TBody = std::function<int(TSecondProgram& self)>;

    // Exit status of a body that threw.
    static constexpr int Threw = 101;

    explicit TSecondProgram(const TBody& body) {
        // The lines go to a file, not a pipe: a child that tells much never blocks on a test that
        // waits for another child first.
        FReport = std::tmpfile();
        int gate[2] = {-1, -1};
        int back[2] = {-1, -1};
        if (!FReport || ::pipe(gate) != 0 || ::pipe(back) != 0)
            return;
        std::fflush(nullptr); // what the test buffered is not written twice
        FChild = ::fork();
        if (FChild == 0) {
            ::close(gate[1]);
            ::close(back[0]);
            FGate = gate[0];
            FBack = back[1];
            RunChild(body);
        }
        ::close(gate[0]);
        ::close(back[1]);
        FGate = gate[1];
        FBack = back[0];
    }
    ~TSecondProgram() {
        Wait();
        ::close(FBack);
        if (FReport)
            std::fclose(FReport);
    }
    TSecondProgram(const TSecondProgram&) = delete;
    TSecondProgram& operator=(const TSecondProgram&) = delete;

    bool Started() const { return FChild > 0; }

    // Lets the body run, or go on after a pause.
    void Go() {
        if (FGate >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(FGate, "g", 1);
        }
    }

    // Until the body pauses: false when it ended first.
    bool WaitPaused() {
        char paused = 0;
        return ::read(FBack, &paused, 1) == 1;
    }

    // Waits for its end, letting it go on from wherever it waits: the body's result, Threw when
    // it threw, or 128 + the signal that ended it.
    int Wait() {
        if (FGate >= 0)
            ::close(std::exchange(FGate, -1));
        if (FChild > 0) {
            int status = 0;
            while (::waitpid(FChild, &status, 0) < 0 && errno == EINTR) {
            }
            FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            FChild = 0;
        }
        return FStatus;
    }

    // In the program: tells the test it got here, and waits for its Go.
    void Pause() {
        char go = 0;
        [[maybe_unused]] const ssize_t n = ::write(FBack, "p", 1);
        [[maybe_unused]] const ssize_t m = ::read(FGate, &go, 1);
    }

    // In the program: one line for the test.
    void Tell(const QString& line) {
        const QByteArray bytes = line.toUtf8() + '\n';
        [[maybe_unused]] const ssize_t n = ::write(::fileno(FReport), bytes.constData(), bytes.size());
    }

    // In the test, once it has ended: every line it told, in order.
    QStringList Lines() {
        QByteArray all;
        char chunk[4096];
        off_t at = 0;
        for (ssize_t n; (n = ::pread(::fileno(FReport), chunk, sizeof chunk, at)) > 0; at += n)
            all.append(chunk, n);
        QStringList lines = QString::fromUtf8(all).split(u'\n');
        lines.removeLast(); // after the last line's end
        return lines;
    }

private:
    [[noreturn]] void RunChild(const TBody& body) {
        Platform::SetSleeper(nullptr);
        Platform::SetTickSource(nullptr);
        // Go, or the test waiting for its end.
        char go = 0;
        [[maybe_unused]] const ssize_t n = ::read(FGate, &go, 1);
        int result = Threw;
        try {
            result = body(*this);
        } catch (const std::exception& e) {
            Tell(QStringLiteral("threw: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            Tell(QStringLiteral("threw"));
        }
        // Without the test's exit handlers and destructors: they belong to the test's process.
        ::_exit(result);
    }

    FILE* FReport = nullptr;
    pid_t FChild = -1;
    // The test's Go to the program, and the program's pauses to the test.
    int FGate = -1;
    int FBack = -1;
    int FStatus = -1;
};
