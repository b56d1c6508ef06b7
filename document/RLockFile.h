#pragma once
// A lock file of the program's own, held with an exclusive flock and removed when it is let go,
// so that holds leave no files behind. Plain C++ over POSIX: the document hold and the run lock
// both use it.
//
// Removing a lock file has a classic race: another process may open the file just before the
// removal and lock it just after, holding a lock on a file without a name while a third one
// creates a new file under the name and locks that. So a lock counts only while the name still
// leads to the file that was locked (checked after the flock; otherwise the file now under the
// name is tried), and the name is removed only by a holder, before it lets go. A process that
// dies leaves its file, unlocked: the next holder of that name reuses it, and any later take
// removes it when the name is another (removeStaleLockFiles).
//
// Every user's processes meet in one folder: the system's folder for lock files, /run/lock
// (emptied at boot, never by age), else /tmp. Neither depends on TMPDIR, which differs between
// users and sessions.

#include <string>

class RLockFile {
public:
    enum class Take {
        Taken,  // this object holds the lock
        Held,   // another holder has it, in this process or another
        Failed, // the lock file cannot be opened or locked; error() says why
    };

    RLockFile() = default;
    // Lets go of a lock still held.
    ~RLockFile();
    RLockFile(RLockFile&& other) noexcept;
    RLockFile& operator=(RLockFile&& other) noexcept;
    RLockFile(const RLockFile&) = delete;
    RLockFile& operator=(const RLockFile&) = delete;

    // Takes the lock file at `path` exclusively without waiting, creating it when it is missing.
    // A lock already held by this object is let go first. The file of another user is locked
    // through a read-only descriptor (a sticky folder refuses to open it for writing, and a
    // flock needs no write access); a link or anything but a regular file is never used.
    Take take(const std::string& path);
    // Removes the lock file while it is still locked, then lets go. Harmless when nothing is
    // held; never throws (it runs on the way out of failures).
    void release() noexcept;
    bool held() const { return fd_ >= 0; }
    // The path of the lock held or last tried.
    const std::string& path() const { return path_; }
    // errno of the last take that failed; 0 after a take that did not fail.
    int error() const { return error_; }

    // True when a holder has the lock at `path`: the file exists and cannot be locked. Nothing
    // is created.
    static bool isHeld(const std::string& path);
    // The folder of the lock files ("/run/lock" or "/tmp", without a trailing slash).
    static const std::string& folder();
    // Removes this user's lock files in folder() that nobody holds ("morv-doc-*.lock",
    // "morv-run-*.lock"): those of processes that died. Returns how many were removed.
    static int removeStaleLockFiles();

    // For tests: called by take() after it opened the lock file and before it locks it, where
    // another process may remove the file and put a new one in its place.
    static inline void (*betweenOpenAndLock)() = nullptr;

private:
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
};
