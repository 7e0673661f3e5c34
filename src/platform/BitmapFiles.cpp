#include "platform/BitmapFiles.h"

TBitmap TBitmapFiles::Load(const UnicodeString& fileName) {
    const std::optional<Platform::TFileIdentity> identity = Platform::FileIdentity(fileName);
    if (!identity) {
        FEntries.erase(fileName);
        return TBitmap();
    }
    const auto found = FEntries.find(fileName);
    if (found != FEntries.end() && found->second.Identity == *identity)
        return found->second.Image;
    // The identity is taken before the reading: a file written while it is read is read again
    // next time.
    TBitmap image = LoadBitmapFromFile(fileName);
    FEntries[fileName] = {*identity, image};
    return image;
}
