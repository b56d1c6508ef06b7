#include "document/RLockFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;

// How often a take or a check starts again after the file it locked, or looked at, lost its
// name. Each new start needs another holder to have let go (or a sweep to have removed the file)
// in between, so the bound only ends a take that others keep overtaking.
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

// The guard of a lock file: a lock of the open file (not of the process, so two objects of one
// process exclude each other like two processes) on its first byte. Shared for takers and
// holders, exclusive for a sweep. 0, or the errno: EAGAIN while the other kind holds it.
int lockGuard(int fd, short type, bool wait)
{
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) != 0) {
        if (errno != EINTR)
            return errno == EACCES ? EAGAIN : errno;
    }
    return 0;
}

// The lock that another open file or process holds on the file of `fd` and that stands in the
// way of a lock of `type` on the `length` bytes from `start` (0: to the end of the file), without
// locking anything: l_type F_UNLCK when none does (also where the system has no such locks).
// l_pid is -1 for an open file's lock, as the guard is.
struct flock lockInTheWay(int fd, short type, off_t start, off_t length)
{
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    if (::fcntl(fd, F_OFD_GETLK, &range) != 0)
        range.l_type = F_UNLCK;
    return range;
}

// True when the exclusive lock `lock` on the first byte of the file `st` may be the guard of a
// sweep of this user's: an open file's lock on exactly that byte of a file of this user's that
// nobody else may write (only a descriptor open for writing can hold it, and a sweep takes only
// such files). Any other exclusive lock there is another program's, which a take never waits for:
// another user's file, and a lock of a process, are no sweep's.
bool sweepOfOurs(const struct flock& lock, const struct stat& st)
{
    return lock.l_type == F_WRLCK && lock.l_pid == -1 && lock.l_start == 0 && lock.l_len == 1
           && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// What the kernel's list of locks shows on the file `st` (held, not waiting: "->"): flocks of any
// kind, taken outside the guard (another program, or a flock that precedes a guard being looked
// at), and locks of processes, which the program never takes. Locks whose holders are out of
// sight (another process namespace) are not listed; an open file's lock always is.
struct Listed {
    bool flock = false;
    bool process = false;
};

Listed listedLocks(const struct stat& st)
{
    Listed listed;
    FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks)
        return listed;
    char line[256];
    while (std::fgets(line, sizeof line, locks)) {
        char kind[16];
        unsigned deviceMajor = 0, deviceMinor = 0;
        unsigned long long inode = 0;
        if (std::strstr(line, "->")
            || std::sscanf(line, "%*d: %15s %*s %*s %*d %x:%x:%llu", kind, &deviceMajor, &deviceMinor, &inode) != 4
            || deviceMajor != major(st.st_dev) || deviceMinor != minor(st.st_dev) || inode != st.st_ino)
            continue;
        listed.flock = listed.flock || std::strcmp(kind, "FLOCK") == 0;
        listed.process = listed.process || std::strcmp(kind, "POSIX") == 0;
    }
    std::fclose(locks);
    return listed;
}

// True when a record lock that no taker, holder or sweep of the program's takes is held on the
// file of `fd`: a process's lock (POSIX) of any kind anywhere, or an open file's lock beyond the
// first byte. `firstByte` is what lockInTheWay(fd, F_WRLCK, 0, 1) gave: an open file's shared
// lock there is a guard, behind which only the kernel's list shows a process's lock.
bool foreignRecordLock(int fd, const struct stat& st, const struct flock& firstByte)
{
    if (lockInTheWay(fd, F_WRLCK, 1, 0).l_type != F_UNLCK)
        return true;
    if (firstByte.l_type == F_UNLCK)
        return false;
    return firstByte.l_pid != -1 || listedLocks(st).process;
}

// Empty when a file of this kind can serve as a lock file, else why not.
std::string unusable(const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return "it is a symbolic link";
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    // (no link at all: removed since it was opened, which the name check after the flock sees)
    if (st.st_nlink > 1)
        return "it has " + std::to_string(st.st_nlink) + " links";
    return {};
}

// A file under the lock name at `path` that cannot serve, with the reason for `error` (an open
// that failed) where no kind of the file's tells it.
RLockFile::Finding blockedBy(const std::string& path, const struct stat* st, int error)
{
    RLockFile::Finding found;
    found.path = path;
    struct stat named;
    if (!st && ::lstat(path.c_str(), &named) == 0)
        st = &named;
    if (st) {
        found.owner = st->st_uid;
        found.reason = unusable(*st);
    }
    if (found.reason.empty())
        found.reason = error == EWOULDBLOCK ? std::string("another program holds a lease on it")
                                            : std::strerror(error != 0 ? error : EINVAL);
    return found;
}

