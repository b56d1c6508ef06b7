#pragma once
// Writes that cannot finish, made without a full disk, for the tests of the writers. A fault is
// taken by a child process (a fork, or the child of a QProcess before it starts its program),
// since neither can be undone in the process that takes it.
#include "ForkedChild.h"

#include <QProcess>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>

enum class WriteFault {
    // A file size limit stops a write part of the way: the write takes what fits and then
    // fails with EFBIG, as on a disk that fills up while the file is written.
    HalfWay,
    // Every write is taken, but pushing the data to the disk fails with EIO, as on a file
    // system that reports a full disk or a lost server only when the file is synced or closed.
    AtClose,
};

inline const char* faultName(WriteFault fault)
{
    return fault == WriteFault::HalfWay ? "write fails half-way" : "write fails at close";
}

// Makes the calling process's writes fail from now on; for HalfWay no file may grow past
// `limit` bytes. Only async-signal-safe calls, so it may run between fork and exec; the fault
// survives exec. False when the fault could not be set up.
inline bool applyWriteFault(WriteFault fault, long long limit)
{
    if (fault == WriteFault::HalfWay) {
        // Ignored, SIGXFSZ no longer ends the process: the write returns EFBIG instead.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        if (::sigaction(SIGXFSZ, &ignore, nullptr) != 0)
            return false;
        struct rlimit size;
        if (::getrlimit(RLIMIT_FSIZE, &size) != 0)
            return false;
        size.rlim_cur = static_cast<rlim_t>(limit);
        return ::setrlimit(RLIMIT_FSIZE, &size) == 0;
    }
    // fsync and fdatasync fail with EIO; every other call runs as usual.
    return failSyscalls(EIO, {__NR_fsync, __NR_fdatasync});
}

// Runs `work` (returning a std::string) in a forked child that has taken the fault, and gives
// what it returned; "fault not set up" or "child ended abnormally" when it could not tell.
template <typename Work>
std::string inChildWithFault(WriteFault fault, long long limit, Work work)
{
    return inForkedChild([&] { return applyWriteFault(fault, limit); }, "fault not set up",
                         [&] { return std::string(work()); });
}

// Makes every open in the calling process whose flags, masked by `mask`, equal `value` fail
// with `error`; every other call goes through. Async-signal-safe; survives exec. False when it
// could not be set up.
inline bool failOpensWithFlags(unsigned mask, unsigned value, int error)
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kSeccompArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, mask),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K,
                 SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
    };
    return installSyscallFilter(filter, sizeof filter / sizeof filter[0]);
}

// Makes the calling process's file system look like one without unnamed files: an open with
// O_TMPFILE fails with EOPNOTSUPP, as on a file system that cannot make them, so the writers take
// their named way. Async-signal-safe; survives exec. False when it could not be set up.
inline bool refuseUnnamedFiles()
{
    constexpr unsigned unnamed = 020000000; // __O_TMPFILE, without the O_DIRECTORY bit
    return failOpensWithFlags(unnamed, unnamed, EOPNOTSUPP);
}

// Makes every sync of a folder fail with EIO in the calling process, as on a disk or server
// lost just after a rename: a folder cannot be opened (an open with O_DIRECTORY fails), while
// files are opened, written and synced as usual. Async-signal-safe; survives exec. False when
// it could not be set up.
inline bool failFolderSyncs()
{
    // O_TMPFILE carries the O_DIRECTORY bit as well: an unnamed file is no folder.
    return failOpensWithFlags(static_cast<unsigned>(O_TMPFILE), static_cast<unsigned>(O_DIRECTORY),
                              EIO);
}

// A file size limit for a QProcess's program that leaves SIGXFSZ as the system sets it
// (ending the process), so that only the program's own start-up can keep it alive.
inline void setFileSizeLimit(QProcess& process, long long limit)
{
    process.setChildProcessModifier([limit] {
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        struct rlimit size;
        if (::sigaction(SIGXFSZ, &standard, nullptr) != 0 || ::getrlimit(RLIMIT_FSIZE, &size) != 0)
            ::_exit(127);
        size.rlim_cur = static_cast<rlim_t>(limit);
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
            ::_exit(127);
    });
}

// Makes a QProcess take the fault in its child before the program starts.
inline void setWriteFault(QProcess& process, WriteFault fault, long long limit)
{
    process.setChildProcessModifier([fault, limit] {
        if (!applyWriteFault(fault, limit))
            ::_exit(127);
    });
}

// The file size limit of HalfWay for the calling process itself, for as long as the object
// lives: for a test whose process keeps state (a hold, a window) across the failing write.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(long long limit)
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &signal_);
        ::getrlimit(RLIMIT_FSIZE, &limit_);
        struct rlimit lowered = limit_;
        lowered.rlim_cur = static_cast<rlim_t>(limit);
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &limit_);
        ::sigaction(SIGXFSZ, &signal_, nullptr);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    struct rlimit limit_ = {};
    struct sigaction signal_ = {};
};
