// What another program stored, deleted or modified in the file since this view last looked.
#include "data/DbSessions.h"
#include "file/Db.h"

namespace Data {

TDbSessions::TSeen TDbSessions::Seen() const {
    const RyFile::TDb* database = Database();
    if (!database)
        return {};
    return {database->CachedUpdateCount(TableName()), database->CachedUpdateCount(LapsTableName())};
}

void TDbSessions::LookAtFile() {
    RyFile::TDb* database = Database();
    if (!database)
        return;
    // The watch step keeps its failures to itself, as a timer must; an action that went on
    // after a look that failed would act on what the views held before.
    database->UpdateCount(TableName());
    database->CheckUpdates(nullptr);
    Follow();
    DropViewsOfSessionsGone();
}

void TDbSessions::DropViewsOfSessionsGone() {
    // Dropped here, not while the watch tells its observers: a view's observer leaving the
    // list being told would make it pass over the next one.
    const auto gone = [this](const TViewMap::value_type& view) { return !Contains(view.first); };
    std::erase_if(FPoints, gone);
    std::erase_if(FRecords, gone);
}

void TDbSessions::Follow() {
    OnExternUpdate();
    if (FLaps.Get())
        FLaps->OnExternUpdate();
}

bool TDbSessions::HoldsLap(int session, int lap) {
    if (session <= 0 || lap <= 0 || !Contains(session))
        return false;
    TDbLaps* laps = Laps();
    return laps->Contains(lap) && laps->GetValueAsInt(lap, TDbLaps::fSession) == session;
}

} // namespace Data
