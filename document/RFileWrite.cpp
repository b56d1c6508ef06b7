#include "document/RFileWrite.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Writes every byte, continuing after a short write; 0, or the errno of the failure.
int writeAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC; // a regular file that takes no byte will take none later either
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Syncs the file to the disk: 0, or the errno of the failure. A file system that cannot sync
// (EINVAL) has nothing more to report.
int syncFile(int fd)
{
    if (::fsync(fd) == 0 || errno == EINVAL)
        return 0;
    return errno;
}

// Closes the descriptor: 0, or the errno of the failure. After EINTR the descriptor is closed
// on Linux and nothing more is known.
int closeFile(int fd)
{
    if (::close(fd) == 0 || errno == EINTR)
        return 0;
    return errno;
}

std::string errnoText(int error) { return error == 0 ? std::string() : std::strerror(error); }

// The folder of a path ("." for a bare name) and its file name.
std::pair<std::string, std::string> splitPath(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// Syncs the folder `folder`: 0, or the errno of the failure.
int syncFolderAt(const char* folder)
{
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int synced = syncFile(fd);
    ::close(fd);
    return synced;
}

// The path through which the kernel reopens or links the file behind a descriptor.
std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Locks a scratch file exclusively without waiting: false only when another process holds it.
// Where the file system has no flock, nobody can lock it, and removeStaleScratchFiles, which
// removes only what it could lock, leaves it alone.
bool lockedOrUnlockable(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

} // namespace

RNewFile::~RNewFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool RNewFile::create(const std::string& path, bool append)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    error_ = 0;
    startSize_ = 0;
    if (append) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            fd_ = fd;
            startSize_ = st.st_size;
            return true;
        }
        if (fd >= 0)
            ::close(fd);
        // A missing file, a link or anything but a regular file: a new file takes its place.
    }
    // Another program that plants a link again between the removal and the creation makes the
    // creation fail; a few tries tell such a race from a name that cannot be freed.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != EINTR) {
            error_ = errno;
            return false;
        }
        const int fd = ::open(path.c_str(), kCreateFlags, 0666);
        if (fd >= 0) {
            fd_ = fd;
            return true;
        }
        if (errno != EEXIST) {
            error_ = errno;
            return false;
        }
    }
    error_ = EEXIST;
    return false;
}

bool RNewFile::write(std::string_view bytes)
{
    if (error_ != 0)
        return false;
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    error_ = writeAll(fd_, bytes);
    return error_ == 0;
}

bool RNewFile::close()
{
    if (fd_ < 0) {
        if (error_ == 0)
            error_ = EBADF;
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (error_ == 0)
        error_ = syncFile(fd);
    const int closed = closeFile(fd);
    if (error_ == 0)
        error_ = closed;
    return error_ == 0;
}

std::string RNewFile::errorText() const { return errnoText(error_); }

RReplacementFile::RReplacementFile(std::string path) : path_(std::move(path)) {}

RReplacementFile::~RReplacementFile() { discard(); }

void RReplacementFile::fail(int error)
{
    if (error_ == 0)
        error_ = error;
    discard();
}

void RReplacementFile::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    // The name goes while the flock still guards it.
    if (!scratchPath_.empty())
        ::unlink(scratchPath_.c_str());
    scratchPath_.clear();
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
    unnamed_ = false;
    finished_ = false;
}

