#include "DownloadTool.h"

#include <algorithm>
#include <vector>

namespace DownloadTool {

const char* const Usage = "usage: tarvex-download (--com N | --bluetooth NAME) --list\n"
                          "The personal code is read from standard input.\n";

bool ParseArguments(const QStringList& arguments, TOptions& options, UnicodeString& error) {
    options = TOptions();
    for (int i = 0; i < arguments.size(); ++i) {
        const UnicodeString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == u"--list") {
            options.List = true;
        } else if (argument == u"--com" && hasValue) {
            bool ok = false;
            options.Com = arguments[++i].toInt(&ok);
            // The program offers COM 1 to 48.
            if (!ok || options.Com < 1 || options.Com > 48) {
                error = QStringLiteral("--com takes a port number from 1 to 48");
                return false;
            }
        } else if (argument == u"--bluetooth" && hasValue) {
            options.Bluetooth = arguments[++i];
            if (options.Bluetooth.isEmpty()) {
                error = QStringLiteral("--bluetooth takes a device name");
                return false;
            }
        } else {
            error = QString::fromLatin1(Usage);
            return false;
        }
    }
    if ((options.Com != 0) == !options.Bluetooth.isEmpty() || !options.List) {
        error = QString::fromLatin1(Usage);
        return false;
    }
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

int Run(const TOptions& options, Quarlo::TTARVEX& device, const UnicodeString& code, QTextStream& out,
        QTextStream& err) {
    try {
        if (!device.CheckPersonalCode(code)) {
            err << "Personal code refused.\n";
            return 1;
        }
        int count = 0;
        device.GetSessionCount(count);
        std::vector<std::pair<int, Data::TSession>> sessions;
        for (int number = 1; number <= count; ++number) {
            err << "Reading session " << number << " of " << count << "\n";
            err.flush();
            Data::TSession session;
            device.GetSession(number, session);
            sessions.emplace_back(number, session);
        }
        if (options.List) {
            std::stable_sort(sessions.begin(), sessions.end(), [](const auto& a, const auto& b) {
                return a.second.DateTime > b.second.DateTime;
            });
            for (const auto& [number, session] : sessions)
                out << SessionLine(number, session) << "\n";
        }
        return 0;
    } catch (const Exception& e) {
        err << e.Message() << "\n";
        return 1;
    }
}

} // namespace DownloadTool
