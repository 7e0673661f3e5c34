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

TEST(Debug, ElapsedTimeKeepsNothingAndLetsExceptionsPass) {
    RyDebug::TElapsedTime scope("TIni", "Load data.ini", 0);
    EXPECT_TRUE(scope.ClassName().isEmpty());
    EXPECT_TRUE(scope.MethodName().isEmpty());
    try {
        RyDebug::TElapsedTime inner("TTARVEX", "GetSession", 0);
        throw Exception("load failed");
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("load failed"));
    }
    EXPECT_TRUE(RyDebug::TimerRegistry().empty());
}
