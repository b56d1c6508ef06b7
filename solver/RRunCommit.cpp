#include "solver/RRunCommit.h"

#include "document/RFileWrite.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::array<const char*, 3> kExtensions = {".MVR3", ".MVO3", ".MVL3"};

std::string nameOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/")
                                                                      : path.substr(0, slash);
}

// The path with its extension (from the last dot of its file name) replaced.
std::string withExtension(const std::string& path, const char* extension)
{
    const std::string::size_type slash = path.rfind('/');
    const std::string::size_type dot = path.rfind('.');
    const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasDot ? path.substr(0, dot) : path) + extension;
}

// Where a file system cannot make a hard link, the kept file is a copy.
bool noHardLinks(int error)
{
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EMLINK
           || error == ENOSYS || error == EXDEV;
}

// One committed name of the run's files and what the commit did to it.
struct CommitFile {
    std::string committed;
    std::string pending;
    bool hadFile = false; // a regular file or a link at the committed name before the commit
    bool isLink = false;
    std::string kept;     // scratch name of the earlier file while the commit runs
    int keptLock = -1;    // holds a shared lock on the kept file, so no stale-file cleanup takes it
    enum class Done { nothing, renamed, removed } done = Done::nothing;

    ~CommitFile()
    {
        if (keptLock >= 0)
            ::close(keptLock);
    }
};

// Keeps a copy of the committed file under `kept`, synced to the disk; 0 or the errno. The copy
// is created and locked before its bytes are written, so a stale-file cleanup never takes it.
int keepCopy(CommitFile& f, const std::string& kept)
{
    if (f.isLink) {
        std::vector<char> target(4096);
        const ssize_t n = ::readlink(f.committed.c_str(), target.data(), target.size() - 1);
        if (n < 0)
            return errno;
        target[std::size_t(n)] = '\0';
        return ::symlink(target.data(), kept.c_str()) == 0 ? 0 : errno;
    }
    const int out = ::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                           0600);
    if (out < 0)
        return errno;
    ::flock(out, LOCK_SH | LOCK_NB);
    // Written into the file just made (the same inode, the lock stays), with the committed
    // file's permission bits.
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::copy_file(f.committed, kept, fs::copy_options::overwrite_existing, ec);
    int error = ec.value();
    if (error == 0 && ::fsync(out) != 0 && errno != EINVAL)
        error = errno;
    if (error != 0) {
        ::close(out);
        ::unlink(kept.c_str());
        return error;
    }
    f.keptLock = out;
    return 0;
}

// Keeps the committed file under a scratch name beside it: a second hard link, or a copy
// where the file system makes none. 0 or the errno.
int keep(CommitFile& f)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string kept = scratchPathBeside(f.committed);
        // Locked before the second name exists (a lock holds the file, whatever its name), so
        // a stale-file cleanup never sees the kept name unlocked.
        int lock = -1;
        if (!f.isLink) {
            lock = ::open(f.committed.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            if (lock >= 0)
                ::flock(lock, LOCK_SH | LOCK_NB);
        }
        int error = ::linkat(AT_FDCWD, f.committed.c_str(), AT_FDCWD, kept.c_str(), 0) == 0 ? 0 : errno;
        if (error != 0 && lock >= 0) {
            ::close(lock);
            lock = -1;
        }
        if (noHardLinks(error))
            error = keepCopy(f, kept);
        if (error == EEXIST)
            continue; // a scratch name taken already: draw another
        if (error == 0) {
            f.kept = kept;
            if (lock >= 0)
                f.keptLock = lock;
        }
        return error;
    }
    return EEXIST;
}

// Puts back what the commit changed, last change first: the new files back under their "$"
// names, the kept files back under the committed names. Returns the first failure as
// "NAME: reason", with where the earlier file stays; empty when all went back.
std::string undo(std::vector<CommitFile>& files)
{
    std::string failure;
    auto note = [&](const std::string& path, int error, const CommitFile& f) {
        if (!failure.empty())
            return;
        failure = nameOf(path) + ": " + std::strerror(error);
        if (!f.kept.empty())
            failure += " (the earlier " + nameOf(f.committed) + " is kept as " + nameOf(f.kept) + ")";
    };
    for (auto f = files.rbegin(); f != files.rend(); ++f) {
        if (f->done == CommitFile::Done::nothing)
            continue;
        if (f->done == CommitFile::Done::renamed
            && ::rename(f->committed.c_str(), f->pending.c_str()) != 0) {
            note(f->committed, errno, *f);
            continue;
        }
        if (!f->kept.empty()) {
            if (::rename(f->kept.c_str(), f->committed.c_str()) != 0) {
                note(f->kept, errno, *f);
                continue;
            }
            f->kept.clear();
        }
        f->done = CommitFile::Done::nothing;
    }
    return failure;
}

RRunCommitResult failure(const std::string& path, int error)
{
    return {nameOf(path), std::strerror(error)};
}

} // namespace

std::string RRunCommitResult::message() const
{
    return "the run's files could not be committed: " + file + ": " + reason;
}

RRunCommitResult commitRunFiles(const std::string& documentPath, RRunCommitStep afterStep)
{
    removeStaleScratchFiles(documentPath);

    std::vector<CommitFile> files(kExtensions.size());
    for (std::size_t i = 0; i < kExtensions.size(); ++i) {
        CommitFile& f = files[i];
        f.committed = withExtension(documentPath, kExtensions[i]);
        f.pending = f.committed + "$";
        struct stat st;
        if (::lstat(f.committed.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                return failure(f.committed, EISDIR);
            if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
                return {nameOf(f.committed), "not a regular file"};
            f.hadFile = true;
            f.isLink = S_ISLNK(st.st_mode);
        } else if (errno != ENOENT) {
            return failure(f.committed, errno);
        }
    }

    // The current files stay whole under scratch names until the new set is in place.
    for (CommitFile& f : files) {
        if (!f.hadFile)
            continue;
        if (const int error = keep(f); error != 0) {
            RRunCommitResult result = failure(f.committed, error);
            for (CommitFile& k : files)
                if (!k.kept.empty())
                    ::unlink(k.kept.c_str());
            return result;
        }
    }
    if (afterStep)
        afterStep(0);

    RRunCommitResult result;
    for (std::size_t i = 0; i < files.size() && result.committed(); ++i) {
        CommitFile& f = files[i];
        struct stat st;
        if (::lstat(f.pending.c_str(), &st) == 0) {
            if (S_ISREG(st.st_mode)) {
                if (::rename(f.pending.c_str(), f.committed.c_str()) == 0)
                    f.done = CommitFile::Done::renamed;
                else
                    result = failure(f.committed, errno);
            }
            // Anything else under the "$" name (a link planted after the run) is not the
            // run's file: it is not committed, and the committed file stays.
        } else if (errno != ENOENT) {
            result = failure(f.pending, errno);
        } else if (f.hadFile) {
            if (::unlink(f.committed.c_str()) == 0)
                f.done = CommitFile::Done::removed;
            else
                result = failure(f.committed, errno);
        }
        if (result.committed() && afterStep)
            afterStep(int(i) + 1);
    }
    if (result.committed()) {
        if (const int error = syncFolderOf(documentPath); error != 0)
            result = {folderOf(documentPath), std::strerror(error)};
    }
    if (!result.committed()) {
        const std::string notBack = undo(files);
        if (!notBack.empty())
            result.reason += "; not put back: " + notBack;
    }
    for (CommitFile& f : files)
        if (!f.kept.empty() && (result.committed() || f.done == CommitFile::Done::nothing))
            ::unlink(f.kept.c_str());
    return result;
}
