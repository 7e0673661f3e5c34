#pragma once

#include "platform/RectF.h"
#include "platform/UnicodeString.h"

#include <QImage>

// A bitmap that the drawing code loads, transforms and draws.
using TBitmap = QImage;

// The image in the file, ready to be drawn. A file that is missing or cannot be read as an
// image gives an empty 0 x 0 bitmap and raises nothing: the marker images are optional files
// beside the program, and the drawing code draws what it gets.
TBitmap LoadBitmapFromFile(const UnicodeString& fileName);

// A width x height bitmap cleared to transparent; 0 x 0 when either side is not above 0.
TBitmap CreateBitmap(int width, int height);
