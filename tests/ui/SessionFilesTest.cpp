/*
 * Tests of session export and import through the main window, with file dialogs and message boxes
 * answered by actions queued on a TModalScript before the menu action is triggered. The queue must
 * be set up first because each dialog runs modally inside the trigger. Choose, KeepProposed and
 * Answer build those actions, and Export selects a session in the tree and triggers Save with one
 * action queued. Outcomes are checked against file bytes on disk and against rows read through
 * TPeer on the database file.
 */
#include "MainWindowFixture.h"
#include "ui/BusyProgress.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace {

// An unreadable file yields the text "missing" rather than an empty array, so a vanished file
// never compares equal to an empty one.
QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

class SessionFiles : public MainWindowFixture {
protected:
    // The next file dialog gets the name typed and accepted; it must open in the start-up
    // directory on session files.
    static TModalScript::TAction Choose(const QString& name, QString* proposed = nullptr) {
        // The action also checks the non-native dialog, the start-up directory (it is compared
        // with a trailing slash) and the single *.tvx filter. An empty name rejects the dialog as
        // Cancel would.
        return [name, proposed](QWidget* modal) {
            auto* dialog = dynamic_cast<QFileDialog*>(modal);
            ASSERT_TRUE(dialog);
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
            EXPECT_EQ(dialog->directory().absolutePath() + '/', RySystem::GetStartupDirectory());
            EXPECT_EQ(dialog->nameFilters(), QStringList{"*.tvx"});
            if (proposed)
                *proposed = dialog->selectedFiles().value(0);
            if (name.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(name);
            // The cast reaches QDialog's public accept; the virtual call still runs QFileDialog's
            // own override.
            static_cast<QDialog*>(dialog)->accept();
        };
    }
    // The next file dialog is taken to the folder and its Save button clicked on the name it
    // proposes, as the user keeps it.
    static TModalScript::TAction KeepProposed(const QString& folder, QString* proposed) {
        return [folder, proposed](QWidget* modal) {
            auto* dialog = dynamic_cast<QFileDialog*>(modal);
            ASSERT_TRUE(dialog);
            *proposed = dialog->selectedFiles().value(0);
            // Save is clicked as a user would, not accepted directly, so the dialog's own refusal
            // of a name can show. If the dialog is still visible afterwards, it is rejected so the
            // modal loop returns.
            dialog->setDirectory(folder);
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            ASSERT_TRUE(buttons);
            buttons->button(QDialogButtonBox::Save)->click();
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog stayed open in " << dialog->directory().path().toStdString();
                dialog->reject();
            }
        };
    }
    // The next message box's text, answered with the button.
    static TModalScript::TAction Answer(QString* text, QMessageBox::StandardButton button = QMessageBox::Ok) {
        return [text, button](QWidget* modal) {
            auto* box = dynamic_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            *text = box->text();
            // Plain text keeps paths or reasons containing markup from being rendered.
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            box->button(button)->click();
        };
    }
    void Export(int session, const TModalScript::TAction& choose) {
        // Sessions are found in the tree by their negated key; laps are found by their positive
        // id.
        Tree().setCurrentItem(Item(-session));
        TModalScript script;
        script.Then(choose);
        Form->MenuSaveSession->trigger();
    }
};

} // namespace

