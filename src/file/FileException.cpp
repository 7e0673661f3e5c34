/*
 * The message goes to the platform exception unchanged.
 */
#include "file/FileException.h"

namespace RyFile {

Exception::Exception(const UnicodeString& message) : ::Exception(message) {}

Exception::~Exception() = default;

} // namespace RyFile