// The new file under a scratch name made at once, for a file system without unnamed files.
bool RReplacementFile::openNamed()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = scratchPathBeside(path_);
        const int fd = ::open(name.c_str(), kCreateFlags, 0666);
        if (fd < 0) {
            if (errno == EEXIST || errno == EINTR)
                continue;
            fail(errno);
            return false;
        }
        // The flock is taken through a read-only descriptor, which outlives the written one.
        // Another process's removal of stale files may take the name between the creation and
        // the flock; then the name is no longer this file and another is made. A file system
        // without flock leaves the file unlocked: no removal can lock it there either.
        const int lockFd =
            ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        struct stat written, locked, named;
        const bool ours = lockFd >= 0 && lockedOrUnlockable(lockFd) && ::fstat(fd, &written) == 0
                          && ::fstat(lockFd, &locked) == 0 && ::lstat(name.c_str(), &named) == 0
                          && sameFile(written, locked) && sameFile(written, named);
        if (ours) {
            fd_ = fd;
            lockFd_ = lockFd;
            scratchPath_ = name;
            return true;
        }
        // A file taken away in between is the other process's to remove; one that cannot be
        // opened at all is still under this name, and goes.
        const int error = lockFd < 0 && errno != ENOENT ? errno : 0;
        if (lockFd >= 0)
            ::close(lockFd);
        ::close(fd);
        if (error != 0) {
            ::unlink(name.c_str());
            fail(error);
            return false;
        }
    }
    fail(EEXIST);
    return false;
}

bool RReplacementFile::open()
{
    discard();
    error_ = 0;
    folderSyncError_ = 0;
    installed_ = false;
    // The file it replaces lends its permission bits; a link or a missing file leaves the
    // creation mode (0666 less the umask). A name the file system cannot take is refused
    // before anything is written.
    struct stat old;
    bool keepMode = false;
    if (::lstat(path_.c_str(), &old) == 0)
        keepMode = S_ISREG(old.st_mode);
    else if (errno != ENOENT) {
        fail(errno);
        return false;
    }
    // Kept for the sync after the rename, which then needs no memory of its own.
    folder_ = splitPath(path_).first;
    const int fd = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        const int lockFd = ::open(descriptorPath(fd).c_str(), O_RDONLY | O_CLOEXEC);
        if (lockFd >= 0 && lockedOrUnlockable(lockFd)) {
            fd_ = fd;
            lockFd_ = lockFd;
            unnamed_ = true;
        } else {
            // Without /proc the unnamed file could not be named later.
            if (lockFd >= 0)
                ::close(lockFd);
            ::close(fd);
        }
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        // A reason of the folder (missing, read-only, full) that a named file would meet too.
        fail(errno);
        return false;
    }
    if (fd_ < 0 && !openNamed())
        return false;
    if (keepMode)
        (void)::fchmod(fd_, old.st_mode & 07777);
    return true;
}

bool RReplacementFile::write(std::string_view bytes)
{
    if (error_ != 0)
        return false;
    if (fd_ < 0 || finished_) {
        fail(EBADF);
        return false;
    }
    if (const int error = writeAll(fd_, bytes)) {
        fail(error);
        return false;
    }
    return true;
}

bool RReplacementFile::finish(int* keptHandle)
{
    if (keptHandle)
        *keptHandle = -1;
    if (error_ != 0)
        return false;
    if (fd_ < 0 || finished_) {
        fail(EBADF);
        return false;
    }
    if (const int error = syncFile(fd_)) {
        fail(error);
        return false;
    }
    // Whole on the disk, the file gets its first name.
    for (int attempt = 0; unnamed_; ++attempt) {
        const std::string name = scratchPathBeside(path_);
        if (::linkat(AT_FDCWD, descriptorPath(fd_).c_str(), AT_FDCWD, name.c_str(),
                     AT_SYMLINK_FOLLOW) == 0) {
            scratchPath_ = name;
            unnamed_ = false;
        } else if ((errno != EEXIST && errno != EINTR) || attempt >= 100) {
            fail(errno);
            return false;
        }
    }
    const int fd = fd_;
    fd_ = -1;
    if (const int error = closeFile(fd)) {
        fail(error);
        return false;
    }
    if (keptHandle) {
        const int kept = ::fcntl(lockFd_, F_DUPFD_CLOEXEC, 0);
        if (kept < 0) {
            fail(errno);
            return false;
        }
        *keptHandle = kept;
    }
    finished_ = true;
    return true;
}

