#include "DownloadTool.h"

#include "data/DbSessions.h"
#include "device/FlashRing.h"
#include "file/DbSqlite.h"
#include "file/Transaction.h"
#include "platform/Timer.h"
#include "ui/Version.h"

#include <QCommandLineParser>
#include <algorithm>
#include <vector>

namespace DownloadTool {

const char* const Usage =
    "usage: tarvex-download (--com N | --bluetooth NAME) (--list | --download K --db PATH)\n"
    "Try 'tarvex-download --help' for more.\n";

namespace {

const char* const Description =
    "Lists the sessions of a TARVEX logger, or stores one of them into a database file.\n"
    "\n"
    "  tarvex-download (--com N | --bluetooth NAME) --list\n"
    "  tarvex-download (--com N | --bluetooth NAME) --download K --db PATH\n"
    "\n"
    "The port is opened first; the logger's personal code is then read from standard input (not\n"
    "echoed on a terminal), never taken as an argument. Exit status 0 on success, 1 with the\n"
    "error on standard error.";

} // namespace

bool ParseArguments(const QStringList& arguments, TOptions& options, UnicodeString& error) {
    options = TOptions();
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(Description));
    const QCommandLineOption com(
        QStringLiteral("com"),
        QStringLiteral(
            "The logger on COM N, 1 to 48: the link comN in the current directory, else /dev/ttyS(N-1)."),
        QStringLiteral("N"));
    const QCommandLineOption bluetooth(QStringLiteral("bluetooth"),
                                       QStringLiteral("The logger known to BlueZ under this name."),
                                       QStringLiteral("NAME"));
    const QCommandLineOption list(
        QStringLiteral("list"),
        QStringLiteral(
            "List the logger's sessions, newest first, one tab-separated line each: number, start, "
            "driver, track, laps, best lap; then those a newer session wrote over."));
    const QCommandLineOption download(QStringLiteral("download"),
                                      QStringLiteral("Store the logger's session K, as --list numbers it."),
                                      QStringLiteral("K"));
    const QCommandLineOption db(QStringLiteral("db"),
                                QStringLiteral("The database file that receives it, created when missing."),
                                QStringLiteral("PATH"));
    parser.addOptions({com, bluetooth, list, download, db});
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const auto refuse = [&error](const QString& why) {
        error = why + u'\n' + QString::fromLatin1(Usage);
        return false;
    };
    if (!parser.parse(QStringList{QStringLiteral("tarvex-download")} + arguments))
        return refuse(parser.errorText());
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        options.Information = parser.helpText();
        return true;
    }
    if (parser.isSet(version)) {
        options.Information = QStringLiteral("tarvex-download ") + Ui::SoftwareVersion + u'\n';
        return true;
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first()));
    bool ok = true;
    if (parser.isSet(com)) {
        options.Com = parser.value(com).toInt(&ok);
        // The program offers COM 1 to 48.
        if (!ok || options.Com < 1 || options.Com > 48)
            return refuse(QStringLiteral("--com takes a port number from 1 to 48."));
    }
    if (parser.isSet(bluetooth)) {
        options.Bluetooth = parser.value(bluetooth);
        if (options.Bluetooth.isEmpty())
            return refuse(QStringLiteral("--bluetooth takes a device name."));
    }
    options.List = parser.isSet(list);
    if (parser.isSet(download)) {
        options.Download = parser.value(download).toInt(&ok);
        if (!ok || options.Download < 1)
            return refuse(QStringLiteral("--download takes a session number from 1."));
    }
    if (parser.isSet(db)) {
        options.Db = parser.value(db);
        if (options.Db.isEmpty())
            return refuse(QStringLiteral("--db takes a database file."));
    }
    if ((options.Com != 0) == !options.Bluetooth.isEmpty())
        return refuse(QStringLiteral("Give one logger: --com N or --bluetooth NAME."));
    const bool downloadPart = options.Download != 0 || !options.Db.isEmpty();
    if (options.List == downloadPart || (downloadPart && (options.Download == 0 || options.Db.isEmpty())))
        return refuse(QStringLiteral("Give --list, or --download K with --db PATH."));
    return true;
}

