// The per-device settings: key names, the code's stored form, the secret store and the file
// mode of the fallback.
#include "ui/DeviceKeys.h"

#include "DialogFixture.h"
#include "PeerConnection.h"
#include "QtPrinters.h"
#include "file/Parameters.h"

#include <sys/stat.h>

namespace {

// The "DEVICES" section of the manager's parameters. The fixture removes data.db before each test
// and deletes the manager after it, so every test starts with an empty section.
RyFile::TParameters& Devices() {
    return *Data::TManager::Instance()->GetParameters(QStringLiteral("DEVICES"));
}

// Every ident stored in the section, read from index 1 through Count and sorted, so checks do not
// depend on the order the store lists them in.
QStringList Idents() {
    Ry::TList<UnicodeString> list;
    Devices().GetParamList(list);
    QStringList idents;
    for (int i = 1; i <= list.Count(); ++i)
        idents << list.GetRef(i);
    idents.sort();
    return idents;
}

using TDeviceKeysTest = TDialogFixture;

// Key appends the suffix and cuts the result to 32 characters, unless the cut would make code and
// date the same key. A name of 29 gives exactly 32. A name of 30 loses the last suffix letter,
// leaving "_P" and "_D" apart. A name of 31 would cut both to 31 A's and "_", so both keep all 34.
// A name of 40 stays at 43.
TEST_F(TDeviceKeysTest, KeysAreCutToThirtyTwoCharactersUnlessCodeAndDateWouldShareOne) {
    struct Case {
        int length;
        const char* code;
        const char* date;
    };
    for (const Case& c :
         {Case{5, "AAAAA_PC", "AAAAA_DT"},
          Case{29, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAA_PC", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAA_DT"},
          Case{30, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA_P", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA_D"},
          Case{31, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA_PC", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA_DT"},
          Case{40, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA_PC",
               "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA_DT"}}) {
        const QString name(c.length, u'A');
        EXPECT_EQ(TDeviceKeys::Key(name, QStringLiteral("_PC")), QString::fromLatin1(c.code)) << c.length;
        EXPECT_EQ(TDeviceKeys::Key(name, QStringLiteral("_DT")), QString::fromLatin1(c.date)) << c.length;
    }
}

// Names of 30, 31 and 33 characters stored through the parameters: each code and date must read
// back unchanged, and each name must be listed once, not once per key.
TEST_F(TDeviceKeysTest, LongNamesKeepTheirCodeAndDateApart) {
    TFakeSecretStore noStore(false);
    TDeviceKeys keys(Devices());
    for (int length : {30, 31, 33}) {
        const QString name(length, u'L');
        keys.SaveCode(name, QStringLiteral("9876"));
        keys.SaveLastDate(name, 123456789012345);
        EXPECT_EQ(keys.LoadCode(name), QStringLiteral("9876")) << length;
        EXPECT_EQ(keys.LoadLastDate(name), 123456789012345) << length;
    }
    EXPECT_EQ(keys.KnownNames().Count(), 3);
}

// The stored form reverses the string and lowers each UTF-16 unit by one, so "abc" becomes "cba"
// and then "ba`". A unit of 0 wraps round to 0xFFFF, and the round trip restores a string holding
// it and a non-ASCII letter.
TEST_F(TDeviceKeysTest, StoredFormShiftsAndReversesTheUnits) {
    EXPECT_EQ(TDeviceKeys::EncodeCode(QStringLiteral("abc")), QStringLiteral("ba`"));
    EXPECT_EQ(TDeviceKeys::DecodeCode(QStringLiteral("ba`")), QStringLiteral("abc"));
    const QString wraps = QString(QChar(u'\0')) + QStringLiteral("Zé");
    EXPECT_EQ(TDeviceKeys::DecodeCode(TDeviceKeys::EncodeCode(wraps)), wraps);
    EXPECT_EQ(TDeviceKeys::EncodeCode(QString(QChar(u'\0'))), QString(QChar(u'\xFFFF')));
}

// KnownNames drops only a trailing "_PC" or "_DT", so underscores inside a name stay. A name with
// both keys appears once, and an ident with neither suffix is listed whole.
TEST_F(TDeviceKeysTest, NamesHoldingUnderscoresAreKnownWholeOncePerDevice) {
    RyFile::TParameters& devices = Devices();
    for (const char* ident : {"TARVEX_12_PC", "TARVEX_12_DT", "PLAIN_DT", "A_B_C_PC", "NOSUFFIX"})
        devices.SetValue(QString::fromLatin1(ident), QStringLiteral("x"));
    const Ry::TList<UnicodeString> names = TDeviceKeys(devices).KnownNames();
    QStringList list;
    for (int i = 1; i <= names.Count(); ++i)
        list << names.GetRef(i);
    list.sort();
    EXPECT_EQ(list, QStringList({"A_B_C", "NOSUFFIX", "PLAIN", "TARVEX_12"}));
}

// With the secret store available, the code is kept under "DEVICES/" plus its key, and the "_PC"
// ident holds an empty value. Delete must remove the secret and both idents.
TEST_F(TDeviceKeysTest, CodeLivesInTheSecretStoreAndPcStaysEmpty) {
    TDeviceKeys keys(Devices());
    keys.SaveCode(QStringLiteral("TARVEX 7"), QStringLiteral("4321"));
    EXPECT_EQ(Secrets.Secrets[QStringLiteral("DEVICES/TARVEX 7_PC")], QStringLiteral("4321"));
    EXPECT_EQ(Devices().GetValue(QStringLiteral("TARVEX 7_PC"), QStringLiteral("missing")), QString());
    EXPECT_EQ(keys.LoadCode(QStringLiteral("TARVEX 7")), QStringLiteral("4321"));

    // Saving the same code again writes nothing.
    const int writes = Secrets.Writes;
    keys.SaveCode(QStringLiteral("TARVEX 7"), QStringLiteral("4321"));
    EXPECT_EQ(Secrets.Writes, writes);

    keys.SaveLastDate(QStringLiteral("TARVEX 7"), 42);
    keys.Delete(QStringLiteral("TARVEX 7"));
    EXPECT_TRUE(Secrets.Secrets.empty());
    EXPECT_TRUE(Idents().isEmpty());
}

// A code still in "_PC" in stored form is read from there. The next save copies it into the secret
// store and empties the value, but the ident itself stays.
TEST_F(TDeviceKeysTest, CodeStillInPcMovesToTheSecretStoreOnTheNextSave) {
    Devices().SetValue(QStringLiteral("OLD_PC"), TDeviceKeys::EncodeCode(QStringLiteral("1111")));
    TDeviceKeys keys(Devices());
    EXPECT_EQ(keys.LoadCode(QStringLiteral("OLD")), QStringLiteral("1111")) << "read from the old place";
    keys.SaveCode(QStringLiteral("OLD"), QStringLiteral("1111"));
    EXPECT_EQ(Secrets.Secrets[QStringLiteral("DEVICES/OLD_PC")], QStringLiteral("1111"));
    EXPECT_EQ(Devices().GetValue(QStringLiteral("OLD_PC"), QStringLiteral("missing")), QString());
    EXPECT_EQ(Idents(), QStringList({"OLD_PC"}));
}

// With noStore in scope the code falls back to the "_PC" parameter in stored form. Masking with
// 0777 drops the file-type bits, leaving 0600: read and write for the owner only.
TEST_F(TDeviceKeysTest, WithoutSecretStoreCodeIsKeptInStoredFormInAFileOnlyItsOwnerReads) {
    TFakeSecretStore noStore(false);
    TDeviceKeys keys(Devices());
    keys.SaveCode(QStringLiteral("TARVEX 7"), QStringLiteral("abc"));
    EXPECT_EQ(Devices().GetValue(QStringLiteral("TARVEX 7_PC"), QString()), QStringLiteral("ba`"));
    EXPECT_EQ(keys.LoadCode(QStringLiteral("TARVEX 7")), QStringLiteral("abc"));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(StartupPath(QStringLiteral("data.db"))).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// An empty code and a date of 0 create no ident. Version must move after a real change and stay
// put when the same values are saved again.
TEST_F(TDeviceKeysTest, OnlyChangedValuesAreWritten) {
    TFakeSecretStore noStore(false);
    TDeviceKeys keys(Devices());
    keys.SaveCode(QStringLiteral("D"), QString());
    keys.SaveLastDate(QStringLiteral("D"), 0);
    EXPECT_TRUE(Idents().isEmpty()) << "an empty code and no date equal the defaults";
    const int empty = Devices().Version();
    keys.SaveCode(QStringLiteral("D"), QStringLiteral("12"));
    keys.SaveLastDate(QStringLiteral("D"), 5);
    const int version = Devices().Version();
    EXPECT_NE(version, empty);
    keys.SaveCode(QStringLiteral("D"), QStringLiteral("12"));
    keys.SaveLastDate(QStringLiteral("D"), 5);
    EXPECT_EQ(Devices().Version(), version) << "the same values again write nothing";
    EXPECT_EQ(Idents(), QStringList({"D_DT", "D_PC"}));
}

// The latest session date that another window wrote after this one had read it was put back to
// this one's earlier date: a stored later date stays.
TEST_F(TDeviceKeysTest, ALaterDateStoredByAnotherProgramStays) {
    // peer is a second sqlite connection writing behind keys. Saving 200 must leave its later 300
    // in place, while 400, later than both, replaces it. Value prefixes the column's type, hence
    // "text:".
    TDeviceKeys keys(Devices());
    keys.SaveLastDate(QStringLiteral("D"), 100);
    EXPECT_EQ(keys.LoadLastDate(QStringLiteral("D")), 100);
    TPeer peer(StartupPath(QStringLiteral("data.db")));
    ASSERT_EQ(peer.Exec("UPDATE TPARAMETERS SET CVALUE='300' WHERE CSECTION='DEVICES' AND CIDENT='D_DT'"),
              SQLITE_OK);
    keys.SaveLastDate(QStringLiteral("D"), 200);
    EXPECT_EQ(peer.Value("SELECT CVALUE FROM TPARAMETERS WHERE CSECTION='DEVICES' AND CIDENT='D_DT'"),
              QStringLiteral("text:300"));
    keys.SaveLastDate(QStringLiteral("D"), 400);
    EXPECT_EQ(peer.Value("SELECT CVALUE FROM TPARAMETERS WHERE CSECTION='DEVICES' AND CIDENT='D_DT'"),
              QStringLiteral("text:400"));
}

} // namespace
