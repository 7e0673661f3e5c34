/*
 * Tests the receive queue that RyCommunication::TCommunication keeps for its transports, through a
 * scripted transport whose Poll appends one prepared arrival per call. Each read test queues bytes
 * with Arrive, calls one read method, then compares three things: the return value, the caller's
 * output and what is left in Received(). Table cases trace how frames and lines are cut by a start
 * marker, an end marker and a second end marker. Other tests check the poll count, the growth
 * steps of the line buffer, and how much capacity and heap the queue holds while bytes pass
 * through it.
 */
#include "communication/Communication.h"

#include "HeapInUse.h"
#include "QtPrinters.h"

#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using RyCommunication::TByteList;

namespace {

// Copies each char of text as one byte. A std::string built with an explicit length therefore
// keeps its embedded zero bytes.
TByteList Bytes(const std::string& text) {
    return TByteList(text.begin(), text.end());
}

// A transport whose polls deliver scripted arrivals, one per poll, and count themselves.
class TScriptedTransport : public RyCommunication::TCommunication {
public:
    // Scripted arrivals, oldest first. Each Poll moves only the front one into ReceiveQueue, so
    // two Arrive calls need two polls before both are queued.
    std::deque<TByteList> Arrivals;
    // Counts every Poll call, including the ones that find nothing left to deliver.
    int Polls = 0;

    void Poll() override {
        ++Polls;
        if (Arrivals.empty())
            return;
        // Appends at the end of ReceiveQueue, so bytes still waiting from earlier polls stay ahead
        // of the new ones.
        ReceiveQueue.insert(ReceiveQueue.end(), Arrivals.front().begin(), Arrivals.front().end());
        Arrivals.pop_front();
    }
    // The remaining overrides do nothing or report success, so only the queue logic inherited from
    // TCommunication is under test.
    void Close() override {}
    bool IsConnected() override { return true; }
    bool Send(const TByteList&) override { return true; }
    bool SendText(const UnicodeString&) override { return true; }
    void Flush() override {}

    void Arrive(const std::string& text) { Arrivals.push_back(Bytes(text)); }
    // Exposes LineCapacity and the LineBuffer pointer, so the growth test can see both the size
    // and whether the buffer was replaced.
    std::uint32_t Capacity() const { return LineCapacity; }
    const std::uint8_t* Buffer() const { return LineBuffer.get(); }
};

// Markers of the frame cases: S starts, E ends, F is the second end byte.
constexpr std::uint8_t S = 'S', E = 'E', F = 'F';

} // namespace

// Empty reads come first: with nothing scripted, both return false and leave out and byte as they
// were. ReadByte then takes only 'x' and leaves "yz". ReadAll appends "yz" plus the newly polled
// "123" to the caller's "ab". That makes four polls, one per read call.
TEST(Communication, ReadByteAndReadAllTakeFromTheQueueAndLeaveTheCallersListAloneWhenEmpty) {
    TScriptedTransport transport;
    TByteList out = Bytes("ab");
    EXPECT_FALSE(transport.ReadAll(out));
    EXPECT_EQ(out, Bytes("ab"));
    std::uint8_t byte = 7;
    EXPECT_FALSE(transport.ReadByte(byte));
    EXPECT_EQ(byte, 7);

    transport.Arrive("xyz");
    EXPECT_TRUE(transport.ReadByte(byte));
    EXPECT_EQ(byte, 'x');
    transport.Arrive("123");
    EXPECT_TRUE(transport.ReadAll(out));
    EXPECT_EQ(out, Bytes("abyz123"));
    EXPECT_TRUE(transport.Received().empty());
    EXPECT_EQ(transport.Polls, 4);
}

// Received() is a writable reference to the queue, so tests can fill it directly. Neither it nor
// ClearReceived polls, while each of the five reads below polls exactly once, even when it finds
// nothing.
TEST(Communication, EveryReadPollsOnceAndClearOrInspectNeverPoll) {
    TScriptedTransport transport;
    transport.Received() = Bytes("queued");
    EXPECT_EQ(transport.Received().size(), 6u);
    transport.ClearReceived();
    EXPECT_TRUE(transport.Received().empty());
    EXPECT_EQ(transport.Polls, 0);

    std::uint8_t byte = 0;
    TByteList list;
    UnicodeString text;
    AnsiString ansi;
    transport.ReadByte(byte);
    transport.ReadAll(list);
    transport.ReadFrame(list, 0, '\n', 0);
    transport.ReadText(text, 0, '\n', 0);
    transport.ReadAnsiText(ansi, 0, '\n', 0);
    EXPECT_EQ(transport.Polls, 5);
}

