#pragma once
// Faults that cannot be undone in the process that takes them (a resource limit, a system call
// made to fail) are taken by a forked child; the child answers the test with a string.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>

#include <cerrno>
#include <cstddef>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs `work` in a forked child once `prepare` (async-signal-safe) has set the child up, and
// gives what `work` returned: `notPrepared` when `prepare` failed, "exception: ..." for an
// exception (nothing may return from the child into the test that forked it), "ended by signal
// N" for a child that a signal ended (SIGALRM 14: it did not finish within `seconds`, SIGABRT 6:
// it aborted), "child ended abnormally" for any other exit.
inline std::string inForkedChild(const std::function<bool()>& prepare, const char* notPrepared,
                                 const std::function<std::string()>& work, unsigned seconds = 0)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        if (seconds > 0)
            ::alarm(seconds);
        std::string answer;
        try {
            answer = prepare() ? work() : notPrepared;
        } catch (const std::exception& e) {
            answer = std::string("exception: ") + e.what();
        } catch (...) {
            answer = "exception";
        }
        std::size_t done = 0;
        while (done < answer.size()) {
            const ssize_t n = ::write(channel[1], answer.data() + done, answer.size() - done);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        answer.append(buffer, std::size_t(n));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child ended abnormally";
    return answer;
}

#if defined(__x86_64__)
inline constexpr unsigned kSeccompArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr unsigned kSeccompArch = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this machine"
#endif

// Installs a seccomp filter in the calling process; it survives exec.
inline bool installSyscallFilter(sock_filter* filter, unsigned short length)
{
    sock_fprog program = {length, filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
           && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Installs a filter that answers the given system calls (at most 8) with `action` (a
// SECCOMP_RET_ value) in the calling process from now on; every other call runs as usual.
// Async-signal-safe, so it may run between fork and exec.
inline bool filterSyscalls(unsigned action, std::initializer_list<int> numbers)
{
    if (numbers.size() == 0 || numbers.size() > 8)
        return false;
    sock_filter filter[16];
    unsigned short n = 0;
    filter[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch));
    filter[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kSeccompArch, 1, 0);
    filter[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    filter[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr));
    std::size_t left = numbers.size();
    for (const int number : numbers) {
        // A match jumps over the other comparisons and the allowing return.
        const unsigned char over = static_cast<unsigned char>(left--);
        filter[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), over, 0);
    }
    filter[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    filter[n++] = BPF_STMT(BPF_RET | BPF_K, action);
    return installSyscallFilter(filter, n);
}

// Makes the given system calls (at most 8) fail with `error` in the calling process from now
// on; every other call runs as usual. Async-signal-safe, so it may run between fork and exec.
inline bool failSyscalls(int error, std::initializer_list<int> numbers)
{
    return filterSyscalls(SECCOMP_RET_ERRNO | (unsigned(error) & SECCOMP_RET_DATA), numbers);
}

// Ends the calling process at once, as a kill would, when it makes one of the given system
// calls (at most 8): the moment of a crash, chosen exactly. Async-signal-safe.
inline bool killOnSyscalls(std::initializer_list<int> numbers)
{
    return filterSyscalls(SECCOMP_RET_KILL_PROCESS, numbers);
}

// Makes thread creation fail in the calling process from now on, as when there is no memory
// for a thread's stack or too many threads: clone and clone3 fail with EAGAIN. Forks made
// before the filter are not affected; the process must make none after it. Survives exec.
inline bool refuseNewThreads()
{
    return failSyscalls(EAGAIN, {__NR_clone, __NR_clone3});
}
