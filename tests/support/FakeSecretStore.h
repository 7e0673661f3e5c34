/*
 * Stands in for the platform's secret store while the object lives, installed by its seam scope.
 * Reads, writes and removals go to an in-memory map keyed by name. With Answers false, all three
 * calls report NoStore and leave the map alone.
 */
#pragma once

#include "SeamScope.h"
#include "platform/SecretStore.h"

#include <QString>
#include <map>

// A secret store without a keyring, installed for the test's scope: it keeps the secrets in
// memory, or plays a desktop where no store answers (Answers false).
class TFakeSecretStore : public Platform::TSecretStore {
public:
    explicit TFakeSecretStore(bool answers = true) : Answers(answers) {}

    Platform::TSecretResult Read(const UnicodeString& key, UnicodeString& value) override {
        // Reads and Writes count every call, including those refused with NoStore. Remove is not
        // counted.
        ++Reads;
        if (!Answers)
            return Platform::TSecretResult::NoStore;
        const auto found = Secrets.find(key);
        if (found == Secrets.end())
            return Platform::TSecretResult::Missing;
        value = found->second;
        return Platform::TSecretResult::Done;
    }
    Platform::TSecretResult Write(const UnicodeString& key, const UnicodeString& value) override {
        ++Writes;
        if (!Answers)
            return Platform::TSecretResult::NoStore;
        // A second write of the same key replaces its value.
        Secrets[key] = value;
        return Platform::TSecretResult::Done;
    }
    Platform::TSecretResult Remove(const UnicodeString& key) override {
        if (!Answers)
            return Platform::TSecretResult::NoStore;
        return Secrets.erase(key) > 0 ? Platform::TSecretResult::Done : Platform::TSecretResult::Missing;
    }

    bool Answers;
    std::map<UnicodeString, UnicodeString> Secrets;
    int Reads = 0;
    int Writes = 0;

private:
    TSeamScope<Platform::TSecretStore> FScope{Platform::SetSecretStore, this};
};
