#include "platform/SerialPort.h"

#include "platform/NonBlocking.h"
#include "platform/Seam.h"

#include <QFileInfo>
#include <asm/termbits.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

// termios2 (not <termios.h>, which clashes with it) because only it sets 14,400 and 56,000
// baud, which have no speed code of their own.

namespace {

Platform::TSeam<Platform::TSerialPortMap> InstalledSerialPortMap;

struct TSpeedCode {
    int Baud;
    tcflag_t Code;
};

constexpr TSpeedCode SpeedCodes[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};

int OutputSpeed(const termios2& line) {
    const tcflag_t code = line.c_cflag & CBAUD;
    if (code == BOTHER)
        return static_cast<int>(line.c_ospeed);
    for (const TSpeedCode& speed : SpeedCodes)
        if (speed.Code == code)
            return speed.Baud;
    return 0;
}

// A UART reaches most rates only approximately (56,000 baud comes out as 57,600 on a 16550);
// both ends still understand each other within a few percent.
bool SpeedAccepted(int asked, int got) {
    return std::abs(asked - got) * 100 <= asked * 3;
}

void MakeRaw(termios2& line) {
    line.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                           IXOFF | IXANY | INPCK | IUCLC | IMAXBEL);
    line.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    line.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    line.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    line.c_cflag |= CREAD | CLOCAL;
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
}

void ApplySettings(termios2& line, const Platform::TSerialLineSettings& settings) {
    if (settings.Baud > 0) {
        line.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
        line.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
        line.c_ospeed = static_cast<speed_t>(settings.Baud);
        line.c_ispeed = static_cast<speed_t>(settings.Baud);
    }
    line.c_cflag = Platform::SerialControlFlags(line.c_cflag, settings);
}

// The kernel takes a line setting it cannot do without complaint and keeps its own: read the
// line back to see.
bool Applied(const termios2& wanted, const termios2& got, const Platform::TSerialLineSettings& settings) {
    constexpr tcflag_t format = CSIZE | CSTOPB | PARENB | PARODD | CREAD | CRTSCTS;
    if ((wanted.c_cflag & format) != (got.c_cflag & format))
        return false;
    if ((got.c_lflag & (ECHO | ICANON | ISIG)) != 0 || (got.c_iflag & (IXON | IXOFF | ICRNL)) != 0)
        return false;
    return settings.Baud <= 0 || SpeedAccepted(settings.Baud, OutputSpeed(got));
}

} // namespace

namespace Platform {

TSerialPortMap* SetSerialPortMap(TSerialPortMap* map) {
    return InstalledSerialPortMap.Set(map);
}

UnicodeString SerialPortPath(int port, const UnicodeString& startupDirectory) {
    if (TSerialPortMap* map = InstalledSerialPortMap.Get())
        return map->PortPath(port);
    const UnicodeString link = startupDirectory + QStringLiteral("com") + QString::number(port);
    const QFileInfo entry(link);
    if (entry.exists() || entry.isSymLink())
        return link;
    return QStringLiteral("/dev/ttyS") + QString::number(port - 1);
}

int OpenSerialPort(const UnicodeString& path, int& error) {
    const QByteArray name = path.toLocal8Bit();
    const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // The lock keeps out every opener that locks too, root included; TIOCEXCL then keeps out
    // other users' openers (root excepted). A refused opener leaves the holder's line alone.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

std::uint32_t SerialControlFlags(std::uint32_t flags, const TSerialLineSettings& settings) {
    if (settings.DataBits == 7 || settings.DataBits == 8) {
        flags &= ~static_cast<tcflag_t>(CSIZE);
        flags |= settings.DataBits == 7 ? CS7 : CS8;
    }
    if (settings.StopBits == 1)
        flags &= ~static_cast<tcflag_t>(CSTOPB);
    else if (settings.StopBits == 2)
        flags |= CSTOPB;
    if (settings.Parity == 'N')
        flags &= ~static_cast<tcflag_t>(PARENB | PARODD);
    else if (settings.Parity == 'E')
        flags = (flags | PARENB) & ~static_cast<tcflag_t>(PARODD);
    else if (settings.Parity == 'O')
        flags |= PARENB | PARODD;
    return flags;
}

TSerialSetup ConfigureSerialPort(int fd, const TSerialLineSettings& settings) {
    termios2 line{};
    if (::ioctl(fd, TCGETS2, &line) != 0)
        return TSerialSetup::ReadFailed;
    MakeRaw(line);
    ApplySettings(line, settings);
    termios2 got{};
    if (::ioctl(fd, TCSETS2, &line) != 0 || ::ioctl(fd, TCGETS2, &got) != 0 || !Applied(line, got, settings))
        return TSerialSetup::WriteFailed;
    return TSerialSetup::Done;
}

void RaiseModemLines(int fd) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);
}

std::ptrdiff_t ReadSerialPort(int fd, std::uint8_t* buffer, std::size_t size) {
    const std::ptrdiff_t n = WithoutWaiting([&] { return ::read(fd, buffer, size); });
    if (n != 0)
        return n;
    // A line that hung up (a pseudo-terminal whose other side closed, an unplugged adapter)
    // reads as empty, like a quiet one: only the poll flags tell the two apart.
    pollfd line{fd, POLLIN, 0};
    if (::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return -1;
    return 0;
}

std::ptrdiff_t WriteSerialPort(int fd, const std::uint8_t* bytes, std::size_t size) {
    return WithoutWaiting([&] { return ::write(fd, bytes, size); });
}

void CloseSerialPort(int fd) {
    if (fd < 0)
        return;
    // Closing a tty waits until its output has gone; discarding it first never hangs.
    ::ioctl(fd, TCFLSH, TCOFLUSH);
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

} // namespace Platform
