#include "document/RExcrusiveAccess.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// True when a file of this mode may be written: a regular file whose mode bits grant write
// permission to someone. Root may write anything; the mode bits still say whether the user
// meant the file to be read-only.
bool writableMode(const struct stat& st)
{
    return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when another program has the file behind the read-only descriptor fd open for writing:
// a read lease is granted only while no descriptor of the file is open for writing anywhere.
// Readers, their flocks and their read leases do not stand in its way, and taking a read lease
// breaks no other. The lease is given back at once, so no other program's open ever waits for
// it. Where no lease can be had (a file of another owner, a file system without leases)
// nothing is known, and the lock file alone decides.
bool openForWritingElsewhere(int fd)
{
    // An open for writing by another program in the instant the lease is held breaks it, and
    // the kernel tells the holder by a signal; the default one, SIGIO, would end this program,
    // SIGURG is ignored unless a handler is installed.
    ::fcntl(fd, F_SETSIG, SIGURG);
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

// The folder where every user's holders meet: the system's folder for lock files, which is
// emptied at boot and never by age, else the temporary folder. Neither depends on TMPDIR, which
// differs between users and sessions.
const std::string& lockFolder()
{
    static const std::string folder = [] {
        struct stat st;
        const bool runLock = ::stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode)
                             && (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
        return std::string(runLock ? "/run/lock" : "/tmp");
    }();
    return folder;
}

std::string lockPath(const struct stat& document)
{
    char name[64];
    std::snprintf(name, sizeof name, "/morv-doc-%llx-%llx.lock",
                  static_cast<unsigned long long>(document.st_dev),
                  static_cast<unsigned long long>(document.st_ino));
    return lockFolder() + name;
}

// The lock files this process holds, so that a test can tell its own hold from another's.
std::mutex heldHereMutex;
std::set<std::string> heldHere;

void noteHeldHere(const std::string& path, bool held)
{
    const std::lock_guard<std::mutex> guard(heldHereMutex);
    if (held)
        heldHere.insert(path);
    else
        heldHere.erase(path);
}

bool isHeldHere(const std::string& path)
{
    const std::lock_guard<std::mutex> guard(heldHereMutex);
    return heldHere.count(path) != 0;
}

// Opens the lock file at `path`, creating it when `create` is set. The file of another user
// is opened read-only (a sticky folder refuses O_CREAT on it, and a flock needs no write
// access); a link or anything but a regular file is never used. -1 with errno when it fails.
int openLockFile(const std::string& path, bool create)
{
    int fd = -1;
    if (create) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | kOpenFlags, 0644);
        if (fd < 0 && (errno == EACCES || errno == EPERM))
            fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | kOpenFlags);
    } else {
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | kOpenFlags);
    }
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // Every user must be able to open it for the flock, whatever the umask of its maker.
    if (st.st_uid == ::geteuid() && (st.st_mode & 0444) != 0444)
        (void)::fchmod(fd, 0644);
    return fd;
}

enum class Lock { Taken, Held, Unavailable };

// Takes the lock file of `document` exclusively, without waiting. A holder removes the lock
// file when it lets go, while it still has the lock; so a lock taken on a file that no longer
// has the name was let go in between, and the file now under the name is tried instead.
Lock takeLock(const struct stat& document, int& lockFd)
{
    lockFd = -1;
    const std::string path = lockPath(document);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int fd = openLockFile(path, true);
        if (fd < 0)
            return Lock::Unavailable;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? Lock::Held : Lock::Unavailable;
        }
        struct stat locked, named;
        if (::fstat(fd, &locked) == 0 && ::lstat(path.c_str(), &named) == 0 && sameFile(locked, named)) {
            lockFd = fd;
            noteHeldHere(path, true);
            return Lock::Taken;
        }
        ::close(fd);
    }
    return Lock::Unavailable;
}

// Lets go of the lock of `document` that takeLock gave: the lock file is removed while it is
// still locked, so that no holder after this one finds the lock on a file without a name.
void giveBackLock(int lockFd, int document)
{
    if (lockFd < 0)
        return;
    struct stat held, locked, named;
    if (::fstat(document, &held) == 0) {
        const std::string path = lockPath(held);
        if (::fstat(lockFd, &locked) == 0 && ::lstat(path.c_str(), &named) == 0 && sameFile(locked, named))
            ::unlink(path.c_str());
        noteHeldHere(path, false);
    }
    ::close(lockFd);
}

