/*
 * Sends document-opening and program-starting requests to an installed TShell when there is one,
 * and otherwise to Qt's desktop services and a detached process.
 */
#include "platform/Shell.h"

#include "platform/Seam.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace {

Platform::TSeam<Platform::TShell> InstalledShell;

} // namespace

namespace Platform {

TShell* SetShell(TShell* shell) {
    return InstalledShell.Set(shell);
}

void ShellOpenDocument(const UnicodeString& path) {
    if (TShell* shell = InstalledShell.Get()) {
        shell->OpenDocument(path);
        return;
    }
    // The path becomes a file URL, so the desktop opens it with the program associated with it.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void ShellStartProgram(const UnicodeString& program, const QStringList& arguments,
                       const UnicodeString& workingDirectory) {
    if (TShell* shell = InstalledShell.Get()) {
        shell->StartProgram(program, arguments, workingDirectory);
        return;
    }
    // The result of startDetached is dropped, and the child keeps running on its own.
    QProcess::startDetached(program, arguments, workingDirectory);
}

} // namespace Platform
