// Export and import of session files (".tvx") by the main window.
#include "core/System.h"
#include "data/DbSessions.h"
#include "data/Manager.h"
#include "data/SessionFile.h"
#include "display/Engine.h"
#include "platform/Exception.h"
#include "ui/BusyProgress.h"
#include "ui/MessageBoxes.h"
#include "ui/SessionTreeDelegate.h"
#include "ui/UnitMain.h"

#include <QFileDialog>
#include <QScopedValueRollback>
#include <QTreeWidget>
#include <exception>

namespace {

// Qt's own file dialog, opened in the start-up directory on session files.
UnicodeString ChooseFile(QWidget* owner, QFileDialog::AcceptMode mode, const UnicodeString& proposed) {
    QFileDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("SessionFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDirectory(RySystem::GetStartupDirectory());
    dialog.setNameFilter(QStringLiteral("*.tvx"));
    if (!proposed.isEmpty()) {
        // The dialog reads double quotes in its name box as enclosing each of several names: a
        // quote in a track or a driver would save under a part of the name, or climb to the
        // parent folder when that part is "..". The proposal stays one name.
        UnicodeString name = proposed;
        name.replace(u'"', u'_');
        dialog.selectFile(name);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

void TMainForm::MenuSaveSessionClick(QObject*) {
    const QList<QTreeWidgetItem*> selected = TreeView->selectedItems();
    if (selected.isEmpty() || TSessionTreeDelegate::Tag(selected.first()) >= 0)
        return;
    const int n = -TSessionTreeDelegate::Tag(selected.first());
    Data::TDbSessions* sessions = Data::TManager::Instance()->GetDbSessions();
    Data::TSession session;
    // A session another program deleted reads as defaults, and its samples as the ones the
    // views kept: what is exported is what the file holds when the file is written.
    const auto stored = [&] {
        try {
            if (!SessionStillStored(n))
                return false;
            sessions->LoadSession(n, session);
        } catch (const Exception& e) {
            TellFailure(e);
            return false;
        }
        return true;
    };
    if (!stored())
        return;

    UnicodeString fileName =
        ChooseFile(this, QFileDialog::AcceptSave, Data::TSessionFile::DefaultFileName(session));
    if (fileName.isEmpty())
        return;
    if (RySystem::ExtractExtension(fileName) != QStringLiteral("tvx")) {
        fileName += QStringLiteral(".tvx");
        // The dialog asked about the name typed, not about this one.
        if (RySystem::IsExistingFile(fileName) &&
            !Ui::AskYesNo(this,
                          QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(fileName)))
            return;
    }

    // The file dialog may have stood open while another program changed the session.
    if (!stored())
        return;
    TBusyProgress progress(this, QStringLiteral("Export"), 2);
    Data::TSessionDownload body;
    try {
        progress.Step(QStringLiteral("Reading the session..."));
        sessions->LoadTrackPoints(n, body.Points);
        sessions->LoadLaps(n, body.Laps);
        sessions->LoadRecords(n, body.Records);
        progress.Step(QStringLiteral("Writing %1...").arg(fileName));
        Data::TSessionFile::Write(session, body, fileName);
    } catch (const Exception& e) {
        TellFailure(e);
    }
}

void TMainForm::ImportSessionFromFileClick(QObject*) {
    const UnicodeString fileName = ChooseFile(this, QFileDialog::AcceptOpen, {});
    if (fileName.isEmpty())
        return;
    Display::TEngine::Instance()->ClearLaps();

    // A data.db that cannot be read fails the store and the reading of the laps of the sessions
    // the tree opens alike: one failure is told, once, after the tree is built again. A store's
    // own failure goes first: it can say in words what happened to data.db under it.
    Ui::TFirstFailure failures;
    Ry::TQuickFindList<int> imported;
    std::exception_ptr storeFailure;
    {
        TBusyProgress progress(this, QStringLiteral("Import"), 2);
        try {
            Data::TSession session;
            Data::TSessionDownload body;
            progress.Step(QStringLiteral("Reading %1...").arg(fileName));
            if (Data::TSessionFile::Read(fileName, session, body)) {
                progress.Step(QStringLiteral("Storing the session..."));
                imported.Add(Data::TManager::Instance()->GetDbSessions()->InsertSession(session, body));
            }
        } catch (const Exception&) {
            storeFailure = std::current_exception();
        }
    }
    {
        const QScopedValueRollback collected(FOpeningFailures, &failures);
        failures.Run([&] { RebuildKeepingView(imported); });
    }
    if (!storeFailure) {
        failures.Tell(this);
        return;
    }
    try {
        std::rethrow_exception(storeFailure);
    } catch (const Exception& e) {
        TellFailure(e);
    }
}
