// The simulated logger, seen from a plain host that writes frames and reads bytes on the other
// side of a pty or a socketpair.
#include "Simulator.h"

#include "HostEnd.h"
#include "SessionGenerator.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace LoggerSim;

// Owns the simulator through a unique_ptr, so moving the link out of a helper keeps the same
// simulator object. Host stays on descriptor -1 until a helper hands it a real end.
struct TLink {
    std::unique_ptr<TSimulator> Simulator;
    THostEnd Host{-1};
};

// Starts the simulator on a pseudo-terminal and opens what StartPty returns as the host's serial
// port.
TLink OverPty(const TLoggerImage& image) {
    TLink link{std::make_unique<TSimulator>(image)};
    link.Host = THostEnd::OpenPort(link.Simulator->StartPty());
    return link;
}

// Gives one end of a Unix stream socket pair to the simulator. The other end is switched to
// non-blocking and kept as the host end.
TLink OverSocketpair(const TLoggerImage& image) {
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    TLink link{std::make_unique<TSimulator>(image)};
    link.Simulator->StartFd(fds[0]);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    link.Host = THostEnd(fds[1]);
    return link;
}

// A hand-filled session whose bytes the first test reads back one by one. Its stream holds two
// records with a lap block between them, and only Points[0] is set.
TSessionDescription Described() {
    TSessionDescription s;
    s.Hour = 14, s.Minute = 30, s.Second = 5, s.Day = 15, s.Month = 6, s.Year = 24;
    s.PeriodTens = 10;
    s.Gforce = true;
    s.Track = "ABC";
    s.TrackNumber = 2;
    s.Driver = "JOE";
    s.Closed = false;
    s.Sat = 9;
    s.EntryValue = 0x332211;
    s.LapCount = 12;
    s.BestMs = 61'712;
    s.Points[0] = {45'300'000, 5'100'000};
    TRecord r;
    r.Speed = 291, r.AxisX = 1000, r.AxisY = 1100, r.AxisZ = 900;
    r.Latitude = 48'512'345, r.Longitude = 2'201'234, r.Altitude = 350;
    s.Stream = {r, TLapBlock{3, 20'000, {1000, 0, 0, 0, 0}, {}}, r};
    return s;
}

TLoggerImage ImageOfOne() {
    TLoggerImage image;
    image.AddSession(Described());
    return image;
}

using TOpen = TLink (*)(const TLoggerImage&);
// Every test that must hold on both transports loops over this table and traces the name.
const std::pair<const char*, TOpen> Links[] = {{"pty", OverPty}, {"socketpair", OverSocketpair}};

TEST(LoggerSimulator, ImageLaysOutTableEntryHeaderBodyAndLapBlocks) {
    const TLoggerImage image = ImageOfOne();
    const auto& place = image.Placement(1);
    EXPECT_EQ(place.Start, TLoggerImage::FirstSessionAddress);
    // The session ends after the 306-byte header and its stream. That stream is a 20-byte record
    // at 306, the 7-byte lap-block marker at 326 and a second record, 353 bytes past Start in all.
    EXPECT_EQ(place.End, place.Start + 306 + 20 + 7 + 20);
    auto flash = [&](std::uint32_t offset) { return image.Flash(place.Start + offset); };
    auto table = [&](int block, int offset) { return image.Table(block, offset); };
    // Session count and table entry: S, the kept value, laps, best lap in ms.
    EXPECT_EQ(TBytes({table(15, 53), table(15, 54)}), TBytes({1, 0}));
    TBytes entry;
    for (int i = 0; i < 10; ++i)
        entry.push_back(table(180, i));
    // Three-byte fields go low byte first. Start is 00 10 00 and the kept value 0x332211 comes out
    // 11 22 33. Then come 12 laps as 0C, and 61,712 ms, which is 0x00F110 written 10 F1 00.
    EXPECT_EQ(entry, TBytes({0x00, 0x10, 0x00, 0x11, 0x22, 0x33, 0x0C, 0x10, 0xF1, 0x00}));
    // Header: end address, time, date, period, format mark, track, number, closed, sat, driver.
    EXPECT_EQ(flash(4) | flash(5) << 8 | flash(6) << 16, static_cast<int>(place.End));
    // Offsets 7 to 13 hold hour, minute, second, day, month, two-digit year and PeriodTens, in the
    // order Described set them.
    EXPECT_EQ(TBytes({flash(7), flash(8), flash(9), flash(10), flash(11), flash(12), flash(13)}),
              TBytes({14, 30, 5, 15, 6, 24, 10}));
    EXPECT_EQ(TBytes({flash(14), flash(15), flash(16), flash(17)}), TBytes({0xC5, 0x01, 0x00, 0x02}));
    // The track name starts at 108 with its length, 3, at 119. TrackNumber 2 sits at 132.
    EXPECT_EQ(TBytes({flash(108), flash(109), flash(110), flash(119), flash(132)}),
              TBytes({'A', 'B', 'C', 3, 2}));
    // Sat 9 is at 223, and the driver name starts at 293 with its length, 3, at 303.
    EXPECT_EQ(TBytes({flash(222), flash(223), flash(293), flash(303)}), TBytes({1, 9, 'J', 3}));
    // Finish point, then an empty sector point.
    EXPECT_EQ(TBytes({flash(133), flash(134), flash(135), flash(136)}), TBytes({0x20, 0x39, 0xB3, 0x02}));
    // Described sets only Points[0], so these bytes of the next point read 0xFF.
    EXPECT_EQ(TBytes({flash(141), flash(144), flash(145)}), TBytes({0xFF, 0xFF, 0xFF}));
    // Stream: record (speed 291, axes), marker to the lap block after E, record.
    EXPECT_EQ(TBytes({flash(306), flash(307), flash(308), flash(309), flash(310), flash(311)}),
              TBytes({0x23, 0x01, 0xE8, 0x03, 0x4C, 0x04}));
    const std::uint32_t block = place.LapBlockAddresses.at(0);
    EXPECT_EQ(block, place.StreamEnd);
    // The marker is four 0x80 bytes, then the lap block's 24-bit address, low byte first.
    EXPECT_EQ(
        TBytes({flash(326), flash(327), flash(328), flash(329), flash(330), flash(331), flash(332)}),
        TBytes({0x80, 0x80, 0x80, 0x80, static_cast<std::uint8_t>(block & 0xFF),
                static_cast<std::uint8_t>((block >> 8) & 0xFF), static_cast<std::uint8_t>(block >> 16)}));
    // Lap block: sector, time at 12, speeds at 55 in the g-force format.
    EXPECT_EQ(TBytes({image.Flash(block), image.Flash(block + 12), image.Flash(block + 13),
                      image.Flash(block + 55), image.Flash(block + 56)}),
              TBytes({3, 0x20, 0x4E, 0xE8, 0x03}));
    EXPECT_EQ(image.Flash(0xFFFFFF), 0xFF) << "flash never written reads erased";
}

// Before, a session laid out past the top kept addresses above 24 bits in its placement, and the
// next session's placement started there.
TEST(LoggerSimulator, SessionRoundTheTopGoesOnFromAddressZeroWithItsAddressesIn24Bits) {
    constexpr std::uint32_t top = TLoggerImage::FlashSize;
    TLoggerImage image = ImageOfOne();
    // Puts the second session 320 bytes below the top. Its 306-byte header fits there, and its
    // first record begins 14 bytes short of the top.
    image.SetNextAddress(top - 320);
    image.AddSession(Described());
    image.AddSession(Described());
    const auto& place = image.Placement(2);
    // Header below the top, the first record across it, the rest and the lap block from 0.
    EXPECT_EQ(place.Start, top - 320);
    // The session's 353 bytes, counted from top − 320, end 33 bytes past address 0.
    EXPECT_EQ(place.StreamEnd, 306 - 320 + 20 + 7 + 20);
    EXPECT_EQ(place.End, place.StreamEnd);
    EXPECT_EQ(place.LapBlockAddresses, std::vector<std::uint32_t>{place.StreamEnd});
    EXPECT_EQ(image.Flash(top - 320 + 4) | image.Flash(top - 320 + 5) << 8 | image.Flash(top - 320 + 6) << 16,
              static_cast<int>(place.End));
    // Record offsets 0 and 1 (speed 291, 23 01) lie below the top. Offsets 14 and 15 land at
    // addresses 0 and 1, holding the low bytes of longitude 2,201,234 = 0x219692.
    EXPECT_EQ(TBytes({image.Flash(top - 14), image.Flash(top - 13), image.Flash(0), image.Flash(1)}),
              TBytes({0x23, 0x01, 0x92, 0x96}))
        << "speed below the top, longitude past it";
    EXPECT_EQ(image.Flash(place.End), 3) << "the lap block's sector";
    // The second table entry keeps the start top − 320 as three bytes, low first.
    EXPECT_EQ(TBytes({image.Table(181, 0), image.Table(181, 1), image.Table(181, 2)}),
              TBytes({0xC0, 0xFE, 0xFF}));
    // The next session on the page after the lap block.
    EXPECT_EQ(image.Placement(3).Start, 0x100u);
    // The third table entry holds that start, 0x100, as 00 01 00.
    EXPECT_EQ(TBytes({image.Table(182, 0), image.Table(182, 1), image.Table(182, 2)}),
              TBytes({0x00, 0x01, 0x00}));
    EXPECT_EQ(image.Placement(1).Start, TLoggerImage::FirstSessionAddress) << "the oldest stays listed";
}

TEST(LoggerSimulator, AnswersEveryCommandOverPtyAndSocketpair) {
    for (const auto& [name, open] : Links) {
        SCOPED_TRACE(name);
        TLink link = open(ImageOfOne());
        // The 0x2D frames below send this code padded with spaces to six characters.
        link.Simulator->SetPersonalCode("12");
        const std::uint32_t s = link.Simulator->Image().Placement(1).Start;

        // The reply is the two bytes checked at table(15, 53) and table(15, 54), 1 and 0, plus
        // their XOR, 1.
        link.Host.Send(Frame({0x2B, 0x0F, 0x00, 0x35, 0x02}));
        EXPECT_EQ(link.Host.Read(3), TBytes({0x01, 0x00, 0x01}));

        // Address s + 7 goes out low byte first. The reply is the header's time bytes (offsets 7
        // to 9) and their XOR.
        link.Host.Send(Frame({0x14, static_cast<std::uint8_t>((s + 7) & 0xFF),
                              static_cast<std::uint8_t>((s + 7) >> 8), 0x00, 0x03}));
        EXPECT_EQ(link.Host.Read(4), TBytes({14, 30, 5, 14 ^ 30 ^ 5}));

        // 0x17 of 2 blocks: each 256 bytes and its XOR.
        link.Host.Send(Frame({0x17, 0x00, 0x10, 0x00, 0x02}));
        const TBytes blocks = link.Host.Read(514);
        ASSERT_EQ(blocks.size(), 514u);
        // Block b starts at 257 × b in the reply. Its first byte must equal flash at s + 256 × b,
        // since the request names address s.
        for (int b = 0; b < 2; ++b) {
            EXPECT_EQ(Xor(blocks.begin() + 257 * b, blocks.begin() + 257 * b + 256), blocks[257 * b + 256]);
            EXPECT_EQ(blocks[257 * b], link.Simulator->Image().Flash(s + 256 * b));
        }

        // The right code is answered with 0xFF, a wrong one with 0x00.
        link.Host.Send(Frame({0x2D, '1', '2', ' ', ' ', ' ', ' '}));
        EXPECT_EQ(link.Host.Read(1), TBytes({0xFF}));
        link.Host.Send(Frame({0x2D, '1', '3', ' ', ' ', ' ', ' '}));
        EXPECT_EQ(link.Host.Read(1), TBytes({0x00}));

        // A frame with a wrong XOR, and a command the logger does not know: no answer.
        TBytes bad = Frame({0x2B, 0x0F, 0x00, 0x35, 0x02});
        bad.back() ^= 1;
        link.Host.Send(bad);
        link.Host.Send(Frame({0x33, 1, 2, 3, 4}));
        // Both frames are dropped without a reply, so a 100 ms read gets nothing.
        EXPECT_TRUE(link.Host.Read(1, std::chrono::milliseconds(100)).empty());

        // Seven frames were sent in all. The bad-XOR frame is index 5 and the unknown 0x33 frame
        // is index 6; both are logged but unanswered.
        ASSERT_TRUE(link.Simulator->WaitFrames(7));
        const auto frames = link.Simulator->Frames();
        ASSERT_EQ(frames.size(), 7u);
        EXPECT_EQ(frames[0].Bytes, Frame({0x2B, 0x0F, 0x00, 0x35, 0x02}));
        EXPECT_TRUE(frames[0].XorOk && frames[0].Answered);
        EXPECT_FALSE(frames[5].XorOk || frames[5].Answered);
        EXPECT_TRUE(frames[6].XorOk && !frames[6].Answered);
    }
}

TEST(LoggerSimulator, EachFailureModeShapesTheReply) {
    const TBytes count = {0x01, 0x00, 0x01};
    struct Case {
        TFailure Failure;
        TBytes Expected;
    };
    TBytes twoBlocksBad;
    // Each expectation is the count reply 01 00 01 reshaped by one mode. The modes flip the XOR by
    // 0x5A, drop the last byte, append 00 or put 0x42 in front. The reply stays whole when the
    // delay fits inside the read wait.
    const Case cases[] = {
        {{TFailureMode::Silence}, {}},
        {{TFailureMode::BadXor}, {0x01, 0x00, 0x01 ^ 0x5A}},
        {{TFailureMode::OneShort}, {0x01, 0x00}},
        {{TFailureMode::OneExtra}, {0x01, 0x00, 0x01, 0x00}},
        {{TFailureMode::StrayByte}, {0x42, 0x01, 0x00, 0x01}},
        {{TFailureMode::Late, 0, 0, 40}, count},
        {{TFailureMode::WrongCode}, count},     // only the personal code is touched
        {{TFailureMode::Silence, 0x14}, count}, // aimed at another command
    };
    for (const auto& [name, open] : Links) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " mode " + std::to_string(static_cast<int>(c.Failure.Mode)));
            TLink link = open(ImageOfOne());
            link.Simulator->SetFailure(c.Failure);
            link.Host.Send(Frame({0x2B, 0x0F, 0x00, 0x35, 0x02}));
            // Asking for one byte more than expected lets an extra byte show up as a mismatch.
            // Silence yields an empty read after 100 ms.
            EXPECT_EQ(link.Host.Read(c.Expected.size() + 1, std::chrono::milliseconds(100)), c.Expected);
            // One reply only: the next one is whole again.
            link.Host.Send(Frame({0x2B, 0x0F, 0x00, 0x35, 0x02}));
            EXPECT_EQ(link.Host.Read(3), count);
            ASSERT_TRUE(link.Simulator->WaitFrames(2));
            // Both frames are logged, whatever the first reply looked like.
            EXPECT_EQ(link.Simulator->Frames().size(), 2u);
        }
    }
}