// Errors of a create that say this folder cannot hold the file (read-only, not ours to write,
// missing, full), as opposed to this process (no descriptor left, no memory).
bool folderRefuses(int error)
{
    switch (error) {
    case EROFS:
    case EACCES:
    case EPERM:
    case ENOENT:
    case ENOTDIR:
    case ENOSPC:
    case EDQUOT:
    case ENAMETOOLONG:
        return true;
    default:
        return false;
    }
}

bool processRefuses(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

enum class InFolder { Taken, Held, Blocked, Skipped, Failed };

struct FolderTake {
    InFolder outcome = InFolder::Failed;
    int fd = -1;
    int error = 0;
    RLockFile::Finding found;
};

// A lock file opened, made, or found in the way.
struct Opened {
    int fd = -1;
    bool created = false;
    int error = 0;        // errno when no file was opened
    bool blocked = false; // a file is there that cannot be opened (error says why)
};

// Opens the lock file at `path`, creating it when it is missing.
Opened openLockFile(const char* path)
{
    Opened opened;
    for (int attempt = 0; attempt < kTakeAttempts; ++attempt) {
        opened = {};
        opened.fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0644);
        if (opened.fd >= 0) {
            opened.created = true;
            return opened;
        }
        const int createError = errno;
        if (createError != EEXIST && !folderRefuses(createError)) {
            opened.error = createError;
            return opened;
        }
        // Someone's file, or none where none can be made: it is only looked at, never changed,
        // and only a regular file is opened at all.
        struct stat st;
        if (::lstat(path, &st) != 0) {
            if (errno == ENOENT && createError == EEXIST)
                continue; // removed in between: make it anew
            opened.error = createError;
            return opened;
        }
        if (!S_ISREG(st.st_mode)) {
            opened.error = EEXIST;
            opened.blocked = true;
            return opened;
        }
        opened.fd = ::open(path, O_RDONLY | kOpenFlags);
        if (opened.fd >= 0)
            return opened;
        if (errno == ENOENT)
            continue;
        opened.error = errno;
        opened.blocked = !processRefuses(errno);
        return opened;
    }
    opened.error = EAGAIN;
    return opened;
}

// Takes the guard of the lock file `fd` (the file `st`) shared. A sweep of this user's that has
// it ends in a few system calls, with the file removed or left as it was; it holds nothing a
// holder needs, so it is waited for. Anything else that keeps the guard from being had is
// another program's exclusive lock on the first byte, which may be held for ever: false then, at
// once. True also where the system has no such locks.
bool takeGuard(int fd, const struct stat& st)
{
    for (int attempt = 0; attempt < kTakeAttempts; ++attempt) {
        if (lockGuard(fd, F_RDLCK, false) != EAGAIN)
            return true;
        const struct flock inTheWay = lockInTheWay(fd, F_RDLCK, 0, 1);
        if (inTheWay.l_type == F_UNLCK)
            continue; // let go meanwhile
        if (!sweepOfOurs(inTheWay, st))
            return false;
        if (RLockFile::whenSweepMet)
            RLockFile::whenSweepMet();
        (void)lockGuard(fd, F_RDLCK, true);
        return true;
    }
    return false;
}

