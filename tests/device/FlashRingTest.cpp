// A full logger: sessions round the top of its 16 MB flash are read across it, and sessions a
// newer one wrote over are told apart, on the ring alone and against the simulated logger.
#include "device/FlashRing.h"

#include "CommandBytes.h"
#include "LoggerLink.h"
#include "MessageOf.h"
#include "SessionExpectation.h"
#include "SessionGenerator.h"

#include <gtest/gtest.h>

namespace {

using namespace LoggerSim;
using Quarlo::TFlashRing;

constexpr std::int32_t Top = TFlashRing::Size;

TEST(FlashRing, NewerSessionsWriteOverTheOlderOnesTheyOverlapRoundTheTop) {
    struct TSession {
        std::int32_t Start, End;
        bool WrittenOver;
    };
    struct Case {
        const char* Name;
        std::vector<TSession> NewestFirst;
    };
    const Case cases[] = {
        {"one after the other", {{0x9000, 0xA000, false}, {0x5000, 0x9000, false}, {0x1000, 0x5000, false}}},
        {"the newest round the top over the oldest's start",
         {{Top - 0x800, 0x1800, false}, {0x5000, 0x9000, false}, {0x1000, 0x5000, true}}},
        {"the newest round the top up to the oldest's start",
         {{Top - 0x800, 0x1000, false}, {0x1000, 0x5000, false}}},
        {"the newest ending at the top, up to an oldest at 0", {{Top - 0x800, 0, false}, {0, 0x800, false}}},
        {"the newest ending at the top, over the last byte below it",
         {{Top - 0x800, 0, false}, {Top - 0x900, Top - 0x7FF, true}}},
        {"the newest over an older one's end only", {{0x4000, 0x6000, false}, {0x1000, 0x4001, true}}},
        {"an older one round the top over the newest's start",
         {{0x100, 0x2000, false}, {Top - 0x100, 0x101, true}}},
        // Its header is the newer session's bytes: its end claims flash it never had.
        {"a written-over end spreads no further",
         {{Top - 0x800, 0x1800, false}, {0x1000, 0x9000, true}, {0x8000, 0xA000, false}}},
        // Of a header without its end only its start is known.
        {"an erased end", {{0x5000, 0xFFFFFF, false}, {0x5001, 0x6000, false}, {0x4000, 0x5001, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFlashRing ring;
        for (std::size_t i = 0; i < c.NewestFirst.size(); ++i)
            EXPECT_EQ(ring.TakeOlder(c.NewestFirst[i].Start, c.NewestFirst[i].End),
                      c.NewestFirst[i].WrittenOver)
                << "session " << i + 1 << " from the newest";
    }
}

// Whether a flash read asks the logger for bytes past the top of its flash.
bool PastTheTop(const TFrameLog& frame) {
    const std::uint8_t* b = frame.Bytes.data();
    const std::uint32_t address = b[1] | b[2] << 8 | b[3] << 16;
    const std::uint32_t count = b[4] ? b[4] : 256;
    if (b[0] == 0x14)
        return address + count > static_cast<std::uint32_t>(Top);
    return b[0] == 0x17 && address + 256 * count > static_cast<std::uint32_t>(Top);
}

// The oldest of three sessions, 8 KB each, then the session of the case at its place near the top
// of the flash: 16 MB full, it goes round the top and writes over the oldest.
TLoggerImage FullFlash(const TSessionDescription& newest, std::uint32_t newestStart) {
    TLoggerImage image;
    image.AddSession(GenerateSession({400, 4, true, true, 11}));
    image.AddSession(GenerateSession({400, 4, true, true, 12}));
    image.SetNextAddress(newestStart);
    image.AddSession(newest);
    return image;
}

std::uint32_t StreamSize(const TSessionDescription& s) {
    std::uint32_t size = 0;
    for (const TStreamItem& item : s.Stream)
        size += std::holds_alternative<TRecord>(item)
                    ? static_cast<std::uint32_t>(TLoggerImage::RecordSize(s.Gforce))
                    : 7u;
    return size;
}

// Before, every session that went round the top was refused as "damaged (its end lies before its
// body)"; the others near it were read with commands past the top.
TEST(FlashRingOverTheLink, NewestSessionRoundTheTopDownloadsWholeWithNoReadPastTheTop) {
    struct Case {
        const char* Name;
        // From the newest session's description: where its header goes.
        std::function<std::uint32_t(const TSessionDescription&)> Start;
        bool Gforce;
        bool Closed;
    };
    const auto below = [](std::uint32_t bytes) {
        return [bytes](const TSessionDescription&) { return static_cast<std::uint32_t>(Top) - bytes; };
    };
    const Case cases[] = {
        {"its end address across the top", below(10), true, true},
        {"its track across the top", below(112), false, true},
        {"its sector point 1 across the top", below(145), true, false},
        {"its body from address 0", below(133), false, false},
        {"its driver across the top", below(296), true, true},
        {"its samples across the top", below(1000), false, true},
        {"a lap block across the top",
         [](const TSessionDescription& s) {
             return static_cast<std::uint32_t>(Top) - 30 - 306 - StreamSize(s);
         },
         true, false},
        {"its end at the top (address 0)",
         [](const TSessionDescription& s) { return static_cast<std::uint32_t>(Top) - 306 - StreamSize(s); },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TSessionDescription newest = GenerateSession({400, 4, c.Gforce, c.Closed, 3});
        TSocketLogger link(FullFlash(newest, c.Start(newest)));
        Data::TSession session;
        ASSERT_TRUE(link.Device->GetSession(3, session));
        EXPECT_EQ(session.Track, c.Closed ? QStringLiteral("SIM CIRCUIT") : QStringLiteral("SIM STAGE"));
        EXPECT_EQ(session.Driver, QStringLiteral("SIM"));
        EXPECT_EQ(session.Gforce, c.Gforce);
        Data::TSessionDownload out;
        EXPECT_EQ(MessageOf([&] { EXPECT_TRUE(link.Device->GetSessionInfos(session, out)); }), "");
        EXPECT_EQ(link.Device->GetProgress(), 100);
        // Closed: laps close with sector 3. Point-to-point: the fifth point moves down to 3.
        ExpectSameDownload(out, Expected(newest, 3, c.Closed ? 0 : 3));
        EXPECT_EQ(out.Records.Count(), 400);
        for (const TFrameLog& frame : link.Simulator.Frames())
            EXPECT_FALSE(PastTheTop(frame)) << "command " << int(frame.Bytes[0]) << " at "
                                            << (frame.Bytes[1] | frame.Bytes[2] << 8 | frame.Bytes[3] << 16);
    }
}

// Before, nothing told them apart: the oldest session's header, the newest one's samples, was
// listed and stored as a session.
TEST(FlashRingOverTheLink, OnlyTheSessionTheNewestWroteOverIsWrittenOverAndTheAskReadsOnlyNewerRanges) {
    TSocketLogger link(
        FullFlash(GenerateSession({400, 4, true, true, 1}), static_cast<std::uint32_t>(Top) - 1000));
    struct Case {
        int Number;
        bool WrittenOver;
    };
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{3, false}}) {
        SCOPED_TRACE(c.Number);
        Data::TSession session;
        ASSERT_TRUE(link.Device->GetSession(c.Number, session));
        const std::size_t before = link.Simulator.Frames().size();
        EXPECT_EQ(link.Device->IsWrittenOver(c.Number, session), c.WrittenOver);
        // The count, then each newer session's entry and end address.
        const auto frames = link.Simulator.Frames();
        ASSERT_EQ(frames.size() - before, 1u + 2u * static_cast<std::size_t>(3 - c.Number));
        for (int newer = 3, i = 1; newer > c.Number; --newer, i += 2) {
            EXPECT_EQ(TBytes(frames[before + i].Bytes.begin(), frames[before + i].Bytes.begin() + 5),
                      (TBytes{0x2B, static_cast<std::uint8_t>(179 + newer), 0, 0, 10}));
            EXPECT_EQ(TBytes(frames[before + i + 1].Bytes.begin(), frames[before + i + 1].Bytes.begin() + 5),
                      Cmd(0x14, link.Simulator.Image().Placement(newer).Start + 4, 3));
        }
    }
}

} // namespace