TEST(LoggerSimulator, BadXorHitsTheChosenBlockWrongCodeRefusesLateReplyWaitsForRelease) {
    for (const auto& [name, open] : Links) {
        SCOPED_TRACE(name);
        TLink link = open(ImageOfOne());
        link.Simulator->SetPersonalCode("12");
        // Faults only the block with index 2, the third, of a 0x17 reply.
        link.Simulator->SetFailure({TFailureMode::BadXor, 0x17, 2});
        link.Host.Send(Frame({0x17, 0x00, 0x10, 0x00, 0x04}));
        const TBytes blocks = link.Host.Read(4 * 257);
        ASSERT_EQ(blocks.size(), 4u * 257);
        // Blocks 0, 1 and 3 keep a correct XOR; only block 2 fails it.
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(Xor(blocks.begin() + 257 * b, blocks.begin() + 257 * b + 256) == blocks[257 * b + 256],
                      b != 2);

        // While WrongCode is set, even the right code "12" is refused, on both tries.
        link.Simulator->SetFailure({TFailureMode::WrongCode, 0, 0, 0, 0});
        for (int i = 0; i < 2; ++i) {
            link.Host.Send(Frame({0x2D, '1', '2', ' ', ' ', ' ', ' '}));
            EXPECT_EQ(link.Host.Read(1), TBytes({0x00}));
        }
        link.Simulator->SetFailure({});

        // A delay of -1 holds the reply until ReleaseHeld. Nothing arrives within 100 ms, and the
        // whole reply follows the release.
        link.Simulator->SetFailure({TFailureMode::Late, 0, 0, -1});
        link.Host.Send(Frame({0x2B, 0x0F, 0x00, 0x35, 0x02}));
        EXPECT_TRUE(link.Host.Read(1, std::chrono::milliseconds(100)).empty());
        link.Simulator->ReleaseHeld();
        EXPECT_EQ(link.Host.Read(3), TBytes({0x01, 0x00, 0x01}));
    }
}

