#pragma once
#include "document/RLockFile.h"

#include <QString>

// The hold on the open document file. Linux has no open that keeps other programs out, so the
// hold is two things: a read-only descriptor of the document, which keeps its inode (and with it
// the name of the lock below) from being taken by another file, and an exclusive lock file of
// the program's own (RLockFile: in /run/lock and /tmp) named from the document's device and
// inode number. Every holder, in this process or another, of any user on this machine, meets at
// that lock file, so a second holder is refused; the lock file goes when the hold ends. Nothing
// is locked on the document itself: a program that reads it, holds a shared or exclusive flock
// on it, or holds a read lease on it is never refused and never waits, and its lease is never
// broken. Only existing files can be held, and a file whose mode bits grant no write permission
// counts as read-only (also for root).
//
// The hold has no gap while the document is open: a save that replaces the held file takes the
// lock of the new file before it is renamed into place and then holds it instead (LockNewFile,
// HoldNewFile).
//
// Other programs: CheckFile, the test made when a document is opened (or saved as onto an
// existing file), also refuses a file another program has open for writing; a read lease on a
// read-only descriptor tells so for a file of the user's own on a file system with leases. Nothing
// is tested against other programs when the held file is saved. Programs that open the file later
// are not kept out, since Linux has no mandatory lock.
class RExcrusiveAccess {
public:
    RExcrusiveAccess() = default;
    ~RExcrusiveAccess();
    RExcrusiveAccess(const RExcrusiveAccess&) = delete;
    RExcrusiveAccess& operator=(const RExcrusiveAccess&) = delete;

    // True when no such file exists, or when it is a writable file that nobody holds and no
    // other program has open for writing at this moment. The file this object holds tests as
    // not free. When the file is not free, `reason` (when given) says why: "held by another
    // program" (followed, for another holder's lock, by "; the document's lock /run/lock/....lock
    // belongs to user bob: they or root can remove it"), "cannot open the document's lock: " and
    // why a file under its name cannot serve with the same naming, "held by this program", "the
    // file is read-only", or the system's text.
    static bool CheckFile(const QString& name, QString* reason = nullptr);
    // 0 held; 1 a file is held already (nothing changes); 2 the file is missing, read-only or
    // held by another holder, or a file under its lock name cannot serve, with `reason` (when
    // given) as CheckFile gives it: the lock file and its owner whenever the lock decided it.
    int CatchFile(const QString& name, QString* reason = nullptr);
    // Closes the held file, if any, and forgets its name.
    void ReleaseOwnFile() noexcept;
    // The held file's name, or an empty string.
    QString GetOwnFileName() const;

    // True when `name` is the held file (the same file, whatever path leads to it).
    bool HoldsFile(const QString& name) const;
    // Takes the lock of the new file of a save, given by an open descriptor, before it is
    // renamed into place: false when another holder has it or a file under its name cannot
    // serve, with the reason in `reason` as CheckFile gives it. Where no lock file can be had,
    // the file is held without one and `lock` stays empty.
    static bool LockNewFile(int handle, RLockFile& lock, QString* reason = nullptr);
    // The locked new file, now in place under `name`, becomes the held file: the descriptor
    // and the lock are the object's from now on, and the file held before, if any, is given up.
    void HoldNewFile(int handle, RLockFile&& lock, const QString& name) noexcept;
    // The file `other` holds becomes the held file, with its lock; `other` holds nothing after
    // it, and the file held before, if any, is given up.
    void HoldFrom(RExcrusiveAccess& other) noexcept;
    // Gives up a lock that LockNewFile took and that no hold took over.
    static void UnlockNewFile(RLockFile& lock) noexcept;

private:
    QString heldName;
    int handle = -1;
    RLockFile lockFile; // empty also while no lock folder can be used
};