TEST(Communication, ReadFrameCutsMarkedFrames) {
    struct Case {
        const char* name;
        std::string queued;
        std::uint8_t start, end, end2;
        bool result;
        std::string out;  // after the call; the caller's list held "o" before it
        std::string left; // still queued
    };
    // Worked case "xSaEbEFy": the x before the start marker is dropped, and the frame SaEbEF,
    // markers included, goes in front of the caller's "o". The trailing y stays queued. With end2
    // nonzero, a frame ends only at end directly followed by end2.
    const Case cases[] = {
        {"bytes before the start go, end end2 closes", "xSaEbEFy", S, E, F, true, "SaEbEFo", "y"},
        {"E after E is body unexamined, F after it ordinary", "SEEF", S, E, F, false, "o", "SEEF"},
        {"then a real E F completes the same frame", "SEEFEF", S, E, F, true, "SEEFEFo", ""},
        {"E as last byte with end2 waits", "SaE", S, E, F, false, "o", "SaE"},
        {"no start marker empties the queue", "abcE", S, E, 0, false, "o", ""},
        {"start marker in the middle drops only what precedes it", "abSc", S, E, 0, false, "o", "Sc"},
        {"start equal to end is a one-byte frame", "xSab", S, S, 0, true, "So", "ab"},
        {"no start: frame begins at the oldest byte", "abEcE", 0, E, 0, true, "abEo", "cE"},
        {"end 0 is the zero byte", std::string("ab\0c", 4), 0, 0, 0, true, std::string("ab\0o", 4), "c"},
    };
    // A fresh transport per case keeps the queue and line buffer of one case out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedTransport transport;
        transport.Arrive(c.queued);
        TByteList out = Bytes("o");
        EXPECT_EQ(transport.ReadFrame(out, c.start, c.end, c.end2), c.result);
        EXPECT_EQ(out, Bytes(c.out));
        EXPECT_EQ(transport.Received(), Bytes(c.left));
    }
}

