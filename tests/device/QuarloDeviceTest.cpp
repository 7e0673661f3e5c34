// The protocol object against the simulated logger: exact frames and decoded sessions over a
// pty in real time, failures and deadlines over a socketpair on the manual tick.
#include "CommandBytes.h"
#include "DebugCapture.h"
#include "LoggerLink.h"
#include "MessageOf.h"
#include "QtPrinters.h"
#include "SessionExpectation.h"
#include "SessionGenerator.h"
#include "core/NotifyEventObserver.h"
#include "core/Observer.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {

using namespace LoggerSim;
using Quarlo::TByteList;
using Quarlo::TTARVEX;

TSessionDescription Described() {
    TSessionDescription s;
    s.Hour = 14, s.Minute = 30, s.Second = 5, s.Day = 15, s.Month = 6, s.Year = 24;
    s.PeriodTens = 10;
    s.Track = "ABC";
    s.TrackNumber = 2;
    s.Driver = "JOE";
    s.Closed = true;
    s.Sat = 9;
    s.EntryValue = 0x332211;
    s.LapCount = 12;
    s.BestMs = 61'712;
    return s;
}

constexpr std::uint32_t PatternAddress = 0x200000;
constexpr std::uint32_t FlashTop = TLoggerImage::FlashSize;

// A pattern at PatternAddress, and another round the top of the flash, short of the session.
TLoggerImage ImageWithPattern() {
    TLoggerImage image;
    image.AddSession(Described());
    TBytes pattern(150'000);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    image.SetFlash(PatternAddress, pattern);
    image.SetFlash(FlashTop - 70'000, TBytes(pattern.begin(), pattern.begin() + 74'000));
    return image;
}

TEST(QuarloDeviceOverPty, LoginCountAndSessionHeaderFramesAreExact) {
    TPtyLogger link(ImageWithPattern());
    ASSERT_TRUE(link.Device->IsConnected());
    EXPECT_EQ(link.Device->GetName(), QStringLiteral("COM7"));
    link.Simulator.SetPersonalCode("12");
    const std::uint32_t s = link.Simulator.Image().Placement(1).Start;

    EXPECT_TRUE(link.Device->CheckPersonalCode(QStringLiteral("12")));
    int count = 0;
    EXPECT_TRUE(link.Device->GetSessionCount(count));
    EXPECT_EQ(count, 1);
    Data::TSession session;
    EXPECT_TRUE(link.Device->GetSession(1, session));

    const auto frames = link.Simulator.Frames();
    ASSERT_EQ(frames.size(), 8u);
    const TBytes login = Frame({0x2D, '1', '2', ' ', ' ', ' ', ' '});
    EXPECT_EQ(login.back(), 0x2E);
    EXPECT_EQ(frames[0].Bytes, login);
    EXPECT_EQ(frames[1].Bytes, Frame({0x2B, 0x0F, 0x00, 0x35, 0x02}));
    EXPECT_EQ(frames[1].Bytes.back(), 0x13);
    const TBytes reads[] = {{0x2B, 180, 0, 0, 10}, Cmd(0x14, s + 4, 14),  Cmd(0x14, s + 108, 12),
                            Cmd(0x14, s + 222, 2), Cmd(0x14, s + 132, 1), Cmd(0x14, s + 293, 11)};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(frames[2 + i].Bytes, Frame(reads[i])) << "read " << i + 1;

    // Header fields: entry, date without time zone, period, format, track with its number.
    EXPECT_EQ(session.FlashStart, static_cast<std::int32_t>(s));
    EXPECT_EQ(session.FlashEnd, static_cast<std::int32_t>(link.Simulator.Image().Placement(1).End));
    EXPECT_EQ(session.EntryValue, 0x332211);
    EXPECT_EQ(session.LapCount, 12);
    EXPECT_EQ(session.BestTime.Value(), 61'712'000);
    EXPECT_EQ(session.DateTime.Value(),
              (TTimeValue::FromDate(2024, 6, 15) + TTimeValue::FromTime(14, 30, 5, 0)).Value());
    EXPECT_EQ(session.Period, 100);
    EXPECT_TRUE(session.Gforce);
    EXPECT_EQ(session.Track, QStringLiteral("ABC-2"));
    EXPECT_EQ(session.Es, 2);
    EXPECT_TRUE(session.Closed);
    EXPECT_EQ(session.Sat, 9);
    EXPECT_EQ(session.Driver, QStringLiteral("JOE"));
}

