#pragma once

#include "DbFixture.h"
#include "ManualTime.h"
#include "SyntheticCircuit.h"
#include "data/DbSessions.h"

#include <QStringList>
#include <memory>

// A session table bound to "data.db" in a temporary folder as the data manager binds it, a
// peer connection to read what another program sees, and a synthetic circuit to store.
class SessionStoreFixture : public DbFixture {
protected:
    void SetUp() override {
        Open(Db);
        Sessions.Open(&Db, RyFile::TDbList::dmWholeTable);
        // Made after the file: opening a missing file through SQLite creates an empty one.
        PeerConnection = std::make_unique<TPeer>(PathOf("data.db"));
    }

    TPeer& Peer() { return *PeerConnection; }

    // The session table of another program on the file, or of the program's next start: on a
    // connection of its own.
    struct TOtherSessions {
        explicit TOtherSessions(SessionStoreFixture& fixture) {
            fixture.Open(Db);
            Sessions.Open(&Db, RyFile::TDbList::dmWholeTable);
        }
        RyFile::TDbSqlite Db;
        Data::TDbSessions Sessions;
    };

    // The circuit's body with g-force and 11 track points of which some are empty.
    static Synthetic::TCircuit Circuit(int laps = 3, int samplesPerLap = 40) {
        Synthetic::TCircuit circuit;
        circuit.LapCount = laps;
        circuit.SamplesPerLap = samplesPerLap;
        circuit.Gforce = true;
        return circuit;
    }

    // The texts of one query's rows, each row's columns joined by "|".
    QStringList Rows(const QString& sql) {
        QStringList rows;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(Peer().Db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(Peer().Db))};
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList columns;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                columns << QString::fromUtf8(text ? text : "");
            }
            rows << columns.join(u'|');
        }
        sqlite3_finalize(statement);
        return rows;
    }

    // Everything a store could change: the schema, the rows of every table and the counters.
    QStringList Snapshot() {
        QStringList all = Rows("SELECT type, name, sql FROM sqlite_master ORDER BY name");
        for (const QString& table : Rows("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"))
            all << table + ": " + Rows("SELECT * FROM " + table + " ORDER BY 1").join(u';');
        return all;
    }

    TManualTime Time;
    RyFile::TDbSqlite Db;
    Data::TDbSessions Sessions;
    std::unique_ptr<TPeer> PeerConnection;
};
