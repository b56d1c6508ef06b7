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

// A name for the new file beside `path`: the path followed by a dot and six random letters.
std::string newFileName(const std::string& path)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random(std::random_device{}()
                                     ^ static_cast<unsigned>(::getpid())
                                     ^ static_cast<unsigned>(
                                         std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> pick(0, int(sizeof letters) - 2);
    std::string name = path + '.';
    for (int i = 0; i < 6; ++i)
        name += letters[pick(random)];
    return name;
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
    if (file_.error == 0)
        file_.error = error;
    discard();
}

void RReplacementFile::discard()
{
    if (file_.fd >= 0)
        ::close(file_.fd);
    file_.fd = -1;
    if (!newPath_.empty())
        ::unlink(newPath_.c_str());
    newPath_.clear();
    finished_ = false;
}

bool RReplacementFile::open()
{
    discard();
    file_.error = 0;
    // The file it replaces lends its permission bits; a link or a missing file leaves the
    // creation mode (0666 less the umask).
    struct stat old;
    const bool keepMode = ::lstat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = newFileName(path_);
        const int fd = ::open(name.c_str(), kCreateFlags, 0666);
        if (fd >= 0) {
            file_.fd = fd;
            newPath_ = name;
            if (keepMode)
                (void)::fchmod(fd, old.st_mode & 07777);
            return true;
        }
        if (errno != EEXIST) {
            fail(errno);
            return false;
        }
    }
    fail(EEXIST);
    return false;
}

bool RReplacementFile::write(std::string_view bytes)
{
    if (file_.error != 0)
        return false;
    if (file_.fd < 0 || finished_) {
        fail(EBADF);
        return false;
    }
    if (const int error = writeAll(file_.fd, bytes)) {
        fail(error);
        return false;
    }
    return true;
}

bool RReplacementFile::finish(int* keptHandle)
{
    if (keptHandle)
        *keptHandle = -1;
    if (file_.error != 0)
        return false;
    if (file_.fd < 0 || finished_) {
        fail(EBADF);
        return false;
    }
    if (const int error = syncFile(file_.fd)) {
        fail(error);
        return false;
    }
    int kept = -1;
    if (keptHandle) {
        kept = ::fcntl(file_.fd, F_DUPFD_CLOEXEC, 0);
        if (kept < 0) {
            fail(errno);
            return false;
        }
    }
    const int fd = file_.fd;
    file_.fd = -1;
    if (const int error = closeFile(fd)) {
        if (kept >= 0)
            ::close(kept);
        fail(error);
        return false;
    }
    finished_ = true;
    if (keptHandle)
        *keptHandle = kept;
    return true;
}

bool RReplacementFile::install()
{
    if (file_.error != 0)
        return false;
    if (!finished_) {
        fail(EBADF);
        return false;
    }
    if (::rename(newPath_.c_str(), path_.c_str()) != 0) {
        fail(errno);
        return false;
    }
    newPath_.clear();
    finished_ = false;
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

std::string RReplacementFile::errorText() const { return errnoText(file_.error); }

namespace {

// The folder of a path ("." for a bare name) and its file name.
std::pair<std::string, std::string> splitPath(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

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

int syncFolderOf(const std::string& path)
{
    const int fd = ::open(splitPath(path).first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int synced = syncFile(fd);
    ::close(fd);
    return synced;
}

void ignoreFileSizeSignal()
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

bool replaceFileWith(const std::string& path, std::string_view bytes, int* error)
{
    RReplacementFile file(path);
    const bool ok = file.open() && file.write(bytes) && file.commit();
    if (error)
        *error = file.error();
    return ok;
}