// Before, a read round the top of the flash went out as one command for flash past the top, which
// the logger need not read round (a 0x17 read of whole blocks even from below the top).
TEST(QuarloDeviceOverPty, FlashReadsSplitAndShareTheProgressRange) {
    TPtyLogger link(ImageWithPattern());
    TDebugCapture debug;
    TPumpHook pump;
    struct Case {
        int Size;
        std::vector<TBytes> Commands;
        std::set<std::pair<int, int>> Ranges;
        std::int64_t Address = PatternAddress;
    };
    const std::uint32_t a = PatternAddress;
    const Case cases[] = {
        {0, {}, {}},
        {1, {Cmd(0x14, a, 1)}, {{0, 100}}},
        {256, {Cmd(0x14, a, 0)}, {{0, 100}}},
        {257, {Cmd(0x17, a, 2)}, {{0, 100}}},
        {65'536, {Cmd(0x17, a, 0)}, {{0, 100}}},
        {65'537, {Cmd(0x17, a, 0), Cmd(0x14, a + 65'536, 1)}, {{0, 99}, {99, 100}}},
        {150'000,
         {Cmd(0x17, a, 0), Cmd(0x17, a + 65'536, 0), Cmd(0x17, a + 131'072, 74)},
         {{0, 43}, {43, 87}, {87, 100}}},
        // Round the top: no command asks for flash past it.
        {20, {Cmd(0x14, FlashTop - 10, 10), Cmd(0x14, 0, 10)}, {{0, 50}, {50, 100}}, FlashTop - 10},
        {290,
         {Cmd(0x14, FlashTop - 300, 0), Cmd(0x14, FlashTop - 44, 34)},
         {{0, 88}, {88, 100}},
         FlashTop - 300},
        {1000,
         {Cmd(0x14, FlashTop - 300, 0), Cmd(0x14, FlashTop - 44, 44), Cmd(0x17, 0, 3)},
         {{0, 25}, {25, 30}, {30, 100}},
         FlashTop - 300},
        {700, {Cmd(0x17, FlashTop - 512, 2), Cmd(0x14, 0, 188)}, {{0, 73}, {73, 100}}, FlashTop - 512},
        {69'000,
         {Cmd(0x17, FlashTop - 65'636, 0), Cmd(0x14, FlashTop - 100, 100), Cmd(0x17, 0, 14)},
         {{0, 94}, {94, 95}, {95, 100}},
         FlashTop - 65'636},
        // The logger takes 24 address bits.
        {10, {Cmd(0x14, 5, 10)}, {{0, 100}}, std::int64_t{FlashTop} + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Size) + " at " + std::to_string(c.Address));
        const std::size_t before = link.Simulator.Frames().size();
        int percent = 0;
        Quarlo::TProgressRange range{0, 100, &percent};
        std::set<std::pair<int, int>> seen;
        pump.OnPump = [&] { seen.insert({range.From, range.To}); };
        TByteList data{0xEE}; // left untouched by size 0
        link.Device->GetFlash(static_cast<int>(c.Address), c.Size, data, &range);
        const auto frames = link.Simulator.Frames();
        ASSERT_EQ(frames.size() - before, c.Commands.size());
        for (std::size_t i = 0; i < c.Commands.size(); ++i)
            EXPECT_EQ(frames[before + i].Bytes, Frame(c.Commands[i])) << "command " << i + 1;
        if (c.Size == 0) {
            EXPECT_EQ(data, TByteList({0xEE}));
            continue;
        }
        // Above 65,536 bytes the chunks are appended to what the caller's list held.
        if (c.Size > 65'536)
            data.pop_front();
        TBytes want(static_cast<std::size_t>(c.Size));
        for (std::size_t i = 0; i < want.size(); ++i)
            want[i] = link.Simulator.Image().Flash(static_cast<std::uint32_t>(c.Address + std::int64_t(i)));
        EXPECT_TRUE(TBytes(data.begin(), data.end()) == want);
        EXPECT_EQ(seen, c.Ranges);
        EXPECT_EQ(percent, 100);
    }
    EXPECT_TRUE(debug.Reports.empty());
}

struct TShapeCase {
    bool Gforce;
    bool Closed;
};

TEST(QuarloDeviceOverPty, GeneratedSessionsDecodeToWhatTheLoggerHolds) {
    for (const TShapeCase& shape : {TShapeCase{true, true}, TShapeCase{false, true}, TShapeCase{true, false},
                                    TShapeCase{false, false}}) {
        SCOPED_TRACE(std::to_string(shape.Gforce) + " " + std::to_string(shape.Closed));
        TLoggerImage image;
        image.AddSession(Described());
        const TSessionDescription s = GenerateSession({400, 4, shape.Gforce, shape.Closed, 3});
        image.AddSession(s);
        TPtyLogger link(image);

        Data::TSession session;
        ASSERT_TRUE(link.Device->GetSession(2, session));
        EXPECT_EQ(session.Gforce, shape.Gforce);
        EXPECT_EQ(session.Closed, shape.Closed);
        EXPECT_EQ(session.Track, shape.Closed ? QStringLiteral("SIM CIRCUIT") : QStringLiteral("SIM STAGE"));
        EXPECT_EQ(session.BestTime.Value(), std::int64_t{s.BestMs} * 1000);

        int begun = 0, ended = 0;
        Ry::TNotifyEventObserver onBegin([&](QObject*) { ++begun; }, link.Device->GetBeginWorkObservable());
        Ry::TNotifyEventObserver onEnd(
            [&](QObject*) {
                EXPECT_EQ(begun, 1);
                ++ended;
            },
            link.Device->GetEndWorkObservable());
        Data::TSessionDownload out;
        ASSERT_TRUE(link.Device->GetSessionInfos(session, out));
        EXPECT_EQ(begun, 1);
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(link.Device->GetProgress(), 100);
        // Closed: laps close with sector 3. Point-to-point: the fifth point moves down to 3.
        ExpectSameDownload(out, Expected(s, 3, shape.Closed ? 0 : 3));
        EXPECT_EQ(out.Laps.Count(), 4);
        EXPECT_EQ(out.Records.Count(), 400);
    }
}

TEST(QuarloDeviceHeader, LengthBytesTrackNumberAndCircuitByte) {
    struct Case {
        std::uint8_t TrackLength;
        std::uint8_t TrackNumber;
        bool Closed;
        std::uint8_t DriverLength;
        const char* Track;
        int Es;
        const char* Driver;
    };
    const Case cases[] = {
        {3, 2, true, 3, "ABC-2", 2, "JOE"},
        {3, 0, false, 3, "ABC-0", 0, "JOE"},
        {3, 0xFF, true, 3, "ABC", 0, "JOE"},
        {0, 0xFF, true, 0, "", 0, ""},
        {200, 0xFF, true, 10, "ABCDEFGHIJK", 0, "JOE2345678"},
        {11, 7, true, 200, "ABCDEFGHIJK-7", 7, "JOE2345678"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Track);
        TSessionDescription s = Described();
        s.Track = c.TrackLength > 3 ? "ABCDEFGHIJKL" : "ABC";
        s.TrackLength = c.TrackLength;
        s.TrackNumber = c.TrackNumber;
        s.Closed = c.Closed;
        s.Driver = c.DriverLength > 3 ? "JOE2345678" : "JOE";
        s.DriverLength = c.DriverLength;
        TLoggerImage image;
        image.AddSession(s);
        TSocketLogger link(image);
        Data::TSession session;
        ASSERT_TRUE(link.Device->GetSession(1, session));
        EXPECT_EQ(session.Track, QString::fromLatin1(c.Track));
        EXPECT_EQ(session.Es, c.Es);
        EXPECT_EQ(session.Closed, c.Closed);
        EXPECT_EQ(session.Driver, QString::fromLatin1(c.Driver));
    }
}

TEST(QuarloDeviceHeader, ErasedEntryAndHeaderAreTakenAsTheyAre) {
    TLoggerImage image;
    image.AddSession(Described());
    image.SetTable(180, 0, TBytes(10, 0xFF));
    TSocketLogger link(image);
    Data::TSession session;
    ASSERT_TRUE(link.Device->GetSession(1, session));
    EXPECT_EQ(session.FlashStart, 16'777'215);
    EXPECT_EQ(session.LapCount, 255);
    EXPECT_EQ(session.BestTime.Value(), 16'777'215'000);
    // The header lies in erased flash past the wrap at 2^24.
    EXPECT_EQ(link.Simulator.Frames()[1].Bytes, Frame(Cmd(0x14, 3, 14)));
    EXPECT_EQ(session.FlashEnd, 16'777'215);
    EXPECT_EQ(session.DateTime.Value(), TTimeValue::FromTime(255, 255, 255, 0).Value());
    EXPECT_EQ(session.Period, 2550);
    EXPECT_FALSE(session.Gforce);
    EXPECT_EQ(session.Track, QString(11, QChar(0xFFFF)));
    EXPECT_EQ(session.Es, 0);
    EXPECT_FALSE(session.Closed);
    EXPECT_EQ(session.Sat, 255);
    EXPECT_EQ(session.Driver, QString(10, QChar(0xFFFF)));
}

// --- Failures, on the manual tick ------------------------------------------------------------

TEST(QuarloDeviceFailures, SilenceTimesOutAtEachCommandsDeadline) {
    struct Case {
        const char* Name;
        std::uint64_t Start;
        int Timeout;
        std::function<void(TTARVEX&)> Call;
    };
    const Case cases[] = {
        {"code", 1'000, 500, [](TTARVEX& d) { d.CheckPersonalCode(QStringLiteral("12")); }},
        {"block", 1'000, 1000,
         [](TTARVEX& d) {
             TByteList r;
             d.GetBlock(15, 53, 2, r);
         }},
        {"flash 14", 1'000, 1000,
         [](TTARVEX& d) {
             TByteList r;
             d.GetFlash(0x1000, 14, r, nullptr);
         }},
        {"flash 2 blocks", 1'000, 1080,
         [](TTARVEX& d) {
             TByteList r;
             d.GetFlash(0x1000, 257, r, nullptr);
         }},
        {"flash 256 blocks", 1'000, 11'240,
         [](TTARVEX& d) {
             TByteList r;
             d.GetFlash(0x1000, 65'536, r, nullptr);
         }},
        // Deadline past 2^32 ms: neither at once nor never.
        {"across the wrap", (1ull << 32) - 200, 1000,
         [](TTARVEX& d) {
             TByteList r;
             d.GetBlock(15, 53, 2, r);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSocketLogger link(ImageWithPattern(), c.Start);
        link.Simulator.SetFailure({TFailureMode::Silence});
        EXPECT_EQ(MessageOf([&] { c.Call(*link.Device); }), "timeout: The device is not responding.");
        // Told at the first tick past the deadline; the next command is sent once the line
        // has been quiet for that time-out (a reply begun that late has come and gone).
        const std::uint64_t told = c.Start + c.Timeout + 2;
        EXPECT_EQ(link.Time.Now, told);
        int count = 0;
        EXPECT_NO_THROW(link.Device->GetSessionCount(count));
        EXPECT_EQ(count, 1);
        EXPECT_EQ(link.Time.Now, told + c.Timeout + TTARVEX::QuietTime + 2)
            << "a reply on the line returns after one sleep";
    }
}

TEST(QuarloDeviceFailures, BadRepliesGiveTheirTextsAndTheNextCommandSucceeds) {
    struct Case {
        TFailure Failure;
        int Size; // flash read size
        const char* Message;
    };
    const Case cases[] = {
        {{TFailureMode::BadXor, 0x14}, 14, "There are errors during download (checksum)."},
        {{TFailureMode::BadXor, 0x17, 1}, 700, "There are errors during download (checksum)."},
        {{TFailureMode::OneShort, 0x14}, 14, "timeout: The device is not responding."},
        {{TFailureMode::OneShort, 0x17}, 700, "timeout: The device is not responding."},
        {{TFailureMode::OneExtra, 0x14}, 14, "Size Error"},
        {{TFailureMode::StrayByte, 0x17}, 700, "Size Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Failure.Mode));
        TSocketLogger link(ImageWithPattern());
        link.Simulator.SetFailure(c.Failure);
        TByteList data;
        EXPECT_EQ(MessageOf([&] {
                      link.Device->GetFlash(static_cast<int>(PatternAddress), c.Size, data, nullptr);
                  }),
                  c.Message);
        EXPECT_TRUE(link.Device->IsConnected());
        // The next command gets its own reply, whatever the failed one left on the line.
        link.Device->GetFlash(static_cast<int>(PatternAddress), 3, data, nullptr);
        EXPECT_EQ(TBytes(data.begin(), data.end()),
                  TBytes({link.Simulator.Image().Flash(PatternAddress),
                          link.Simulator.Image().Flash(PatternAddress + 1),
                          link.Simulator.Image().Flash(PatternAddress + 2)}));
    }
}

TEST(QuarloDeviceFailures, WrongCodeIsFalseAndTheRightOneIsThenAccepted) {
    TSocketLogger link(ImageWithPattern());
    link.Simulator.SetPersonalCode("12");
    EXPECT_FALSE(link.Device->CheckPersonalCode(QStringLiteral("13")));
    EXPECT_FALSE(link.Device->CheckPersonalCode(QStringLiteral("1")));
    EXPECT_TRUE(link.Device->CheckPersonalCode(QStringLiteral("12")));
    EXPECT_TRUE(link.Device->CheckPersonalCode(QStringLiteral("12    7"))) << "cut to six characters";
    link.Simulator.SetFailure({TFailureMode::WrongCode});
    EXPECT_FALSE(link.Device->CheckPersonalCode(QStringLiteral("12")));
    EXPECT_TRUE(link.Device->CheckPersonalCode(QStringLiteral("12")));
}

TEST(QuarloDeviceFailures, LateLoginAnswerDoesNotAnswerTheNextCode) {
    TSocketLogger link(ImageWithPattern());
    link.Simulator.SetPersonalCode("12");
    link.Simulator.SetFailure({TFailureMode::Late, 0x2D, 0, -1});
    EXPECT_EQ(MessageOf([&] { link.Device->CheckPersonalCode(QStringLiteral("12")); }),
              "timeout: The device is not responding.");
    link.Simulator.ReleaseHeld(); // the accepting 0xFF arrives after the host gave up
    EXPECT_FALSE(link.Device->CheckPersonalCode(QStringLiteral("99")));
    EXPECT_TRUE(link.Device->CheckPersonalCode(QStringLiteral("12")));
}

TEST(QuarloDeviceFailures, LateReplyOfTheSameLengthIsNotTakenForTheNextReply) {
    TSocketLogger link(ImageWithPattern());
    link.Simulator.SetFailure({TFailureMode::Late, 0x14, 0, -1});
    TByteList data;
    EXPECT_EQ(MessageOf([&] { link.Device->GetFlash(static_cast<int>(PatternAddress), 14, data, nullptr); }),
              "timeout: The device is not responding.");
    link.Simulator.ReleaseHeld();
    link.Device->GetFlash(static_cast<int>(PatternAddress + 1000), 14, data, nullptr);
    TBytes want;
    for (std::uint32_t i = 0; i < 14; ++i)
        want.push_back(link.Simulator.Image().Flash(PatternAddress + 1000 + i));
    EXPECT_EQ(TBytes(data.begin(), data.end()), want);
}

// One command sent over the pty: what it threw ("" for nothing) and whether what it returned
// is exactly the logger's answer to it.
struct TOutcome {
    std::string Message;
    bool Exact = false;
};
using TCommand = std::function<TOutcome(TPtyLogger&)>;

TCommand CodeCheck() {
    return [](TPtyLogger& link) {
        bool accepted = false;
        const std::string message =
            MessageOf([&] { accepted = link.Device->CheckPersonalCode(QStringLiteral("12")); });
        return TOutcome{message, message.empty() && accepted};
    };
}

TCommand SessionCount() {
    return [](TPtyLogger& link) {
        int count = -1;
        const std::string message = MessageOf([&] { link.Device->GetSessionCount(count); });
        return TOutcome{message, message.empty() && count == 1};
    };
}

TCommand FlashRead(std::uint32_t offset, int size) {
    return [offset, size](TPtyLogger& link) {
        const std::uint32_t address = PatternAddress + offset;
        TByteList data;
        const std::string message =
            MessageOf([&] { link.Device->GetFlash(static_cast<int>(address), size, data, nullptr); });
        TBytes want;
        for (int i = 0; i < size; ++i)
            want.push_back(link.Simulator.Image().Flash(address + static_cast<std::uint32_t>(i)));
        return TOutcome{message, message.empty() && TBytes(data.begin(), data.end()) == want};
    };
}

// Before, the rest of a reply still on its way at the deadline opened the next replies: a
// checksum error, "Size Error" and "Size Error" on the same open link.
TEST(QuarloDeviceFailures, ReplySentSlowlyPastItsDeadlineDoesNotOpenTheNextReplies) {
    TPtyLogger link(ImageWithPattern());
    TManualTime time(1'000'000);
    TPumpHook pump;
    // The logger holds its answer to the first flash read and, just before the host's deadline,
    // starts sending it at 2400 baud (65 bytes in some 270 ms); every later command it answers
    // at once.
    link.Simulator.SetFailure({TFailureMode::Late, 0x14, 0, -1});
    const std::uint64_t deadline = time.Now + TTARVEX::ReadTimeout;
    std::thread sender;
    bool released = false;
    time.OnSleep = [&](int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (released || time.Now < deadline - 10)
            return;
        released = true;
        ASSERT_TRUE(link.Simulator.WaitFrames(1));
        sender = std::thread([&link] {
            link.Simulator.SetBaud(2400);
            link.Simulator.ReleaseHeld();
            link.Simulator.SetBaud(0);
        });
    };
    EXPECT_EQ(FlashRead(0, 64)(link).Message, "timeout: The device is not responding.");
    ASSERT_TRUE(sender.joinable());
    // The time-out came once the line had gone quiet: the next reads get their own replies.
    for (std::uint32_t offset : {1000u, 2000u, 3000u}) {
        const TOutcome outcome = FlashRead(offset, 14)(link);
        EXPECT_EQ(outcome.Message, "");
        EXPECT_TRUE(outcome.Exact) << offset;
    }
    sender.join();
    EXPECT_TRUE(FlashRead(4000, 14)(link).Exact);
    EXPECT_TRUE(link.Device->IsConnected());
}

// Before, what a failed exchange left on its way was read as the next replies: after a reply
// begun late, sent in bursts or cut by a checksum error, the next commands failed with a
// checksum error or "Size Error", or took another command's reply as their own (65,535
// sessions) without an error, until Disconnect. Real time over a pty: the logger's delays are
// its own.
TEST(QuarloDeviceFailures, NoCommandTakesTheReplyOfOneThatFailedBeforeIt) {
    const char* const timeout = "timeout: The device is not responding.";
    struct Case {
        const char* Name;
        TFailure Failure;
        std::size_t Burst; // bytes a burst; 0 none
        int GapMs;         // between bursts
        TCommand First;
        const char* Message; // of the first command
        bool LaterLate;      // the logger answers the later commands past their deadlines too
    };
    const char* const checksum = "There are errors during download (checksum).";
    constexpr TFailureMode Late = TFailureMode::Late;
    constexpr TFailureMode Stray = TFailureMode::StrayByte;
    const Case cases[] = {
        // A 65-byte reply from 0.9 s after its frame on, in 16-byte bursts.
        {"bursts 80 ms apart", {Late, 0x14, 0, 900}, 16, 80, FlashRead(0, 64), timeout, false},
        {"bursts 200 ms apart", {Late, 0x14, 0, 900}, 16, 200, FlashRead(0, 64), timeout, false},
        // Nothing at all until after the deadline (1 s).
        {"200 ms past the deadline", {Late, 0x14, 0, 1200}, 0, 0, FlashRead(0, 14), timeout, false},
        {"900 ms past the deadline", {Late, 0x14, 0, 1900}, 0, 0, FlashRead(0, 14), timeout, false},
        // Every frame answered after 0.7 s: past the code check's wait (0.5 s), within the reads'.
        {"slower than the code check", {Late, 0, 0, 700, 0}, 0, 0, CodeCheck(), timeout, false},
        {"slower than every deadline", {Late, 0, 0, 1100, 0}, 0, 0, CodeCheck(), timeout, true},
        // The 65 bytes awaited end with the fifth burst; the reply's last byte comes with the sixth,
        // 150 ms later.
        {"stray byte, 13-byte bursts", {Stray, 0x14}, 13, 150, FlashRead(0, 64), checksum, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TPtyLogger link(ImageWithPattern());
        link.Simulator.SetPersonalCode("12");
        link.Simulator.SetBursts(c.Burst, c.GapMs);
        link.Simulator.SetFailure(c.Failure);
        EXPECT_EQ(c.First(link).Message, c.Message);
        // Sent at once after the failure. A shifted 15-byte reply would pass the read's checksum.
        const std::vector<TCommand> later = c.LaterLate
                                                ? std::vector<TCommand>{SessionCount()}
                                                : std::vector<TCommand>{SessionCount(), FlashRead(1000, 14)};
        for (std::size_t i = 0; i < later.size(); ++i) {
            const TOutcome outcome = later[i](link);
            if (c.LaterLate && outcome.Message == timeout)
                continue;
            EXPECT_EQ(outcome.Message, "") << "later command " << i;
            EXPECT_TRUE(outcome.Exact) << "later command " << i;
        }
        // The logger answers in time again.
        link.Simulator.SetFailure({});
        link.Simulator.SetBursts(0, 0);
        const TOutcome last = FlashRead(2000, 14)(link);
        EXPECT_EQ(last.Message, "");
        EXPECT_TRUE(last.Exact);
        EXPECT_TRUE(link.Device->IsConnected());
    }
}

TEST(QuarloDeviceFailures, VanishedLoggerTimesOutAndTheDownloadStillEnds) {
    TLoggerImage image;
    const TSessionDescription s = GenerateSession({300, 3, true, true, 2});
    image.AddSession(s);
    TSocketLogger link(image);
    Data::TSession session;
    link.Device->GetSession(1, session);

    int ended = 0;
    Ry::TNotifyEventObserver onEnd([&](QObject*) { ++ended; }, link.Device->GetEndWorkObservable());
    link.Simulator.SetFailure({TFailureMode::Vanish, 0x17});
    Data::TSessionDownload out;
    EXPECT_EQ(MessageOf([&] { link.Device->GetSessionInfos(session, out); }),
              "timeout: The device is not responding.");
    EXPECT_EQ(ended, 1);
    EXPECT_GT(link.Device->GetProgress(), 0);
    EXPECT_LT(link.Device->GetProgress(), 100);
    int count = 0;
    EXPECT_EQ(MessageOf([&] { link.Device->GetSessionCount(count); }),
              "timeout: The device is not responding.");
}

// An end address read unchecked would have the body read run over flash that belongs to no
// session (16 MB from an erased header) and store it as samples. An end below the start is a
// session that goes round the top of the flash, not a damaged one (FlashRingTest).
TEST(QuarloDeviceFailures, ErasedHeaderOrEndBeforeTheBodyIsRefusedBeforeAnyBodyRead) {
    const char* const erased = "The session header is erased (end address FFFFFF): nothing was downloaded.";
    const char* const damaged =
        "The session header is damaged (its end lies before its body): nothing was downloaded.";
    struct Case {
        const char* Name;
        bool Erased;      // the end reads FF FF FF
        std::int32_t End; // else from the session's start S
        const char* Message;
    };
    const Case cases[] = {
        {"at the body: an empty body", false, 133, ""},
        {"one byte before the body", false, 132, damaged},
        {"at the header's own start", false, 0, damaged},
        {"erased", true, 0, erased},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoggerImage image;
        TSessionDescription s = Described();
        s.Stream = {TRecord{}};
        image.AddSession(s);
        const std::uint32_t start = image.Placement(1).Start;
        const std::uint32_t end = c.Erased ? 0xFFFFFF : start + static_cast<std::uint32_t>(c.End);
        image.SetFlash(start + 4, Addr(end));
        TSocketLogger link(image);
        Data::TSession session;
        link.Device->GetSession(1, session);
        const std::size_t before = link.Simulator.Frames().size();
        int ended = 0;
        Ry::TNotifyEventObserver onEnd([&](QObject*) { ++ended; }, link.Device->GetEndWorkObservable());
        Data::TSessionDownload out;
        EXPECT_EQ(MessageOf([&] { EXPECT_TRUE(link.Device->GetSessionInfos(session, out)); }), c.Message);
        EXPECT_EQ(link.Simulator.Frames().size(), before) << "nothing of the body is read";
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(out.Records.Count(), 0);
        EXPECT_EQ(out.Laps.Count(), 0);
        EXPECT_TRUE(out.Points[0].IsEmpty());
    }
}

// The port's hang-up ends the body's wait at once, not at its deadline (over 11 s for a
// 64 KB read), and the port is closed so that the device can be connected again.
TEST(QuarloDeviceFailures, HungUpPortEndsTheBodyWaitAtOnceAndClosesTheLink) {
    TLoggerImage image;
    image.AddSession(GenerateSession({3000, 3, true, true, 2}));
    TPtyLogger link(image);
    TManualTime time(1'000'000);
    // The logger answers on its own thread: give it real moments while the manual tick
    // decides every deadline.
    time.OnSleep = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    TPumpHook pump;
    Data::TSession session;
    ASSERT_TRUE(link.Device->GetSession(1, session));
    ASSERT_GT(session.FlashEnd - session.FlashStart, 256 * 100) << "a body read of many blocks";

    link.Simulator.SetFailure({TFailureMode::Vanish, 0x17});
    const std::uint64_t began = time.Now;
    Data::TSessionDownload out;
    EXPECT_EQ(MessageOf([&] { link.Device->GetSessionInfos(session, out); }),
              "timeout: The device is not responding.");
    EXPECT_LT(time.Now - began, 1000u);
    EXPECT_FALSE(link.Device->IsConnected());
    // A command on the closed link fails at once too.
    const std::uint64_t again = time.Now;
    int count = 0;
    EXPECT_EQ(MessageOf([&] { link.Device->GetSessionCount(count); }),
              "timeout: The device is not responding.");
    EXPECT_EQ(time.Now - again, 2u);
}

TEST(QuarloDeviceFailures, LapBlockReadFailureEndsTheDownloadWithWhatWasDecoded) {
    TLoggerImage image;
    const TSessionDescription s = GenerateSession({300, 3, true, true, 2});
    image.AddSession(s);
    TSocketLogger link(image);
    Data::TSession session;
    link.Device->GetSession(1, session);
    int ended = 0;
    Ry::TNotifyEventObserver onEnd([&](QObject*) { ++ended; }, link.Device->GetEndWorkObservable());
    link.Simulator.SetFailure({TFailureMode::BadXor, 0x14});
    Data::TSessionDownload out;
    EXPECT_EQ(MessageOf([&] { link.Device->GetSessionInfos(session, out); }),
              "There are errors during download (checksum).");
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(link.Device->GetProgress(), 100);
    EXPECT_GT(out.Records.Count(), 0);
    EXPECT_EQ(out.Laps.Count(), 0);
}

} // namespace
