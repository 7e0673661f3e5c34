#include "data/SessionFile.h"

#include "core/System.h"
#include "data/DbSessions.h"
#include "file/DbSqlite.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cstring>

namespace Data {

namespace {

const UnicodeString BadFile = QStringLiteral("This file is not a valid session file (.tvx): %1");

// A logger text made safe as part of a file name. A "/" would name another folder and a
// control character an unreadable file; half of a surrogate pair has no form in the file
// system's encoding, so the file would be saved under another name than the one proposed.
UnicodeString FileNamePart(UnicodeString text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (text[i] == u'/' || text[i].category() == QChar::Other_Control || text[i].isSurrogate())
            text[i] = u'_';
    }
    return text;
}

// The longest start of text that takes at most bytes in the file system, ending between two
// characters as the user sees them: an emoji with its modifiers or a letter with its accents
// is kept whole or left out whole.
UnicodeString CutToBytes(const UnicodeString& text, qsizetype bytes) {
    if (Platform::FileNameBytes(text) <= bytes)
        return text;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    qsizetype used = 0;
    for (qsizetype next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary()) {
        used += Platform::FileNameBytes(text.mid(kept, next - kept));
        if (used > bytes)
            break;
        kept = next;
    }
    return text.left(kept);
}

// The session tables bound to one connection for one handler, unbound before the connection
// closes (the views read from it until then).
struct TBoundSessions {
    RyFile::TDbSqlite Db;
    TDbSessions Sessions;
    ~TBoundSessions() {
        if (Sessions.Database())
            Sessions.Open(nullptr, RyFile::TDbList::dmNoCache);
    }
};

bool HasTable(RyFile::TDbSqlite& db, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (db.TableExists(QString::fromLatin1(name)))
            return true;
    return false;
}

// Refuses what a session file never holds before anything of it is bound or read.
void CheckSessionFile(RyFile::TDbSqlite& db) {
    UnicodeString check;
    try {
        check = db.ExecuteSingleResultQuery(QStringLiteral("PRAGMA quick_check"), {});
    } catch (const ::Exception& e) {
        throw ::Exception(BadFile.arg(e.Message()));
    }
    if (check != QStringLiteral("ok"))
        throw ::Exception(BadFile.arg(check));
    if (db.ExecuteSingleResultQuery(
            QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"),
            QStringLiteral("0")) != QStringLiteral("0"))
        throw ::Exception(BadFile.arg(QStringLiteral("it holds triggers or views.")));
    struct TRequired {
        const char* Shown;
        std::initializer_list<const char*> Names;
    };
    for (const TRequired& table :
         {TRequired{"TSESSIONS_V3", {"TSESSIONS_V3", "TSESSIONS_V2", "TSESSIONS_V1"}},
          TRequired{"TSESSIONS_LAPS_V1", {"TSESSIONS_LAPS_V1"}},
          TRequired{"TS1_PTS_V2", {"TS1_PTS_V2", "TS1_PTS_V1"}},
          TRequired{"TS1_REC_V2", {"TS1_REC_V2", "TS1_REC_V1"}}})
        if (!HasTable(db, table.Names))
            throw ::Exception(
                BadFile.arg(QStringLiteral("the table %1 is missing.").arg(QLatin1String(table.Shown))));
}

} // namespace

UnicodeString TSessionFile::DefaultFileName(const TSession& session) {
    UnicodeString track = FileNamePart(session.Track);
    UnicodeString driver = FileNamePart(session.Driver);
    // A name that begins with a dot is a hidden file: saved, but no file dialog shows it. Blanks
    // before the dot would only move it.
    for (qsizetype i = 0; i < track.size() && (track[i] == u'.' || track[i].isSpace()); ++i)
        track[i] = u'_';
    const UnicodeString tail = u'_' + session.DateTime.FormatDate(QStringLiteral("yymmdd")) + u'_' +
                               session.DateTime.FormatTime(QStringLiteral("HM")) + QStringLiteral(".tvx");

    // A longer name is refused by the file system, and the file dialog then stays open without
    // a word. The start, the extension and the "_" between track and driver are kept; the track
    // and the driver share the rest, the shorter one kept whole when it fits in half of it.
    const qsizetype room =
        std::max<qsizetype>(Platform::MaxFileNameBytes() - Platform::FileNameBytes(tail) - 1, 0);
    const qsizetype trackBytes = Platform::FileNameBytes(track);
    const qsizetype driverBytes = Platform::FileNameBytes(driver);
    if (trackBytes + driverBytes > room) {
        const qsizetype half = room / 2;
        if (trackBytes <= room - half) {
            driver = CutToBytes(driver, room - trackBytes);
        } else if (driverBytes <= half) {
            track = CutToBytes(track, room - driverBytes);
        } else {
            track = CutToBytes(track, room - half);
            driver = CutToBytes(driver, room - Platform::FileNameBytes(track));
        }
    }
    return track + u'_' + driver + tail;
}

void TSessionFile::Write(TSession session, TSessionDownload body, const UnicodeString& target) {
    const QFileInfo info(target);
    // Beside the target, so that the finished file replaces it in one rename on one file system.
    QTemporaryDir folder(info.absolutePath() + QStringLiteral("/.tarvex-export-XXXXXX"));
    if (!folder.isValid())
        throw ::Exception(
            QStringLiteral("Unable to write the file %1: %2").arg(target, folder.errorString()));
    const UnicodeString part = folder.filePath(QStringLiteral("session.tvx"));
    {
        TBoundSessions file;
        file.Db.ConnectFile(part, true);
        file.Sessions.Open(&file.Db, RyFile::TDbList::dmWholeTable);
        file.Sessions.InsertSession(session, body);
    }
    if (const int error = Platform::ReplaceFile(part, target))
        throw ::Exception(QStringLiteral("Unable to write the file %1: %2")
                              .arg(target, QString::fromLocal8Bit(std::strerror(error))));
}

bool TSessionFile::Read(const UnicodeString& path, TSession& session, TSessionDownload& body) {
    if (!RySystem::IsExistingFile(path))
        return false;
    QTemporaryDir folder;
    const UnicodeString copy = folder.filePath(QStringLiteral("import.tvx"));
    if (!folder.isValid() || !QFile::copy(path, copy))
        throw ::Exception(QStringLiteral("Unable to read the file %1.").arg(path));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);

    TBoundSessions file;
    file.Db.SetDefensive(true);
    try {
        file.Db.ConnectFile(copy, false);
    } catch (const ::Exception& e) {
        throw ::Exception(BadFile.arg(e.Message()));
    }
    CheckSessionFile(file.Db);
    bool found = false;
    try {
        file.Sessions.Open(&file.Db, RyFile::TDbList::dmWholeTable);
        Ry::TQuickFindList<int> keys = file.Sessions.CidxList();
        found = keys.Find(1) != 0;
        if (found) {
            file.Sessions.LoadSession(1, session);
            file.Sessions.LoadTrackPoints(1, body.Points);
            file.Sessions.LoadLaps(1, body.Laps);
            file.Sessions.LoadRecords(1, body.Records);
        }
    } catch (const ::Exception& e) {
        throw ::Exception(BadFile.arg(e.Message()));
    }
    if (!found)
        throw ::Exception(QStringLiteral("This file holds no session."));
    return true;
}

} // namespace Data