TEST(LoggerSimulator, VanishSendsHalfTheReplyThenTheLinkIsGone) {
    for (const auto& [name, open] : Links) {
        SCOPED_TRACE(name);
        TLink link = open(ImageOfOne());
        link.Simulator->SetFailure({TFailureMode::Vanish});
        // The host asks for up to 257 bytes of this reply. Vanish sends 128 of them and then drops
        // the link.
        link.Host.Send(Frame({0x14, 0x00, 0x10, 0x00, 0x00}));
        EXPECT_EQ(link.Host.Read(257).size(), 128u);
        EXPECT_TRUE(link.Simulator->Vanished());
        char byte;
        // A closed peer reads 0 and an empty non-blocking descriptor reads -1; either passes,
        // while a byte of data fails.
        EXPECT_LE(::read(link.Host.Fd, &byte, 1), 0) << "nothing more ever comes";
    }
}

TEST(LoggerSimulator, PtyIsServedAgainAfterTheHostReopensThePort) {
    TLink link = OverPty(ImageOfOne());
    const std::string path = link.Simulator->PtyPath();
    // Half a frame, then the host closes the port: the logger starts over.
    link.Host.Send(TBytes(100, 0x2B));
    link.Host.Close();
    // Waits until the simulator has seen the hang-up, so each reopen below comes after it has
    // started over.
    ASSERT_TRUE(link.Simulator->WaitHangUp());
    for (int round = 0; round < 2; ++round) {
        THostEnd again = THostEnd::OpenPort(path);
        again.Send(Frame({0x2B, 0x0F, 0x00, 0x35, 0x02}));
        EXPECT_EQ(again.Read(3), TBytes({0x01, 0x00, 0x01}));
    }
    // Only the two whole frames are logged, since the leftover 0x2B bytes never became a frame.
    EXPECT_EQ(link.Simulator->Frames().size(), 2u);
}

