// Frames, the reply wait and the two reply checks, over a transport whose polls hand out
// scripted chunks, on the manual tick.
#include "DebugCapture.h"
#include "ManualTime.h"
#include "MessageOf.h"
#include "QtPrinters.h"
#include "core/Observer.h"
#include "device/QuarloDevice.h"

#include <algorithm>
#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <numeric>

namespace {

using Quarlo::TByteList;
using Quarlo::TTARVEX;
using TBytes = std::vector<std::uint8_t>;

// Each poll delivers the next chunk (an empty chunk: nothing this time); sends are recorded.
class TScriptedTransport : public RyCommunication::TCommunication {
public:
    void Poll() override {
        ++Polls;
        if (Polls == HangUpAtPoll)
            Connected = false; // what this poll still read stays queued, as a closed port keeps it
        if (Chunks.empty())
            return;
        ReceiveQueue.insert(ReceiveQueue.end(), Chunks.front().begin(), Chunks.front().end());
        Chunks.pop_front();
    }
    void Close() override { Connected = false; }
    bool IsConnected() override { return Connected; }
    bool Send(const TByteList& bytes) override {
        Sent.emplace_back(bytes.begin(), bytes.end());
        return Connected;
    }
    bool SendText(const UnicodeString&) override { return false; }
    void Flush() override {}

