#include "file/CustomFile.h"

namespace RyFile {

namespace {

// The last path component, extension kept: the message names the file, not where it lies.
UnicodeString FileNameWithoutDirectory(const UnicodeString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

TCustomFile::~TCustomFile() = default;

bool TCustomFile::OnExternUpdate() {
    return true;
}

UnicodeString TCustomFile::ErrorMessage(const UnicodeString& operation, const UnicodeString& detail) const {
    return ClassName() + QStringLiteral(" [") + FileNameWithoutDirectory(FileName()) + QStringLiteral("]") +
           QStringLiteral(" (") + operation + QStringLiteral(") : ") + detail;
}

} // namespace RyFile