FolderTake takeIn(const std::string& path)
{
    FolderTake result;
    for (int attempt = 0; attempt < kTakeAttempts; ++attempt) {
        const Opened opened = openLockFile(path.c_str());
        const int fd = opened.fd;
        if (fd < 0) {
            result.error = opened.error;
            if (opened.blocked) {
                result.found = blockedBy(path, nullptr, opened.error);
                result.outcome = InFolder::Blocked;
            } else {
                result.outcome = folderRefuses(result.error) ? InFolder::Skipped : InFolder::Failed;
            }
            return result;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            result.error = errno;
            ::close(fd);
            return result;
        }
        if (!opened.created && !unusable(st).empty()) {
            ::close(fd);
            result.found = blockedBy(path, &st, 0);
            result.outcome = InFolder::Blocked;
            return result;
        }
        if (opened.created && (st.st_mode & 07777) != 0644) {
            // Every user must be able to open it for the flock, whatever the umask.
            (void)::fchmod(fd, 0644);
        }
        if (RLockFile::betweenOpenAndLock)
            RLockFile::betweenOpenAndLock();
        // Another program's record lock on the file (an exclusive one on the first byte, which
        // the guard would wait for, or any the program never takes) refuses the take at once,
        // like a holder's flock, whoever's file it is.
        const bool guarded = takeGuard(fd, st);
        if (!guarded || foreignRecordLock(fd, st, lockInTheWay(fd, F_WRLCK, 0, 1))) {
            const bool named = stillNamed(fd, path.c_str());
            ::close(fd);
            if (!named)
                continue;
            result.found.path = path;
            result.found.owner = st.st_uid;
            result.outcome = InFolder::Held;
            return result;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            const bool named = stillNamed(fd, path.c_str());
            ::close(fd);
            if (error != EWOULDBLOCK) {
                result.error = error;
                return result;
            }
            // A flock on a file that lost its name is no holder's: the file now there is tried.
            if (!named)
                continue;
            result.found.path = path;
            result.found.owner = st.st_uid;
            result.outcome = InFolder::Held;
            return result;
        }
        // Locked: it counts only if the name still leads here. Otherwise its holder removed it
        // in between, and the file now under the name (or a new one) is the lock.
        if (stillNamed(fd, path.c_str())) {
            // Another open file's shared lock on the first byte beside this flock is the guard
            // of a taker this flock refuses, which lets go at once, or another program's lock of
            // the guard's shape, which keeps nothing from this holder. On a file of another
            // user's it is refused like any other lock of another program's (a taker of the
            // program's there at the same moment, which needs a file a process of that user left
            // behind, may be refused with it). On this user's own files, where takers of this
            // user meet all the time, it is taken for a taker's, so that two of them are never
            // both refused.
            if (st.st_uid != ::geteuid() && lockInTheWay(fd, F_WRLCK, 0, 1).l_type != F_UNLCK) {
                ::close(fd);
                result.found.path = path;
                result.found.owner = st.st_uid;
                result.outcome = InFolder::Held;
                return result;
            }
            result.fd = fd;
            result.outcome = InFolder::Taken;
            return result;
        }
        ::close(fd);
    }
    result.error = EAGAIN;
    return result;
}

// Whether a holder has the lock file at `path`, without locking anything.
RLockFile::State checkIn(const std::string& path, RLockFile::Finding* found)
{
    const auto blocked = [&](const struct stat* st, int error) {
        if (found)
            *found = blockedBy(path, st, error);
        return RLockFile::State::Blocked;
    };
    for (int attempt = 0; attempt < kTakeAttempts; ++attempt) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            return RLockFile::State::Free;
        if (!unusable(st).empty())
            return blocked(&st, 0);
        const int fd = ::open(path.c_str(), O_RDONLY | kOpenFlags);
        if (fd < 0) {
            if (errno == ENOENT)
                continue;
            return processRefuses(errno) ? RLockFile::State::Free : blocked(nullptr, errno);
        }
        if (::fstat(fd, &st) != 0 || !unusable(st).empty()) {
            ::close(fd);
            return blocked(&st, 0);
        }
        // As a take sees it. An exclusive lock on the first byte is a sweep's of this user's,
        // which holds it only while nobody else does and then removes the file or leaves it
        // free, or else another program's, which a take refuses; so is any record lock the
        // program never takes. A shared guard is a holder's (or a taker's that a holder will
        // refuse, or that will hold). A program that flocks the file without the guard, shared
        // or exclusive, holds it too, except a sweep, which takes its guard first and keeps it
        // until the file is gone.
        const struct flock guard = lockInTheWay(fd, F_WRLCK, 0, 1);
        bool held = false;
        if (guard.l_type == F_WRLCK)
            held = !sweepOfOurs(guard, st);
        else
            held = foreignRecordLock(fd, st, guard) || guard.l_type == F_RDLCK
                   || (listedLocks(st).flock && !sweepOfOurs(lockInTheWay(fd, F_RDLCK, 0, 1), st));
        const bool named = stillNamed(fd, path.c_str());
        ::close(fd);
        if (!named)
            continue; // let go or swept meanwhile: look at whatever is there now
        if (held && found) {
            found->path = path;
            found->owner = st.st_uid;
            found->reason.clear();
        }
        return held ? RLockFile::State::Held : RLockFile::State::Free;
    }
    return RLockFile::State::Free;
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