    std::deque<TBytes> Chunks;
    std::vector<TBytes> Sent;
    int Polls = 0;
    bool Connected = true;
    int HangUpAtPoll = 0; // the poll at which the line hangs up; 0 never
};

TByteList List(const TBytes& bytes) {
    return TByteList(bytes.begin(), bytes.end());
}

TBytes Vec(const TByteList& list) {
    return TBytes(list.begin(), list.end());
}

std::uint8_t Xor(const TBytes& bytes) {
    return std::accumulate(bytes.begin(), bytes.end(), std::uint8_t{0},
                           [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(a ^ b); });
}

TBytes Closed(TBytes data) {
    data.push_back(Xor(data));
    return data;
}

TEST(QuarloSender, FrameIs258BytesZeroPaddedAndClosedByTheXor) {
    TScriptedTransport transport;
    Quarlo::TSender(&transport, List({0x2B, 0x0F, 0x00, 0x35, 0x02})).Send();
    ASSERT_EQ(transport.Sent.size(), 1u);
    const TBytes& frame = transport.Sent[0];
    ASSERT_EQ(frame.size(), 258u);
    EXPECT_EQ(TBytes(frame.begin(), frame.begin() + 5), TBytes({0x2B, 0x0F, 0x00, 0x35, 0x02}));
    EXPECT_EQ(TBytes(frame.begin() + 5, frame.end() - 1), TBytes(252, 0x00));
    EXPECT_EQ(frame.back(), 0x13);
}

TEST(QuarloSender, StaleBytesAreDroppedBeforeTheFrameLeaves) {
    TScriptedTransport transport;
    transport.Chunks = {{0xFF}, {0x01, 0x02}};
    Quarlo::TSender(&transport, List({0x2D})).Send();
    EXPECT_TRUE(transport.Received().empty());
    EXPECT_TRUE(transport.Chunks.empty());
    EXPECT_EQ(transport.Sent.size(), 1u);
}

TEST(QuarloWaitData, ReturnsOnTheExpectedCountAfterAtLeastOneSleep) {
    TManualTime time(5000);
    TPumpHook pump;
    TScriptedTransport transport;
    transport.Chunks = {{1, 2, 3}};
    TByteList reply;
    TTARVEX::WaitData({&transport, &reply, 3, 6000, nullptr});
    EXPECT_EQ(Vec(reply), TBytes({1, 2, 3}));
    EXPECT_EQ(time.Sleeps, std::vector<int>({2}));
    EXPECT_EQ(pump.Calls, 1);
}

TEST(QuarloWaitData, TimesOutOnlyOnceTheTickPassesTheDeadline) {
    struct Case {
        std::uint64_t Start;
        int Timeout;
    };
    // The last start puts the deadline beyond 2^32 ms: a 32-bit tick would wrap there.
    for (const Case& c :
         {Case{0, 500}, Case{77, 1000}, Case{1'000'000, 1080}, Case{(1ull << 32) - 300, 1000}}) {
        SCOPED_TRACE(c.Start);
        TManualTime time(c.Start);
        TPumpHook pump;
        TScriptedTransport transport;
        transport.Chunks = {{1}}; // one byte of two, never the second
        TByteList reply;
        EXPECT_EQ(MessageOf([&] {
                      TTARVEX::WaitData({&transport, &reply, 2, c.Start + c.Timeout, nullptr});
                  }),
                  "timeout: The device is not responding.");
        // Tested before each read, and 2 ms a sleep: the first tick past the deadline.
        EXPECT_EQ(time.Now, c.Start + c.Timeout + 2);
        EXPECT_EQ(Vec(reply), TBytes({1}));
    }
}

TEST(QuarloWaitData, HungUpLineEndsTheWaitAtOnceWithTheTimeOutKeepingWhatCame) {
    struct Case {
        const char* Name;
        std::deque<TBytes> Chunks;
        int HangUpAtPoll;
        const char* Message;
        TBytes Reply;
    };
    const Case cases[] = {
        {"before any byte", {}, 1, "timeout: The device is not responding.", {}},
        {"after part of the reply", {{1}, {}, {2}}, 3, "timeout: The device is not responding.", {1, 2}},
        {"with the last bytes", {{1}, {2, 3}}, 2, "", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TManualTime time(1000);
        TPumpHook pump;
        TScriptedTransport transport;
        transport.Chunks = c.Chunks;
        transport.HangUpAtPoll = c.HangUpAtPoll;
        TByteList reply;
        // A deadline far off: only the hang-up can end the wait early.
        EXPECT_EQ(MessageOf([&] {
                      TTARVEX::WaitData({&transport, &reply, 3, 100'000, nullptr});
                  }),
                  c.Message);
        EXPECT_EQ(Vec(reply), c.Reply);
        EXPECT_EQ(time.Now, 1000u + 2 * static_cast<unsigned>(c.HangUpAtPoll))
            << "no sleep after the hang-up";
    }
}

TEST(QuarloWaitData, ReplyCompletedAcrossTheTickWrapDoesNotTimeOut) {
    TManualTime time((1ull << 32) - 4);
    TPumpHook pump;
    TScriptedTransport transport;
    transport.Chunks = {{}, {}, {}, {1}, {}, {2}};
    TByteList reply;
    TTARVEX::WaitData({&transport, &reply, 2, time.Now + 1000, nullptr});
    EXPECT_EQ(Vec(reply), TBytes({1, 2}));
    EXPECT_EQ(time.Now, (1ull << 32) + 8);
}

TEST(QuarloWaitData, OneByteTooManyIsASizeError) {
    TManualTime time;
    TPumpHook pump;
    TScriptedTransport transport;
    transport.Chunks = {{1, 2}, {3, 4}};
    TByteList reply;
    EXPECT_EQ(MessageOf([&] { TTARVEX::WaitData({&transport, &reply, 3, 1000, nullptr}); }), "Size Error");
}

TEST(QuarloWaitData, ProgressFollowsTheShareOfTheReplyReceived) {
    TManualTime time;
    TPumpHook pump;
    TScriptedTransport transport;
    transport.Chunks = {TBytes(32'896, 0), TBytes(32'896, 0)};
    int percent = -1;
    Quarlo::TProgressRange range{43, 87, &percent};
    std::vector<int> seen;
    pump.OnPump = [&] { seen.push_back(percent); };
    TByteList reply;
    TTARVEX::WaitData({&transport, &reply, 65'792, 100'000, &range});
    seen.push_back(percent);
    EXPECT_EQ(seen, std::vector<int>({-1, 65, 87}));

    // No range: nothing written.
    transport.Chunks = {{1}};
    reply.clear();
    percent = 7;
    TTARVEX::WaitData({&transport, &reply, 1, 100'000, nullptr});
    EXPECT_EQ(percent, 7);
}

// A serial line on the manual tick: each run of bytes arrives once the tick reaches its time,
// and the answer to a frame queues behind whatever the line still carries.
class TTimedLine : public RyCommunication::TCommunication {
public:
    explicit TTimedLine(TManualTime& time) : Time(time) {}

    void Poll() override {
        while (!Due.empty() && Due.begin()->first <= Time.Now) {
            ReceiveQueue.insert(ReceiveQueue.end(), Due.begin()->second.begin(), Due.begin()->second.end());
            Due.erase(Due.begin());
        }
    }
    void Close() override {}
    bool IsConnected() override { return true; }
    bool Send(const TByteList&) override {
        SentAt.push_back(Time.Now);
        const std::uint64_t after = Due.empty() ? Time.Now : std::max(Time.Now, Due.rbegin()->first);
        Due.emplace(after, Answer);
        return true;
    }
    bool SendText(const UnicodeString&) override { return false; }
    void Flush() override {}

    // One byte every `step` ms from `from` to before `to`: a reply sent slowly or in bursts.
    void Talk(std::uint64_t from, std::uint64_t to, std::uint64_t step = 10) {
        for (std::uint64_t at = from; at < to; at += step)
            Due.emplace(at, TBytes{0xA5});
    }

    TManualTime& Time;
    std::multimap<std::uint64_t, TBytes> Due;
    TBytes Answer = Closed({7, 8, 9}); // what the logger answers each frame
    std::vector<std::uint64_t> SentAt;
};

// Before, what a failed exchange left on its way opened the next reply: a checksum error,
// "Size Error", or another command's value taken as the next one's, until the user
// disconnected. Whatever failed, the next command is sent once the line has been quiet for the
// failed command's time-out, and one after a good exchange is sent at once.
TEST(QuarloLateReply, NextCommandWaitsForTheLineToBeQuietForTheFailedCommandsTimeOut) {
    constexpr std::uint64_t ReadQuiet = TTARVEX::ReadTimeout + TTARVEX::QuietTime;
    constexpr std::uint64_t CodeQuiet = TTARVEX::PersonalCodeTimeout + TTARVEX::QuietTime;
    const char* const timeout = "timeout: The device is not responding.";
    struct Case {
        const char* Name;
        bool Code;                    // the first command is the code check, else a 3-byte read
        TBytes Reply;                 // the first command's reply, 1 ms after its frame at 1000
        std::uint64_t From, To, Step; // then a byte every Step ms from From to before To
        const char* Message;          // of the first command, told at once
        std::uint64_t NextSent;       // when the next command's frame leaves
    };
    const Case cases[] = {
        {"silence", false, {}, 0, 0, 10, timeout, 2002 + ReadQuiet},
        {"tail still coming at the deadline", false, {}, 1990, 2300, 10, timeout, 2290 + ReadQuiet},
        {"bursts 300 ms apart", false, {}, 1990, 2900, 300, timeout, 2890 + ReadQuiet},
        {"reply begun one time-out past the deadline", false, {}, 3000, 3001, 10, timeout, 3000 + ReadQuiet},
        {"code check answered past its deadline", true, {}, 1980, 1981, 10, timeout, 1980 + CodeQuiet},
        {"checksum error, the reply's tail still coming",
         false,
         {0x42, 7, 8, 9},
         1100,
         1101,
         10,
         "There are errors during download (checksum).",
         1100 + ReadQuiet},
        {"size error, more still coming",
         false,
         {0x42, 7, 8, 9, 0x0E},
         1400,
         1500,
         10,
         "Size Error",
         1490 + ReadQuiet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TManualTime time(1000);
        TPumpHook pump;
        auto* line = new TTimedLine(time);
        TTARVEX device(TTARVEX::KindSerial, 7, Ry::TPtr<RyCommunication::TCommunication>(line));
        line->Answer = {};
        line->Due.emplace(1001, c.Reply);
        line->Talk(c.From, c.To, c.Step);
        TByteList data;
        EXPECT_EQ(MessageOf([&] {
                      if (c.Code)
                          device.CheckPersonalCode(QStringLiteral("12"));
                      else
                          device.GetFlash(0x1000, 3, data, nullptr);
                  }),
                  c.Message);
        EXPECT_LE(time.Now, 2002u) << "the failure is told at once";

        line->Answer = Closed({7, 8, 9});
        const int pumped = pump.Calls;
        device.GetFlash(0x1000, 3, data, nullptr);
        EXPECT_EQ(Vec(data), TBytes({7, 8, 9}));
        ASSERT_EQ(line->SentAt.size(), 2u);
        EXPECT_EQ(line->SentAt[1], c.NextSent);
        EXPECT_GT(pump.Calls - pumped, 100) << "messages are processed while the line is waited for";
        // A good exchange leaves nothing to wait for.
        device.GetFlash(0x1000, 3, data, nullptr);
        EXPECT_EQ(line->SentAt.back(), time.Now - 2);
    }
}

// A line that keeps talking is not waited for without end: the command, unsent, times out, and
// the next one waits again.
TEST(QuarloLateReply, LineThatKeepsTalkingEndsTheWaitAsATimeOutWithoutSending) {
    TManualTime time(1000);
    TPumpHook pump;
    auto* line = new TTimedLine(time);
    TTARVEX device(TTARVEX::KindSerial, 7, Ry::TPtr<RyCommunication::TCommunication>(line));
    line->Answer = {};
    line->Talk(1990, 20'000);
    TByteList data;
    EXPECT_EQ(MessageOf([&] { device.GetFlash(0x1000, 3, data, nullptr); }),
              "timeout: The device is not responding.");
    EXPECT_EQ(time.Now, 2002u);
    EXPECT_EQ(MessageOf([&] { device.GetBlock(15, 53, 2, data); }), "timeout: The device is not responding.");
    EXPECT_EQ(time.Now, 2002u + TTARVEX::ReadTimeout + TTARVEX::QuietTime + TTARVEX::TalkBound);
    EXPECT_EQ(line->SentAt.size(), 1u);

    // Bytes found after a pause count as just heard: the line is given its whole quiet time.
    time.Now = 20'500;
    line->Answer = Closed({7, 8, 9});
    device.GetFlash(0x1000, 3, data, nullptr);
    EXPECT_EQ(Vec(data), TBytes({7, 8, 9}));
    EXPECT_EQ(line->SentAt,
              std::vector<std::uint64_t>({1000, 20'500 + TTARVEX::ReadTimeout + TTARVEX::QuietTime}));
}

TEST(QuarloChecks, SingleXorCheck) {
    struct Case {
        TBytes Reply;
        TBytes Left; // empty with a message
        const char* Message;
    };
    const Case cases[] = {
        {{}, {}, "There are errors during download (checksum)."},
        {{0x00}, {}, "There are errors during download (checksum)."},
        {{0x12, 0x34, 0x26}, {0x12, 0x34}, ""},
        {{0x12, 0x34, 0x27}, {}, "There are errors during download (checksum)."},
        {{0x00, 0x00}, {0x00}, ""},
    };
    for (const Case& c : cases) {
        TByteList reply = List(c.Reply);
        EXPECT_EQ(MessageOf([&] { TTARVEX::CheckSum(reply); }), c.Message);
        if (!*c.Message) {
            EXPECT_EQ(Vec(reply), c.Left);
        }
    }
}

TEST(QuarloChecks, BlockXorCheckRemovesEachBlocksXorAndStopsAtTheFirstBadOne) {
    TBytes first(256), second(256);
    std::iota(first.begin(), first.end(), 0);
    std::iota(second.begin(), second.end(), 7);
    TBytes reply = Closed(first);
    const TBytes closedSecond = Closed(second);
    reply.insert(reply.end(), closedSecond.begin(), closedSecond.end());

    TByteList good = List(reply);
    TTARVEX::CheckBlocksSum(good);
    TBytes data = first;
    data.insert(data.end(), second.begin(), second.end());
    EXPECT_EQ(Vec(good), data);

    reply.back() ^= 1;
    TByteList bad = List(reply);
    EXPECT_EQ(MessageOf([&] { TTARVEX::CheckBlocksSum(bad); }),
              "There are errors during download (checksum).");
    EXPECT_EQ(bad.size(), 513u) << "the first block's XOR byte was already removed";

    TByteList tail = List(TBytes(200, 1));
    TTARVEX::CheckBlocksSum(tail);
    EXPECT_EQ(tail.size(), 200u);
}

TEST(QuarloBytesToText, DigitsBelowTenControlAndAsciiAsTheyAreHighBytesSignExtended) {
    const TByteList bytes = List({0x03, 0x0A, 0x41, 0x80, 0xE9, 0xFF, 0x09});
    auto position = bytes.cbegin();
    EXPECT_EQ(TTARVEX::BytesToText(position, 3), QString::fromUtf16(u"3\nA"));
    EXPECT_EQ(TTARVEX::BytesToText(position, 0), QString());
    EXPECT_EQ(TTARVEX::BytesToText(position, -1), QString());
    EXPECT_EQ(TTARVEX::BytesToText(position, 4), QString::fromUtf16(u"\uFF80\uFFE9\uFFFF9"));
    EXPECT_EQ(position, bytes.cend());
}

TEST(QuarloWorkNotify, EndIsNotifiedAlsoWhenAnObserverOfTheEndThrows) {
    TTARVEX device(TTARVEX::KindSerial, 0, Ry::TPtr<RyCommunication::TCommunication>(new TScriptedTransport));
    struct TThrowing : Ry::TObserver {
        using Ry::TObserver::TObserver;
        void OnNotify() override { throw Exception(QStringLiteral("observer")); }
    };
    TThrowing observer(device.GetEndWorkObservable());
    EXPECT_NO_THROW({ Quarlo::TWorkNotify work(&device); });
}

} // namespace
