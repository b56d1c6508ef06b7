#pragma once
// The event of one run: an in-process manual-reset signal through which the run thread wakes
// the monitor's refresh thread, and the run lock that keeps a second run of the same solver
// data file from starting, in this process or in another one.
//
// The lock is a lock (RLockFile) named by the hex of a hash of what identifies the data file: the
// device and inode of its folder and its event name (the file name with every "\" replaced by
// "/", upper-cased). Every path to the document, through a link to its folder or another spelling
// of it, meets at the same lock. The lock files go when the lock is given back; one left by a
// process that died is reused by the next run of the document.

#include "document/RLockFile.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

class RunEvent {
public:
    explicit RunEvent(const std::string& dataFilePath);
    ~RunEvent();
    RunEvent(const RunEvent&) = delete;
    RunEvent& operator=(const RunEvent&) = delete;

    // Takes the run lock; false when another holder (this or another process) has it, or when
    // the lock cannot be had at all (acquireError() tells which).
    bool acquire();
    // Gives the run lock back; harmless when not held.
    void release();
    bool held() const { return lock_.held(); }
    // After a failed acquire: 0 when another run holds the lock, else the errno of the failure
    // (the folder of the data file cannot be read, the lock file cannot be opened, a file under
    // its name cannot serve).
    int acquireError() const { return acquireError_; }
    // What a refused run says: "Already in execution ?" when another run holds the lock, else
    // "cannot open the run lock: " and the reason; either followed by the lock file and its owner
    // where a file decided it ("Already in execution ? (the run's lock /run/lock/morv-run-....lock
    // belongs to user bob: they or root can remove it)").
    std::string refusalText() const;

    // Manual-reset signal: set wakes every waiter and stays set until reset.
    void set();
    void reset();
    void wait();
    // Waits at most `timeout`; true when the signal is set.
    bool waitFor(std::chrono::milliseconds timeout);
    bool isSet() const;

    // The run's event name: the path with "\" replaced by "/", upper-cased.
    static std::string eventName(const std::string& dataFilePath);
    // The name of the run lock of a data file ("morv-run-....lock"); empty when its folder cannot
    // be read.
    static std::string lockName(const std::string& dataFilePath);

private:
    // As above; `error` receives the errno when the folder cannot be read.
    static std::string lockName(const std::string& dataFilePath, int* error);

    std::string dataFilePath_;
    RLockFile lock_;
    int acquireError_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable cond_;
    bool signalled_ = false;
};
