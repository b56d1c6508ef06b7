#include "solver/RRunCommit.h"

#include "document/RFileWrite.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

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

// Where a file system cannot make a hard link, the kept file is the file itself, renamed.
bool noHardLinks(int error)
{
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EMLINK
           || error == ENOSYS || error == EXDEV;
}

// The folder of the document, open for the whole commit: every name is taken relative to it.
class Folder {
public:
    explicit Folder(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), error_(fd_ < 0 ? errno : 0)
    {
    }
    ~Folder()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd() const { return fd_; }
    int error() const { return error_; }

private:
    int fd_;
    int error_;
};

// One committed name of the run's files and what the commit did to it.
struct CommitFile {
    std::string committed; // names in the folder
    std::string pending;
    RFileIdentity made;    // the "$" file the run made; unknown when it made none
    bool hadFile = false;  // a regular file or a link at the committed name before the commit
    bool isLink = false;
    bool keepByRename = false; // no hard link can be made: the file itself is put aside
    std::string kept;      // scratch name of the earlier file while the commit runs
    bool aside = false;    // the earlier file was renamed to `kept` (it has no other name)
    int keptLock = -1;     // holds a shared lock on the kept file, so no stale-file cleanup takes it
    enum class Done { nothing, renamed, removed } done = Done::nothing;

    ~CommitFile()
    {
        if (keptLock >= 0)
            ::close(keptLock);
    }
};

RRunCommitResult failure(const std::string& name, int error)
{
    return {name, std::strerror(error)};
}

// Keeping the earlier file needs a name in the folder, which may need space there.
RRunCommitResult keepFailure(const CommitFile& f, int error)
{
    if (error == ENOSPC)
        return {f.committed, "no space left to keep the previous result"};
    if (error == EDQUOT)
        return {f.committed, std::string("no space left to keep the previous result: ")
                                 + std::strerror(error)};
    return failure(f.committed, error);
}

