#include "data/Manager.h"

#include "core/System.h"
#include "data/DbSessions.h"
#include "file/DbSqlite.h"
#include "file/DbSqliteOpening.h"
#include "file/Parameters.h"
#include "platform/SecretStore.h"

namespace Data {

namespace {

TManager* TheInstance = nullptr;
std::unique_ptr<RyFile::TDbSqliteOpening> Ahead;

// Exactly this file: a "|" in the start-up directory's name is part of the path.
UnicodeString DataFilePath() {
    return RySystem::GetStartupDirectory() + QStringLiteral("data.db");
}

} // namespace

TManager* TManager::Instance() {
    if (!TheInstance)
        TheInstance = new TManager(std::move(Ahead)); // a throwing constructor frees the object itself
    return TheInstance;
}

void TManager::DeleteInstance() {
    delete TheInstance;
    TheInstance = nullptr;
    Ahead.reset();
}

void TManager::OpenAhead() {
    if (!TheInstance && !Ahead)
        Ahead = std::make_unique<RyFile::TDbSqliteOpening>(DataFilePath());
}

TManager::TManager(std::unique_ptr<RyFile::TDbSqliteOpening> ahead)
    : FDatabase(new RyFile::TDbSqlite), FSessions(new TDbSessions) {
    const UnicodeString path = DataFilePath();
    const bool existed = RySystem::IsExistingFile(path);
    // The start-up directory is captured once: an opening made ahead is for this very path.
    if (ahead && ahead->Path() == path)
        FDatabase->ConnectOpened(*ahead, true);
    else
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

UnicodeString TManager::WriteProblem() {
    return FDatabase->WriteProblem();
}

UnicodeString TManager::TakeDataFileNotice() {
    switch (FDatabase->TakeFollowed()) {
    case RyFile::TDbSqlite::TFollowed::Replaced:
        return QStringLiteral("data.db was replaced by another file while the program ran: the program "
                              "now uses that file.");
    case RyFile::TDbSqlite::TFollowed::Created:
        return QStringLiteral("data.db was removed while the program ran: a new, empty data.db was made "
                              "in its place, and the program stores its sessions there.");
    case RyFile::TDbSqlite::TFollowed::Nothing:
        break;
    }
    return {};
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