TEST_F(SessionFiles, ExportedSessionImportsIntoAnotherStartupFolderAndAgainSaysWhy) {
    // Day 15 at 14:30 shows up in the proposed name as 260515_1430, and the "/" in "D/1" becomes
    // "_".
    const int session = StoreSession("K1", "D/1", At(15, 14, 30));
    Start();
    QString proposed;
    Export(session, Choose("Race", &proposed));
    EXPECT_EQ(proposed, Folder.PathOf("K1_D_1_260515_1430.tvx"));
    const QString file = Folder.PathOf("Race.tvx");
    ASSERT_TRUE(QFile::exists(file));
    const QByteArray exported = Bytes(file);

    // Another start-up folder with a "data.db" of its own.
    Form.reset();
    TStartupFolder other;
    TMainForm& form = Start();
    {
        TModalScript script;
        script.Then(Choose(file));
        form.ImportSessionFromFile->trigger();
    }
    TPeer peer(other.PathOf("data.db"));
    EXPECT_EQ(peer.Value("SELECT CDRIVER || ' ' || CTRACK || ' ' || CLAPS FROM TSESSIONS_V3"),
              "text:D/1 K1 3");
    EXPECT_EQ(peer.Value("SELECT COUNT(*) FROM TSESSIONS_LAPS_V1"), "integer:3");
    // Value returns "type:value", so the key is the part after the colon.
    const QString key = peer.Value("SELECT CIDX FROM TSESSIONS_V3").section(':', 1);
    EXPECT_EQ(peer.Value("SELECT COUNT(*) FROM TS" + key + "_REC_V2"), "integer:121");
    ASSERT_NE(Item(-key.toInt()), nullptr);
    EXPECT_TRUE(Item(-key.toInt())->isExpanded());

    // Again: the store refuses the same start and says so; nothing changes.
    const QByteArray before = Bytes(other.PathOf("data.db"));
    QString shown;
    {
        TModalScript script;
        script.Then(Choose(file)).Then(Answer(&shown));
        form.ImportSessionFromFile->trigger();
    }
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(Bytes(other.PathOf("data.db")), before);
    EXPECT_EQ(Bytes(file), exported);
    EXPECT_EQ(peer.Value("SELECT COUNT(*) FROM TSESSIONS_V3"), "integer:1");
    Form.reset();
}

// Quotes saved under a part of the name or climbed to the parent folder; a driver of 250
// characters gave a name the file system refuses (Save did nothing, the dialog stayed open
// without a word); a track beginning with "." saved a hidden file.
TEST_F(SessionFiles, TrackOrDriverOfAnyTextExportsOneVisibleFileUnderTheProposedNameInTheChosenFolder) {
    // Names are cut so the whole file name fits in 255 UTF-8 bytes. For example, "K1_" plus 236
    // D's is 239 bytes, and the 16-byte "_260515_14xx.tvx" brings it to 255. The same limit allows
    // 118 two-byte é or 59 four-byte emoji.
    const auto times = [](const char* text, int n) { return QString::fromUtf8(text).repeated(n); };
    struct Case {
        QString Track;
        QString Driver;
        QString Name; // without the date, time and extension
    };
    // Quotes and slashes become "_", as do a leading dot or space; for example "\"..", "\"" gives
    // "_..", "_", "_" = "_..__".
    const Case cases[] = {
        {"\"..", "\"", "_..__"},
        {"\"..\"", "D\"1", "_..__D_1"},
        {"K1", times("D", 250), "K1_" + times("D", 236)},
        {"K1", times("\u00e9", 250), "K1_" + times("\u00e9", 118)},
        {times("\U0001F600", 100), "D1", times("\U0001F600", 59) + "_D1"},
        {"../x", "D1", "___x_D1"},
        {" .x", ".D", "__x_.D"},
    };
    std::vector<int> sessions;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        sessions.push_back(StoreSession("K", "D", At(15, 14, static_cast<int>(i))));
    // The store keeps 16 characters of each; longer ones are a hand edit.
    Data::TManager::DeleteInstance();
    {
        TPeer peer(Folder.PathOf("data.db"));
        // Single quotes are doubled to make a valid SQL string literal for any text.
        const auto literal = [](QString text) { return '\'' + text.replace('\'', "''") + '\''; };
        for (std::size_t i = 0; i < sessions.size(); ++i)
            ASSERT_EQ(
                peer.Exec(QStringLiteral("UPDATE TSESSIONS_V3 SET CTRACK = %1, CDRIVER = %2 WHERE CIDX = %3")
                              .arg(literal(cases[i].Track), literal(cases[i].Driver))
                              .arg(sessions[i])),
                SQLITE_OK);
    }
    Start();
    // Taken before any export, so the check after the loop shows no file landed in the start-up
    // folder itself.
    const QStringList startupFiles = QDir(Folder.Path()).entryList(QDir::Files | QDir::Hidden);
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const Case& c = cases[i];
        // The minute is the case index padded to two digits, so case 3 is "1403".
        const QString name = c.Name + QStringLiteral("_260515_14%1.tvx").arg(i, 2, 10, QChar(u'0'));
        const QString chosen = Folder.PathOf(QString::number(i));
        ASSERT_TRUE(QDir().mkpath(chosen));
        QString proposed;
        Export(sessions[i], KeepProposed(chosen, &proposed));
        EXPECT_EQ(proposed, Folder.PathOf(name)) << i;
        // The lists with and without hidden files must both be just this name, which shows the
        // file is not hidden.
        EXPECT_EQ(QDir(chosen).entryList(QDir::Files | QDir::Hidden), QStringList{name}) << i;
        EXPECT_EQ(QDir(chosen).entryList(QDir::Files), QStringList{name}) << i << ": visible";
        // Every SQLite database file starts with this header.
        EXPECT_TRUE(Bytes(chosen + '/' + name).startsWith("SQLite format 3")) << i;
    }
    EXPECT_EQ(QDir(Folder.Path()).entryList(QDir::Files | QDir::Hidden), startupFiles);
}

