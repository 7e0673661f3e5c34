#pragma once

#include "platform/UnicodeString.h"

namespace Platform {

enum class TSecretResult {
    Done,    // read, written or removed
    Missing, // the store answers but holds nothing under the key
    NoStore, // no store answers: the caller keeps the secret its own way
};

// The desktop's secret store (the Secret Service of the session bus): texts kept per key for
// this user, out of the program's files. Every call blocks until the store answers.
class TSecretStore {
public:
    virtual TSecretResult Read(const UnicodeString& key, UnicodeString& value) = 0;
    virtual TSecretResult Write(const UnicodeString& key, const UnicodeString& value) = 0;
    // Missing when there was nothing to remove.
    virtual TSecretResult Remove(const UnicodeString& key) = 0;

protected:
    ~TSecretStore() = default;
};

// Installs a store (nullptr for the system's) and returns the one it replaces.
TSecretStore* SetSecretStore(TSecretStore* store);

// The calls of the installed store, else of the system's; without one, NoStore.
TSecretResult ReadSecret(const UnicodeString& key, UnicodeString& value);
TSecretResult WriteSecret(const UnicodeString& key, const UnicodeString& value);
TSecretResult RemoveSecret(const UnicodeString& key);

// Makes the file readable and writable by its owner only; false when it cannot.
bool RestrictToOwner(const UnicodeString& path);

} // namespace Platform