TEST(Communication, ReadTextCutsLines) {
    struct Case {
        const char* name;
        std::string queued;
        std::uint8_t start, end, end2;
        bool result;
        const char* text; // "unchanged" when the call fails
        std::string left;
    };
    // ReadText returns the frame body without its markers, decoded from UTF-8. It stops the text
    // at a zero byte but still removes the whole line from the queue. Example: "SaEbEFy" gives
    // "aEb" and leaves "y".
    const Case cases[] = {
        {"incomplete line stays queued", "abc", 0, '\n', 0, false, "unchanged", "abc"},
        {"lone line feed is an empty line", "\n", 0, '\n', 0, true, "", ""},
        {"carriage return before the line feed is body", "a\r\n", 0, '\n', 0, true, "a\r", ""},
        {"second line waits for the next call", "one\ntwo\n", 0, '\n', 0, true, "one", "two\n"},
        {"zero byte cuts the text, the whole line goes", std::string("ab\0cd\nz", 7), 0, '\n', 0, true, "ab",
         "z"},
        {"start missing empties the queue", "abc\n", S, '\n', 0, false, "unchanged", ""},
        {"start in the middle of an incomplete line", "xySab", S, '\n', 0, false, "unchanged", "Sab"},
        {"start with nothing after it stays queued", "xyS", S, '\n', 0, false, "unchanged", "S"},
        {"start marker leaves with the line", "xSab\nc", S, '\n', 0, true, "ab", "c"},
        {"E then another byte are body, E F ends", "SaEbEFy", S, E, F, true, "aEb", "y"},
        {"UTF-8 body is decoded", "caf\xC3\xA9\n", 0, '\n', 0, true, "caf\xC3\xA9", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedTransport transport;
        transport.Arrive(c.queued);
        // Preset so that a failing call, which leaves text alone, shows up as "unchanged".
        UnicodeString text = QStringLiteral("unchanged");
        EXPECT_EQ(transport.ReadText(text, c.start, c.end, c.end2), c.result);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        EXPECT_EQ(transport.Received(), Bytes(c.left));
    }
}

// Two arrivals need two polls. The first ReadText sees only "abc", finds no line end and leaves it
// queued. The second poll appends "def\n" and completes the line.
TEST(Communication, IncompleteLineIsCompletedByLaterBytes) {
    TScriptedTransport transport;
    transport.Arrive("abc");
    transport.Arrive("def\n");
    UnicodeString text;
    EXPECT_FALSE(transport.ReadText(text, 0, '\n', 0));
    EXPECT_EQ(transport.Received(), Bytes("abc"));
    EXPECT_TRUE(transport.ReadText(text, 0, '\n', 0));
    EXPECT_EQ(text, QStringLiteral("abcdef"));
    EXPECT_TRUE(transport.Received().empty());
}

// The body holds every byte value from 1 to 255 except the line feed. Any translation of control
// or high bytes would therefore change the AnsiString, which is expected to keep the raw bytes
// without UTF-8 decoding.
TEST(Communication, ReadAnsiTextKeepsEveryByteAsItCame) {
    TScriptedTransport transport;
    std::string body;
    for (int b = 1; b < 256; ++b)
        if (b != '\n')
            body.push_back(static_cast<char>(b));
    transport.Arrive(body + "\nrest");
    AnsiString text;
    EXPECT_TRUE(transport.ReadAnsiText(text, 0, '\n', 0));
    EXPECT_EQ(text, AnsiString(body.data(), static_cast<qsizetype>(body.size())));
    EXPECT_EQ(transport.Received(), Bytes("rest"));
}

TEST(Communication, LineBufferIsTwiceThePowerOfTwoAndOnlyGrows) {
    struct Step {
        std::size_t body;
        std::uint32_t capacity;
        bool replaced;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Traced steps: a body of 255 needs 256 bytes with the terminating zero and fits 496. A body
    // of 256 needs 257, so the buffer moves to 1008. A shorter later line keeps the larger buffer
    // at the same address.
    const Case cases[] = {
        {"short first line then growth",
         {{0, 496, true}, {255, 496, false}, {495, 496, false}, {496, 1008, true}, {10, 1008, false}}},
        {"long first line allocates 1024 at once", {{495, 1008, true}}},
        {"256 bytes need 257 with the zero", {{256, 1008, true}}},
        {"a body of 1008 outgrows 1024", {{511, 1008, true}, {1007, 1008, false}, {1008, 2032, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedTransport transport;
        for (const Step& step : c.steps) {
            // Recorded before the read; a different pointer afterwards shows that the buffer was
            // reallocated.
            const std::uint8_t* before = transport.Buffer();
            transport.Arrive(std::string(step.body, 'a') + "\n");
            UnicodeString text;
            ASSERT_TRUE(transport.ReadText(text, 0, '\n', 0));
            EXPECT_EQ(text.size(), static_cast<qsizetype>(step.body));
            EXPECT_EQ(transport.Capacity(), step.capacity) << step.body;
            EXPECT_EQ(transport.Buffer() != before, step.replaced) << step.body;
        }
    }
}

// Received is filled directly, so ReadAll's own poll adds nothing. Into an empty list, ReadAll is
// expected to take over the queue's storage: the first element keeps its address and the queue
// ends up empty.
TEST(Communication, ReadAllIntoAnEmptyListTakesTheQueuedBytesWithoutCopying) {
    TScriptedTransport transport;
    transport.Received() = Bytes("xy");
    const std::uint8_t* first = &transport.Received().front();
    TByteList all;
    ASSERT_TRUE(transport.ReadAll(all));
    EXPECT_EQ(&all.front(), first);
    EXPECT_TRUE(transport.Received().empty());
}

// Bytes read from the front as they arrive must not leave their space behind for ever: the
// queue reuses it before its buffer grows, and every byte still comes out in order.
TEST(Communication, AQueueReadAsItArrivesKeepsItsBufferNearWhatWaits) {
    struct Case {
        const char* name;
        std::size_t arrive, take;
    };
    // arrive minus take is the net growth per round. "slowly filling" gains 4 bytes a round and
    // holds about 80,000 at the end, while "steady stream" never holds more than 37.
    for (const Case c : {Case{"steady stream", 37, 37}, Case{"slowly filling", 64, 60},
                         Case{"reads lagging by one", 1000, 999}, Case{"single bytes", 1, 1}}) {
        SCOPED_TRACE(c.name);
        TByteList queue;
        // next and expected are uint8_t and wrap at 256 together, so the order check holds over
        // millions of bytes.
        std::uint8_t next = 0, expected = 0;
        std::size_t mostWaiting = 0;
        for (int round = 0; round < 20000; ++round) {
            for (std::size_t i = 0; i < c.arrive; ++i)
                queue.push_back(next++);
            mostWaiting = std::max(mostWaiting, queue.size());
            for (std::size_t i = 0; i < c.take; ++i) {
                ASSERT_EQ(queue.front(), expected++);
                queue.pop_front();
            }
        }
        // The bound allows twice the largest backlog plus some slack. A queue that never reused
        // the space freed at its front would need capacity for every byte ever pushed.
        EXPECT_LE(queue.capacity(), 2 * mostWaiting + 64);
    }
}

// A session body arrives in the serial transport's 32-byte reads and moves on to the
// protocol's reply: about one byte of memory for each byte, not a list node each.
TEST(Communication, AQueuedSessionBodyTakesAtMostTwoBytesOfMemoryPerByte) {
    // 420000 is 13,125 reads of 32 bytes, so exactly Body bytes get queued.
    constexpr std::size_t Body = 420000;
    const std::vector<std::uint8_t> read(32, 0x5A);
    TScriptedTransport transport;
    TByteList reply = Bytes("head");
    // Sampled after reply exists, so only the queue's growth, and later the merge into reply,
    // count against the limit.
    const std::size_t before = HeapInUse();
    for (std::size_t n = 0; n < Body; n += read.size())
        transport.Received().insert(transport.Received().end(), read.begin(), read.end());
    EXPECT_LE(HeapInUse() - before, 2 * Body);

    // ReadAll appends all Body bytes after "head". The heap check after it must stay within the
    // same bound once the bytes have moved.
    ASSERT_TRUE(transport.ReadAll(reply));
    EXPECT_EQ(reply.size(), Body + 4);
    EXPECT_LE(HeapInUse() - before, 2 * Body);
}
