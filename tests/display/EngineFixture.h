#pragma once

#include "DbFixture.h"
#include "ManualTime.h"
#include "StoredCircuit.h"
#include "core/NotifyEventObserver.h"
#include "data/Manager.h"
#include "display/Engine.h"
#include "file/Parameters.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

// The engine on a "data.db" of its own in a temporary start-up folder, with manual time for
// the clock and the store's watch timers. The engine goes before the data manager, as at
// shut-down.
class EngineFixture : public ::testing::Test {
protected:
    ~EngineFixture() override {
        Display::TEngine::DeleteInstance();
        Data::TManager::DeleteInstance();
    }

    // Stores a synthetic session on the track and gives its lap ids in lap order.
    std::vector<int> StoreCircuit(const char* track, int laps = 6, int samplesPerLap = 60,
                                  bool gforce = false, const char* driver = "Synth") {
        Synthetic::TCircuit circuit;
        circuit.LapCount = laps;
        circuit.SamplesPerLap = samplesPerLap;
        circuit.Gforce = gforce;
        circuit.Track = track;
        circuit.Driver = driver;
        return Circuits.LapIds(Circuits.Store(circuit));
    }

    // Stores a session as a download gives it and gives its lap ids in lap order.
    std::vector<int> StoreDownload(Data::TSession session, Data::TSessionDownload body) {
        return Circuits.LapIds(Circuits.Sessions().InsertSession(session, body));
    }

    static Display::TEngine& Engine() { return *Display::TEngine::Instance(); }
    static RyFile::TParameters& Section(const UnicodeString& name) {
        return *Data::TManager::Instance()->GetParameters(name);
    }
    // A key as another program reads it from "data.db"; "none" when it is not stored.
    QString Stored(const QString& section, const QString& key) {
        TPeer peer(Circuits.Folder.PathOf("data.db"));
        return peer.Value("SELECT CVALUE FROM TPARAMETERS WHERE CSECTION='" + section + "' AND CIDENT='" +
                          key + "'");
    }
    // Every key of a section as another program reads it, each value quoted as stored: two
    // readings are equal only when the section's rows are byte for byte the same.
    QString StoredRows(const QString& section) {
        TPeer peer(Circuits.Folder.PathOf("data.db"));
        return peer.Value("SELECT group_concat(CIDENT || '=' || quote(CVALUE), ' ') FROM (SELECT CIDENT, "
                          "CVALUE FROM TPARAMETERS WHERE CSECTION='" +
                          section + "' ORDER BY CIDENT)");
    }

    // Another file put at the path of "data.db" while the program holds it open (a backup put
    // back): a copy of the file as it stands, changed by the statements, renamed over it, or
    // copied to its path after it was removed. False, with the failure added, when a step failed.
    bool PutChangedCopy(const QStringList& statements, bool removeFirst = false) {
        const QString dataDb = Circuits.Folder.PathOf("data.db");
        const QString copy = Circuits.Folder.PathOf("copy.db");
        QFile::remove(copy);
        if (!QFile::copy(dataDb, copy))
            return false;
        {
            TPeer peer(copy);
            for (const QString& sql : statements)
                if (peer.Exec(sql) != SQLITE_OK) {
                    ADD_FAILURE() << sql.toStdString();
                    return false;
                }
        }
        if (removeFirst)
            return QFile::remove(dataDb) && QFile::copy(copy, dataDb);
        return Platform::ReplaceFile(copy, dataDb) == 0;
    }

    TStoredCircuits Circuits;
    TManualTimers Timers;
    TScriptedRandom Random;
    TManualTime Time{1000000};
};

// The engine's four observables in one log, in the order they were told.
class TNotificationLog {
public:
    explicit TNotificationLog(Display::TEngine& engine)
        : Laps(Observer("laps", engine.GetLapsObservable())),
          Settings(Observer("settings", engine.GetSettingsObservable())),
          Frame(Observer("frame", engine.GetFrameObservable())),
          PlayState(Observer("play", engine.GetPlayStateObservable())) {}

    std::vector<std::string> Take() { return std::exchange(Log, {}); }

    std::vector<std::string> Log;

private:
    std::unique_ptr<Ry::TNotifyEventObserver> Observer(const char* name, Ry::TObservable& observable) {
        return std::make_unique<Ry::TNotifyEventObserver>([this, name](QObject*) { Log.emplace_back(name); },
                                                          &observable);
    }

    std::unique_ptr<Ry::TNotifyEventObserver> Laps, Settings, Frame, PlayState;
};
