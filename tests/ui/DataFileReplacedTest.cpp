// The main window while another file is renamed over its "data.db" (a backup put back, a folder
// kept in step by another program): it goes on with the file at the path, and says so once.
#include "MainWindowFixture.h"
#include "PeerConnection.h"
#include "platform/FileSystem.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QMessageBox>

using E = TSessionTreeDelegate;

namespace {

// The next modal window is a message box: its text is kept and it is answered with that button.
TModalScript::TAction Answered(QString* text, QMessageBox::StandardButton button) {
    return [text, button](QWidget* modal) {
        auto* box = dynamic_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box) << modal->metaObject()->className();
        *text = box->text();
        box->button(button)->click();
    };
}

} // namespace

using DataFileReplaced = MainWindowFixture;

// The window kept the old, deleted file: the tree went on showing its sessions, and a delete
// failed with "Attempt to write a readonly database" until the program was restarted.
TEST_F(DataFileReplaced, TreeAndDeleteGoToTheFileRenamedOverDataDbAndItIsToldOnce) {
    const int a = StoreSession("Kart", "Ann", At(1, 10, 0));
    const int b = StoreSession("Kart", "Bob", At(2, 10, 0));
    const QString dataDb = Folder.PathOf("data.db");
    const QString backup = Folder.PathOf("backup.db");
    ASSERT_TRUE(QFile::copy(dataDb, backup));
    const int c = StoreSession("Kart", "Cy", At(3, 10, 0));
    Shown();
    QTreeWidgetItem* lap = Item(LapIds(a)[0]);
    ASSERT_NE(lap, nullptr);
    ASSERT_NE(Find(-c), nullptr);

    ASSERT_EQ(Platform::ReplaceFile(backup, dataDb), 0);
    QString told;
    {
        TModalScript script;
        script.Then(Answered(&told, QMessageBox::Ok));
        ClickElement(lap, E::eCheckBox);
    }
    EXPECT_TRUE(told.startsWith(QStringLiteral("data.db was replaced by another file")))
        << told.toStdString();
    EXPECT_EQ(Find(-c), nullptr) << "the session stored after the backup is not in the file at the path";
    ASSERT_NE(Find(-b), nullptr);
    EXPECT_EQ(Displayed(), std::vector<int>{LapIds(a)[0]});

    Tree().setCurrentItem(Find(-b));
    QString asked;
    {
        TModalScript script;
        script.Then(Answered(&asked, QMessageBox::Yes));
        Form->MenuDeleteSession->trigger();
    }
    EXPECT_EQ(asked, QStringLiteral("Delete the selected session ?"));
    TPeer peer(dataDb);
    EXPECT_EQ(peer.Value(QStringLiteral("SELECT GROUP_CONCAT(CIDX) FROM TSESSIONS_V3")),
              QStringLiteral("text:%1").arg(a));
    EXPECT_EQ(peer.Value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'TS%1\\_%' "
                                        "ESCAPE '\\'")
                             .arg(b)),
              QStringLiteral("integer:0"));
    EXPECT_EQ(Find(-b), nullptr);
    ASSERT_NE(Find(-a), nullptr);
}