// True when a holder has the lock of `document`: its lock file exists and cannot be locked.
bool lockHeld(const struct stat& document, bool* here)
{
    const std::string path = lockPath(document);
    const int fd = openLockFile(path, false);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    if (here)
        *here = held && isHeldHere(path);
    return held;
}

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

RExcrusiveAccess::~RExcrusiveAccess()
{
    ReleaseOwnFile();
}

bool RExcrusiveAccess::CheckFile(const QString& name, QString* reason)
{
    auto refuse = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    struct stat st;
    const QByteArray path = QFile::encodeName(name);
    if (::lstat(path.constData(), &st) != 0)
        return true;
    // Read-only: a descriptor open for writing, even this one, would make the read lease fail,
    // and would break the read leases of others. Non-blocking: a program with a write lease
    // makes the open fail at once instead of waiting until its lease is broken.
    const int fd = ::open(path.constData(), O_RDONLY | kOpenFlags);
    if (fd < 0)
        return refuse(errno == EWOULDBLOCK ? QStringLiteral("held by another program") : systemText(errno));
    bool here = false;
    QString why;
    if (::fstat(fd, &st) != 0)
        why = systemText(errno);
    else if (!S_ISREG(st.st_mode))
        why = S_ISDIR(st.st_mode) ? systemText(EISDIR) : QStringLiteral("not a regular file");
    else if (!writableMode(st))
        why = QStringLiteral("the file is read-only");
    else if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0)
        why = systemText(errno);
    else if (lockHeld(st, &here))
        why = here ? QStringLiteral("held by this program") : QStringLiteral("held by another program");
    else if (openForWritingElsewhere(fd))
        why = QStringLiteral("held by another program");
    ::close(fd);
    return why.isEmpty() ? true : refuse(why);
}

int RExcrusiveAccess::CatchFile(const QString& name)
{
    if (handle != -1)
        return 1;
    const QByteArray path = QFile::encodeName(name);
    if (path.isEmpty())
        return 2;
    const int fd = ::open(path.constData(), O_RDONLY | kOpenFlags);
    if (fd < 0)
        return 2;
    struct stat st;
    int lockFd = -1;
    if (::fstat(fd, &st) != 0 || !writableMode(st)
        || ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0
        || takeLock(st, lockFd) == Lock::Held) {
        ::close(fd);
        return 2;
    }
    // Where no lock file can be had at all (no lock folder), the document is held without one
    // rather than refused: nothing else could be opened then.
    handle = fd;
    lockHandle = lockFd;
    heldName = name;
    return 0;
}

void RExcrusiveAccess::ReleaseOwnFile()
{
    if (handle == -1)
        return;
    giveBackLock(lockHandle, handle);
    ::close(handle);
    handle = -1;
    lockHandle = -1;
    heldName.clear();
}

QString RExcrusiveAccess::GetOwnFileName() const
{
    return handle != -1 ? heldName : QString();
}

bool RExcrusiveAccess::HoldsFile(const QString& name) const
{
    if (handle == -1)
        return false;
    struct stat held, other;
    return ::fstat(handle, &held) == 0 && ::stat(QFile::encodeName(name).constData(), &other) == 0
           && sameFile(held, other);
}

bool RExcrusiveAccess::LockNewFile(int newHandle, int* lockHandle)
{
    *lockHandle = -1;
    struct stat st;
    if (newHandle < 0 || ::fstat(newHandle, &st) != 0)
        return false;
    // As CatchFile: without a lock folder the file is held without a lock file.
    return takeLock(st, *lockHandle) != Lock::Held;
}

void RExcrusiveAccess::UnlockNewFile(int newHandle, int lockHandle)
{
    giveBackLock(lockHandle, newHandle);
}

void RExcrusiveAccess::HoldNewFile(int newHandle, int newLockHandle, const QString& name)
{
    ReleaseOwnFile();
    handle = newHandle;
    lockHandle = newLockHandle;
    heldName = name;
}
