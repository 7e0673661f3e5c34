/*
 * Keeps each logger's access code and last session date in Devices, under keys of name plus
 * suffix. The code goes to the platform secret store when one takes it, with an empty Devices
 * entry keeping the logger known; otherwise EncodeCode's form goes into Devices. Each save first
 * reads the current value through ReadBeforeSave, so a failed read surfaces as TReadFailure before
 * anything is written.
 */
#include "ui/DeviceKeys.h"

#include "core/Numbers.h"
#include "core/System.h"
#include "file/FileException.h"
#include "file/Parameters.h"
#include "platform/SecretStore.h"

#include <algorithm>

namespace {

const QString CodeSuffix = QStringLiteral("_PC");
const QString DateSuffix = QStringLiteral("_DT");

// The secret store's entry of a logger's code.
UnicodeString SecretKey(const UnicodeString& name) {
    return QStringLiteral("DEVICES/") + TDeviceKeys::Key(name, CodeSuffix);
}

// Runs the read that a save starts with: its failure is told as the read's.
template <typename TRead> auto ReadBeforeSave(TRead read) {
    try {
        return read();
    } catch (const RyFile::TFileMoved&) {
        // Neither a read nor a write of its own: data.db is no longer there to be read.
        throw;
    } catch (const Exception& e) {
        // Only the message is kept; the caller sees a read failure rather than a save failure.
        throw TDeviceKeys::TReadFailure(e.Message());
    }
}

} // namespace

UnicodeString TDeviceKeys::Key(const UnicodeString& name, const UnicodeString& suffix) {
    // A name of MaxKeyLength - 1 units or more keeps its whole suffix. A shorter one has name and
    // suffix cut together to MaxKeyLength.
    if (name.size() >= MaxKeyLength - 1)
        return name + suffix;
    return (name + suffix).left(MaxKeyLength);
}

UnicodeString TDeviceKeys::EncodeCode(const UnicodeString& code) {
    UnicodeString stored;
    stored.reserve(code.size());
    // Reverses the units and lowers each by one, so "ab" is stored as "a`". DecodeCode reverses
    // them and raises each back.
    for (auto unit = code.crbegin(); unit != code.crend(); ++unit)
        stored += QChar(static_cast<char16_t>(unit->unicode() - 1));
    return stored;
}

UnicodeString TDeviceKeys::DecodeCode(const UnicodeString& stored) {
    UnicodeString code;
    code.reserve(stored.size());
    for (auto unit = stored.crbegin(); unit != stored.crend(); ++unit)
        code += QChar(static_cast<char16_t>(unit->unicode() + 1));
    return code;
}

Ry::TList<UnicodeString> TDeviceKeys::KnownNames() {
    Ry::TList<UnicodeString> idents;
    Devices.GetParamList(idents);
    Ry::TList<UnicodeString> names;
    // Indices run from 1. Each entry loses everything from its last underscore, so Kart_PC and
    // Kart_DT both give Kart, listed once in first-seen order.
    for (int i = 1; i <= idents.Count(); ++i) {
        const UnicodeString& ident = idents.GetRef(i);
        const qsizetype cut = ident.lastIndexOf(u'_');
        const UnicodeString name = cut < 0 ? ident : ident.left(cut);
        bool known = false;
        for (int j = 1; j <= names.Count() && !known; ++j)
            known = names.GetRef(j) == name;
        if (!known)
            names.Add(name);
    }
    return names;
}

bool TDeviceKeys::HasKey(const UnicodeString& ident) {
    Ry::TList<UnicodeString> idents;
    Devices.GetParamList(idents);
    for (int i = 1; i <= idents.Count(); ++i)
        if (idents.GetRef(i) == ident)
            return true;
    return false;
}

UnicodeString TDeviceKeys::LoadCode(const UnicodeString& name) {
    UnicodeString secret;
    // The secret store comes first; failing that, the decoded Devices value, which is empty when
    // there is none.
    if (Platform::ReadSecret(SecretKey(name), secret) == Platform::TSecretResult::Done)
        return secret;
    return DecodeCode(Devices.GetValue(Key(name, CodeSuffix), QString()));
}

void TDeviceKeys::SaveCode(const UnicodeString& name, const UnicodeString& code) {
    const UnicodeString ident = Key(name, CodeSuffix);
    const UnicodeString stored = ReadBeforeSave([&] { return Devices.GetValue(ident, QString()); });
    UnicodeString secret;
    const Platform::TSecretResult held = Platform::ReadSecret(SecretKey(name), secret);
    // A store that already holds this code is not rewritten. With no store at all, the code goes
    // to Devices.
    bool inStore = held == Platform::TSecretResult::Done && secret == code;
    if (!inStore && held != Platform::TSecretResult::NoStore)
        inStore = Platform::WriteSecret(SecretKey(name), code) == Platform::TSecretResult::Done;
    if (inStore) {
        // The empty value keeps the logger among the known ones.
        if (!stored.isEmpty() || !ReadBeforeSave([&] { return HasKey(ident); }))
            Devices.SetValue(ident, QString());
        return;
    }
    const UnicodeString encoded = EncodeCode(code);
    // No write when the same encoding is already there.
    if (encoded != stored)
        Devices.SetValue(ident, encoded);
    // The code then lies in "data.db" barely disguised: only its owner may read the file.
    if (!encoded.isEmpty())
        Platform::RestrictToOwner(RySystem::GetStartupDirectory() + QStringLiteral("data.db"));
}

std::int64_t TDeviceKeys::LoadLastDate(const UnicodeString& name) {
    return Devices.GetValueAsInt64(Key(name, DateSuffix), 0);
}

void TDeviceKeys::SaveLastDate(const UnicodeString& name, std::int64_t date) {
    const UnicodeString ident = Key(name, DateSuffix);
    // Past the cache: another program that saw a later session on this logger since keeps it.
    std::int64_t stored = 0;
    // A value that does not parse counts as 0. Example: stored 500 and date 480, so nothing is
    // written.
    if (!TryStrToInt64(ReadBeforeSave([&] { return Devices.GetValue(ident, QString()); }), stored))
        stored = 0;
    if (stored >= date)
        return;
    Devices.SetValueAsInt64(ident, date);
}

void TDeviceKeys::Delete(const UnicodeString& name) {
    // Both entries and the secret go, under the keys Key and SecretKey build for this name.
    Devices.Delete(Key(name, CodeSuffix));
    Devices.Delete(Key(name, DateSuffix));
    Platform::RemoveSecret(SecretKey(name));
}
