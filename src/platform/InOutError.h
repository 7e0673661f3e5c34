#pragma once

#include "platform/Exception.h"

// The run-time library's input/output error: a file operation that the system refused,
// with the system's own message for the error code.
class EInOutError : public Exception {
public:
    EInOutError(int errorCode, const UnicodeString& message);

    // The system's error code (errno).
    int ErrorCode() const noexcept { return FErrorCode; }

    // The error for a system error code, with the system's message text for it.
    static EInOutError FromErrorCode(int errorCode);

private:
    int FErrorCode;
};
