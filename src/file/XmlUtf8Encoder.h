#pragma once

#include "file/XmlEncoder.h"

namespace RyFile {

// The encoder of our XML files: UTF-8 (a byte-order mark is honoured on reading and never
// written), the five predefined entities written for & < > " and ', and on reading those five
// and numeric character references restored.
class TXmlUtf8Encoder : public TXmlEncoder {
public:
    QStringConverter::Encoding GetEncoding() const override;
    UnicodeString GetEncodingName() const override;
    UnicodeString Encode(const UnicodeString& text) const override;
    // One pass from left to right: the text a reference stands for is never read again, so
    // "&amp;lt;" gives "&lt;". A reference that is not one of the five entities nor a valid
    // numeric reference stays as written.
    UnicodeString Decode(const UnicodeString& text) const override;
};

} // namespace RyFile