// Removes the lock file `name` of the open folder `dirFd` when it is this user's and nobody
// holds it or is taking it. True when removed.
bool sweep(int dirFd, const char* name)
{
    struct stat st, now;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
        || st.st_uid != ::geteuid())
        return false;
    // Written to never, but the exclusive guard needs a descriptor open for writing; a file this
    // user may not write stays.
    const int fd = ::openat(dirFd, name, O_RDWR | kOpenFlags);
    if (fd < 0)
        return false;
    // Only what a take leaves: an empty file with this one name that nobody else may write (a
    // take waits for the guard of no other file). Removed only while the guard keeps takers
    // out, the flock shows no holder of a program that takes no guard, and it is still the file
    // under the name: a holder keeps its file, and a taker that opened it just now waits for
    // the sweep and then finds no name.
    bool removed = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1
        && st.st_size == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && lockGuard(fd, F_WRLCK, false) == 0
        && ::flock(fd, LOCK_EX | LOCK_NB) == 0
        && ::fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(st, now)) {
        if (RLockFile::duringSweep)
            RLockFile::duringSweep();
        removed = ::unlinkat(dirFd, name, 0) == 0;
    }
    ::close(fd);
    return removed;
}

std::vector<std::string> distinctFolders(const std::vector<std::string>& list)
{
    std::vector<std::string> folders;
    std::vector<struct stat> seen;
    for (const std::string& folder : list) {
        struct stat st;
        if (::stat(folder.c_str(), &st) == 0) {
            bool again = false;
            for (const struct stat& other : seen)
                again = again || sameFile(st, other);
            if (again)
                continue;
            seen.push_back(st);
        }
        folders.push_back(folder);
    }
    return folders;
}

std::vector<std::string>& folderList()
{
    static std::vector<std::string> folders = distinctFolders({"/run/lock", "/tmp"});
    return folders;
}

std::string userName(uid_t uid)
{
    struct passwd entry, *result = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &result) == 0 && result && result->pw_name)
        return result->pw_name;
    return std::to_string(uid);
}

} // namespace

std::string RLockFile::Finding::ownerText(const std::string& what) const
{
    std::string text = what + " " + path + " belongs to user " + userName(owner);
    if (owner != ::geteuid())
        text += ": they or root can remove it";
    return text;
}

RLockFile::~RLockFile() { release(); }

RLockFile::RLockFile(RLockFile&& other) noexcept
    : name_(std::move(other.name_)), files_(std::exchange(other.files_, {})), error_(other.error_),
      found_(std::move(other.found_))
{
}

RLockFile& RLockFile::operator=(RLockFile&& other) noexcept
{
    if (this != &other) {
        release();
        name_ = std::move(other.name_);
        files_ = std::exchange(other.files_, {});
        error_ = other.error_;
        found_ = std::move(other.found_);
    }
    return *this;
}

RLockFile::Take RLockFile::take(const std::string& name)
{
    release();
    name_ = name;
    error_ = 0;
    found_ = {};
    int skipped = 0;
    for (const std::string& folder : folders()) {
        FolderTake in = takeIn(folder + "/" + name);
        switch (in.outcome) {
        case InFolder::Taken:
            files_.push_back({in.fd, folder + "/" + name});
            continue;
        case InFolder::Skipped:
            if (skipped == 0)
                skipped = in.error;
            continue;
        case InFolder::Held:
            release();
            found_ = std::move(in.found);
            return Take::Held;
        case InFolder::Blocked:
        case InFolder::Failed:
            release();
            found_ = std::move(in.found);
            error_ = in.error != 0 ? in.error : EEXIST;
            return Take::Failed;
        }
    }
    if (files_.empty()) {
        error_ = skipped != 0 ? skipped : ENOENT;
        return Take::Failed;
    }
    removeStaleLockFiles();
    return Take::Taken;
}

void RLockFile::release() noexcept
{
    // Removed while still locked: no later holder can find the lock on a file without a name.
    // A file of another user in a sticky folder stays; the next holder reuses it.
    for (auto file = files_.rbegin(); file != files_.rend(); ++file) {
        if (stillNamed(file->fd, file->path.c_str()))
            (void)::unlink(file->path.c_str());
        ::close(file->fd);
    }
    files_.clear();
}

RLockFile::State RLockFile::check(const std::string& name, Finding* found)
{
    for (const std::string& folder : folders()) {
        const State state = checkIn(folder + "/" + name, found);
        if (state != State::Free)
            return state;
    }
    return State::Free;
}

const std::vector<std::string>& RLockFile::folders()
{
    return folderList();
}

void RLockFile::useFolders(const std::vector<std::string>& folders)
{
    folderList() = distinctFolders(folders);
}

int RLockFile::removeStaleLockFiles()
{
    int removed = 0;
    for (const std::string& folder : folders()) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            continue;
        while (const struct dirent* entry = ::readdir(dir)) {
            if (isLockFileName(entry->d_name) && sweep(::dirfd(dir), entry->d_name))
                ++removed;
        }
        ::closedir(dir);
    }
    return removed;
}
