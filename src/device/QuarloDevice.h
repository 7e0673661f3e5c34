#pragma once

#include "communication/Communication.h"
#include "core/List.h"
#include "core/Observable.h"
#include "core/Ptr.h"
#include "data/Session.h"
#include "data/SessionDownload.h"
#include "platform/Exception.h"

#include <cstdint>

namespace Quarlo {

using RyCommunication::TByteList;

// The logger did not answer in time. Apart from every other failure, so that the device
// dialog can tell a silent logger from a bad reply.
class ExceptionTimeout : public Exception {
public:
    explicit ExceptionTimeout(const UnicodeString& message) : Exception(message) {}
};

// A share of the progress bar that one flash read fills: From percent before the first reply
// byte, To percent once the whole reply is in, written into *Target.
struct TProgressRange {
    int From = 0;
    int To = 0;
    int* Target = nullptr;
};

// One command frame: the command byte and its arguments, zero-padded to 257 bytes and closed
// by their XOR.
class TSender {
public:
    static constexpr std::size_t FrameSize = 258;

    TSender(RyCommunication::TCommunication* transport, const TByteList& bytes)
        : FTransport(transport), FBytes(bytes) {}

    // The transport's result is not looked at: a frame that did not leave shows up as the
    // time-out of the reply wait.
    void Send();

private:
    RyCommunication::TCommunication* FTransport;
    TByteList FBytes;
};

class TTARVEX;

// Announces the start of a session download on construction and its end on destruction,
// also when an exception leaves the download.
class TWorkNotify {
public:
    explicit TWorkNotify(TTARVEX* owner);
    virtual ~TWorkNotify();
    TWorkNotify(const TWorkNotify&) = delete;
    TWorkNotify& operator=(const TWorkNotify&) = delete;

private:
    TTARVEX* FOwner;
};

// The host side of the logger's byte protocol over one transport: login with the personal
// code, table block and flash reads, the session table, header and body.
class TTARVEX {
public:
    enum { KindBluetooth = 0, KindSerial = 1 };

    // What one reply wait needs, in this order.
    struct TWaitParameters {
        RyCommunication::TCommunication* Transport = nullptr;
        TByteList* Reply = nullptr;
        std::uint32_t Expected = 0;
        std::uint64_t Deadline = 0; // on the 64-bit monotonic tick: it never wraps
        TProgressRange* Progress = nullptr;
    };

    TTARVEX(int kind, int comPort);
    // Over a transport built by the caller (a test's link, the download tool's port).
    TTARVEX(int kind, int comPort, Ry::TPtr<RyCommunication::TCommunication> transport);
    virtual ~TTARVEX();
    TTARVEX(const TTARVEX&) = delete;
    TTARVEX& operator=(const TTARVEX&) = delete;

    int GetKind() const { return FKind; }
    Ry::TList<UnicodeString> GetDevices(bool scan);
    void Connect(const UnicodeString& name);
    void Disconnect();
    bool IsConnected();
    UnicodeString GetName() const { return FName; }

    void GetBlock(int block, int offset, int count, TByteList& reply);
    void GetFlash(int address, int size, TByteList& data, TProgressRange* progress);
    bool CheckPersonalCode(const UnicodeString& code);
    bool GetSessionCount(int& count);
    bool GetSession(std::int32_t number, Data::TSession& out);
    bool GetSessionInfos(Data::TSession& session, Data::TSessionDownload& out);
    // Whether a newer session wrote over the logger's session `number`, whose header `session`
    // holds: reads the session count and each newer session's start and end.
    bool IsWrittenOver(std::int32_t number, const Data::TSession& session);

    static UnicodeString BytesToText(TByteList::const_iterator& position, int count);
    static void WaitData(const TWaitParameters& parameters);
    static void CheckSum(TByteList& reply);
    static void CheckBlocksSum(TByteList& reply);

    int GetProgress() const { return FProgress; }
    Ry::TObservable* GetBeginWorkObservable() { return &FBeginWork; }
    Ry::TObservable* GetEndWorkObservable() { return &FEndWork; }

    static constexpr int PersonalCodeTimeout = 500;
    static constexpr int ReadTimeout = 1000;
    static constexpr int BlockTimeout = 40;
    // After a failed exchange the logger may still be sending: a reply it began as late as one
    // time-out past the deadline, delivered in bursts some hundreds of ms apart (a Bluetooth link
    // or a USB adapter hands bytes over in bursts), or the rest of a reply that failed its size
    // or its checksum. The next command is sent only once the line has been quiet for the failed
    // command's time-out and QuietTime more (what an adapter's latency timer may still hold);
    // what came meanwhile is dropped. A line still talking TalkBound ms past that quiet time is
    // not waited for longer: the next command ends, unsent, as a time-out, and the one after it
    // waits again. 4 s lets a late 257-byte reply drain in 16-byte bursts 200 ms apart.
    static constexpr int QuietTime = 50;
    static constexpr int TalkBound = 4000;

private:
    // Sends one frame once the line is quiet, then waits for `expected` reply bytes until
    // `timeout` ms after the send and checks them with `check` (none: nullptr).
    void Exchange(const TByteList& command, TByteList& reply, std::uint32_t expected, int timeout,
                  TProgressRange* progress, void (*check)(TByteList&));
    void ReadFlashCommand(int address, int size, TByteList& data, TProgressRange* progress);
    // After a failed exchange: reads and drops what arrives until the line has been quiet for
    // FSettleTime ms; raises the time-out when it still talks TalkBound ms past that.
    void AwaitQuietLine();

    Ry::TPtr<RyCommunication::TCommunication> FTransport;
    int FKind = 0;
    int FComPort = 0;
    int FProgress = 0;
    // The quiet the line needs before the next command: the failed command's time-out and
    // QuietTime; 0 once an exchange went well or the line was quiet.
    int FSettleTime = 0;
    // When the last exchange failed, or the line was last heard since.
    std::uint64_t FLastHeard = 0;
    Ry::TObservable FBeginWork;
    Ry::TObservable FEndWork;
    UnicodeString FName;
};

} // namespace Quarlo
