#pragma once

#include <QImage>
#include <QString>
#include <gtest/gtest.h>

// The path of a golden file in the source tree: GoldenPath("platform/golden/shapes.png") is
// tests/platform/golden/shapes.png.
QString GoldenPath(const QString& relative);

// Passes when image has the golden PNG's size and no more than allowedPixels of its pixels
// differ from the golden one's by more than channelTolerance in any channel (alpha included).
// A failure writes the image beside the build's test program as "<golden name>.actual.png" for
// a look. Golden files are regenerated only on purpose: with TARVEX_WRITE_GOLDEN=1 in the
// environment the image is written as the new golden file and the check passes.
::testing::AssertionResult MatchesGolden(const QImage& image, const QString& goldenPath, int channelTolerance,
                                         int allowedPixels);
