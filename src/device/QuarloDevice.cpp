#include "device/QuarloDevice.h"

#include "communication/BlueToothClient.h"
#include "communication/Serial.h"
#include "core/Debug.h"
#include "core/RyString.h"
#include "core/TimeValue.h"
#include "device/FlashRing.h"
#include "device/SessionBody.h"
#include "platform/MessagePump.h"
#include "platform/Sleep.h"
#include "platform/Tick.h"

#include <algorithm>
#include <vector>

namespace Quarlo {

namespace {

const char* const TimeoutText = "The device is not responding.";
const char* const SizeErrorText = "Size Error";
const char* const ChecksumText = "There are errors during download (checksum).";
const char* const ErasedHeaderText =
    "The session header is erased (end address FFFFFF): nothing was downloaded.";
const char* const DamagedHeaderText =
    "The session header is damaged (its end lies before its body): nothing was downloaded.";

// How many reads of stale bytes the frame sender makes at most before sending: a line that
// keeps talking must not hold the command back for ever.
constexpr int StaleReadBound = 16;

constexpr int MaxCommandSize = 65536;

// Bytes that reach the host after a failed exchange (a late reply, a stray or extra byte)
// would otherwise open the next reply: a late login answer would answer the next code typed,
// a late reply as long as the next one would pass its checksum as that one's data.
void DropStaleBytes(RyCommunication::TCommunication& transport) {
    TByteList stale;
    for (int read = 0; read < StaleReadBound && transport.ReadAll(stale); ++read)
        stale.clear();
}

std::uint8_t Xor(TByteList::const_iterator from, TByteList::const_iterator to) {
    std::uint8_t x = 0;
    for (; from != to; ++from)
        x ^= *from;
    return x;
}

TByteList Command(std::uint8_t command, std::initializer_list<int> arguments) {
    TByteList bytes{command};
    for (int argument : arguments)
        bytes.push_back(static_cast<std::uint8_t>(argument & 0xFF));
    return bytes;
}

std::vector<std::uint8_t> Bytes(const TByteList& list) {
    return std::vector<std::uint8_t>(list.begin(), list.end());
}

// The flash bytes one read command of `size` bytes has the logger read: a command of more than
// 256 bytes reads whole blocks of 256.
int FlashExtent(int size) {
    return size <= 256 ? size : (size + 255) / 256 * 256;
}

// A 24-bit flash address, little-endian, at the front of a reply.
std::int32_t Address(const TByteList& reply) {
    const std::uint8_t* a = reply.begin();
    return a[0] | a[1] << 8 | a[2] << 16;
}

} // namespace

void TSender::Send() {
    while (FBytes.size() < FrameSize - 1)
        FBytes.push_back(0x00);
    FBytes.push_back(Xor(FBytes.begin(), FBytes.end()));
    DropStaleBytes(*FTransport);
    FTransport->Send(FBytes);
}

TWorkNotify::TWorkNotify(TTARVEX* owner) : FOwner(owner) {
    FOwner->GetBeginWorkObservable()->Notify();
}

TWorkNotify::~TWorkNotify() {
    // Runs while a download's exception passes: an observer's exception must not end the
    // program on top of it.
    try {
        FOwner->GetEndWorkObservable()->Notify();
    } catch (...) {
    }
}

TTARVEX::TTARVEX(int kind, int comPort) : FKind(kind) {
    if (kind == KindBluetooth) {
        FTransport = Ry::TPtr<RyCommunication::TCommunication>(new RyCommunication::TBlueToothClient());
    } else if (kind == KindSerial) {
        FTransport = Ry::TPtr<RyCommunication::TCommunication>(new RyCommunication::TSerial());
        FComPort = comPort;
    }
}

TTARVEX::TTARVEX(int kind, int comPort, Ry::TPtr<RyCommunication::TCommunication> transport)
    : FTransport(std::move(transport)), FKind(kind), FComPort(kind == KindSerial ? comPort : 0) {}

TTARVEX::~TTARVEX() {
    Disconnect();
}

Ry::TList<UnicodeString> TTARVEX::GetDevices(bool scan) {
    if (auto* bluetooth = dynamic_cast<RyCommunication::TBlueToothClient*>(FTransport.Get()))
        return bluetooth->DiscoverDevices(scan);
    return {};
}

void TTARVEX::Connect(const UnicodeString& name) {
    Disconnect();
    if (FKind == KindBluetooth) {
        auto* bluetooth = dynamic_cast<RyCommunication::TBlueToothClient*>(FTransport.Get());
        if (bluetooth && !name.isEmpty()) {
            bluetooth->Connect(name, true);
            FName = name;
        }
    } else if (FKind == KindSerial) {
        // 9600 baud, 8 data bits, one stop bit, no parity. Whether the port opened shows in
        // IsConnected; the name is set either way.
        if (auto* serial = dynamic_cast<RyCommunication::TSerial*>(FTransport.Get()))
            serial->Connect(FComPort, 3, 1, 0, 0);
        FName = QStringLiteral("COM") + QString::number(FComPort);
    }
}

void TTARVEX::Disconnect() {
    if (FTransport.Get() && FTransport->IsConnected())
        FTransport->Close();
}

bool TTARVEX::IsConnected() {
    return FTransport.Get() && FTransport->IsConnected();
}

void TTARVEX::WaitData(const TWaitParameters& p) {
    while (p.Reply->size() < p.Expected) {
        if (Platform::GetTickCount64() > p.Deadline)
            throw ExceptionTimeout(QString::fromLatin1(TimeoutText));
        Platform::Sleep(2);
        Platform::ProcessMessages();
        p.Transport->ReadAll(*p.Reply);
        if (p.Progress) {
            const auto q = static_cast<std::uint32_t>(p.Reply->size() * 100 / p.Expected);
            *p.Progress->Target =
                p.Progress->From + ((p.Progress->To - p.Progress->From) * static_cast<int>(q)) / 100;
        }
        // A line that hung up or failed has closed its transport: the rest of the reply can
        // never come, so the wait ends now rather than at its deadline.
        if (p.Reply->size() < p.Expected && !p.Transport->IsConnected())
            throw ExceptionTimeout(QString::fromLatin1(TimeoutText));
    }
    if (p.Reply->size() > p.Expected)
        throw Exception(QString::fromLatin1(SizeErrorText));
}

void TTARVEX::CheckSum(TByteList& reply) {
    if (reply.size() < 2)
        throw Exception(QString::fromLatin1(ChecksumText));
    const std::uint8_t x = reply.back();
    reply.pop_back();
    if (Xor(reply.begin(), reply.end()) != x)
        throw Exception(QString::fromLatin1(ChecksumText));
}

void TTARVEX::CheckBlocksSum(TByteList& reply) {
    // The data close up over each checksum byte in one pass: erasing each byte where it
    // stands would move the rest of a long reply once per block.
    auto position = reply.begin();
    auto kept = reply.begin();
    std::size_t remaining = reply.size();
    while (remaining > 256) {
        const auto xorByte = std::next(position, 256);
        if (Xor(position, xorByte) != *xorByte) {
            // As the bytes stand when a block fails: the checked ones without their checksums.
            reply.erase(kept, position);
            throw Exception(QString::fromLatin1(ChecksumText));
        }
        kept = kept == position ? xorByte : std::copy(position, xorByte, kept);
        position = std::next(xorByte);
        remaining -= 257;
    }
    kept = kept == position ? reply.end() : std::copy(position, reply.end(), kept);
    reply.erase(kept, reply.end());
}

void TTARVEX::AwaitQuietLine() {
    if (FSettleTime == 0)
        return;
    const std::uint64_t began = Platform::GetTickCount64();
    const auto quiet = static_cast<std::uint64_t>(FSettleTime);
    TByteList dropped;
    for (;;) {
        if (FTransport->ReadAll(dropped)) {
            dropped.clear();
            FLastHeard = Platform::GetTickCount64();
        }
        const std::uint64_t now = Platform::GetTickCount64();
        // A closed line brings nothing more.
        if (!FTransport->IsConnected() || now - FLastHeard >= quiet)
            break;
        if (now - began >= quiet + static_cast<std::uint64_t>(TalkBound))
            throw ExceptionTimeout(QString::fromLatin1(TimeoutText));
        // The dialog repaints and keeps its timers going meanwhile, as in any reply wait.
        Platform::Sleep(2);
        Platform::ProcessMessages();
    }
    FSettleTime = 0;
}

void TTARVEX::Exchange(const TByteList& command, TByteList& reply, std::uint32_t expected, int timeout,
                       TProgressRange* progress, void (*check)(TByteList&)) {
    AwaitQuietLine();
    TSender(FTransport.Get(), command).Send();
    reply.clear();
    const std::uint64_t deadline = Platform::GetTickCount64() + static_cast<std::uint64_t>(timeout);
    try {
        WaitData({FTransport.Get(), &reply, expected, deadline, progress});
        if (check)
            check(reply);
    } catch (...) {
        // What failed may not be over: a reply begun late, or coming in bursts, or the rest of
        // one that broke its size or its checksum. Read as the next reply, it would give the next
        // command another command's value; the next command waits it out instead.
        FSettleTime = timeout + QuietTime;
        FLastHeard = Platform::GetTickCount64();
        throw;
    }
}

void TTARVEX::GetBlock(int block, int offset, int count, TByteList& reply) {
    Exchange(Command(0x2B, {block, block >> 8, offset, count}), reply,
             static_cast<std::uint32_t>(count & 0xFF) + 1, ReadTimeout, nullptr, CheckSum);
}

bool TTARVEX::GetSessionCount(int& count) {
    TByteList reply;
    GetBlock(15, 53, 2, reply);
    count = reply.front() + 256 * reply.back();
    return true;
}

void TTARVEX::ReadFlashCommand(int address, int size, TByteList& data, TProgressRange* progress) {
    if (size <= 256) {
        Exchange(Command(0x14, {address, address >> 8, address >> 16, size}), data,
                 static_cast<std::uint32_t>(size) + 1, ReadTimeout, progress, CheckSum);
        return;
    }
    const int blocks = size / 256 + (size % 256 != 0 ? 1 : 0);
    Exchange(Command(0x17, {address, address >> 8, address >> 16, blocks}), data,
             static_cast<std::uint32_t>(blocks) * 257, ReadTimeout + BlockTimeout * blocks, progress,
             CheckBlocksSum);
    if (data.size() != static_cast<std::size_t>(blocks) * 256)
        DebugWarning("TTARVEX", "GetFlash", "Bad Size 1");
    if (data.size() > static_cast<std::size_t>(size))
        data.erase(std::next(data.begin(), size), data.end());
    if (data.size() != static_cast<std::size_t>(size))
        DebugWarning("TTARVEX", "GetFlash", "Bad Size 2");
}

void TTARVEX::GetFlash(int address, int size, TByteList& data, TProgressRange* progress) {
    if (size <= 0)
        return;
    // The logger takes 24 address bits; past the top of the flash its addresses start again at 0.
    address = TFlashRing::Wrap(address);
    if (size <= MaxCommandSize && FlashExtent(size) <= TFlashRing::Size - address) {
        ReadFlashCommand(address, size, data, progress);
        return;
    }
    // Longer reads go in commands of 65536 bytes, whose block count still fits the count byte.
    // No command asks for flash past the top: a read that goes round it reads up to the top, the
    // last bytes below it in a command of their own where a block would run past it, and goes on
    // from 0. The progress range is shared out in proportion to the bytes, so the percent keeps
    // rising across the commands: a long read fills 0 to 100, a shorter one split at the top the
    // range it was given. Without a range the same commands run without progress. A long read
    // adds to what data holds, a shorter one replaces it, as its single command would.
    const bool whole = size > MaxCommandSize;
    if (!whole)
        data.clear();
    const std::int64_t total = size;
    const int from = whole || !progress ? 0 : progress->From;
    const int to = whole || !progress ? 100 : progress->To;
    if (progress)
        progress->To = from;
    for (int done = 0; done < size;) {
        const int top = TFlashRing::Size - address;
        int chunk = std::min({size - done, MaxCommandSize, top});
        if (FlashExtent(chunk) > top)
            chunk -= chunk % 256;
        done += chunk;
        if (progress) {
            progress->From = progress->To;
            progress->To = from + static_cast<int>((to - from) * std::int64_t{done} / total);
        }
        TByteList part;
        ReadFlashCommand(address, chunk, part, progress);
        data.insert(data.end(), part.begin(), part.end());
        address = TFlashRing::Wrap(std::int64_t{address} + chunk);
    }
}

bool TTARVEX::CheckPersonalCode(const UnicodeString& code) {
    const UnicodeString padded = code.left(6).leftJustified(6, u' ');
    TByteList command{0x2D};
    for (char byte : RyString::ToAnsiString(padded))
        command.push_back(static_cast<std::uint8_t>(byte));
    TByteList reply;
    // No check: the one byte is the answer.
    Exchange(command, reply, 1, PersonalCodeTimeout, nullptr, nullptr);
    return reply.front() == 0xFF;
}

UnicodeString TTARVEX::BytesToText(TByteList::const_iterator& position, int count) {
    UnicodeString text;
    for (int i = 0; i < count; ++i, ++position) {
        const std::uint8_t v = *position;
        // Bytes above 127 come out as the sign-extended 16-bit unit, U+FF80 to U+FFFF.
        const char16_t unit =
            v <= 9 ? static_cast<char16_t>(u'0' + v)
                   : static_cast<char16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(v)));
        text += QChar(unit);
    }
    return text;
}

