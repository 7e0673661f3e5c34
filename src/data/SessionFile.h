#pragma once

#include "data/Session.h"
#include "data/SessionDownload.h"
#include "platform/UnicodeString.h"

namespace Data {

// A session file (".tvx"): an SQLite database holding the session tables for exactly one
// session, key 1. Export writes one, import reads one; the main window runs both.
class TSessionFile {
public:
    // The proposed file name: track, driver, start date "yymmdd" and start time "HM", joined by
    // "_", with ".tvx". Track and driver come from the logger: a "/", a control character or
    // half a surrogate pair in them becomes "_", and so do dots and blanks at the start of the
    // name. Always one visible file name the file system takes: track and driver are shortened
    // by whole characters until the whole name fits its longest file name in bytes.
    static UnicodeString DefaultFileName(const TSession& session);

    // Writes the session into a new file at target. The file is built beside the target under
    // a name of our own and put in its place only once it is complete: a failure leaves no
    // half-written file and the old one, if any, intact. Throws Exception with the reason.
    static void Write(TSession session, TSessionDownload body, const UnicodeString& target);

    // Reads session 1 of the file at path. The file itself is never written (binding the
    // tables migrates and corrects them): a private copy is read, opened defensively, and
    // refused when it fails SQLite's quick check, holds triggers or views, lacks a session
    // table or has no session 1. False, reading nothing, when there is no such file; a file
    // that cannot be read throws Exception with the reason.
    static bool Read(const UnicodeString& path, TSession& session, TSessionDownload& body);
};

} // namespace Data