// What the committed name holds: nothing, a regular file or a link (noted in `f`), or something
// the commit cannot replace (the failure).
RRunCommitResult checkCommitted(int dir, CommitFile& f)
{
    struct stat st;
    f.hadFile = false;
    if (::fstatat(dir, f.committed.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? RRunCommitResult{} : failure(f.committed, errno);
    if (S_ISDIR(st.st_mode))
        return failure(f.committed, EISDIR);
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return {f.committed, "not a regular file"};
    f.hadFile = true;
    f.isLink = S_ISLNK(st.st_mode);
    return {};
}

// Why `name` does not hold the file `made`: "" when it does.
std::string foundInstead(int dir, const std::string& name, const RFileIdentity& made)
{
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? "the file this run wrote is missing" : std::strerror(errno);
    const char* found = nullptr;
    if (S_ISDIR(st.st_mode))
        found = "a folder";
    else if (S_ISLNK(st.st_mode))
        found = "a symbolic link";
    else if (S_ISFIFO(st.st_mode))
        found = "a FIFO";
    else if (!S_ISREG(st.st_mode))
        found = "something other than a file";
    else if (std::uint64_t(st.st_dev) != made.device || std::uint64_t(st.st_ino) != made.inode)
        found = "another file";
    return found ? std::string(found) + " stands where this run wrote its file" : std::string();
}

// Whether the "$" name still holds the file the run made; the failure names what it holds.
RRunCommitResult checkPending(int dir, const CommitFile& f)
{
    const std::string problem = foundInstead(dir, f.pending, f.made);
    return problem.empty() ? RRunCommitResult{} : RRunCommitResult{f.pending, problem};
}

// Renames the run's file to the committed name. What stood under the "$" name by the time of
// the rename (another program may act between the check and the rename) is told as the
// check tells it; when it was not the run's file, it stands under the committed name now, and
// the undo puts it back.
RRunCommitResult renamePending(int dir, CommitFile& f)
{
    if (::renameat(dir, f.pending.c_str(), dir, f.committed.c_str()) != 0) {
        const int error = errno;
        if (RRunCommitResult check = checkPending(dir, f); !check.committed())
            return check;
        return failure(f.committed, error);
    }
    f.done = CommitFile::Done::renamed;
    const std::string problem = foundInstead(dir, f.committed, f.made);
    return problem.empty() ? RRunCommitResult{} : RRunCommitResult{f.pending, problem};
}

// A lock on the committed file, taken before it gets its second name or is put aside (a lock
// holds the file, whatever its name), so that a stale-file cleanup never sees the kept name
// unlocked. -1 for a link, which no cleanup takes.
int lockCommitted(int dir, const CommitFile& f)
{
    if (f.isLink)
        return -1;
    const int lock = ::openat(dir, f.committed.c_str(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (lock >= 0)
        ::flock(lock, LOCK_SH | LOCK_NB);
    return lock;
}

// Keeps the committed file under a scratch name beside it as a second hard link. 0 or the
// errno; a file system without hard links gives one that noHardLinks() accepts.
int keepByLink(int dir, const std::string& folderPath, CommitFile& f)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string kept = nameOf(scratchPathBeside(folderPath + "/" + f.committed));
        int lock = lockCommitted(dir, f);
        const int error =
            ::linkat(dir, f.committed.c_str(), dir, kept.c_str(), 0) == 0 ? 0 : errno;
        if (error != 0 && lock >= 0)
            ::close(lock);
        if (error == EEXIST)
            continue; // a scratch name taken already: draw another
        if (error == 0) {
            f.kept = kept;
            f.keptLock = lock;
        }
        return error;
    }
    return EEXIST;
}

// Puts the committed file aside under a scratch name, renamed: needs no space for a copy.
// 0 or the errno.
int keepByRename(int dir, const std::string& folderPath, CommitFile& f)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string kept = nameOf(scratchPathBeside(folderPath + "/" + f.committed));
        int lock = lockCommitted(dir, f);
        int error = ::renameat2(dir, f.committed.c_str(), dir, kept.c_str(), RENAME_NOREPLACE) == 0
                        ? 0
                        : errno;
        if (error == EINVAL || error == ENOSYS) {
            // A file system that cannot refuse to replace: a scratch name is free when nothing
            // has it now (the names are drawn at random).
            struct stat st;
            if (::fstatat(dir, kept.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                error = EEXIST;
            else
                error = ::renameat(dir, f.committed.c_str(), dir, kept.c_str()) == 0 ? 0 : errno;
        }
        if (error != 0 && lock >= 0)
            ::close(lock);
        if (error == EEXIST)
            continue;
        if (error == 0) {
            f.kept = kept;
            f.aside = true;
            f.keptLock = lock;
        }
        return error;
    }
    return EEXIST;
}

// Puts back what the commit changed, last change first: the new files back under their "$"
// names, the kept files back under the committed names. Returns the first failure as
// "NAME: reason", with where the earlier file stays; empty when all went back.
std::string undo(int dir, std::vector<CommitFile>& files)
{
    std::string failure;
    auto note = [&](const std::string& name, int error, const CommitFile& f) {
        if (!failure.empty())
            return;
        failure = name + ": " + std::strerror(error);
        if (!f.kept.empty())
            failure += " (the earlier " + f.committed + " is kept as " + f.kept + ")";
    };
    for (auto f = files.rbegin(); f != files.rend(); ++f) {
        if (f->done == CommitFile::Done::nothing && !f->aside)
            continue;
        if (f->done == CommitFile::Done::renamed
            && ::renameat(dir, f->committed.c_str(), dir, f->pending.c_str()) != 0) {
            note(f->committed, errno, *f);
            continue;
        }
        if (!f->kept.empty()) {
            if (::renameat(dir, f->kept.c_str(), dir, f->committed.c_str()) != 0) {
                note(f->kept, errno, *f);
                continue;
            }
            f->kept.clear();
            f->aside = false;
        }
        f->done = CommitFile::Done::nothing;
    }
    return failure;
}

} // namespace

std::string RRunCommitResult::message() const
{
    return "the run's files could not be committed: " + file + ": " + reason;
}

RRunCommitResult commitRunFiles(const std::string& documentPath, const RRunFiles& made,
                                RRunCommitStep afterStep)
{
    removeStaleScratchFiles(documentPath);

    const std::string folderPath = folderOf(documentPath);
    const Folder folder(folderPath);
    if (folder.fd() < 0)
        return failure(folderPath, folder.error());
    const int dir = folder.fd();

    // The result first: a kill between two renames then leaves a result newer than the
    // restart file beside it, which a continued run can tell. Every run that ends well writes
    // a result and a restart file; only the log may be missing.
    struct Kind {
        const char* extension;
        RFileIdentity made;
        bool required;
    };
    const std::array<Kind, 3> kinds = {
        {{".MVO3", made.result, true}, {".MVR3", made.restart, true}, {".MVL3", made.log, false}}};
    std::vector<CommitFile> files(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        CommitFile& f = files[i];
        f.committed = nameOf(withExtension(documentPath, kinds[i].extension));
        f.pending = f.committed + "$";
        f.made = kinds[i].made;
        if (RRunCommitResult check = checkCommitted(dir, f); !check.committed())
            return check;
        if (f.made.known) {
            if (RRunCommitResult check = checkPending(dir, f); !check.committed())
                return check;
        } else if (kinds[i].required) {
            return {f.pending, "this run wrote no such file"};
        }
    }

    // The current files stay whole under scratch names until the new set is in place.
    for (CommitFile& f : files) {
        if (!f.hadFile)
            continue;
        const int error = keepByLink(dir, folderPath, f);
        if (noHardLinks(error)) {
            f.keepByRename = true;
        } else if (error != 0) {
            for (CommitFile& k : files)
                if (!k.kept.empty())
                    ::unlinkat(dir, k.kept.c_str(), 0);
            return keepFailure(f, error);
        }
    }
    if (afterStep)
        afterStep(0);

    RRunCommitResult result;
    for (std::size_t i = 0; i < files.size() && result.committed(); ++i) {
        CommitFile& f = files[i];
        if (f.made.known)
            result = checkPending(dir, f);
        if (result.committed() && f.keepByRename) {
            // What is put aside must be what was found at the start (a file or a link).
            result = checkCommitted(dir, f);
            if (result.committed() && f.hadFile)
                if (const int error = keepByRename(dir, folderPath, f); error != 0)
                    result = keepFailure(f, error);
        }
        if (!result.committed())
            break;
        if (f.made.known) {
            result = renamePending(dir, f);
        } else if (f.hadFile) {
            // The run made no such file: the earlier one goes (put aside already, or unlinked
            // here while its kept link stays for an undo).
            if (f.aside || ::unlinkat(dir, f.committed.c_str(), 0) == 0)
                f.done = CommitFile::Done::removed;
            else
                result = failure(f.committed, errno);
        }
        if (result.committed() && afterStep)
            afterStep(int(i) + 1);
    }
    if (result.committed()) {
        // A file system that cannot sync a folder (EINVAL) has nothing more to report.
        if (::fsync(dir) != 0 && errno != EINVAL)
            result = failure(folderPath, errno);
    }
    if (!result.committed()) {
        const std::string notBack = undo(dir, files);
        if (!notBack.empty())
            result.reason += "; not put back: " + notBack;
    }
    // A kept name goes once the new set is in place; after a failure, only the second name of
    // a file that is still under its committed name.
    for (CommitFile& f : files)
        if (!f.kept.empty()
            && (result.committed() || (!f.aside && f.done == CommitFile::Done::nothing)))
            ::unlinkat(dir, f.kept.c_str(), 0);
    return result;
}