TEST_F(SessionFiles, BadFileShowsItsReasonAndChangesNothing) {
    StoreSession("K1", "D1", At(15, 14, 30));
    TMainForm& form = Start();
    const QString file = Folder.PathOf("notes.tvx");
    {
        QFile text(file);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write(QByteArray("<b>not a database</b>\n").repeated(300));
    }
    const QByteArray fileBefore = Bytes(file);
    const QByteArray dbBefore = Bytes(Folder.PathOf("data.db"));
    QString shown;
    TModalScript script;
    script.Then(Choose(file)).Then(Answer(&shown));
    form.ImportSessionFromFile->trigger();
    EXPECT_TRUE(shown.startsWith("This file is not a valid session file (.tvx)")) << shown.toStdString();
    EXPECT_EQ(Bytes(file), fileBefore);
    EXPECT_EQ(Bytes(Folder.PathOf("data.db")), dbBefore);
}

TEST_F(SessionFiles, AppendedExtensionOnAnExistingFileAsksBeforeReplacingIt) {
    const int session = StoreSession("K1", "D1", At(15, 14, 30));
    Start();
    // The typed "Race.db" gets ".tvx" appended, so this existing file is the target that triggers
    // the question.
    const QString target = Folder.PathOf("Race.db.tvx");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old file");
    }
    QString asked;
    {
        TModalScript script;
        // Answering No must leave the old content untouched.
        script.Then(Choose("Race.db")).Then(Answer(&asked, QMessageBox::No));
        Tree().setCurrentItem(Item(-session));
        Form->MenuSaveSession->trigger();
    }
    EXPECT_EQ(asked, target + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(Bytes(target), "old file");
    {
        TModalScript script;
        script.Then(Choose("Race.db")).Then(Answer(&asked, QMessageBox::Yes));
        Tree().setCurrentItem(Item(-session));
        Form->MenuSaveSession->trigger();
    }
    EXPECT_TRUE(Bytes(target).startsWith("SQLite format 3"));
    // An upper-case extension is kept as it is.
    Export(session, Choose("Race.TVX"));
    EXPECT_TRUE(QFile::exists(Folder.PathOf("Race.TVX")));
    EXPECT_FALSE(QFile::exists(Folder.PathOf("Race.TVX.tvx")));
}

TEST_F(SessionFiles, ExportWithALapOrADaySelectedDoesNothingAndTheFilesEntryFollowsTheSelection) {
    const int session = StoreSession("K1", "D1", At(15, 14, 30));
    TMainForm& form = Start();
    // With a lap or a day selected, Save opens no dialog; had one opened, no queued action would
    // have answered it.
    Tree().setCurrentItem(Item(LapIds(session)[0]));
    form.MenuSaveSession->trigger();
    Tree().setCurrentItem(Tree().topLevelItem(0));
    form.MenuSaveSession->trigger();
    // No file dialog opened (a script would have been needed).

    // The "Files" entry exports only after a click on a session.
    form.TreeViewClick(nullptr);
    // A click with a day still selected does not arm the "Files" entry.
    form.MenuSaveSession2->trigger();
    Tree().setCurrentItem(Item(-session));
    form.TreeViewClick(nullptr);
    TModalScript script;
    // Cancelling here only shows that the dialog opened after a session was clicked.
    script.Then(Choose({}));
    form.MenuSaveSession2->trigger();
}

TEST_F(SessionFiles, ProgressWindowNamesTheStep) {
    Start();
    TBusyProgress progress(Form.get(), "Import", 2);
    // The path holds markup characters, and the label must show them unchanged.
    progress.Step("Reading " + Folder.PathOf("<i>race</i>.tvx") + "...");
    EXPECT_TRUE(progress.Dialog().isVisible());
    EXPECT_EQ(progress.Dialog().labelText(), "Reading " + Folder.PathOf("<i>race</i>.tvx") + "...");
    Shoot(progress.Dialog(), "import-progress.png");
}
