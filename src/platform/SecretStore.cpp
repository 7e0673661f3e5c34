#include "platform/SecretStore.h"

#include "platform/Seam.h"

#include <QFile>
#include <sys/stat.h>

#ifdef TARVEX_HAVE_QTKEYCHAIN
#include <QEventLoop>
#include <qt6keychain/keychain.h>
#endif

namespace {

Platform::TSeam<Platform::TSecretStore> InstalledSecretStore;

#ifdef TARVEX_HAVE_QTKEYCHAIN

// The secrets live under this service name in the user's keyring.
const QString ServiceName = QStringLiteral("TARVEX");

Platform::TSecretResult ResultOf(const QKeychain::Job& job) {
    switch (job.error()) {
    case QKeychain::NoError:
        return Platform::TSecretResult::Done;
    case QKeychain::EntryNotFound:
        return Platform::TSecretResult::Missing;
    default:
        // No keyring daemon, a locked or refused keyring: the caller falls back.
        return Platform::TSecretResult::NoStore;
    }
}

// Runs a job to its end: the keyring answers over D-Bus, which needs an event loop of its own.
void RunJob(QKeychain::Job& job) {
    job.setAutoDelete(false);
    // Never the plain-text file that the library offers when no keyring answers.
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    // A job that fails at once may finish inside start.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

Platform::TSecretResult SystemRead(const UnicodeString& key, UnicodeString& value) {
    QKeychain::ReadPasswordJob job(ServiceName);
    job.setKey(key);
    RunJob(job);
    const Platform::TSecretResult result = ResultOf(job);
    if (result == Platform::TSecretResult::Done)
        value = job.textData();
    return result;
}

Platform::TSecretResult SystemWrite(const UnicodeString& key, const UnicodeString& value) {
    QKeychain::WritePasswordJob job(ServiceName);
    job.setKey(key);
    job.setTextData(value);
    RunJob(job);
    return ResultOf(job);
}

Platform::TSecretResult SystemRemove(const UnicodeString& key) {
    QKeychain::DeletePasswordJob job(ServiceName);
    job.setKey(key);
    RunJob(job);
    return ResultOf(job);
}

#else

// Built without a keyring library: no store answers.
Platform::TSecretResult SystemRead(const UnicodeString&, UnicodeString&) {
    return Platform::TSecretResult::NoStore;
}
Platform::TSecretResult SystemWrite(const UnicodeString&, const UnicodeString&) {
    return Platform::TSecretResult::NoStore;
}
Platform::TSecretResult SystemRemove(const UnicodeString&) {
    return Platform::TSecretResult::NoStore;
}

#endif

} // namespace

namespace Platform {

TSecretStore* SetSecretStore(TSecretStore* store) {
    return InstalledSecretStore.Set(store);
}

TSecretResult ReadSecret(const UnicodeString& key, UnicodeString& value) {
    if (TSecretStore* store = InstalledSecretStore.Get())
        return store->Read(key, value);
    return SystemRead(key, value);
}

TSecretResult WriteSecret(const UnicodeString& key, const UnicodeString& value) {
    if (TSecretStore* store = InstalledSecretStore.Get())
        return store->Write(key, value);
    return SystemWrite(key, value);
}

TSecretResult RemoveSecret(const UnicodeString& key) {
    if (TSecretStore* store = InstalledSecretStore.Get())
        return store->Remove(key);
    return SystemRemove(key);
}

bool RestrictToOwner(const UnicodeString& path) {
    return ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR) == 0;
}

} // namespace Platform