TEST(LoggerSimulator, SlowLinkPacesTheReply) {
    TLink link = OverSocketpair(ImageOfOne());
    // 115,200 baud at 10 bits per byte gives the 11,520 bytes a second used below.
    link.Simulator->SetBaud(115'200);
    const auto began = std::chrono::steady_clock::now();
    link.Host.Send(Frame({0x17, 0x00, 0x10, 0x00, 0x04}));
    EXPECT_EQ(link.Host.Read(4 * 257).size(), 4u * 257);
    // 258 + 1028 bytes at 11,520 bytes a second take about 112 ms; unpaced it is far less.
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(100));
}

TEST(LoggerSimulator, BurstyLinkHandsTheReplyOverInBurstsAGapApart) {
    TLink link = OverSocketpair(ImageOfOne());
    link.Simulator->SetBursts(16, 50);
    link.Host.Send(Frame({0x14, 0x00, 0x10, 0x00, 0x40}));
    // 65 bytes: four bursts of 16 and the last byte; no read gets more than one burst.
    std::size_t total = 0;
    int reads = 0;
    const auto began = std::chrono::steady_clock::now();
    while (total < 65) {
        const std::size_t n = link.Host.Read(1).size();
        ASSERT_GT(n, 0u);
        EXPECT_LE(n, 16u);
        total += n;
        ++reads;
    }
    EXPECT_EQ(total, 65u);
    // 65 bytes in pieces of at most 16 need at least five reads.
    EXPECT_GE(reads, 5);
    // Five bursts leave four gaps of 50 ms between them, at least 200 ms in all.
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(200));
}

TEST(LoggerSimulator, GeneratedSessionHasItsSamplesAndLaps) {
    const TSessionDescription s = GenerateSession({5000, 20, true, true, 1});
    int records = 0, blocks = 0;
    for (const TStreamItem& item : s.Stream) {
        records += std::holds_alternative<TRecord>(item);
        blocks += std::holds_alternative<TLapBlock>(item);
    }
    EXPECT_EQ(records, 5000);
    EXPECT_EQ(blocks, 60);
    TLoggerImage image;
    image.AddSession(s);
    // 5000 records of 20 bytes come to 100,000 bytes. The 2,000 margin leaves room for the rest of
    // the session.
    EXPECT_NEAR(image.Placement(1).End - image.Placement(1).Start, 100'000, 2'000);
}

} // namespace
