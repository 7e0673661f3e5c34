/*
 * Keeps the message together with its UTF-8 bytes, which what() returns.
 */
#include "platform/Exception.h"

Exception::Exception(const UnicodeString& message) : FMessage(message), FWhat(message.toUtf8()) {}
