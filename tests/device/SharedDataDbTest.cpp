// The program and tarvex-download, or two windows, started at the same moment in a folder
// without "data.db": both store into the one file they make, and each store told stored is in it.
#include "DownloadTool.h"
#include "ManualTimers.h"
#include "QtPrinters.h"
#include "SharedSessions.h"
#include "StartupFolder.h"
#include "data/DbSessions.h"
#include "data/Manager.h"

#include <QTextStream>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

using namespace SharedSessions;

// The program: its start makes or opens "data.db" in the start-up folder, then it stores
// sessions as the device dialog does.
int Program(TSecondProgram& self, std::int64_t firstMark) {
    Data::TDbSessions* sessions = nullptr;
    try {
        sessions = Data::TManager::Instance()->GetDbSessions();
    } catch (const Exception& e) {
        self.Tell(QStringLiteral("start failed: ") + e.Message());
        return 1;
    }
    return StoreWhile(
        self,
        [&](Data::TSession& session, Data::TSessionDownload& body) {
            sessions->InsertSession(session, body);
        },
        firstMark, For(std::chrono::seconds(1)));
}

// tarvex-download run again and again: each run checks the file, then stores its session.
int Tool(TSecondProgram& self, const QString& path, std::int64_t firstMark) {
    DownloadTool::TOptions options;
    options.Download = 1;
    options.Db = path;
    return StoreWhile(
        self,
        [&](Data::TSession& session, Data::TSessionDownload& body) {
            QString err;
            QTextStream errStream(&err);
            if (!DownloadTool::CheckDatabase(options, errStream)) {
                errStream.flush();
                throw Exception(err.trimmed());
            }
            DownloadTool::StoreSession(path, session, body);
        },
        firstMark, For(std::chrono::seconds(1)));
}

} // namespace

// The one whose set-up met the other's tables or lock deleted "data.db", which did not exist when
// it looked, while the other stored into it; a new file then shared its journal's name with the
// deleted one that was still open. The tool's check likewise deleted a file it had not found.
TEST(SharedDataDb, ProgramsStartedAtOnceInAFolderWithoutDataDbStoreEverySessionIntoOneFile) {
    TManualTimers timers;
    constexpr int Rounds = 20;
    QStringList lost;
    for (int round = 0; round < Rounds; ++round) {
        const bool withTool = round % 2 == 0;
        const TStartupFolder folder;
        const QString path = folder.PathOf("data.db");
        TSecondProgram first([&](TSecondProgram& self) { return Program(self, 0); });
        TSecondProgram second([&](TSecondProgram& self) {
            return withTool ? Tool(self, path, 1'000'000) : Program(self, 1'000'000);
        });
        // Now one, now the other a moment ahead.
        if (round % 4 < 2) {
            first.Go();
            second.Go();
        } else {
            second.Go();
            first.Go();
        }
        const int firstStatus = first.Wait();
        const int secondStatus = second.Wait();
        TTold told;
        Collect(first.Lines(), told);
        Collect(second.Lines(), told);
        QStringList problems = FileProblems(path, told);
        if (firstStatus != 0 || secondStatus != 0)
            problems << QStringLiteral("exit %1 and %2").arg(firstStatus).arg(secondStatus);
        problems << told.Other.mid(0, 3);
        if (told.Stored.empty())
            problems << QStringLiteral("nothing stored");
        if (!problems.isEmpty())
            lost << QStringLiteral("round %1 (%2): ")
                            .arg(round)
                            .arg(withTool ? "program and tool" : "two programs") +
                        problems.mid(0, 4).join(QStringLiteral("; "));
    }
    std::printf("%lld of %d rounds went wrong\n", static_cast<long long>(lost.size()), Rounds);
    EXPECT_EQ(lost, QStringList());
}
