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

} // namespace RyFile
