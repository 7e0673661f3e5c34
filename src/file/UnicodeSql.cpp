#include "file/UnicodeSql.h"

#include "file/UnicodeTables.h"

// Built into the loadable extension, every SQLite call goes through the routines the loading
// program hands over; built into the program, SQLite is linked directly.
#ifdef TARVEX_SQLITE_EXTENSION
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3
#endif

#include <cstring>

namespace RyFile {
namespace {

// The longest LIKE pattern accepted; it bounds the depth of the matcher's recursion.
constexpr int LikePatternLimit = 50000;

constexpr std::uint32_t ReplacementCharacter = 0xFFFD;

const TUnicodePattern LikePattern = {'%', '_', true};

// The collations' user data: which text representation SQLite hands them.
const int Utf8Representation = SQLITE_UTF8;
const int Utf16Representation = SQLITE_UTF16;

bool IsHighSurrogate(std::uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(std::uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

std::uint32_t CombineSurrogates(std::uint32_t high, std::uint32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

const std::uint16_t* TableEntry(const TUnicodeTable& table, std::uint32_t code, int& count) {
    const std::uint32_t size = 1u << table.BlockShift;
    const std::uint32_t block = table.BlockIndex[code >> table.BlockShift];
    const std::uint8_t* row = table.Offsets + block * (size + 1);
    const std::uint32_t index = code & (size - 1);
    count = row[index + 1] - row[index];
    return table.Values + table.ValueStarts[block] + row[index];
}

std::uint32_t CaseMap(const TUnicodeTable& table, std::uint32_t code) {
    if (code > 0xFFFF)
        return code;
    int count = 0;
    const std::uint16_t* values = TableEntry(table, code, count);
    return count == 1 && values[0] == UnicodeTableUnchanged ? code : values[0];
}

// A stream of UTF-16 units read one by one; the keys of SQLite may stand at any address.
std::uint32_t Utf16Unit(const unsigned char* units, int index) {
    std::uint16_t unit;
    std::memcpy(&unit, units + 2 * index, sizeof unit);
    return unit;
}

// One character of UTF-16 at units[index], never looking at or past count: a pair cut by the end
// of the key stays a lone unit.
std::uint32_t Utf16ReadChar(const unsigned char* units, int count, int& index) {
    const std::uint32_t unit = Utf16Unit(units, index++);
    if (IsHighSurrogate(unit) && index < count) {
        const std::uint32_t low = Utf16Unit(units, index);
        if (IsLowSurrogate(low)) {
            ++index;
            return CombineSurrogates(unit, low);
        }
    }
    return unit;
}

enum class TMatch { Match, NoMatch, NoWildcardMatch };

std::uint32_t PatternKey(const TUnicodePattern& description, std::uint32_t code) {
    return description.NoCase ? UnicodeCharKey(code) : code;
}

// NoWildcardMatch: the rest of the pattern matches no suffix of the text either, so an enclosing
// "%" need not try later positions. Without it, a few "%" in a pattern make the work exponential
// in the length of the text.
TMatch PatternCompare(const unsigned char* pattern, const unsigned char* text,
                      const TUnicodePattern& description, std::uint32_t escape) {
    std::uint32_t c;
    while ((c = Utf8ReadChar(pattern, nullptr, &pattern)) != 0) {
        if (c == description.MatchAll) {
            while ((c = Utf8ReadChar(pattern, nullptr, &pattern)) == description.MatchAll ||
                   c == description.MatchOne) {
                if (c == description.MatchOne && Utf8ReadChar(text, nullptr, &text) == 0)
                    return TMatch::NoWildcardMatch;
            }
            if (c == 0)
                return TMatch::Match;
            if (escape != 0 && c == escape) {
                c = Utf8ReadChar(pattern, nullptr, &pattern);
                if (c == 0)
                    return TMatch::NoWildcardMatch;
            }
            const std::uint32_t key = PatternKey(description, c);
            std::uint32_t c2;
            while ((c2 = Utf8ReadChar(text, nullptr, &text)) != 0) {
                if (PatternKey(description, c2) != key)
                    continue;
                const TMatch rest = PatternCompare(pattern, text, description, escape);
                if (rest != TMatch::NoMatch)
                    return rest;
            }
            return TMatch::NoWildcardMatch;
        }
        if (c == description.MatchOne) {
            if (Utf8ReadChar(text, nullptr, &text) == 0)
                return TMatch::NoMatch;
            continue;
        }
        if (escape != 0 && c == escape) {
            c = Utf8ReadChar(pattern, nullptr, &pattern);
            if (c == 0)
                return TMatch::NoMatch;
        }
        const std::uint32_t c2 = Utf8ReadChar(text, nullptr, &text);
        if (c2 == 0 || PatternKey(description, c2) != PatternKey(description, c))
            return TMatch::NoMatch;
    }
    return *text == 0 ? TMatch::Match : TMatch::NoMatch;
}

int CompareKeys(std::uint32_t key1, std::uint32_t key2) {
    return key1 < key2 ? -1 : key1 > key2 ? 1 : 0;
}

// Equal key sequences are ordered by their length, so that NOCASE stays one consistent order.
int CompareLengths(int length1, int length2) {
    return length1 < length2 ? -1 : length1 > length2 ? 1 : 0;
}

void UnicodeVersionFunction(sqlite3_context* context, int, sqlite3_value**) {
    sqlite3_result_text(context, "5.2.0.15", -1, SQLITE_STATIC);
}

// like(pattern, text [, escape]): SQLite hands the operands of X LIKE Y as like(Y, X).
void LikeFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const auto* description = static_cast<const TUnicodePattern*>(sqlite3_user_data(context));
    if (sqlite3_value_bytes(argv[0]) > LikePatternLimit) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    std::uint32_t escape = 0;
    if (argc == 3) {
        const unsigned char* escapeText = sqlite3_value_text(argv[2]);
        if (escapeText == nullptr)
            return;
        if (Utf8CharCount(escapeText, -1) != 1) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = Utf8ReadChar(escapeText, nullptr, nullptr);
    }
    const unsigned char* pattern = sqlite3_value_text(argv[0]);
    const unsigned char* text = sqlite3_value_text(argv[1]);
    if (pattern == nullptr || text == nullptr)
        return;
    sqlite3_result_int(context, UnicodePatternCompare(pattern, text, *description, escape));
}

using TCaseMap = std::uint32_t (*)(std::uint32_t);

// A zero-terminated copy of the argument as UTF-16 in machine byte order, made with SQLite's
// allocator; units receives the number of units before the first zero unit. Null after an error.
std::uint16_t* Utf16Copy(sqlite3_context* context, sqlite3_value* value, sqlite3_uint64& units) {
    const void* text = sqlite3_value_text16(value);
    const int bytes = sqlite3_value_bytes16(value);
    if (text == nullptr) {
        sqlite3_result_error_nomem(context);
        return nullptr;
    }
    const sqlite3_uint64 count = static_cast<sqlite3_uint64>(bytes) / 2;
    auto* copy = static_cast<std::uint16_t*>(UnicodeSqlMalloc(context, (count + 1) * 2));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, count * 2);
    copy[count] = 0;
    units = 0;
    while (copy[units] != 0)
        ++units;
    return copy;
}

// Hands a UTF-16 result back as UTF-8 and frees the UTF-16 text. Not as UTF-16: SQLite takes a
// leading U+FEFF of a UTF-16 result for a byte-order mark and drops it, and a name that begins
// with one would then filter and sort as if it were not there. A unit of a broken surrogate
// pair becomes U+FFFD, as SQLite itself reads it from UTF-8.
void ResultAsUtf8(sqlite3_context* context, std::uint16_t* text, sqlite3_uint64 units) {
    // At most three bytes per unit: a pair of units makes four.
    auto* out = static_cast<unsigned char*>(UnicodeSqlMalloc(context, units * 3 + 1));
    if (out == nullptr) {
        sqlite3_free(text);
        return;
    }
    sqlite3_uint64 bytes = 0;
    for (sqlite3_uint64 i = 0; i < units;) {
        std::uint32_t c = text[i++];
        if (IsHighSurrogate(c) && i < units && IsLowSurrogate(text[i]))
            c = CombineSurrogates(c, text[i++]);
        else if (IsHighSurrogate(c) || IsLowSurrogate(c))
            c = ReplacementCharacter;
        if (c < 0x80) {
            out[bytes++] = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            out[bytes++] = static_cast<unsigned char>(0xC0 | (c >> 6));
            out[bytes++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[bytes++] = static_cast<unsigned char>(0xE0 | (c >> 12));
            out[bytes++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            out[bytes++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            out[bytes++] = static_cast<unsigned char>(0xF0 | (c >> 18));
            out[bytes++] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            out[bytes++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            out[bytes++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    sqlite3_free(text);
    sqlite3_result_text64(context, reinterpret_cast<const char*>(out), bytes, sqlite3_free, SQLITE_UTF8);
}

// fold, lower, upper, title: unit by unit, so surrogates (no mapping) leave characters beyond
// U+FFFF as they are.
void CaseMapFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const auto map = reinterpret_cast<TCaseMap>(sqlite3_user_data(context));
    if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    sqlite3_uint64 units = 0;
    std::uint16_t* copy = Utf16Copy(context, argv[0], units);
    if (copy == nullptr)
        return;
    for (sqlite3_uint64 i = 0; i < units; ++i)
        copy[i] = static_cast<std::uint16_t>(map(copy[i]));
    ResultAsUtf8(context, copy, units);
}

void UnaccentFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    sqlite3_uint64 units = 0;
    std::uint16_t* copy = Utf16Copy(context, argv[0], units);
    if (copy == nullptr)
        return;
    sqlite3_uint64 total = 0;
    for (sqlite3_uint64 i = 0; i < units; ++i) {
        int count = 0;
        UnicodeUnaccentLookup(copy[i], &count, nullptr);
        total += count > 0 ? count : 1;
    }
    if (total > units) {
        auto* grown = static_cast<std::uint16_t*>(UnicodeSqlRealloc(context, copy, (total + 1) * 2));
        if (grown == nullptr) {
            sqlite3_free(copy);
            return;
        }
        copy = grown;
    }
    // Filled from the end: every unit is read before its place can be overwritten.
    copy[total] = 0;
    sqlite3_uint64 out = total;
    for (sqlite3_uint64 i = units; i-- > 0;) {
        int count = 0;
        const std::uint16_t* values = nullptr;
        UnicodeUnaccentLookup(copy[i], &count, &values);
        if (count == 0) {
            copy[--out] = copy[i];
        } else {
            out -= count;
            std::memcpy(copy + out, values, count * sizeof *values);
        }
    }
    ResultAsUtf8(context, copy, total);
}

} // namespace

int UnicodeSqlInit(sqlite3* db, char**, const sqlite3_api_routines*) {
    using TFunction = void (*)(sqlite3_context*, int, sqlite3_value**);
    struct TRegistration {
        const char* Name;
        int Arguments;
        const void* UserData;
        TFunction Function;
    };
    const TRegistration functions[] = {
        {"unicode_version", 0, nullptr, UnicodeVersionFunction},
        {"like", 2, &LikePattern, LikeFunction},
        {"like", 3, &LikePattern, LikeFunction},
        {"fold", 1, reinterpret_cast<const void*>(&UnicodeFold), CaseMapFunction},
        {"lower", 1, reinterpret_cast<const void*>(&UnicodeLower), CaseMapFunction},
        {"upper", 1, reinterpret_cast<const void*>(&UnicodeUpper), CaseMapFunction},
        {"title", 1, reinterpret_cast<const void*>(&UnicodeTitle), CaseMapFunction},
        {"unaccent", 1, nullptr, UnaccentFunction},
    };
    for (const TRegistration& f : functions) {
        if (sqlite3_create_function(db, f.Name, f.Arguments, SQLITE_ANY, const_cast<void*>(f.UserData),
                                    f.Function, nullptr, nullptr) != SQLITE_OK)
            break;
    }
    // The collations are wanted even when a function could not be registered.
    sqlite3_create_collation(db, "NOCASE", SQLITE_UTF8, const_cast<int*>(&Utf8Representation),
                             UnicodeNoCaseCompare);
    return sqlite3_create_collation(db, "NOCASE", SQLITE_UTF16, const_cast<int*>(&Utf16Representation),
                                    UnicodeNoCaseCompare);
}

int UnicodeSqlAutoRegister() {
    return sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(&UnicodeSqlInit));
}

void UnicodeSqlAutoReset() {
    sqlite3_reset_auto_extension();
}

std::uint32_t UnicodeFold(std::uint32_t code) {
    return CaseMap(UnicodeFoldTable, code);
}
std::uint32_t UnicodeLower(std::uint32_t code) {
    return CaseMap(UnicodeLowerTable, code);
}
std::uint32_t UnicodeUpper(std::uint32_t code) {
    return CaseMap(UnicodeUpperTable, code);
}
std::uint32_t UnicodeTitle(std::uint32_t code) {
    return CaseMap(UnicodeTitleTable, code);
}

std::uint32_t UnicodeUnaccentLookup(std::uint32_t code, int* count, const std::uint16_t** values) {
    int n = 0;
    const std::uint16_t* entry = nullptr;
    if (code >= 0x80 && code <= 0xFFFF) {
        entry = TableEntry(UnicodeUnaccentTable, code, n);
        if (n == 1 && entry[0] == UnicodeTableUnchanged) {
            n = 0;
            entry = nullptr;
        }
    }
    if (count != nullptr)
        *count = n;
    if (values != nullptr)
        *values = entry;
    return n > 0 ? entry[0] : code;
}

std::uint32_t UnicodeCharKey(std::uint32_t code) {
    if (code > 0xFFFF)
        return code; // beyond the tables a character stands for itself
    int count = 0;
    const std::uint16_t* values = nullptr;
    const std::uint32_t first = UnicodeUnaccentLookup(code, &count, &values);
    // A few compatibility ideographs decompose beyond U+FFFF: their key is that whole character.
    if (count >= 2 && IsHighSurrogate(values[0]) && IsLowSurrogate(values[1]))
        return CombineSurrogates(values[0], values[1]);
    return UnicodeFold(first);
}

std::uint32_t Utf8ReadChar(const unsigned char* text, const unsigned char* end, const unsigned char** next) {
    std::uint32_t c = *text++;
    if (c >= 0xC0) {
        // The lead byte keeps 5, 4, 3, 2, 1 or 0 bits; continuation bytes add 6 bits each for as
        // long as they come. Unsigned, so that an endless run only wraps.
        c = c < 0xE0   ? c & 0x1F
            : c < 0xF0 ? c & 0x0F
            : c < 0xF8 ? c & 0x07
            : c < 0xFC ? c & 0x03
            : c < 0xFE ? c & 0x01
                       : 0;
        while ((end == nullptr || text < end) && (*text & 0xC0) == 0x80)
            c = (c << 6) + (*text++ & 0x3F);
        // Overlong forms, surrogates, non-characters and values beyond Unicode.
        if (c < 0x80 || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF)
            c = ReplacementCharacter;
    }
    if (next != nullptr)
        *next = text;
    return c;
}

int Utf8CharCount(const unsigned char* text, int byteLimit) {
    const unsigned char* end = byteLimit < 0 ? nullptr : text + byteLimit;
    int count = 0;
    while ((end == nullptr || text < end) && *text != 0) {
        Utf8ReadChar(text, end, &text);
        ++count;
    }
    return count;
}

int UnicodePatternCompare(const unsigned char* pattern, const unsigned char* text,
                          const TUnicodePattern& description, std::uint32_t escape) {
    return PatternCompare(pattern, text, description, escape) == TMatch::Match ? 1 : 0;
}

int UnicodeNoCaseCompare(void* representation, int length1, const void* key1, int length2, const void* key2) {
    return *static_cast<const int*>(representation) == SQLITE_UTF8
               ? UnicodeNoCaseCompare8(length1, key1, length2, key2)
               : UnicodeNoCaseCompare16(length1, key1, length2, key2);
}

// The whole key sequences decide, a proper prefix first; equal sequences by their byte length.
int UnicodeNoCaseCompare8(int length1, const void* key1, int length2, const void* key2) {
    const auto* p1 = static_cast<const unsigned char*>(key1);
    const auto* p2 = static_cast<const unsigned char*>(key2);
    const unsigned char* end1 = p1 + length1;
    const unsigned char* end2 = p2 + length2;
    while (p1 < end1 && p2 < end2) {
        const int order = CompareKeys(UnicodeCharKey(Utf8ReadChar(p1, end1, &p1)),
                                      UnicodeCharKey(Utf8ReadChar(p2, end2, &p2)));
        if (order != 0)
            return order;
    }
    if (p1 < end1)
        return 1;
    if (p2 < end2)
        return -1;
    return CompareLengths(length1, length2);
}

int UnicodeNoCaseCompare16(int length1, const void* key1, int length2, const void* key2) {
    const auto* units1 = static_cast<const unsigned char*>(key1);
    const auto* units2 = static_cast<const unsigned char*>(key2);
    const int count1 = length1 / 2;
    const int count2 = length2 / 2;
    int i1 = 0;
    int i2 = 0;
    while (i1 < count1 && i2 < count2) {
        const int order = CompareKeys(UnicodeCharKey(Utf16ReadChar(units1, count1, i1)),
                                      UnicodeCharKey(Utf16ReadChar(units2, count2, i2)));
        if (order != 0)
            return order;
    }
    if (i1 < count1)
        return 1;
    if (i2 < count2)
        return -1;
    return CompareLengths(count1, count2);
}

void* UnicodeSqlMalloc(sqlite3_context* context, sqlite3_uint64 size) {
    void* memory = sqlite3_malloc64(size);
    if (memory == nullptr && size > 0)
        sqlite3_result_error_nomem(context);
    return memory;
}

void* UnicodeSqlRealloc(sqlite3_context* context, void* memory, sqlite3_uint64 size) {
    void* grown = sqlite3_realloc64(memory, size);
    if (grown == nullptr && size > 0)
        sqlite3_result_error_nomem(context);
    return grown;
}

} // namespace RyFile
