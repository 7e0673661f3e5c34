#pragma once

#include "platform/UnicodeString.h"

#include <cstddef>
#include <cstdint>

// The system calls of the serial transport: opening a COM port's device, setting its line,
// moving bytes without ever waiting, and closing it without hanging on unsent output. A port
// is an open file descriptor; -1 means none.
namespace Platform {

// Where COM N lives. The program installs none; tests point a port at a pseudo-terminal.
class TSerialPortMap {
public:
    virtual UnicodeString PortPath(int port) = 0;

protected:
    ~TSerialPortMap() = default;
};

// Installs a map (nullptr for the system's) and returns the one it replaces.
TSerialPortMap* SetSerialPortMap(TSerialPortMap* map);

// The device of COM N: the entry "comN" in the start-up directory when there is one (a link the
// user makes to the real device, a USB adapter for instance), else the kernel's ttyS(N-1).
UnicodeString SerialPortPath(int port, const UnicodeString& startupDirectory);

// Opens the device for reading and writing without waiting, without making it the controlling
// terminal and without passing it to child programs, and holds it alone: while it is open, a
// second opener fails. Gives -1 and the system's error code on failure.
int OpenSerialPort(const UnicodeString& path, int& error);

// The line settings; 0 keeps what the line has.
struct TSerialLineSettings {
    int Baud = 0;
    int DataBits = 0; // 7 or 8
    int StopBits = 0; // 1 or 2
    char Parity = 0;  // 'N', 'E' or 'O'
};

// The termios control flags with the settings' character size, stop bits and parity; the
// other flags as given.
std::uint32_t SerialControlFlags(std::uint32_t flags, const TSerialLineSettings& settings);

enum class TSerialSetup { Done, ReadFailed, WriteFailed };

// Makes the line raw (the logger's bytes pass untouched both ways: no echo, line editing,
// CR/LF mapping, XON/XOFF, signals or hardware handshake; reads return at once) and applies
// the settings. WriteFailed also when the line silently refuses one of them (a
// pseudo-terminal, for one, has only 8 data bits and no parity).
TSerialSetup ConfigureSerialPort(int fd, const TSerialLineSettings& settings);

// Raises DTR and RTS where the line has them (a pseudo-terminal has neither).
void RaiseModemLines(int fd);

// Up to size bytes that have arrived; 0 when none wait, -1 when the line fails or hung up (a
// vanished device).
std::ptrdiff_t ReadSerialPort(int fd, std::uint8_t* buffer, std::size_t size);

// How many of the bytes the line took at once (possibly 0 when its output queue is full);
// -1 when it refuses them.
std::ptrdiff_t WriteSerialPort(int fd, const std::uint8_t* bytes, std::size_t size);

// Discards unsent output and closes.
void CloseSerialPort(int fd);

} // namespace Platform
