/*
 * Drives a child process over two pipes. The parent writes newline-ended command lines into one
 * pipe and reads one newline-ended answer per command from the other. The child opens the database
 * file, parses each line in Execute, and answers a thrown Exception with its message. The
 * destructor sends "quit", closes both ends, and expects the child to exit with 0.
 */
#include "OtherProgram.h"

#include "SyntheticCircuit.h"
#include "data/DbSessions.h"
#include "file/DbSqlite.h"
#include "file/FileException.h"
#include "file/Transaction.h"

#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace {

// A minute in TTimeValue's unit, so storemany's session i starts at START + i * 60,000,000.
constexpr std::int64_t Minute = 60 * 1000000LL;

int StoreSession(Data::TDbSessions& sessions, std::int64_t start, const std::string& track,
                 const std::string& driver, int laps) {
    Synthetic::TCircuit circuit;
    circuit.LapCount = laps;
    circuit.SamplesPerLap = 8;
    Data::TSession session = circuit.Session();
    session.DateTime = TTimeValue(start);
    session.Track = QString::fromStdString(track);
    session.Driver = QString::fromStdString(driver);
    Data::TSessionDownload body = circuit.Download();
    return sessions.InsertSession(session, body);
}

std::string Execute(RyFile::TDbSqlite& db, Data::TDbSessions& sessions, const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    db.CheckUpdates(nullptr);
    if (command == "store") {
        std::int64_t start = 0;
        std::string track, driver;
        int laps = 0;
        in >> start >> track >> driver >> laps;
        // The answer reads "ok KEY", the form that Store parses.
        return "ok " + std::to_string(StoreSession(sessions, start, track, driver, laps));
    }
    if (command == "storemany") {
        int count = 0;
        std::int64_t start = 0;
        in >> count >> start;
        // In one batch: all of them appear together.
        RyFile::TTransaction batch(&sessions);
        batch.Start();
        for (int i = 0; i < count; ++i)
            StoreSession(sessions, start + i * Minute, "Many", "Other", 2);
        batch.Commit();
        return "ok";
    }
    // Every remaining command takes a key first, and a missing key reads as 0.
    int key = 0;
    in >> key;
    if (command == "delete") {
        sessions.DeleteSession(key);
        return "ok";
    }
    if (command == "modify") {
        std::string driver, track;
        in >> driver >> track;
        sessions.Update(key, {{Data::TDbSessions::fDriver, QString::fromStdString(driver)},
                              {Data::TDbSessions::fTrack, QString::fromStdString(track)}});
        return "ok";
    }
    if (command == "deletelap") {
        Ry::TList<int> keys;
        keys.Add(key);
        sessions.Laps()->Delete(keys, true);
        return "ok";
    }
    // An unknown command still gets one answer line, so the parent's read does not wait.
    return "unknown command " + command;
}

// The child's work: a command a line until "quit" or the end of its input.
int Serve(const QString& path, int commands, int answers) {
    RyFile::TDbSqlite db;
    db.ConnectFile(path, false);
    Data::TDbSessions sessions;
    sessions.Open(&db, RyFile::TDbList::dmWholeTable);
    std::string line;
    char byte = 0;
    // One byte at a time, so nothing past the newline is taken; the loop ends when read returns 0
    // because the parent closed its end.
    while (::read(commands, &byte, 1) == 1) {
        if (byte != '\n') {
            line += byte;
            continue;
        }
        // "quit" gets no answer, and the destructor reads none.
        if (line == "quit")
            break;
        std::string answer;
        try {
            answer = Execute(db, sessions, line);
        } catch (const Exception& e) {
            // Only Exception is answered; the child goes on serving after it.
            answer = e.Message().toStdString();
        }
        answer += '\n';
        // A short write ends the child with 2, which the destructor's check reports.
        if (::write(answers, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size()))
            return 2;
        line.clear();
    }
    sessions.Open(nullptr, RyFile::TDbList::dmNoCache);
    return 0;
}

} // namespace

TOtherProgram::TOtherProgram(const QString& path) {
    int commands[2];
    int answers[2];
    // On a failed pipe, Commands and Answers stay -1 and no Program exists, so Run answers "not
    // started" and the destructor does nothing.
    if (::pipe(commands) != 0 || ::pipe(answers) != 0)
        return;
    // The child closes the parent's ends, so its read sees end of input once the parent closes
    // Commands.
    Program = std::make_unique<TSecondProgram>([=](TSecondProgram&) {
        ::close(commands[1]);
        ::close(answers[0]);
        return Serve(path, commands[0], answers[1]);
    });
    Program->Go();
    ::close(commands[0]);
    ::close(answers[1]);
    Commands = commands[1];
    Answers = answers[0];
}

TOtherProgram::~TOtherProgram() {
    if (Commands >= 0) {
        (void)!::write(Commands, "quit\n", 5);
        ::close(Commands);
    }
    if (Answers >= 0)
        ::close(Answers);
    if (Program) {
        EXPECT_EQ(Program->Wait(), 0) << Program->Lines().join(u'\n').toStdString();
    }
}

std::string TOtherProgram::Run(const std::string& command) {
    const std::string line = command + '\n';
    if (Commands < 0 || ::write(Commands, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return "not started";
    std::string answer;
    char byte = 0;
    // The newline is dropped. If the child ends first, the answer is whatever was read, possibly
    // empty.
    while (::read(Answers, &byte, 1) == 1 && byte != '\n')
        answer += byte;
    return answer;
}

int TOtherProgram::Store(const std::string& command) {
    const std::string answer = Run(command);
    // "ok 17" gives 17, while "ok" alone, an error message or "not started" gives 0.
    return answer.rfind("ok ", 0) == 0 ? std::stoi(answer.substr(3)) : 0;
}
