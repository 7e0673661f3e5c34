#include "core/Debug.h"

#include "DebugCapture.h"
#include "QtPrinters.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

TEST(Debug, LogsReachOnlyAnInstalledSink) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    DebugTrace("TGpsCoordinate", "Constructor", "");
    DebugError("TList", "Get", "indexout of range 0/0");
    DebugWarning("RyString", "ReplaceAll", "x");
    DebugFinish();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    TDebugCapture capture;
    DebugTrace("A", "B", "C");
    DebugWarning("D", "E", "F");
    ASSERT_EQ(capture.Reports.size(), 2u);
    EXPECT_EQ(capture.Reports[0].Level, RyDebug::TLevel::Trace);
    EXPECT_EQ(capture.Reports[1].Level, RyDebug::TLevel::Warning);
    EXPECT_EQ(capture.Lines(), (QStringList{"A|B|C", "D|E|F"}));
}

// The timing scopes stand around the session download, the session store and the ini file's
// load and save: they must keep no name, report nothing and record nothing, also when the timed
// operation leaves by an exception.
TEST(Debug, ElapsedTimeKeepsNoNameAndReportsOrRecordsNothing) {
    TDebugCapture capture;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        RyDebug::TElapsedTime scope("TIni", "Load data.ini", 0);
        EXPECT_TRUE(scope.ClassName().isEmpty());
        EXPECT_TRUE(scope.MethodName().isEmpty());
        try {
            RyDebug::TElapsedTime inner("TTARVEX", "GetSession");
            throw Exception("load failed");
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("load failed"));
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(capture.Reports.empty());
    EXPECT_TRUE(RyDebug::TimerRegistry().empty());
}
