#pragma once

#include <cstdint>
#include <sqlite3.h>

// Case- and accent-insensitive text handling inside SQLite: a LIKE, a NOCASE collation and the text
// functions fold, lower, upper, title, unaccent and unicode_version, over the Basic Multilingual
// Plane with the character data of Unicode 5.2. Registered on a connection, they replace SQLite's
// ASCII-only like, lower, upper and NOCASE there.
namespace RyFile {

// How a LIKE pattern reads: its match-all and match-one characters and whether letters are
// compared by their key (case and accents folded) or exactly. No character classes.
struct TUnicodePattern {
    std::uint32_t MatchAll;
    std::uint32_t MatchOne;
    bool NoCase;
};

// Registers the functions, then both NOCASE collations, on one connection. Its form is SQLite's
// extension entry point so that it can serve as an automatic extension; only the connection is used.
// Returns the result code of the last collation registration.
int UnicodeSqlInit(sqlite3* db, char** errorMessage = nullptr, const sqlite3_api_routines* api = nullptr);
// Makes SQLite run UnicodeSqlInit on every connection opened afterwards in this process.
int UnicodeSqlAutoRegister();
// Removes every automatic extension.
void UnicodeSqlAutoReset();

// Simple case mappings of one character; characters beyond U+FFFF are returned unchanged.
std::uint32_t UnicodeFold(std::uint32_t code);
std::uint32_t UnicodeLower(std::uint32_t code);
std::uint32_t UnicodeUpper(std::uint32_t code);
std::uint32_t UnicodeTitle(std::uint32_t code);

// The base letters of a character: returns the first UTF-16 unit of its replacement, or the code
// itself when it has none. count (when given) receives the number of replacement units (0 for
// none) and values (when given) where they stand.
std::uint32_t UnicodeUnaccentLookup(std::uint32_t code, int* count = nullptr,
                                    const std::uint16_t** values = nullptr);

// The key by which LIKE and NOCASE compare characters: the fold of the first base letter.
std::uint32_t UnicodeCharKey(std::uint32_t code);

// Reads one character of UTF-8 at text (which must lie before end) and sets next after it. end may
// be null for zero-terminated text. Malformed input never fails: it yields U+FFFD or the raw byte.
std::uint32_t Utf8ReadChar(const unsigned char* text, const unsigned char* end, const unsigned char** next);
// The number of UTF-8 characters before a zero byte or byteLimit bytes (no limit when negative).
int Utf8CharCount(const unsigned char* text, int byteLimit);

// 1 when the zero-terminated text matches the zero-terminated pattern, else 0. escape 0: none.
int UnicodePatternCompare(const unsigned char* pattern, const unsigned char* text,
                          const TUnicodePattern& description, std::uint32_t escape);

// The NOCASE collation; representation points at SQLITE_UTF8 or SQLITE_UTF16.
int UnicodeNoCaseCompare(void* representation, int length1, const void* key1, int length2, const void* key2);
int UnicodeNoCaseCompare8(int length1, const void* key1, int length2, const void* key2);
int UnicodeNoCaseCompare16(int length1, const void* key1, int length2, const void* key2);

// SQLite's allocator for the results of the SQL functions; on failure (for more than zero bytes)
// the function reports out-of-memory and null is returned. A failed realloc leaves memory as it was.
void* UnicodeSqlMalloc(sqlite3_context* context, sqlite3_uint64 size);
void* UnicodeSqlRealloc(sqlite3_context* context, void* memory, sqlite3_uint64 size);

} // namespace RyFile
