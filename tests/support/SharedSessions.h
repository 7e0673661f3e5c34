#pragma once

#include "PeerConnection.h"
#include "SecondProgram.h"
#include "SyntheticCircuit.h"
#include "data/DbSessions.h"
#include "file/DbSqlite.h"
#include "platform/Exception.h"

#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

// Sessions stored into one file by programs of their own (TSecondProgram), and what the file
// holds of them afterwards, read through a fresh connection as the next program start reads it.
namespace SharedSessions {

// The small circuit of every short session; its sessions are told apart by their start.
inline Synthetic::TCircuit ShortCircuit() {
    Synthetic::TCircuit circuit;
    circuit.LapCount = 2;
    circuit.SamplesPerLap = 8;
    circuit.Gforce = true;
    return circuit;
}

// The circuit's session, starting mark microseconds after the circuit's own start.
inline Data::TSession SessionAt(const Synthetic::TCircuit& circuit, std::int64_t mark) {
    Data::TSession session = circuit.Session();
    session.DateTime = session.DateTime + TTimeValue(mark);
    return session;
}

// What a store does with a session: the program's store, the download tool's, ...
using TStore = std::function<void(Data::TSession& session, Data::TSessionDownload& body)>;

// In a second program: stores short sessions, marked firstMark, firstMark + 1, ..., one right
// after another (pauseMs apart) as long as keepGoing says so, telling "stored M" or
// "failed M: message" for each.
inline int StoreWhile(TSecondProgram& self, const TStore& store, std::int64_t firstMark,
                      const std::function<bool()>& keepGoing, int pauseMs = 0) {
    const Synthetic::TCircuit circuit = ShortCircuit();
    for (std::int64_t mark = firstMark; keepGoing(); ++mark) {
        Data::TSession session = SessionAt(circuit, mark);
        Data::TSessionDownload body = circuit.Download();
        try {
            store(session, body);
            self.Tell(QStringLiteral("stored %1").arg(mark));
        } catch (const Exception& e) {
            self.Tell(QStringLiteral("failed %1: %2").arg(mark).arg(e.Message()));
        }
        if (pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return 0;
}

// keepGoing for StoreWhile: true for the given time from the first call on.
inline std::function<bool()> For(std::chrono::milliseconds time) {
    auto until = std::make_shared<std::chrono::steady_clock::time_point>();
    return [until, time] {
        const auto now = std::chrono::steady_clock::now();
        if (*until == std::chrono::steady_clock::time_point())
            *until = now + time;
        return now < *until;
    };
}

// What the programs told.
struct TTold {
    std::vector<std::int64_t> Stored;
    std::vector<std::int64_t> Failed;
    // The failures' lines and every line that is neither.
    QStringList Other;
};

inline void Collect(const QStringList& lines, TTold& told) {
    for (const QString& line : lines) {
        const QString mark = line.section(u' ', 1, 1).section(u':', 0, 0);
        if (line.startsWith(QStringLiteral("stored ")))
            told.Stored.push_back(mark.toLongLong());
        else if (line.startsWith(QStringLiteral("failed ")))
            told.Failed.push_back(mark.toLongLong());
        if (!line.startsWith(QStringLiteral("stored ")))
            told.Other << line;
    }
}

// What differs between the session of that key as the file holds it and the session and body
// that were stored; empty when it is whole.
inline QStringList Differences(Data::TDbSessions& sessions, int key, const Data::TSession& expected,
                               const Data::TSessionDownload& body) {
    QStringList differences;
    const auto check = [&](bool same, const QString& what) {
        if (!same)
            differences << what;
    };
    Data::TSession session;
    sessions.LoadSession(key, session);
    check(session.DateTime == expected.DateTime && session.Driver == expected.Driver &&
              session.Track == expected.Track && session.LapCount == expected.LapCount,
          QStringLiteral("session row"));
    const auto same = [](const Data::TGpsCoordinate& a, const Data::TGpsCoordinate& b) {
        return a.Latitude == b.Latitude && a.Longitude == b.Longitude && a.Altitude == b.Altitude &&
               a.Speed == b.Speed && a.Gforce.X == b.Gforce.X && a.Gforce.Y == b.Gforce.Y &&
               a.Gforce.Z == b.Gforce.Z;
    };
    Data::TGpsCoordinate points[11];
    sessions.LoadTrackPoints(key, points);
    for (int i = 0; i < 11; ++i)
        check(same(points[i], body.Points[i]), QStringLiteral("track point %1").arg(i));
    Ry::TList<Data::TGpsCoordinate> records;
    sessions.LoadRecords(key, records);
    check(records.Count() == body.Records.Count(),
          QStringLiteral("%1 samples of %2").arg(records.Count()).arg(body.Records.Count()));
    for (int i = 1; i <= records.Count() && i <= body.Records.Count(); ++i)
        if (!same(records.GetRef(i), body.Records.GetRef(i))) {
            differences << QStringLiteral("sample %1").arg(i);
            break;
        }
    Ry::TList<Data::TLap> laps;
    sessions.LoadLaps(key, laps);
    check(laps.Count() == body.Laps.Count(),
          QStringLiteral("%1 laps of %2").arg(laps.Count()).arg(body.Laps.Count()));
    for (int i = 1; i <= laps.Count() && i <= body.Laps.Count(); ++i) {
        const Data::TLap& a = laps.GetRef(i);
        const Data::TLap& b = body.Laps.GetRef(i);
        check(a.Session == key && a.Start == b.Start && a.End == b.End && a.Time == b.Time,
              QStringLiteral("lap %1").arg(i));
    }
    return differences;
}

// What is wrong with the file after the programs told what they did: its integrity, a session
// told stored that is missing or not whole, a session told failed that is in it. Read through
// a connection of its own.
inline QStringList FileProblems(const QString& path, const TTold& told,
                                const Synthetic::TCircuit& circuit = ShortCircuit()) {
    QStringList problems;
    {
        TPeer peer(path);
        if (const QString check = peer.Value(QStringLiteral("PRAGMA integrity_check")); check != "text:ok")
            problems << QStringLiteral("integrity: ") + check;
    }
    RyFile::TDbSqlite db;
    Data::TDbSessions sessions;
    try {
        db.ConnectFile(path, false);
        sessions.Open(&db, RyFile::TDbList::dmWholeTable);
        const Data::TSessionDownload body = circuit.Download();
        for (const std::int64_t mark : told.Stored) {
            const Data::TSession session = SessionAt(circuit, mark);
            const int key =
                sessions.FindCidx(Data::TDbSessions::fDateTime, QString::number(session.DateTime.Value()));
            if (key == 0)
                problems << QStringLiteral("stored %1 is missing").arg(mark);
            else if (const QStringList differences = Differences(sessions, key, session, body);
                     !differences.isEmpty())
                problems << QStringLiteral("stored %1 differs: ").arg(mark) + differences.join(", ");
        }
        for (const std::int64_t mark : told.Failed)
            if (sessions.FindCidx(Data::TDbSessions::fDateTime,
                                  QString::number(SessionAt(circuit, mark).DateTime.Value())) != 0)
                problems << QStringLiteral("failed %1 is stored").arg(mark);
    } catch (const Exception& e) {
        problems << e.Message();
    }
    if (sessions.Database())
        sessions.Open(nullptr, RyFile::TDbList::dmNoCache);
    return problems;
}

} // namespace SharedSessions
