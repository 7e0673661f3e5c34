#pragma once

#include "core/System.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A temporary folder (or a folder of the given name inside one) that is the program's
// start-up directory for the scope: the current directory is changed, then the start-up step
// captures it. The previous current directory comes back at the end, and the next reader
// captures it again.
class TStartupFolder {
public:
    explicit TStartupFolder(const QString& name = {}) : FPrevious(QDir::currentPath()) {
        FPath = name.isEmpty() ? FFolder.path() : FFolder.filePath(name);
        QDir().mkpath(FPath);
        QDir::setCurrent(FPath);
        RySystem::Finalize();
        RySystem::Initialize();
    }
    ~TStartupFolder() {
        QDir::setCurrent(FPrevious);
        RySystem::Finalize();
    }
    TStartupFolder(const TStartupFolder&) = delete;
    TStartupFolder& operator=(const TStartupFolder&) = delete;

    // The folder itself, without a trailing separator.
    const QString& Path() const { return FPath; }
    QString PathOf(const QString& name) const { return FPath + u'/' + name; }
    // The temporary folder that holds it.
    QString Parent() const { return FFolder.path(); }

private:
    QString FPrevious;
    QTemporaryDir FFolder;
    QString FPath;
};
