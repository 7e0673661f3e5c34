#include "data/SessionFile.h"

#include "SessionStoreFixture.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <functional>

using Data::TSessionFile;

namespace {

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

void Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The message of the exception the action throws, "" when none.
QString MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

class SessionFile : public SessionStoreFixture {
protected:
    // A good session file at name, written by export.
    QString Exported(const QString& name = QStringLiteral("good.tvx")) {
        const Synthetic::TCircuit circuit = Circuit();
        TSessionFile::Write(circuit.Session(), circuit.Download(), PathOf(name));
        return PathOf(name);
    }

    // Only the named entries stay in the folder: nothing of a failed write is left behind.
    QStringList Entries() const {
        return QDir(Folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

} // namespace

TEST_F(SessionFile, ExportedFileReadsBackAsTheSameSessionUnderKeyOne) {
    const Synthetic::TCircuit circuit = Circuit();
    const QString path = Exported();
    TPeer file(path);
    EXPECT_EQ(file.Value("SELECT COUNT(*) FROM TSESSIONS_V3"), "integer:1");
    EXPECT_EQ(file.Value("SELECT CIDX FROM TSESSIONS_V3"), "integer:1");

    Data::TSession session;
    Data::TSessionDownload body;
    ASSERT_TRUE(TSessionFile::Read(path, session, body));
    const Data::TSession expected = circuit.Session();
    EXPECT_EQ(session.DateTime, expected.DateTime);
    EXPECT_EQ(session.Driver, expected.Driver);
    EXPECT_EQ(session.Track, expected.Track);
    EXPECT_EQ(body.Laps.Count(), circuit.Download().Laps.Count());
    EXPECT_EQ(body.Records.Count(), circuit.Download().Records.Count());
    EXPECT_EQ(body.Points[0].Latitude, circuit.Download().Points[0].Latitude);
    EXPECT_EQ(Entries(), QStringList({"data.db", "good.tvx"}));
}

TEST_F(SessionFile, ExportReplacesAnOldFileWholeAndAFailedExportLeavesItIntact) {
    const QString path = PathOf("race.tvx");
    Put(path, "old contents");
    Exported("race.tvx");
    EXPECT_EQ(TPeer(path).Value("SELECT COUNT(*) FROM TSESSIONS_V3"), "integer:1");

    const QByteArray before = Bytes(path);
    // A session of nothing but defaults is refused by the store halfway through the write.
    const QString message = MessageOf([&] { TSessionFile::Write({}, {}, path); });
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(Bytes(path), before);
    EXPECT_EQ(Entries(), QStringList({"data.db", "race.tvx"}));
}

TEST_F(SessionFile, ProposedNameTurnsSlashesAndControlCharactersIntoUnderscores) {
    Data::TSession session;
    session.DateTime = TTimeValue::FromDate(2024, 6, 15) + TTimeValue::FromTime(14, 30, 0, 0);
    struct Case {
        const char* track;
        const char* driver;
        const char* name;
    };
    for (const Case& c :
         {Case{"K1", "D1", "K1_D1_240615_1430.tvx"}, Case{"../etc", "a/b", "___etc_a_b_240615_1430.tvx"},
          Case{"T\n1", "D\t\x7f", "T_1_D___240615_1430.tvx"}}) {
        session.Track = QString::fromUtf8(c.track);
        session.Driver = QString::fromUtf8(c.driver);
        EXPECT_EQ(TSessionFile::DefaultFileName(session), c.name) << c.track;
    }
}

// A driver of 250 characters made a name the file system refuses (the file dialog stayed open
// without a word), and a track beginning with "." a hidden file.
TEST_F(SessionFile, ProposedNameIsOneVisibleNameTheFileSystemTakesKeepingWholeCharacters) {
    Data::TSession session;
    session.DateTime = TTimeValue::FromDate(2024, 6, 15) + TTimeValue::FromTime(14, 30, 0, 0);
    const auto times = [](const char* text, int n) { return QString::fromUtf8(text).repeated(n); };
    // 255 bytes: the date, time and extension take 16, the "_" between track and driver 1; the
    // shorter of track and driver is kept whole when it fits in half of the 238 left.
    struct Case {
        QString Track;
        QString Driver;
        QString Name; // without "_240615_1430.tvx"
    };
    const Case cases[] = {
        {"K1", times("D", 250), "K1_" + times("D", 236)},
        {times("T", 300), "D1", times("T", 236) + "_D1"},
        {times("T", 200), times("D", 200), times("T", 119) + '_' + times("D", 119)},
        // Bytes, not characters: two, three and four bytes each (the last a surrogate pair).
        {"K1", times("\u00e9", 250), "K1_" + times("\u00e9", 118)},
        {"K1", times("\u20ac", 100), "K1_" + times("\u20ac", 78)},
        {times("\U0001F600", 100), "D1", times("\U0001F600", 59) + "_D1"},
        // Characters as the user sees them: a skin tone, a family joined by zero-width joiners,
        // an accent after its letter, a flag of two letters.
        {"K1", times("\U0001F44D\U0001F3FD", 40), "K1_" + times("\U0001F44D\U0001F3FD", 29)},
        {"K1", times("\U0001F468\u200D\U0001F469\u200D\U0001F467", 20),
         "K1_" + times("\U0001F468\u200D\U0001F469\u200D\U0001F467", 13)},
        {"K1", times("e\u0301", 100), "K1_" + times("e\u0301", 78)},
        {"K1", "x" + times("\U0001F1EB\U0001F1F7", 40), "K1_x" + times("\U0001F1EB\U0001F1F7", 29)},
        // The start of the name: dots and blanks there become "_", elsewhere they stay.
        {"../x", "D1", "___x_D1"},
        {". .x", ".D", "___x_.D"},
        {"\u3000.x", "D1", "__x_D1"},
        {"", ".D", "_.D"},
        {"x.", "D", "x._D"},
        // Half a surrogate pair has no form in the file system's encoding.
        {QString(QChar(0xD83D)) + "K", QString(QChar(0xDE00)), "_K__"},
    };
    for (const Case& c : cases) {
        session.Track = c.Track;
        session.Driver = c.Driver;
        const QString name = TSessionFile::DefaultFileName(session);
        EXPECT_EQ(name, c.Name + "_240615_1430.tvx") << c.Track.left(8).toStdString();
        EXPECT_LE(QFile::encodeName(name).size(), 255) << c.Track.left(8).toStdString();
    }
}

TEST_F(SessionFile, MissingFileReadsNothing) {
    Data::TSession session;
    Data::TSessionDownload body;
    EXPECT_FALSE(TSessionFile::Read(PathOf("none.tvx"), session, body));
}

TEST_F(SessionFile, BadFilesAreRefusedWithTheirReasonAndStayByteIdentical) {
    const QByteArray good = Bytes(Exported());
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;
        const char* reason;
    };
    const auto withSql = [&](const char* sql) {
        return [&, sql](const QString& path) {
            Put(path, good);
            TPeer peer(path);
            ASSERT_EQ(peer.Exec(sql), SQLITE_OK) << sql;
        };
    };
    const Case cases[] = {
        {"text.tvx",
         [](const QString& p) { Put(p, QByteArray("just some text, not a database").repeated(200)); },
         "not a database"},
        {"truncated.tvx", [&](const QString& p) { Put(p, good.left(good.size() / 2)); }, "malformed"},
        {"corrupt.tvx",
         [&](const QString& p) {
             QByteArray bytes = good;
             for (qsizetype i = 4096 + 8; i < 4096 * 3; i += 3)
                 bytes[i] = static_cast<char>(0xA5);
             Put(p, bytes);
         },
         "This file is not a valid session file"},
        {"nolaps.tvx", withSql("DROP TABLE TSESSIONS_LAPS_V1"), "TSESSIONS_LAPS_V1 is missing"},
        {"nosessions.tvx", withSql("DROP TABLE TSESSIONS_V3"), "TSESSIONS_V3 is missing"},
        {"nosession1.tvx", withSql("UPDATE TSESSIONS_V3 SET CIDX=2"), "This file holds no session."},
        {"trigger.tvx",
         withSql("CREATE TRIGGER T AFTER UPDATE ON TSESSIONS_V3 BEGIN DELETE FROM TSESSIONS_LAPS_V1; END"),
         "triggers or views"},
        {"view.tvx", withSql("CREATE VIEW V AS SELECT * FROM TSESSIONS_V3"), "triggers or views"},
    };
    for (const Case& c : cases) {
        const QString path = PathOf(c.name);
        c.make(path);
        const QByteArray before = Bytes(path);
        Data::TSession session;
        Data::TSessionDownload body;
        const QString message = MessageOf([&] { TSessionFile::Read(path, session, body); });
        EXPECT_TRUE(message.contains(c.reason)) << c.name << ": " << message.toStdString();
        EXPECT_EQ(Bytes(path), before) << c.name;
    }
}

TEST_F(SessionFile, BarInAChosenNameRedirectsNeitherExportNorImport) {
    // The connection string cuts at "|": both directions open names of their own.
    const QString path = Exported("race|data.db");
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(Entries(), QStringList({"data.db", "race|data.db"}));
    Data::TSession session;
    Data::TSessionDownload body;
    ASSERT_TRUE(TSessionFile::Read(path, session, body));
    EXPECT_EQ(session.Track, Circuit().Session().Track);
    EXPECT_EQ(Peer().Value("SELECT COUNT(*) FROM TSESSIONS_V3"), "integer:0");
}

// Before, the import stored the best the file's row held (the logger's, for a session of which
// no lap was closed, as an older export left it), which the next read of the session's laps in
// "data.db" wrote over with 99 hours: a change that nothing made, told to every other program.
TEST_F(SessionFile, ImportedSessionWithoutAClosedLapIsStoredWithTheBestItsReadFinds) {
    Synthetic::TCircuit circuit = Circuit(1);
    Data::TSessionDownload exported = circuit.Download();
    Data::TLap& only = exported.Laps.Ref(1);
    for (TTimeValue& sector : only.SectorTimes)
        sector = TTimeValue();
    only.SectorTimes[0] = only.Time = TTimeValue(2'000'000);
    const QString path = PathOf("left.tvx");
    TSessionFile::Write(circuit.Session(), exported, path);
    ASSERT_EQ(TPeer(path).Exec("UPDATE TSESSIONS_V3 SET CBESTTIME=4000"), SQLITE_OK);

    Data::TSession session;
    Data::TSessionDownload body;
    ASSERT_TRUE(TSessionFile::Read(path, session, body));
    const int n = Sessions.InsertSession(session, body);
    EXPECT_EQ(Peer().Value("SELECT CBESTTIME FROM TSESSIONS_V3"), "integer:356400000");

    const QString version = Peer().Value("PRAGMA data_version");
    TOtherSessions other(*this);
    Data::TDbSessions& next = other.Sessions;
    Ry::TList<Data::TLap> laps;
    next.LoadLaps(n, laps);
    EXPECT_EQ(laps.Count(), 1);
    EXPECT_EQ(Peer().Value("PRAGMA data_version"), version) << "the read wrote";
}
