#pragma once

#include "PeerConnection.h"

#include <QString>

// Lap rows added to a session of a "data.db" in one statement of another program, as an
// imported or hand-edited file brings them: row n (0 to count - 1) runs from the sample the SQL
// expression start gives to the one end gives, both in n. Each row takes the next key after the
// largest. SQLite's result code; a store that has the file open reads the rows once it opens it
// again.
inline int AddLapRows(const QString& dataDb, int session, int count, const char* start, const char* end) {
    TPeer peer(dataDb);
    return peer.Exec(
        QStringLiteral(
            "WITH RECURSIVE k(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM k WHERE n < %1) "
            "INSERT INTO TSESSIONS_LAPS_V1 (CIDX, CSESSION, CSTART, CEND, CTIME, CS1, CS2, CS3, CS4, "
            "CS5, CSP1, CSP2, CSP3, CSP4, CSP5) SELECT (SELECT MAX(CIDX) FROM TSESSIONS_LAPS_V1) + 1 + "
            "n, %2, %3, %4, 60000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 FROM k")
            .arg(count - 1)
            .arg(session)
            .arg(QString::fromLatin1(start), QString::fromLatin1(end)));
}
