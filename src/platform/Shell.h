#pragma once

#include "platform/UnicodeString.h"

#include <QStringList>

namespace Platform {

// The desktop shell: what opens a document with the user's own program and what starts
// another program. The program installs none and asks Qt; tests install a double that
// records the requests. Neither reports a result: the caller does not look at one.
class TShell {
public:
    // Opens the document at the path with the program the desktop associates with it.
    virtual void OpenDocument(const UnicodeString& path) = 0;
    // Starts the program detached, with exactly these arguments (no shell reads them) and the
    // given working directory.
    virtual void StartProgram(const UnicodeString& program, const QStringList& arguments,
                              const UnicodeString& workingDirectory) = 0;

protected:
    ~TShell() = default;
};

// Installs a shell (nullptr for the desktop's own) and returns the one it replaces.
TShell* SetShell(TShell* shell);

void ShellOpenDocument(const UnicodeString& path);
void ShellStartProgram(const UnicodeString& program, const QStringList& arguments,
                       const UnicodeString& workingDirectory);

} // namespace Platform
