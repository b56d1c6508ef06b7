#pragma once
// A lock of the program's own: a lock file of one name in each lock folder, held with an
// exclusive flock and removed when it is let go, so that holds leave no files behind. Plain C++
// over POSIX: the document hold and the run lock both use it.
//
// Folders. Every user's processes meet in the system's folder for lock files, /run/lock (emptied
// at boot, never by age), and in /tmp; neither depends on TMPDIR, which differs between users and
// sessions. A take takes the name in each folder, in that order. Where it cannot create the file
// (a read-only /run/lock in a container, one only a group may write) and finds none, it does
// without that folder. Two takers so meet in /tmp, or in /run/lock where the one that cannot write
// there finds the other's file; and as both go through the folders in the same order, the one
// refused holds nothing the other still needs.
//
// Removing a lock file has a classic race: another process may open the file just before the
// removal and lock it just after, holding a lock on a file without a name while a third one
// creates a new file under the name and locks that. So a lock counts only while the name still
// leads to the file that was locked (checked after the flock; otherwise the file now under the
// name is tried), and the name is removed only by a holder, before it lets go.
//
// A process that dies leaves its files, unlocked: the next take of that name reuses them, and any
// later take of the same user removes them (removeStaleLockFiles). Such a sweep locks a file
// before it removes it, and a take that met that flock would take the sweep for a holder. So each
// lock file also carries a guard, a lock of the open file on its first byte: takers and holders
// hold it shared from before their flock until they let go, a sweep holds it exclusively from
// before its flock until it has removed the file. A take never meets a sweep's flock: it waits
// for the sweep of its file to end (a few system calls, never a holder), and a refusal is always
// a holder's. A check (check, isHeld) takes no lock at all, so it disturbs no take either.
//
// A take waits for nothing else. A sweep takes only files of its own user that nobody else may
// write, so an exclusive lock on the first byte of any other file (another user's, or one others
// may write), or a process's lock there, is another program's: it may be held for ever, and the
// take is refused at once, naming the file and its owner, as by a holder. So is a take that
// meets any lock the program never takes (a process's record lock of any kind, an open file's
// lock beyond the first byte) or another program's flock, shared or exclusive; and a check sees
// each of them as a holder.
//
// A file found under a lock name is used as it is: opened read-only without following a link,
// never written, truncated or given another mode (a file of another user's is so locked through
// a read-only descriptor, which a flock needs no more than). Only a file the take created itself
// is given the mode that lets every user lock it. A link, anything but a regular file, or a file
// with more than one name (a hard link to a file elsewhere) is never used: while it is there the
// lock cannot be had, and the take says whose it is.

#include <string>
#include <sys/types.h>
#include <vector>

class RLockFile {
public:
    enum class Take {
        Taken,  // this object holds the lock
        Held,   // another holder has it, in this process or another, or another program locks a
                // file under its name; found() names the file
        Failed, // the lock cannot be had; error() says why, and found() names the file under
                // the lock name that stands in the way, if that is why
    };
    enum class State {
        Free,    // nobody holds the lock
        Held,    // a holder has it, or another program locks a file under its name
        Blocked, // a file under the lock name keeps it from being taken
    };
    // The lock file a take was refused by or failed on, or a check found held or in the way.
    struct Finding {
        std::string path; // empty when no file decided it
        uid_t owner = 0;
        // Why the file cannot serve: empty for a file a holder has, else the system's text or
        // "it is a symbolic link", "it is not a regular file", "it has 2 links".
        std::string reason;
        // "<what> /run/lock/morv-run-....lock belongs to user bob: they or root can remove it";
        // the last part only for a file of another user.
        std::string ownerText(const std::string& what) const;
    };

    RLockFile() = default;
    // Lets go of a lock still held.
    ~RLockFile();
    RLockFile(RLockFile&& other) noexcept;
    RLockFile& operator=(RLockFile&& other) noexcept;
    RLockFile(const RLockFile&) = delete;
    RLockFile& operator=(const RLockFile&) = delete;

    // Takes the lock `name` (a file name, "morv-run-....lock") exclusively without waiting for
    // a holder or any other program, creating its files where they are missing. Held when a
    // holder, or another program's lock on a file under the name, keeps it. A lock already held by this object is
    // let go first. Failed when no folder holds or takes a file of it, when a file under the
    // name cannot serve, or when a file cannot be opened or locked at all (no descriptor left).
    Take take(const std::string& name);
    // Removes the lock files while they are still locked, then lets go. Harmless when nothing is
    // held; never throws (it runs on the way out of failures).
    void release() noexcept;
    bool held() const { return !files_.empty(); }
    // The name of the lock held or last tried.
    const std::string& name() const { return name_; }
    // errno of the last take that failed; 0 after a take that did not fail.
    int error() const { return error_; }
    // What the last take that did not succeed met.
    const Finding& found() const { return found_; }

    // Whether a holder has the lock `name`, or a file under it keeps it from being taken. Nothing
    // is created or locked. `found`, when given, names the file.
    static State check(const std::string& name, Finding* found = nullptr);
    static bool isHeld(const std::string& name) { return check(name) == State::Held; }
    // The lock folders, in the order a take goes through them (one entry per folder, however
    // many paths lead to it).
    static const std::vector<std::string>& folders();
    // Removes this user's lock files ("morv-doc-*.lock", "morv-run-*.lock") in the lock folders
    // that nobody holds: those of processes that died. Returns how many were removed.
    static int removeStaleLockFiles();

    // For tests: the lock folders to use from now on instead of /run/lock and /tmp.
    static void useFolders(const std::vector<std::string>& folders);
    // For tests: called by take() after it opened a lock file and before it locks it, where
    // another process may remove the file and put a new one in its place.
    static inline void (*betweenOpenAndLock)() = nullptr;
    // For tests: called by a sweep once it has locked a file nobody holds, before it removes it.
    static inline void (*duringSweep)() = nullptr;
    // For tests: called by take() when it finds a sweep going on at its lock file, before it
    // waits for it.
    static inline void (*whenSweepMet)() = nullptr;

private:
    struct File {
        int fd;
        std::string path;
    };
    std::string name_;
    std::vector<File> files_;
    int error_ = 0;
    Finding found_;
};