bool TTARVEX::GetSession(std::int32_t number, Data::TSession& out) {
    TByteList reply;
    GetBlock(179 + number, 0, 10, reply);
    std::vector<std::uint8_t> e = Bytes(reply);
    const std::int32_t start = Address(reply);
    out.FlashStart = start;
    out.EntryValue = e[3] | e[4] << 8 | e[5] << 16;
    out.LapCount = e[6];
    out.BestTime = TTimeValue(static_cast<std::int64_t>(e[7] | e[8] << 8 | e[9] << 16) * 1000);

    GetFlash(start + 4, 14, reply, nullptr);
    const std::vector<std::uint8_t> h = Bytes(reply);
    out.FlashEnd = Address(reply);
    // The logger keeps local wall-clock time: no time zone enters.
    out.DateTime = TTimeValue::FromDate(2000 + h[8], h[7], h[6]) + TTimeValue::FromTime(h[3], h[4], h[5], 0);
    out.Period = h[9] * 10;
    out.Gforce = h[10] == 0xC5 && h[11] == 0x01 && h[12] == 0x00 && h[13] == 0x02;

    GetFlash(start + 108, 12, reply, nullptr);
    TByteList::const_iterator position = reply.begin();
    const int trackLength = std::min<int>(reply.back(), 11);
    out.Track = BytesToText(position, trackLength);

    GetFlash(start + 222, 2, reply, nullptr);
    out.Closed = reply.front() == 0;
    out.Sat = reply.back();

    GetFlash(start + 132, 1, reply, nullptr);
    out.Es = 0;
    if (reply.front() != 0xFF) {
        out.Es = reply.front();
        out.Track += u'-' + QString::number(out.Es);
    }

    GetFlash(start + 293, 11, reply, nullptr);
    position = reply.begin();
    out.Driver = BytesToText(position, std::min<int>(reply.back(), 10));
    return true;
}

