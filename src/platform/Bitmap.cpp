#include "platform/Bitmap.h"

#include <QFileInfo>
#include <QImageReader>

namespace {

// Premultiplied pixels are what QPainter blends fastest.
constexpr QImage::Format DrawingFormat = QImage::Format_ARGB32_Premultiplied;

} // namespace

TBitmap LoadBitmapFromFile(const UnicodeString& fileName) {
    // Qt warns when asked to open an empty name or a directory.
    if (!QFileInfo(fileName).isFile())
        return TBitmap();
    QImageReader reader(fileName);
    const QImage image = reader.read();
    if (image.isNull())
        return TBitmap();
    return image.convertToFormat(DrawingFormat);
}

TBitmap CreateBitmap(int width, int height) {
    if (width <= 0 || height <= 0)
        return TBitmap();
    TBitmap bitmap(width, height, DrawingFormat);
    bitmap.fill(Qt::transparent);
    return bitmap;
}
