/*
 * Tests the shared file base through a minimal subclass. They cover how an error message is built
 * from the class name, the bare file name, the operation and the detail, and how the file
 * exception is caught in relation to the base exception. They also check that the change and
 * extern-update observables notify independently, and that observers detach when the file is
 * destroyed before them.
 */
#include "file/CustomFile.h"

#include "QtPrinters.h"
#include "core/NotifyEventObserver.h"
#include "file/FileException.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// The smallest file: no batches, a file name of the test's choosing.
class TPlainFile : public RyFile::TCustomFile {
public:
    explicit TPlainFile(UnicodeString fileName = {}) : Name(std::move(fileName)) {}
    // The fixed class name gives every expected message the same prefix. The update overrides
    // report no batch in progress and refuse to start one, so only the base's own behaviour is
    // under test.
    UnicodeString ClassName() const override { return QStringLiteral("TDbSqlite"); }
    UnicodeString FileName() const override { return Name; }
    bool IsUpdating() const override { return false; }
    bool BeginUpdate() override { return false; }
    void EndUpdate() override {}
    void CancelUpdate() override {}

    UnicodeString Name;
};

} // namespace

// The message takes the form "ClassName [name] (operation) : detail", where name is everything
// after the last slash. For example, "/tmp/settings" gives "[settings]", and an empty file name
// leaves the brackets empty.
TEST(CustomFile, ErrorMessageNamesTheFileWithoutItsDirectory) {
    struct Case {
        const char* fileName;
        const char* message;
    };
    for (const Case& c : {
             Case{"/home/driver/TARVEX/data.db", "TDbSqlite [data.db] (Execute) : SQL logic error / DROP X"},
             Case{"data.db", "TDbSqlite [data.db] (Execute) : SQL logic error / DROP X"},
             Case{"/tmp/export/Le Mans 24.tvx",
                  "TDbSqlite [Le Mans 24.tvx] (Execute) : SQL logic error / DROP X"},
             Case{"/tmp/settings", "TDbSqlite [settings] (Execute) : SQL logic error / DROP X"},
             Case{"", "TDbSqlite [] (Execute) : SQL logic error / DROP X"},
         }) {
        const TPlainFile file(QString::fromUtf8(c.fileName));
        EXPECT_EQ(file.ErrorMessage(QStringLiteral("Execute"), QStringLiteral("SQL logic error / DROP X")),
                  QString::fromUtf8(c.message))
            << c.fileName;
    }
}

// The file exception's handler must come before the base handler, since a base handler placed
// first would take both throws. Each of the two passes throws once, so each counter must end at
// exactly 1.
TEST(CustomFile, FileExceptionIsCaughtApartFromOtherExceptions) {
    int caughtAsFile = 0;
    int caughtAsBase = 0;
    for (bool fileFailure : {true, false}) {
        try {
            if (fileFailure)
                throw RyFile::Exception(QStringLiteral("TIni [a.ini] (Load) : load failed"));
            throw Exception(QStringLiteral("Size Error"));
        } catch (const RyFile::Exception& e) {
            ++caughtAsFile;
            EXPECT_EQ(e.Message(), "TIni [a.ini] (Load) : load failed");
        } catch (const Exception& e) {
            ++caughtAsBase;
            EXPECT_EQ(e.Message(), "Size Error");
        }
    }
    EXPECT_EQ(caughtAsFile, 1);
    EXPECT_EQ(caughtAsBase, 1);

    // The application's exception display sees the file exception as the base one.
    try {
        throw RyFile::Exception(QStringLiteral("detail"));
    } catch (const Exception& e) {
        // what() carries the message text, so code that only knows the base type still shows the
        // file exception's own words.
        EXPECT_STREQ(e.what(), "detail");
    }
}

TEST(CustomFile, ObservablesAreSeparateAndOutlivedSafelyByObservers) {
    // The file is held by a unique_ptr so it can be destroyed while both observers are still
    // alive.
    auto file = std::make_unique<TPlainFile>();
    int changes = 0;
    int externUpdates = 0;
    Ry::TNotifyEventObserver changeObserver([&](QObject*) { ++changes; }, &file->ChangeObservable());
    Ry::TNotifyEventObserver externObserver([&](QObject*) { ++externUpdates; },
                                            &file->ExternUpdateObservable());

    // With nothing cached, the base re-read reports success and fires neither observable.
    EXPECT_TRUE(file->OnExternUpdate()) << "nothing cached, nothing to re-read";
    EXPECT_EQ(changes + externUpdates, 0) << "the base re-read notifies nothing";

    // One notify on the change observable and two on the extern one must reach only their own
    // observer, proving the two lists are separate.
    file->ChangeObservable().Notify();
    file->ExternUpdateObservable().Notify();
    file->ExternUpdateObservable().Notify();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(externUpdates, 2);

    // Once the file is gone each observer reads a null observable, so destroying the observers
    // afterwards touches nothing freed.
    file.reset();
    EXPECT_EQ(changeObserver.GetObservable(), nullptr);
    EXPECT_EQ(externObserver.GetObservable(), nullptr);
}
