/*
 * Builds the I/O error for an errno value, using the message text from the generic error category.
 */
#include "platform/InOutError.h"

#include <system_error>

EInOutError::EInOutError(int errorCode, const UnicodeString& message)
    : Exception(message), FErrorCode(errorCode) {}

EInOutError EInOutError::FromErrorCode(int errorCode) {
    const std::string text = std::error_code(errorCode, std::generic_category()).message();
    // The library's text is decoded from the local 8-bit encoding.
    return EInOutError(errorCode, QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
}
