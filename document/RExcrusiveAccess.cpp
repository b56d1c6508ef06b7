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
#include <utility>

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

std::string lockName(const struct stat& document)
{
    char name[64];
    std::snprintf(name, sizeof name, "morv-doc-%llx-%llx.lock",
                  static_cast<unsigned long long>(document.st_dev),
                  static_cast<unsigned long long>(document.st_ino));
    return name;
}

// The lock names this process holds, so that a test can tell its own hold from another's.
std::mutex heldHereMutex;
std::set<std::string> heldHere;

void noteHeldHere(const std::string& name)
{
    const std::lock_guard<std::mutex> guard(heldHereMutex);
    heldHere.insert(name);
}

void forgetHeldHere(const std::string& name) noexcept
{
    const std::lock_guard<std::mutex> guard(heldHereMutex);
    heldHere.erase(name);
}

bool isHeldHere(const std::string& name)
{
    const std::lock_guard<std::mutex> guard(heldHereMutex);
    return heldHere.count(name) != 0;
}

// What a refusal because of the document's lock says: whose lock file it is, and why a file
// under its name cannot serve.
QString heldText(const RLockFile::Finding& found)
{
    return QStringLiteral("held by another program; ")
           + QString::fromLocal8Bit(found.ownerText("the document's lock").c_str());
}

QString blockedText(const RLockFile::Finding& found)
{
    return QStringLiteral("cannot open the document's lock: ") + QString::fromLocal8Bit(found.reason.c_str())
           + QStringLiteral("; ") + QString::fromLocal8Bit(found.ownerText("the document's lock").c_str());
}

// Takes the lock of `document` into `lock`: false when another holder has it, or a file under
// its name keeps it from being taken (`why` then says which, and whose). Where no lock file can
// be had at all (no usable lock folder, no descriptor left) the document is held without one
// rather than refused: nothing else could be opened then.
bool takeLock(const struct stat& document, RLockFile& lock, QString* why)
{
    const std::string name = lockName(document);
    switch (lock.take(name)) {
    case RLockFile::Take::Taken:
        noteHeldHere(name);
        return true;
    case RLockFile::Take::Held:
        if (why)
            *why = isHeldHere(name) ? QStringLiteral("held by this program") : heldText(lock.found());
        return false;
    case RLockFile::Take::Failed:
        if (lock.found().path.empty())
            return true;
        if (why)
            *why = blockedText(lock.found());
        return false;
    }
    return true;
}

// Why the lock of `document` keeps it from being held, or an empty string when nothing does.
QString lockRefusal(const struct stat& document)
{
    const std::string name = lockName(document);
    RLockFile::Finding found;
    switch (RLockFile::check(name, &found)) {
    case RLockFile::State::Free:
        break;
    case RLockFile::State::Held:
        return isHeldHere(name) ? QStringLiteral("held by this program") : heldText(found);
    case RLockFile::State::Blocked:
        return blockedText(found);
    }
    return {};
}

// Lets go of a lock that takeLock gave; its files go with it.
void giveBackLock(RLockFile& lock) noexcept
{
    if (!lock.held())
        return;
    forgetHeldHere(lock.name());
    lock.release();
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
    QString why;
    if (::fstat(fd, &st) != 0)
        why = systemText(errno);
    else if (!S_ISREG(st.st_mode))
        why = S_ISDIR(st.st_mode) ? systemText(EISDIR) : QStringLiteral("not a regular file");
    else if (!writableMode(st))
        why = QStringLiteral("the file is read-only");
    else if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0)
        why = systemText(errno);
    else
        why = lockRefusal(st);
    if (why.isEmpty() && openForWritingElsewhere(fd))
        why = QStringLiteral("held by another program");
    ::close(fd);
    return why.isEmpty() ? true : refuse(why);
}

int RExcrusiveAccess::CatchFile(const QString& name, QString* reason)
{
    auto refuse = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return 2;
    };
    if (handle != -1)
        return 1;
    const QByteArray path = QFile::encodeName(name);
    if (path.isEmpty())
        return refuse(systemText(ENOENT));
    const int fd = ::open(path.constData(), O_RDONLY | kOpenFlags);
    if (fd < 0)
        return refuse(errno == EWOULDBLOCK ? QStringLiteral("held by another program") : systemText(errno));
    struct stat st;
    RLockFile taken;
    QString why;
    if (::fstat(fd, &st) != 0)
        why = systemText(errno);
    else if (!writableMode(st))
        why = S_ISREG(st.st_mode) ? QStringLiteral("the file is read-only") : QStringLiteral("not a regular file");
    else if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0)
        why = systemText(errno);
    else if (!takeLock(st, taken, &why) && why.isEmpty())
        why = QStringLiteral("held by another program");
    if (!why.isEmpty()) {
        ::close(fd);
        return refuse(why);
    }
    handle = fd;
    lockFile = std::move(taken);
    heldName = name;
    return 0;
}

void RExcrusiveAccess::ReleaseOwnFile() noexcept
{
    if (handle == -1)
        return;
    giveBackLock(lockFile);
    ::close(handle);
    handle = -1;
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

bool RExcrusiveAccess::LockNewFile(int newHandle, RLockFile& lock, QString* reason)
{
    giveBackLock(lock);
    struct stat st;
    if (newHandle < 0 || ::fstat(newHandle, &st) != 0) {
        if (reason)
            *reason = systemText(errno);
        return false;
    }
    return takeLock(st, lock, reason);
}

void RExcrusiveAccess::UnlockNewFile(RLockFile& lock) noexcept
{
    giveBackLock(lock);
}

void RExcrusiveAccess::HoldNewFile(int newHandle, RLockFile&& newLock, const QString& name) noexcept
{
    ReleaseOwnFile();
    handle = newHandle;
    lockFile = std::move(newLock);
    heldName = name;
}

void RExcrusiveAccess::HoldFrom(RExcrusiveAccess& other) noexcept
{
    if (&other == this)
        return;
    HoldNewFile(std::exchange(other.handle, -1), std::move(other.lockFile), other.heldName);
    other.heldName.clear();
}