bool RReplacementFile::install()
{
    if (error_ != 0)
        return false;
    if (!finished_) {
        fail(EBADF);
        return false;
    }
    if (::rename(scratchPath_.c_str(), path_.c_str()) != 0) {
        fail(errno);
        return false;
    }
    scratchPath_.clear();
    finished_ = false;
    installed_ = true;
    // The file has its name: readers that lock it must not wait for this program.
    ::flock(lockFd_, LOCK_UN);
    ::close(lockFd_);
    lockFd_ = -1;
    // Until the folder is on the disk a power loss may bring the old file back. The new file is
    // in place all the same, so that is no failure of the write: the caller tells the user.
    folderSyncError_ = syncFolderAt(folder_.c_str());
    return true;
}

bool RReplacementFile::commit(int* keptHandle)
{
    if (!finish(keptHandle))
        return false;
    if (install())
        return true;
    if (keptHandle && *keptHandle >= 0) {
        ::close(*keptHandle);
        *keptHandle = -1;
    }
    return false;
}

std::string RReplacementFile::errorText() const { return errnoText(error_); }

namespace {

// ".~" and eight hexadecimal digits of the FNV-1a hash of the file name up to its last dot.
std::string scratchPrefix(const std::string& name)
{
    const std::string::size_type dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::uint32_t hash = 2166136261u;
    for (const unsigned char c : stem) {
        hash ^= c;
        hash *= 16777619u;
    }
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, ".~%08x", static_cast<unsigned>(hash));
    return prefix;
}

constexpr std::size_t kScratchPrefixLength = 10;
constexpr std::size_t kScratchRandomLength = 4;

} // namespace

std::string scratchPathBeside(const std::string& path)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random(std::random_device{}()
                                     ^ static_cast<unsigned>(::getpid())
                                     ^ static_cast<unsigned>(
                                         std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> pick(0, int(sizeof letters) - 2);
    const auto [folder, name] = splitPath(path);
    std::string scratch = scratchPrefix(name) + '.';
    for (std::size_t i = 0; i < kScratchRandomLength; ++i)
        scratch += letters[pick(random)];
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? scratch : path.substr(0, slash + 1) + scratch;
}

bool isScratchNameOf(const std::string& name, const std::string& path)
{
    const std::string prefix = scratchPrefix(splitPath(path).second);
    if (name.size() != kScratchPrefixLength + 1 + kScratchRandomLength
        || name.compare(0, kScratchPrefixLength, prefix) != 0 || name[kScratchPrefixLength] != '.')
        return false;
    for (std::size_t i = kScratchPrefixLength + 1; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!(std::isalnum(c) && c < 0x80))
            return false;
    }
    return true;
}

int removeStaleScratchFiles(const std::string& path)
{
    const std::string folder = splitPath(path).first;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir);
    int removed = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isScratchNameOf(name, path))
            continue;
        // Read-only and without waiting: a lease of another program is neither broken nor
        // waited for, and a file that cannot be opened so is left alone.
        const int fd = ::openat(dirFd, name.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st, now;
        // Removed only while locked here and still the file under the name, so that a writer
        // that holds its file cannot lose it, and one that comes after finds no name to lose.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0
            && now.st_dev == st.st_dev && now.st_ino == st.st_ino
            && ::unlinkat(dirFd, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

int syncFolderOf(const std::string& path) { return syncFolderAt(splitPath(path).first.c_str()); }

std::string unsyncedFolderText(int error)
{
    return "its folder could not be synced to the disk (" + errnoText(error)
           + "), so it may not survive a power loss";
}

void ignoreFileSizeSignal()
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

bool replaceFileWith(const std::string& path, std::string_view bytes, int* error, int* folderSyncError)
{
    RReplacementFile file(path);
    const bool ok = file.open() && file.write(bytes) && file.commit();
    if (error)
        *error = file.error();
    if (folderSyncError)
        *folderSyncError = file.folderSyncError();
    return ok;
}