UnicodeString SessionLine(int number, const Data::TSession& session) {
    int year = 0, month = 0, day = 0;
    TTimeValue::DateOfDay(static_cast<std::int32_t>(session.DateTime.Days()), year, month, day);
    std::int32_t hours = 0, minutes = 0, seconds = 0, microseconds = 0;
    session.DateTime.SplitTime(hours, minutes, seconds, microseconds);
    const std::int64_t best = session.BestTime.Value() / 1000;
    const auto two = [](std::int64_t v) { return QString::number(v).rightJustified(2, u'0'); };
    return QString::number(number) + u'\t' + QString::number(year).rightJustified(4, u'0') + u'-' +
           two(month) + u'-' + two(day) + u' ' + two(hours) + u':' + two(minutes) + u':' + two(seconds) +
           u'\t' + session.Driver + u'\t' + session.Track + u'\t' + QString::number(session.LapCount) +
           u'\t' + QString::number(best / 60'000) + u':' + two(best / 1000 % 60) + u'.' +
           QString::number(best % 1000).rightJustified(3, u'0');
}

namespace {

// Newest first by their start; then those a newer session wrote over, whose header holds that
// session's bytes (no start to sort by), newest first and said so. The sessions come in the
// table's order, oldest first.
void ListSessions(const std::vector<std::pair<int, Data::TSession>>& sessions, QTextStream& out) {
    Quarlo::TFlashRing ring;
    std::vector<bool> writtenOver(sessions.size());
    for (std::size_t i = sessions.size(); i-- > 0;)
        writtenOver[i] = ring.TakeOlder(sessions[i].second.FlashStart, sessions[i].second.FlashEnd);
    std::vector<std::pair<int, Data::TSession>> dated;
    for (std::size_t i = 0; i < sessions.size(); ++i)
        if (!writtenOver[i])
            dated.push_back(sessions[i]);
    std::stable_sort(dated.begin(), dated.end(),
                     [](const auto& a, const auto& b) { return a.second.DateTime > b.second.DateTime; });
    for (const auto& [number, session] : dated)
        out << SessionLine(number, session) << "\n";
    for (std::size_t i = sessions.size(); i-- > 0;)
        if (writtenOver[i])
            out << sessions[i].first << '\t' << Quarlo::WrittenOverListText << "\n";
}

// Downloads session number of the logger and stores it into the database file. The file is
// opened only once the session is in memory: a failed download leaves no trace.
void DownloadAndStore(const TOptions& options, Quarlo::TTARVEX& device, Data::TSession& session,
                      QTextStream& err) {
    err << "Downloading session " << options.Download << "\n";
    err.flush();
    Data::TSessionDownload body;
    {
        // The percent reached, while the device waits for the logger's replies.
        int shown = -1;
        TTimer progress;
        progress.SetInterval(50);
        progress.SetOnTimer([&](QObject*) {
            if (device.GetProgress() == shown)
                return;
            shown = device.GetProgress();
            err << shown << "%\n";
            err.flush();
        });
        progress.SetEnabled(true);
        device.GetSessionInfos(session, body);
    }
    StoreSession(options.Db, session, body);
    // The lap the session ended in is stored to be replayed, but it is no lap: the count is the
    // logger's own.
    const int finished = Data::TLapClosing(body.Points, session.Closed).FinishedCount(body.Laps);
    err << "Stored session " << options.Download << ": " << finished << " laps";
    if (finished < body.Laps.Count())
        err << " and " << body.Laps.Count() - finished << " unfinished";
    err << ", " << body.Records.Count() << " samples\n";
}

// Throws the database's message when the file cannot take a session.
void ProbeDatabase(const UnicodeString& path) {
    RyFile::TDbSqlite db;
    // As the store does: the set-up of a new or empty file is made inside the batch, and goes with
    // its rollback.
    RyFile::TTransaction batch(&db);
    batch.Start();
    db.ConnectFile(path, true);
    // The first page written again as it stands: what every store needs, the file writable and a
    // journal made beside it. The batch's BEGIN, sent first, finds a file that is no database.
    const int version =
        db.ExecuteSingleResultQuery(QStringLiteral("PRAGMA user_version"), QStringLiteral("0")).toInt();
    db.Execute(QStringLiteral("PRAGMA user_version = ") + QString::number(version));
    batch.Rollback();
}

} // namespace

void StoreSession(const UnicodeString& path, Data::TSession& session, Data::TSessionDownload& body) {
    RyFile::TDbSqlite db;
    // One batch from before the file is set up to the end of the store: a store that fails takes
    // everything back, and an existing file stays as it was, byte for byte.
    RyFile::TTransaction batch(&db);
    batch.Start();
    db.ConnectFile(path, true);
    Data::TDbSessions sessions;
    sessions.Open(&db, RyFile::TDbList::dmWholeTable);
    sessions.InsertSession(session, body);
    batch.Commit();
}

bool CheckDatabase(const TOptions& options, QTextStream& err) {
    if (options.Download == 0)
        return true;
    // A file this check had to make stays, empty: another program (the program, or another
    // download) may have opened it meanwhile, and every program sets up an empty file as new.
    try {
        ProbeDatabase(options.Db);
    } catch (const Exception& e) {
        err << e.Message() << "\n";
        return false;
    }
    return true;
}

int Run(const TOptions& options, Quarlo::TTARVEX& device, const UnicodeString& code, QTextStream& out,
        QTextStream& err) {
    try {
        if (!device.CheckPersonalCode(code)) {
            err << "Personal code refused.\n";
            return 1;
        }
        int count = 0;
        device.GetSessionCount(count);
        if (options.Download != 0) {
            if (options.Download > count) {
                err << "The device holds no session " << options.Download << " (" << count << " sessions).\n";
                return 1;
            }
            Data::TSession session;
            device.GetSession(options.Download, session);
            // Its flash holds a newer session's bytes: stored, they would be garbage kept as a session.
            if (device.IsWrittenOver(options.Download, session)) {
                err << Quarlo::WrittenOverDownloadText << "\n";
                return 1;
            }
            DownloadAndStore(options, device, session, err);
            return 0;
        }
        std::vector<std::pair<int, Data::TSession>> sessions;
        for (int number = 1; number <= count; ++number) {
            err << "Reading session " << number << " of " << count << "\n";
            err.flush();
            Data::TSession session;
            device.GetSession(number, session);
            sessions.emplace_back(number, session);
        }
        if (options.List)
            ListSessions(sessions, out);
        return 0;
    } catch (const Exception& e) {
        err << e.Message() << "\n";
        return 1;
    }
}

} // namespace DownloadTool
