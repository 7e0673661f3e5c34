#pragma once

#include "platform/Clock.h"
#include "platform/UnicodeString.h"

#include <cstdint>
#include <optional>

// The operating system's answers about files and directories. A path that cannot name an
// entry (empty, or holding a character the system does not allow) names nothing.
namespace Platform {

// True when the entry at the path is a directory; a symbolic link at the path is not followed.
bool IsDirectoryEntry(const UnicodeString& path);

// True when the path, a symbolic link followed to its target, names an entry that is not a
// directory.
bool IsFileEntry(const UnicodeString& path);

// The last modification time of the entry at the path itself (a symbolic link not followed),
// in local time to the millisecond; nothing for a missing entry, a directory or a failure.
std::optional<TLocalDateTime> FileModificationTime(const UnicodeString& path);

// What tells one state of a file from another: the entry (device and inode), its size, and its
// modification and change times to the nanosecond. A file written again, replaced or touched
// gets another identity; a program cannot set the change time back.
struct TFileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t Modified = 0;
    std::int64_t Changed = 0;
    bool operator==(const TFileIdentity&) const = default;
};

// The identity of the file at the path, a symbolic link followed; nothing for a missing entry,
// a directory or a failure.
std::optional<TFileIdentity> FileIdentity(const UnicodeString& path);

// Removes the directory entry at the path. Returns 0 when it is gone (also when it was gone
// already), or the system's error code (errno).
int RemoveFile(const UnicodeString& path);

// Puts the file at from in the place of to in one step: a reader sees either the old file or
// the whole new one. Both must lie on one file system. Returns 0, or the system's error code.
int ReplaceFile(const UnicodeString& from, const UnicodeString& to);

// The longest name of one directory entry, in bytes of the system's encoding of file names.
int MaxFileNameBytes();

// The bytes the name takes in the system's encoding of file names.
qsizetype FileNameBytes(const UnicodeString& name);

// The process's current directory as the system reports it (no trailing separator except
// for the root).
UnicodeString CurrentDirectory();

} // namespace Platform
