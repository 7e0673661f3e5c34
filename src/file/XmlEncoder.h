#pragma once

#include "platform/UnicodeString.h"

#include <QStringConverter>

namespace RyFile {

// What an XML document delegates: the character encoding of its file and the escaping of
// element texts and attribute values. Decode has to invert Encode, and Encode has to keep "<"
// out of element texts and the double quote and ">" out of attribute values.
class TXmlEncoder {
public:
    virtual ~TXmlEncoder() = default;

    // The encoding the file is read and written in.
    virtual QStringConverter::Encoding GetEncoding() const = 0;
    // The name written into the declaration.
    virtual UnicodeString GetEncodingName() const = 0;
    virtual UnicodeString Encode(const UnicodeString& text) const = 0;
    virtual UnicodeString Decode(const UnicodeString& text) const = 0;
};

} // namespace RyFile
