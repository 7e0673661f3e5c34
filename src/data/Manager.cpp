#include "data/Manager.h"

#include "core/System.h"
#include "data/DbSessions.h"
#include "file/DbSqlite.h"
#include "file/Parameters.h"
#include "platform/SecretStore.h"

namespace Data {

namespace {

TManager* TheInstance = nullptr;

} // namespace

TManager* TManager::Instance() {
    if (!TheInstance)
        TheInstance = new TManager; // a throwing constructor frees the object itself
    return TheInstance;
}

void TManager::DeleteInstance() {
    delete TheInstance;
    TheInstance = nullptr;
}

TManager::TManager() : FDatabase(new RyFile::TDbSqlite), FSessions(new TDbSessions) {
    // Exactly this file: a "|" in the start-up directory's name is part of the path.
    const UnicodeString path = RySystem::GetStartupDirectory() + QStringLiteral("data.db");
    const bool existed = RySystem::IsExistingFile(path);
    FDatabase->ConnectFile(path, true);
    // Without a desktop keyring the loggers' personal codes are kept in this file: a new one is
    // readable by its owner only, before anything is stored in it. An existing file keeps the
    // mode its owner chose.
    if (!existed)
        Platform::RestrictToOwner(path);
    FSessions->Open(FDatabase.get(), RyFile::TDbList::dmWholeTable);
}

TManager::~TManager() {
    FSessions->Open(nullptr, RyFile::TDbList::dmNoCache);
    FSections.clear();
    FSessions.reset();
    FDatabase.reset();
}

TDbSessions* TManager::GetDbSessions() {
    return FSessions.get();
}

RyFile::TParameters* TManager::GetParameters(const UnicodeString& section) {
    const auto found = FSections.find(section);
    if (found != FSections.end())
        return found->second.Get();
    Ry::TPtr<RyFile::TParameters> parameters(new RyFile::TParameters(QStringLiteral("TPARAMETERS"), section));
    parameters->SetFile(FDatabase.get(), RyFile::TParameters::cmOnLoad);
    FSections.emplace(section, parameters);
    return parameters.Get();
}

} // namespace Data
