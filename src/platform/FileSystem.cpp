/*
 * Answers file questions with POSIX calls. Every path goes through NativePath first, so an empty
 * path or one holding NUL fails before any system call. Which calls follow symbolic links depends
 * on whether they use stat or lstat. Failures come back as nullopt, false or an errno value.
 */
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes the system gets for a path; nothing when the path cannot name an entry. A NUL
// would cut the path short and make the call answer about another entry.
std::optional<QByteArray> NativePath(const UnicodeString& path) {
    // QFile::encodeName gives the bytes in Qt's file-name encoding.
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return std::nullopt;
    return QFile::encodeName(path);
}

} // namespace

namespace Platform {

bool IsDirectoryEntry(const UnicodeString& path) {
    const std::optional<QByteArray> native = NativePath(path);
    // lstat does not follow links, so a link that points to a directory reads as false.
    struct stat status {};
    return native && ::lstat(native->constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsFileEntry(const UnicodeString& path) {
    const std::optional<QByteArray> native = NativePath(path);
    struct stat status {};
    // stat follows the link, so a dangling link fails and reads as false. Any entry that is not a
    // directory, such as a FIFO, counts as a file.
    return native && ::stat(native->constData(), &status) == 0 && !S_ISDIR(status.st_mode);
}

std::optional<TLocalDateTime> FileModificationTime(const UnicodeString& path) {
    const std::optional<QByteArray> native = NativePath(path);
    struct stat status {};
    // lstat makes a symbolic link report its own time rather than its target's.
    if (!native || ::lstat(native->constData(), &status) != 0 || S_ISDIR(status.st_mode))
        return std::nullopt;
    // localtime_r need not read TZ itself; tzset makes it follow the environment's zone.
    ::tzset();
    const time_t seconds = status.st_mtim.tv_sec;
    struct tm local {};
    if (!::localtime_r(&seconds, &local))
        return std::nullopt;
    // tm_year counts from 1900 and tm_mon from 0. For example, tv_nsec 123456789 gives 123
    // milliseconds.
    return TLocalDateTime{local.tm_year + 1900,
                          local.tm_mon + 1,
                          local.tm_mday,
                          local.tm_hour,
                          local.tm_min,
                          local.tm_sec,
                          static_cast<int>(status.st_mtim.tv_nsec / 1000000)};
}

std::optional<TFileIdentity> FileIdentity(const UnicodeString& path) {
    const std::optional<QByteArray> native = NativePath(path);
    struct stat status {};
    if (!native || ::stat(native->constData(), &status) != 0 || S_ISDIR(status.st_mode))
        return std::nullopt;
    // Seconds and nanoseconds joined into one count. For example, 2 s and 5 ns give 2000000005.
    const auto nanoseconds = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    return TFileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                         static_cast<std::int64_t>(status.st_size), nanoseconds(status.st_mtim),
                         nanoseconds(status.st_ctim)};
}

int RemoveFile(const UnicodeString& path) {
    const std::optional<QByteArray> native = NativePath(path);
    if (!native)
        return EINVAL;
    // A failure other than a missing entry returns errno as set by unlink.
    if (::unlink(native->constData()) == 0)
        return 0;
    // An entry that another program removed meanwhile is gone all the same.
    return errno == ENOENT ? 0 : errno;
}

int ReplaceFile(const UnicodeString& from, const UnicodeString& to) {
    const std::optional<QByteArray> source = NativePath(from);
    const std::optional<QByteArray> target = NativePath(to);
    if (!source || !target)
        return EINVAL;
    // rename puts the new file over an existing target in one step. errno is read straight after
    // the failed call.
    return ::rename(source->constData(), target->constData()) == 0 ? 0 : errno;
}

int MaxFileNameBytes() {
    // NAME_MAX comes from limits.h, fixed when the program is built.
    return NAME_MAX;
}

qsizetype FileNameBytes(const UnicodeString& name) {
    // Counted in the same encoding the system calls get, so it can be compared with
    // MaxFileNameBytes.
    return QFile::encodeName(name).size();
}

UnicodeString CurrentDirectory() {
    // The path comes from Qt. On Linux the separators are already '/'.
    return QDir::toNativeSeparators(QDir::currentPath());
}

} // namespace Platform
