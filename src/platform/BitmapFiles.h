#pragma once

#include "platform/Bitmap.h"
#include "platform/FileSystem.h"
#include "platform/UnicodeString.h"

#include <map>

// Images read from files and kept while the files stay as they were: a file is read again when
// its identity (entry, size, modification and change times) differs from the last reading, so a
// changed or replaced file shows its new image, and a missing one an empty bitmap, as
// LoadBitmapFromFile gives them. Decoding the same unchanged file on every call costs far more
// than asking the system about it. One entry per file name asked for.
class TBitmapFiles {
public:
    TBitmap Load(const UnicodeString& fileName);

private:
    struct TEntry {
        Platform::TFileIdentity Identity;
        TBitmap Image;
    };
    std::map<UnicodeString, TEntry> FEntries;
};
