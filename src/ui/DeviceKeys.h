#pragma once

#include "core/List.h"
#include "platform/Exception.h"
#include "platform/UnicodeString.h"

#include <cstdint>

namespace RyFile {
class TParameters;
}

// What the program keeps per logger in the settings section "DEVICES": the personal code
// (key name + "_PC") and the start of the latest session seen on it (name + "_DT"). Where the
// desktop's secret store answers, the code lives there and "_PC" stays empty, only so that the
// logger stays known; elsewhere "_PC" holds the code in its stored form.
class TDeviceKeys {
public:
    static constexpr int MaxKeyLength = 32;

    // A save reads what is stored before it writes: the read failed, and nothing was written.
    class TReadFailure : public Exception {
    public:
        using Exception::Exception;
    };

    explicit TDeviceKeys(RyFile::TParameters& devices) : Devices(devices) {}

    // name + suffix cut to 32 characters; a name of 31 characters or more keeps name and
    // suffix whole, or the code and the date of that logger would share one key.
    static UnicodeString Key(const UnicodeString& name, const UnicodeString& suffix);
    // Every unit less one, in reverse order; DecodeCode undoes it.
    static UnicodeString EncodeCode(const UnicodeString& code);
    static UnicodeString DecodeCode(const UnicodeString& stored);

    // The loggers that have keys, each once, in the order of the section: a key's text before
    // its last "_", so that names holding "_" come back whole.
    Ry::TList<UnicodeString> KnownNames();

    UnicodeString LoadCode(const UnicodeString& name);
    // Writes only what changed; a code still kept in "_PC" moves to the secret store when one
    // answers. A failed read of what is stored throws TReadFailure, as in SaveLastDate.
    void SaveCode(const UnicodeString& name, const UnicodeString& code);
    std::int64_t LoadLastDate(const UnicodeString& name);
    // Writes only a date later than the stored one.
    void SaveLastDate(const UnicodeString& name, std::int64_t date);
    // Both keys and the code in the secret store.
    void Delete(const UnicodeString& name);

private:
    bool HasKey(const UnicodeString& ident);

    RyFile::TParameters& Devices;
};
