#pragma once

#include "platform/UnicodeString.h"

#include <cstdint>

// Text operations used wherever the program reverses, converts, quotes, trims, fills in or
// splits a text. Positions and field numbers are 1-based; every comparison is exact, code unit
// by code unit. None of them throws and none keeps state.
namespace RyString {

// The code units from last to first (a surrogate pair comes out swapped).
UnicodeString ReverseString(const UnicodeString& text);

// UTF-8 bytes of the whole text; a lone surrogate becomes EF BF BD.
AnsiString ToAnsiString(const UnicodeString& text);

// The text of UTF-8 bytes; what is not valid UTF-8 becomes U+FFFD.
UnicodeString FromAnsiString(QByteArrayView bytes);

// Every single quote doubled, nothing else changed: the caller adds the enclosing quotes.
UnicodeString QuoteSql(const UnicodeString& text);

// Only blank, CR, LF and tab are blanks here.
UnicodeString TrimBlanks(const UnicodeString& text);
UnicodeString TrimBlanksLeft(const UnicodeString& text);
UnicodeString TrimBlanksRight(const UnicodeString& text);
// The text without blanks and control characters (every code up to the space) at both ends, as
// the platform's own trimming of stored and written texts takes them off.
UnicodeString TrimControls(const UnicodeString& text);

// The first occurrence of key replaced by newKey; the rest of the text is not searched.
UnicodeString ReplaceFirst(const UnicodeString& text, const UnicodeString& key, const UnicodeString& newKey);

// Replaces the leftmost occurrence again and again until key no longer occurs, so an occurrence
// that a replacement forms with its neighbours is replaced too. A newKey holding key, or a run
// that would never end, is refused with a warning and gives the text unchanged.
UnicodeString ReplaceAll(const UnicodeString& text, const UnicodeString& key, const UnicodeString& newKey);

// Number of delimiter-separated fields; 0 for an empty text or delimiter and for a text of 999
// delimiters or more.
int CountFields(const UnicodeString& text, const UnicodeString& delimiter);

// Field number `field` (1-based), empty when it does not exist.
UnicodeString GetField(const UnicodeString& text, const UnicodeString& delimiter, int field);

// Number of lines: split at CR LF when the text holds one, at LF otherwise.
int CountLines(const UnicodeString& text);

// Makes text the decimal text of the number (UnicodeString::number's), in the room the text
// already has: a record filled again for every row allocates nothing once its texts are long
// enough.
void AssignNumber(UnicodeString& text, std::int64_t number);

} // namespace RyString
