#include "document/RFileWrite.h"

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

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

int syncFolderOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
