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
    // A session's tables are read again too: the replay reads a lap's samples and track points
    // from them, and another file put at the path may hold other ones under the same key.
    for (TViewMap* views : {&FPoints, &FRecords})
        for (const auto& [session, view] : *views)
            if (Contains(session))
                view->OnExternUpdate();
}

bool TDbSessions::Follows(int session) {
    const auto current = [session](const TViewMap& views) {
        const auto found = views.find(session);
        return found == views.end() || found->second->IsCurrent();
    };
    return IsCurrent() && (!FLaps.Get() || FLaps->IsCurrent()) && current(FPoints) && current(FRecords);
}

bool TDbSessions::HoldsLap(int session, int lap) {
    if (session <= 0 || lap <= 0 || !Contains(session))
        return false;
    TDbLaps* laps = Laps();
    return laps->Contains(lap) && laps->GetValueAsInt(lap, TDbLaps::fSession) == session;
}

int TDbSessions::LapNumber(int lap) {
    TDbLaps* laps = Laps();
    int first = 0;
    int count = 0;
    laps->SessionRun(laps->GetValueAsInt(lap, TDbLaps::fSession), first, count);
    const Ry::TQuickFindList<int>& keys = laps->CidxList();
    for (int number = 1; number <= count; ++number)
        if (keys.GetRef(first + number - 1) == lap)
            return number;
    return 0;
}

} // namespace Data
