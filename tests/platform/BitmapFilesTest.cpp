/*
 * Checks that TBitmapFiles::Load gives back the image it already read while a file stays the same,
 * and reads the file again after it is rewritten with a later time stamp or replaced by another
 * file with the same time stamp. A table of steps runs in order over one path and one loader. Each
 * step changes the disk, loads, checks the centre colour, and compares the image's cacheKey with
 * the one from the previous non-empty load to tell a kept image from a fresh reading.
 */
#include "platform/BitmapFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// An 8 x 8 image of one colour, so the centre pixel (4, 4) shows which write the loader saw.
void Write(const QString& path, Qt::GlobalColor colour) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "PNG"));
}

// A later write, as the system's clock would stamp it.
void StampLater(const QString& path, int seconds) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Setting the modification time ahead makes the rewrite's time stamp differ from the earlier
    // one, even when both writes fall within the file system's time resolution.
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime));
}

} // namespace

TEST(BitmapFiles, AFileIsReadAgainWhenItChangedOrWasReplacedAndOnlyThen) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("i1.png"));
    const QString other = folder.filePath(QStringLiteral("other.png"));
    TBitmapFiles files;
    // The cacheKey of the last non-empty image; empty steps leave it as it was because they
    // `continue` before the update.
    qint64 last = 0;
    struct Step {
        const char* Name;
        std::function<void()> Change;
        QColor Shown; // invalid: an empty bitmap
        bool Kept;    // the image of the last reading, not read again
    };
    const Step steps[] = {
        {"missing", [] {}, QColor(), false},
        {"written", [&] { Write(path, Qt::red); }, QColor(Qt::red), false},
        {"unchanged", [] {}, QColor(Qt::red), true},
        {"written again in place",
         [&] {
             Write(path, Qt::blue);
             StampLater(path, 10);
         },
         QColor(Qt::blue), false},
        {"replaced by a file stamped the same",
         [&] {
             Write(other, Qt::green);
             QFile stamped(other);
             ASSERT_TRUE(stamped.open(QIODevice::ReadWrite));
             ASSERT_TRUE(
                 stamped.setFileTime(QFileInfo(path).lastModified(), QFileDevice::FileModificationTime));
             stamped.close();
             // QFile::rename does not overwrite an existing file, so the old one is removed first.
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::rename(other, path));
         },
         QColor(Qt::green), false},
        {"deleted", [&] { ASSERT_TRUE(QFile::remove(path)); }, QColor(), false},
    };
    for (const Step& step : steps) {
        step.Change();
        const TBitmap image = files.Load(path);
        if (!step.Shown.isValid()) {
            EXPECT_TRUE(image.isNull()) << step.Name;
            continue;
        }
        ASSERT_FALSE(image.isNull()) << step.Name;
        EXPECT_EQ(image.pixelColor(4, 4), step.Shown) << step.Name;
        EXPECT_EQ(image.cacheKey() == last, step.Kept) << step.Name;
        last = image.cacheKey();
    }
}
