#pragma once

#include "platform/UnicodeString.h"

#include <exception>

// The run-time library's exception: a message text. The file library's and the logger's
// exceptions derive from it, so one handler can show any of them.
class Exception : public std::exception {
public:
    explicit Exception(const UnicodeString& message);

    const UnicodeString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FWhat.constData(); }

private:
    UnicodeString FMessage;
    QByteArray FWhat;
};