bool TTARVEX::IsWrittenOver(std::int32_t number, const Data::TSession& session) {
    int count = 0;
    GetSessionCount(count);
    // Each newer session's start from its table entry and its end from its header: no more.
    TFlashRing ring;
    TByteList reply;
    for (int newer = count; newer > number; --newer) {
        GetBlock(179 + newer, 0, 10, reply);
        const std::int32_t start = Address(reply);
        GetFlash(start + 4, 3, reply, nullptr);
        ring.TakeOlder(start, Address(reply));
    }
    return ring.TakeOlder(session.FlashStart, session.FlashEnd);
}

bool TTARVEX::GetSessionInfos(Data::TSession& session, Data::TSessionDownload& out) {
    TWorkNotify work(this);
    FProgress = 0;
    TByteList body;
    TProgressRange range{0, 100, &FProgress};
    // Read as it stands, such an end would have the body read run over up to 16 MB of flash
    // that belongs to no session, and store what it found there as samples.
    if (session.FlashEnd == TFlashRing::ErasedAddress)
        throw Exception(QString::fromLatin1(ErasedHeaderText));
    // An end below the start is a session that goes on round the top of the flash.
    const int length = TFlashRing::Distance(session.FlashStart, session.FlashEnd);
    if (length < TSessionBody::BodyOffset)
        throw Exception(QString::fromLatin1(DamagedHeaderText));
    GetFlash(session.FlashStart + TSessionBody::BodyOffset, length - TSessionBody::BodyOffset, body, &range);
    const std::vector<std::uint8_t> bytes = Bytes(body);
    TSessionBody decoder(session.Closed, session.Gforce);
    decoder.Decode(
        bytes.data(), bytes.size(),
        [this](std::int32_t address, int size) {
            TByteList block;
            GetFlash(address, size, block, nullptr);
            return Bytes(block);
        },
        out);
    return true;
}

} // namespace Quarlo
