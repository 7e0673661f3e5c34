#pragma once

#include "core/TimeValue.h"
#include "platform/UnicodeString.h"

#include <QLocale>

// Answers about the program's surroundings: where its files are, the user's number and date
// conventions, the canvas in use, and the path, file-test, deletion and file-date operations.
namespace RySystem {

// The start-up step, called first thing in the entry function: creates the empty registry of
// debug timers, captures the user's locale settings and captures the current directory, in
// this order. Finalize releases the three in the reverse order after the main window is gone.
// The getters capture on first use when the step has not run (as in the unit tests).
void Initialize();
void Finalize();

// The user's locale settings as captured at start-up: date formatting takes its day and month
// names from them.
const QLocale& GetLocaleSettings();
// Makes the locale getters answer from another locale (nullptr: the captured settings again)
// and returns the previous one. Only tests set one.
const QLocale* SetLocaleOverride(const QLocale* locale);

// True when drawing goes through the fast canvas (the replay then offers 40 frames per second).
bool IsDirect2DCanvas();
// The locale's short date pattern, written in the date-pattern letters of TTimeValue (d, m, y:
// "mm" is the month).
UnicodeString GetShortDateFormat();
// Exactly one character each.
UnicodeString GetThousandSeparator();
UnicodeString GetDecimalSeparator();

// False for an empty path; a symbolic link at the path is not followed.
bool DirExists(const UnicodeString& path);
// The path with the platform's path separator appended unless it already ends with one; an
// empty path stays empty.
UnicodeString WithTrailingBackslash(const UnicodeString& path);
// The directory that was current at start-up, ending with the path separator: every file the
// program uses is named from it.
UnicodeString GetStartupDirectory();
// False for an empty path and for a directory; a symbolic link is followed to its target.
bool IsExistingFile(const UnicodeString& path);
// Deletes the file when there is one. Throws EInOutError, with the system's message, when the
// file cannot be deleted: the callers write a new file of the same name next.
void DeleteFileIfExists(const UnicodeString& path);
// The directory part of a path, ending with the path separator; empty when there is none or
// when a blank stands before the first separator.
UnicodeString ExtractDirectory(const UnicodeString& path);
// The name after the directory part, with or without its extension.
UnicodeString ExtractFileTitle(const UnicodeString& path, bool keepExtension);
// The lower-cased text after the last dot of the path; empty when there is no dot or when that
// text has 6 characters or more.
UnicodeString ExtractExtension(const UnicodeString& path);
// The last modification time of the file in local time, to the millisecond; 0 (no value) for a
// missing file, a directory or any failure.
TTimeValue GetFileDateTime(const UnicodeString& path);

} // namespace RySystem
