#pragma once

#include "platform/FileSystem.h"

#include <QFile>
#include <QString>
#include <gtest/gtest.h>

// data.db moved while the program runs, and what the program says of it: the file at its path
// removed, replaced, a text, or away with its folder.
namespace MovedDataFile {

inline const QString Removed =
    QStringLiteral("data.db was removed while the program ran: a new, empty data.db was "
                   "made in its place, and the program stores its sessions there.");
inline const QString Replaced = QStringLiteral(
    "data.db was replaced by another file while the program ran: the program now uses that file.");
inline const QString NotADatabase = QStringLiteral(
    "data.db was replaced by a file that is not a database while the program ran: nothing can be "
    "read from it or stored in it until a database is back at its path.");

inline QString Missing(const QString& path) {
    return QStringLiteral(
               "data.db is no longer at %1: it or its folder was moved or removed while the program "
               "ran. Nothing can be read from it or stored in it until it is back.")
        .arg(path);
}

// A text file renamed over the file at the path, as a sync tool or a hand does.
inline void RenameTextOver(const QString& path) {
    const QString text = path + QStringLiteral(".text");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(QByteArray("not a database\n").repeated(1 << 12)), 0);
    }
    ASSERT_EQ(Platform::ReplaceFile(text, path), 0);
}

} // namespace MovedDataFile
