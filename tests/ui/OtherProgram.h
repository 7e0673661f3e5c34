#pragma once

#include "SecondProgram.h"

#include <QString>
#include <memory>
#include <string>

// Another program on the same "data.db", as the download tool or a second window is: a child
// process that opens the file through the data layer (never Qt's GUI) and runs one command a
// line, each answered with a line, "ok" (and the key stored) or the failure's message.
// Commands, names without blanks:
//   store START TRACK DRIVER LAPS     a session of the synthetic circuit (START: a TTimeValue)
//   storemany COUNT START             COUNT sessions, a minute apart, of two laps each, in one batch
//   delete SESSION                    the session, as "Delete session" does
//   modify SESSION DRIVER TRACK       the session's driver and track
//   deletelap LAP                     a lap row, as "Delete Lap" does
// Before each command it looks at the file, as its change watch would.
class TOtherProgram {
public:
    explicit TOtherProgram(const QString& path);
    // Ends the child and waits for it.
    ~TOtherProgram();
    TOtherProgram(const TOtherProgram&) = delete;
    TOtherProgram& operator=(const TOtherProgram&) = delete;

    std::string Run(const std::string& command);
    // The key of a session stored by the command ("ok KEY"), 0 when it failed.
    int Store(const std::string& command);

private:
    int Commands = -1;
    int Answers = -1;
    std::unique_ptr<TSecondProgram> Program;
};
