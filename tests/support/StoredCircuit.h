#pragma once

#include "StartupFolder.h"
#include "SyntheticCircuit.h"
#include "data/DbSessions.h"
#include "data/Manager.h"

#include <vector>

// A temporary start-up folder whose "data.db" receives synthetic circuits through the data
// manager's session store, as a download stores them. The manager goes with the fixture.
class TStoredCircuits {
public:
    TStoredCircuits() = default;
    ~TStoredCircuits() { Data::TManager::DeleteInstance(); }
    TStoredCircuits(const TStoredCircuits&) = delete;
    TStoredCircuits& operator=(const TStoredCircuits&) = delete;

    Data::TDbSessions& Sessions() { return *Data::TManager::Instance()->GetDbSessions(); }

    // Stores the circuit (its period, points and laps as set) and returns the session key.
    // Each circuit stored starts an hour after the one before, so that starts never collide.
    int Store(const Synthetic::TCircuit& circuit) {
        Data::TSession session = circuit.Session();
        session.DateTime = session.DateTime + TTimeValue(Stored++ * 3600 * TTimeValue::OneSecond);
        Data::TSessionDownload body = circuit.Download();
        return Sessions().InsertSession(session, body);
    }

    // The lap keys of a stored session, in lap order.
    std::vector<int> LapIds(int session) {
        Ry::TList<Data::TLap> laps;
        Sessions().LoadLaps(session, laps);
        std::vector<int> ids;
        for (int i = 1; i <= laps.Count(); ++i)
            ids.push_back(laps.GetRef(i).Id);
        return ids;
    }

    TStartupFolder Folder;

private:
    int Stored = 0;
};
