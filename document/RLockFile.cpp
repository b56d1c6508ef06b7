#include "document/RLockFile.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;

// How often a take starts again after the file it locked, or looked at, lost its name. Each new
// start needs another holder to have let go (or a sweep to have removed the file) in between,
// so the bound only ends a take that others keep overtaking; a few takers and sweeps at once
// overtake one another far more often than a handful of times.
constexpr int kTakeAttempts = 1000;

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True while the name `path` (not followed) leads to the file of `fd`.
bool stillNamed(int fd, const char* path)
{
    struct stat locked, named;
    return ::fstat(fd, &locked) == 0 && ::lstat(path, &named) == 0 && sameFile(locked, named);
}

// How often, and how far apart, a refused lock is looked at again while its file keeps its name.
constexpr int kSweepLooks = 10;
constexpr useconds_t kSweepPause = 2000;

// Locks `fd` (`operation` LOCK_EX or LOCK_SH) without waiting for a holder: 0 when locked,
// EWOULDBLOCK when a holder has it, ENOENT when the name stopped leading to the file, or the
// errno of a failure. Another process's sweep of stale lock files locks every unheld file for
// a moment before it removes the name; a refusal while the name is about to go is no holder's,
// so it is looked at again a few times before it counts.
int lockNow(int fd, const char* path, int operation)
{
    for (int look = 0;; ++look) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return 0;
        const int error = errno;
        if (error != EWOULDBLOCK)
            return error;
        if (!stillNamed(fd, path))
            return ENOENT;
        if (look == kSweepLooks)
            return EWOULDBLOCK;
        ::usleep(kSweepPause);
    }
}

// Opens the lock file at `path`, creating it when `create` is set; -1 with errno when it fails.
int openLockFile(const char* path, bool create)
{
    int fd = -1;
    if (create) {
        fd = ::open(path, O_RDWR | O_CREAT | kOpenFlags, 0644);
        if (fd < 0 && (errno == EACCES || errno == EPERM))
            fd = ::open(path, O_RDONLY | kOpenFlags);
    } else {
        fd = ::open(path, O_RDONLY | kOpenFlags);
    }
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // Every user must be able to open it for the flock, whatever the umask of its maker.
    if (st.st_uid == ::geteuid() && (st.st_mode & 0444) != 0444)
        (void)::fchmod(fd, 0644);
    return fd;
}

bool isLockFileName(const char* name)
{
    const std::size_t length = std::strlen(name);
    const auto startsWith = [name, length](const char* prefix) {
        const std::size_t n = std::strlen(prefix);
        return length > n && std::strncmp(name, prefix, n) == 0;
    };
    return (startsWith("morv-doc-") || startsWith("morv-run-")) && length > 5
           && std::strcmp(name + length - 5, ".lock") == 0;
}

} // namespace

RLockFile::~RLockFile() { release(); }

RLockFile::RLockFile(RLockFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), error_(other.error_)
{
}

RLockFile& RLockFile::operator=(RLockFile&& other) noexcept
{
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
    }
    return *this;
}

RLockFile::Take RLockFile::take(const std::string& path)
{
    release();
    path_ = path;
    error_ = 0;
    for (int attempt = 0; attempt < kTakeAttempts; ++attempt) {
        const int fd = openLockFile(path_.c_str(), true);
        if (fd < 0) {
            error_ = errno;
            return Take::Failed;
        }
        if (betweenOpenAndLock)
            betweenOpenAndLock();
        if (const int error = lockNow(fd, path_.c_str(), LOCK_EX); error != 0) {
            ::close(fd);
            if (error == ENOENT)
                continue; // let go or swept meanwhile: the name leads to another file, or none
            if (error == EWOULDBLOCK)
                return Take::Held;
            error_ = error;
            return Take::Failed;
        }
        // Locked: it counts only if the name still leads here. Otherwise its holder removed it
        // in between, and the file now under the name (or a new one) is the lock.
        if (stillNamed(fd, path_.c_str())) {
            fd_ = fd;
            removeStaleLockFiles();
            return Take::Taken;
        }
        ::close(fd);
    }
    error_ = EAGAIN;
    return Take::Failed;
}

void RLockFile::release() noexcept
{
    if (fd_ < 0)
        return;
    // Removed while still locked: no later holder can find the lock on a file without a name.
    // A file of another user in a sticky folder stays; the next holder reuses it.
    if (stillNamed(fd_, path_.c_str()))
        (void)::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

bool RLockFile::isHeld(const std::string& path)
{
    for (int attempt = 0; attempt < kTakeAttempts; ++attempt) {
        const int fd = openLockFile(path.c_str(), false);
        if (fd < 0)
            return false;
        const bool locked = lockNow(fd, path.c_str(), LOCK_SH) == EWOULDBLOCK;
        // A holder that was letting go, or a sweep, has removed the name by now: that file is
        // no lock.
        const bool named = stillNamed(fd, path.c_str());
        ::close(fd);
        if (named)
            return locked;
    }
    return false;
}

const std::string& RLockFile::folder()
{
    static const std::string folder = [] {
        struct stat st;
        const bool runLock = ::stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode)
                             && (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
        return std::string(runLock ? "/run/lock" : "/tmp");
    }();
    return folder;
}

int RLockFile::removeStaleLockFiles()
{
    DIR* dir = ::opendir(folder().c_str());
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir);
    int removed = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        if (!isLockFileName(entry->d_name))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | kOpenFlags);
        if (fd < 0)
            continue;
        // Removed only while locked here and still the file under the name: a holder keeps
        // its file, and one that opened it just now finds no name and tries again.
        struct stat st, now;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(dirFd, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(st, now)
            && ::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}
