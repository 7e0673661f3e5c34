/*
 * Checks that SerialPortPath prefers a com<N> link in the startup directory, even a dangling one,
 * and otherwise numbers the kernel's ports from 0. Also checks that SerialControlFlags changes
 * only the data-bit, stop-bit and parity flags of a control word.
 */
#include "platform/SerialPort.h"

#include "QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <asm/termbits.h>
#include <gtest/gtest.h>

TEST(SerialPortPath, ComLinkInTheStartupDirectoryElseTheKernelsPort) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString startup = dir.path() + u'/';
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), startup + QStringLiteral("com4")));
    // com5 points at a file never made, so the link dangles.
    ASSERT_TRUE(QFile::link(startup + QStringLiteral("gone"), startup + QStringLiteral("com5")));
    struct Case {
        int port;
        QString path;
    };
    for (const Case& c : {Case{4, startup + QStringLiteral("com4")},
                          // A dangling link is still the user's choice: the open fails.
                          Case{5, startup + QStringLiteral("com5")}, Case{1, QStringLiteral("/dev/ttyS0")},
                          Case{48, QStringLiteral("/dev/ttyS47")}}) {
        EXPECT_EQ(Platform::SerialPortPath(c.port, startup), c.path);
    }
}

TEST(SerialControlFlags, DataBitsStopBitsAndParitySetTheirFlagsOnly) {
    struct Case {
        int dataBits, stopBits;
        char parity;
        std::uint32_t before, after;
    };
    // Flags outside data bits, stop bits and parity, which every case must keep.
    const std::uint32_t other = CREAD | CLOCAL | HUPCL;
    // Most cases start from contrary settings, so each flag the settings own must be set or
    // cleared.
    const Case cases[] = {
        {7, 1, 'N', other | CS8 | CSTOPB | PARENB | PARODD, other | CS7},
        {8, 2, 'E', other | CS7 | PARODD, other | CS8 | CSTOPB | PARENB},
        {8, 1, 'O', other | CS8 | CSTOPB, other | CS8 | PARENB | PARODD},
        // 0 keeps what the line has.
        {0, 0, 0, other | CS7 | CSTOPB | PARENB | PARODD, other | CS7 | CSTOPB | PARENB | PARODD},
    };
    for (const Case& c : cases) {
        Platform::TSerialLineSettings settings;
        settings.DataBits = c.dataBits;
        settings.StopBits = c.stopBits;
        settings.Parity = c.parity;
        EXPECT_EQ(Platform::SerialControlFlags(c.before, settings), c.after) << c.dataBits << c.parity;
    }
}
