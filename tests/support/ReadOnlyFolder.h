#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Makes a folder read-only for the scope, as another user's folder is to this program: no file
// can be made in it (SQLite's journal among them), while the files in it stay as they are. Its
// mode goes to 0555; a process running as root also leaves aside, in this thread only, the
// rights that let it write anywhere, and takes them back at the end.
class TReadOnlyFolder {
public:
    explicit TReadOnlyFolder(const QString& path) : FPath(QFile::encodeName(path)) {
        struct stat info {};
        if (::stat(FPath.constData(), &info) == 0)
            FMode = info.st_mode & 07777;
        ::chmod(FPath.constData(), 0555);
        FDropped = SetOverride(false);
    }
    ~TReadOnlyFolder() {
        if (FDropped)
            SetOverride(true);
        ::chmod(FPath.constData(), FMode);
    }
    TReadOnlyFolder(const TReadOnlyFolder&) = delete;
    TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;

    // No file can be made in the folder now.
    bool Holds() const {
        const QByteArray probe = FPath + "/.read-only-probe";
        const int fd = ::open(probe.constData(), O_CREAT | O_WRONLY, 0600);
        if (fd < 0)
            return true;
        ::close(fd);
        ::unlink(probe.constData());
        return false;
    }

private:
    // The thread's effective rights to write and look into any folder: false when this thread
    // had none to leave.
    static bool SetOverride(bool on) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (::syscall(SYS_capget, &header, data) != 0)
            return false;
        const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        if (!on && (data[0].effective & mask) == 0)
            return false;
        data[0].effective =
            on ? (data[0].effective | (data[0].permitted & mask)) : (data[0].effective & ~mask);
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    QByteArray FPath;
    mode_t FMode = 0755;
    bool FDropped = false;
};
