/*
 * Compares a rendered image with a PNG kept under the tests folder, or rewrites that PNG when
 * TARVEX_WRITE_GOLDEN is 1. Both images are converted to ARGB32, and each pixel's largest channel
 * difference is checked against the tolerance. The check fails once more pixels than allowed
 * exceed it. On a size or pixel mismatch the actual image is saved to the working directory for
 * inspection.
 */
#include "GoldenImage.h"

#include <QDir>
#include <QFileInfo>
#include <cstdlib>

QString GoldenPath(const QString& relative) {
    return QStringLiteral(TARVEX_TESTS_DIR "/") + relative;
}

namespace {

// Takes the largest gap over red, green, blue and alpha: (10, 20, 30, 255) against (12, 25, 30,
// 255) gives 5.
int ChannelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

} // namespace

::testing::AssertionResult MatchesGolden(const QImage& image, const QString& goldenPath, int channelTolerance,
                                         int allowedPixels) {
    const QImage actual = image.convertToFormat(QImage::Format_ARGB32);
    if (qEnvironmentVariable("TARVEX_WRITE_GOLDEN") == QLatin1String("1")) {
        QDir().mkpath(QFileInfo(goldenPath).path());
        if (!actual.save(goldenPath, "PNG"))
            return ::testing::AssertionFailure() << "cannot write " << goldenPath.toStdString();
        return ::testing::AssertionSuccess();
    }
    const QImage golden = QImage(goldenPath).convertToFormat(QImage::Format_ARGB32);
    // Only the base name is kept, so lap.png in any folder becomes lap.actual.png in the working
    // directory.
    const QString actualPath = QFileInfo(goldenPath).completeBaseName() + QStringLiteral(".actual.png");
    if (golden.isNull())
        return ::testing::AssertionFailure() << "no golden image " << goldenPath.toStdString();
    if (golden.size() != actual.size()) {
        actual.save(actualPath, "PNG");
        return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height()
                                             << ", golden " << golden.width() << "x" << golden.height();
    }
    int differing = 0;
    int worst = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const int difference = ChannelDifference(actual.pixel(x, y), golden.pixel(x, y));
            worst = std::max(worst, difference);
            // A pixel counts only when its difference is strictly above the tolerance.
            differing += difference > channelTolerance;
        }
    if (differing > allowedPixels) {
        actual.save(actualPath, "PNG");
        return ::testing::AssertionFailure()
               << differing << " pixels differ by more than " << channelTolerance << " (worst " << worst
               << "), " << allowedPixels << " allowed; wrote " << actualPath.toStdString();
    }
    return ::testing::AssertionSuccess();
}
