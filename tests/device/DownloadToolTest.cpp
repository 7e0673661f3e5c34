// tarvex-download's arguments, list lines and runs against the simulated logger.
#include "DownloadTool.h"

#include "LoggerLink.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace LoggerSim;

TEST(DownloadTool, Arguments) {
    struct Case {
        QStringList Arguments;
        bool Ok;
        int Com;
        const char* Bluetooth;
    };
    const Case cases[] = {
        {{"--com", "3", "--list"}, true, 3, ""},
        {{"--list", "--bluetooth", "TARVEX 1"}, true, 0, "TARVEX 1"},
        {{"--com", "0", "--list"}, false, 0, ""},
        {{"--com", "49", "--list"}, false, 0, ""},
        {{"--com", "x", "--list"}, false, 0, ""},
        {{"--com", "3"}, false, 0, ""},
        {{"--com", "3", "--bluetooth", "A", "--list"}, false, 0, ""},
        {{"--list"}, false, 0, ""},
        {{"--bluetooth", "", "--list"}, false, 0, ""},
        {{"--code", "1234", "--com", "3", "--list"}, false, 0, ""}, // the code never comes as an argument
        {{"--com"}, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.join(u' ').toStdString());
        DownloadTool::TOptions options;
        UnicodeString error;
        EXPECT_EQ(DownloadTool::ParseArguments(c.Arguments, options, error), c.Ok);
        EXPECT_EQ(error.isEmpty(), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(options.Com, c.Com);
            EXPECT_EQ(options.Bluetooth, QString::fromUtf8(c.Bluetooth));
            EXPECT_TRUE(options.List);
        }
    }
}

TSessionDescription At(std::uint8_t day, std::uint8_t hour, const char* driver, std::uint32_t bestMs) {
    TSessionDescription s;
    s.Day = day, s.Month = 3, s.Year = 25, s.Hour = hour, s.Minute = 4, s.Second = 9;
    s.Driver = driver;
    s.Track = "CIRCUIT";
    s.TrackNumber = 0xFF;
    s.LapCount = 7;
    s.BestMs = bestMs;
    return s;
}

TEST(DownloadTool, ListsTheSessionsNewestFirst) {
    TLoggerImage image;
    image.AddSession(At(2, 9, "ANN", 61'712));
    image.AddSession(At(5, 17, "BOB", 125'003));
    image.AddSession(At(2, 15, "CY", 59'050));
    TPtyLogger link(image);
    link.Simulator.SetPersonalCode("1234");
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    DownloadTool::TOptions options;
    options.Com = 7;
    options.List = true;
    EXPECT_EQ(DownloadTool::Run(options, *link.Device, QStringLiteral("1234"), outStream, errStream), 0);
    outStream.flush();
    EXPECT_EQ(out, QStringLiteral("2\t2025-03-05 17:04:09\tBOB\tCIRCUIT\t7\t2:05.003\n"
                                  "3\t2025-03-02 15:04:09\tCY\tCIRCUIT\t7\t0:59.050\n"
                                  "1\t2025-03-02 09:04:09\tANN\tCIRCUIT\t7\t1:01.712\n"));
    EXPECT_FALSE(err.contains(QStringLiteral("1234"))) << "the code is never shown";
}

TEST(DownloadTool, RefusedCodeAndSilentLoggerFail) {
    TLoggerImage image;
    image.AddSession(At(2, 9, "ANN", 61'712));
    TSocketLogger link(image);
    link.Simulator.SetPersonalCode("1234");
    DownloadTool::TOptions options;
    options.Com = 7;
    options.List = true;
    for (const char* expected : {"Personal code refused.\n", "The device is not responding.\n"}) {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        if (std::string(expected).starts_with("The device"))
            link.Simulator.SetFailure({TFailureMode::Silence, 0x2B});
        const UnicodeString code =
            std::string(expected).starts_with("Personal") ? QStringLiteral("9999") : QStringLiteral("1234");
        EXPECT_EQ(DownloadTool::Run(options, *link.Device, code, outStream, errStream), 1);
        errStream.flush();
        EXPECT_TRUE(err.endsWith(QString::fromLatin1(expected))) << err.toStdString();
        EXPECT_TRUE(out.isEmpty());
    }
}

} // namespace
