#pragma once

#include "platform/Exception.h"

namespace RyFile {

// The one exception of the file and database library: database, ini and XML failures. It
// carries its message text only, and can be caught apart from the other exceptions.
class Exception : public ::Exception {
public:
    explicit Exception(const UnicodeString& message);
    ~Exception() override;
};

// A lock that another connection held through the whole of a connection's busy wait: trying
// again at once would only wait as long once more.
class TLockTimeout : public Exception {
public:
    using Exception::Exception;
};

// The file a connection opened is no longer at its path (removed, another file renamed over it,
// its folder renamed away): a write begun in it was refused, or what stands at the path now
// cannot take its place. Callers that tell the user what happened to the file tell this once,
// in their own words where they know more.
class TFileMoved : public Exception {
public:
    enum class TKind {
        // A batch that had begun writing into the file: nothing of it was stored anywhere.
        StoreRefused,
        // No file at the path, and none could be made there.
        Missing,
        // A file that is no database, or one that cannot be opened, stands at the path.
        Unusable
    };

    TFileMoved(const UnicodeString& message, TKind kind) : Exception(message), FKind(kind) {}

    TKind Kind() const { return FKind; }

private:
    TKind FKind;
};

} // namespace RyFile
