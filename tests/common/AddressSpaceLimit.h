#pragma once
// Memory that runs out, made without filling the machine: a child process (a fork, or the child
// of a QProcess before it starts its program) takes an address space limit (RLIMIT_AS), which
// cannot be undone in the process that takes it. AddressSanitizer reserves terabytes of
// address space for its shadow memory and cannot run under any such limit: tests that need one
// are skipped in that build (MORV_TEST_ASAN).
#include "ForkedChild.h"
#include "document/RMemoryRoom.h"

#include <QProcess>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <functional>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define MORV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORV_TEST_ASAN 1
#endif
#endif

// Limits the calling process's address space to `bytes`; async-signal-safe, so it may run
// between fork and exec. False when the limit could not be set.
inline bool limitAddressSpace(std::uint64_t bytes)
{
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

// Runs `work` in a forked child whose address space is limited to what the child has mapped
// when it starts plus `headroom` bytes, and gives what `work` returned. A child that does not
// end within `seconds` is ended by SIGALRM; a child ended by a signal answers "ended by signal
// N" (SIGALRM 14: it did not finish, SIGABRT 6: it aborted).
inline std::string inChildWithAddressSpace(std::uint64_t headroom,
                                           const std::function<std::string()>& work,
                                           unsigned seconds = 60)
{
    return inForkedChild([headroom] { return limitAddressSpace(mappedBytes() + headroom); },
                         "no limit set", work, seconds);
}

// Gives every thread made from now on a stack of `stack` bytes, and limits the address space to
// what is mapped now plus `room`: as many threads start as their stacks fit in `room` (the
// other allocations of a test must stay well below one stack). For a forked child; false when
// it could not be set up.
inline bool roomForThreadStacks(std::size_t stack, std::uint64_t room)
{
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0)
        return false;
    const bool sized = ::pthread_attr_setstacksize(&attributes, stack) == 0
                       && ::pthread_setattr_default_np(&attributes) == 0;
    ::pthread_attr_destroy(&attributes);
    return sized && limitAddressSpace(mappedBytes() + room);
}

// Makes a QProcess's child take an address space limit of `bytes` before its program starts.
inline void setAddressSpaceLimit(QProcess& process, std::uint64_t bytes)
{
    process.setChildProcessModifier([bytes] {
        if (!limitAddressSpace(bytes))
            ::_exit(127);
    });
}
