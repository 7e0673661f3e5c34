#pragma once

#include "data/Session.h"
#include "data/SessionDownload.h"
#include "device/QuarloDevice.h"

#include <QStringList>
#include <QTextStream>

// tarvex-download: the logger's sessions from the command line.
namespace DownloadTool {

struct TOptions {
    int Com = 0;             // --com N: COM N, "comN" in the directory the tool starts from
    UnicodeString Bluetooth; // --bluetooth NAME
    bool List = false;       // --list
    int Download = 0;        // --download K: the logger's session number K (1-based)
    UnicodeString Db;        // --db PATH: the database that receives it, created when missing
    // --help or --version: the text for standard output; nothing else is done.
    UnicodeString Information;
};

// The arguments after the program's name. False with the error text for the user.
bool ParseArguments(const QStringList& arguments, TOptions& options, UnicodeString& error);

// One session of the list: number, start, driver, track, laps and best lap, tab-separated.
UnicodeString SessionLine(int number, const Data::TSession& session);

// With --download, before the logger is touched: opens the --db file as the store does and
// writes it in a batch that is taken back, so that a file that cannot take the session (not a
// database, in a missing folder, not writable) fails at once rather than after the download.
// An existing file stays byte for byte as it was; a file the check made stays, empty, since
// another program may be using it by then. False with the database's message on err.
bool CheckDatabase(const TOptions& options, QTextStream& err);

// Stores the session into the database file (created when missing or empty) through the
// session tables, on a connection of the tool's own bound as the data manager binds the
// program's "data.db", in one transaction: a failure stores nothing and leaves an existing file
// as it was. Throws the store's message.
void StoreSession(const UnicodeString& path, Data::TSession& session, Data::TSessionDownload& body);

// Logs in with the code and does what the options ask on a connected logger: lists the
// sessions, or downloads session K and stores it into the database through the session tables,
// in one transaction (a failure stores nothing; a session already stored is refused with the
// store's message). Returns the exit status: 0 on success, 1 with the error text on err.
int Run(const TOptions& options, Quarlo::TTARVEX& device, const UnicodeString& code, QTextStream& out,
        QTextStream& err);

extern const char* const Usage;

} // namespace DownloadTool
