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
         {Case{"K1", "D1", "K1_D1_240615_1430.tvx"}, Case{"../etc", "a/b", ".._etc_a_b_240615_1430.tvx"},
          Case{"T\n1", "D\t\x7f", "T_1_D___240615_1430.tvx"}}) {
        session.Track = QString::fromUtf8(c.track);
        session.Driver = QString::fromUtf8(c.driver);
        EXPECT_EQ(TSessionFile::DefaultFileName(session), c.name) << c.track;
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
