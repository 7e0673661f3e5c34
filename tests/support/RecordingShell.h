#pragma once

#include "SeamScope.h"
#include "platform/Shell.h"

#include <QStringList>
#include <vector>

// Records what the program asks of the desktop shell instead of opening or starting anything.
class TRecordingShell : public Platform::TShell {
public:
    struct TProgram {
        QString Program;
        QStringList Arguments;
        QString WorkingDirectory;
    };

    void OpenDocument(const UnicodeString& path) override { Documents << path; }
    void StartProgram(const UnicodeString& program, const QStringList& arguments,
                      const UnicodeString& workingDirectory) override {
        Programs.push_back({program, arguments, workingDirectory});
    }

    QStringList Documents;
    std::vector<TProgram> Programs;

private:
    TSeamScope<Platform::TShell> FScope{Platform::SetShell, this};
};
