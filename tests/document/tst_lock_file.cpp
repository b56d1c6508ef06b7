// Lock files held with flock. Every run left its lock file in the temporary folder for ever
// (tens of thousands after a day of runs), and a killed save left one in the lock folder. They
// go now when the hold ends; one left by a process that died is reused or removed by the next
// take, and removing them must never let two holders in at once.
#include "document/RLockFile.h"
#include "tests/common/ForkedChild.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <csignal>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A lock path of this test's own in the lock folder, of the form the program sweeps.
std::string testLockPath(const char* what)
{
    return RLockFile::folder() + "/morv-run-test-" + what + "-" + std::to_string(::getpid()) + ".lock";
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

TEST(LockFile, OneHolderAtATimeAndNoFileAfterIt)
{
    const std::string path = testLockPath("one");
    RLockFile first;
    ASSERT_EQ(first.take(path), RLockFile::Take::Taken);
    EXPECT_TRUE(exists(path));
    EXPECT_TRUE(RLockFile::isHeld(path));
    // A second object in this process is refused like another process.
    RLockFile second;
    EXPECT_EQ(second.take(path), RLockFile::Take::Held);
    EXPECT_EQ(inForkedChild([] { return true; }, "", [&] {
                  RLockFile child;
                  return std::string(child.take(path) == RLockFile::Take::Held ? "held" : "taken");
              }),
              "held");
    first.release();
    EXPECT_FALSE(exists(path));
    EXPECT_FALSE(RLockFile::isHeld(path));
    EXPECT_EQ(second.take(path), RLockFile::Take::Taken);
    // A lock moved to another object is let go by that one.
    RLockFile moved = std::move(second);
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(moved.held());
    moved.release();
    EXPECT_FALSE(exists(path));
}

// A process that dies holding a lock leaves its file. Its next holder reuses it and removes it
// when it lets go; a take of any other lock removes it as well.
TEST(LockFile, AFileLeftByADeadHolderIsReusedOrRemoved)
{
    const std::string path = testLockPath("dead");
    const std::string other = testLockPath("other");
    const auto dieHolding = [](const std::string& lock) {
        return inForkedChild([] { return true; }, "", [&] {
            RLockFile child;
            if (child.take(lock) != RLockFile::Take::Taken)
                return std::string("not taken");
            ::_exit(0); // no release: as a kill would leave it
        });
    };
    ASSERT_EQ(dieHolding(path), "");
    RLockFile next;
    ASSERT_EQ(next.take(path), RLockFile::Take::Taken);
    next.release();
    EXPECT_FALSE(exists(path));

    ASSERT_EQ(dieHolding(path), "");
    RLockFile unrelated;
    ASSERT_EQ(unrelated.take(other), RLockFile::Take::Taken);
    EXPECT_FALSE(exists(path));
    // A held one is never removed.
    RLockFile held;
    ASSERT_EQ(held.take(path), RLockFile::Take::Taken);
    RLockFile::removeStaleLockFiles();
    EXPECT_TRUE(exists(path));
    EXPECT_TRUE(exists(other));
}

// The classic race of removing a flock'ed file: a taker that opened the file before its holder
// removed it, and locks it after, holds a lock on a file without a name while another one
// locks the new file under the name. The taker must see that and meet the new holder.
TEST(LockFile, ALockOnAFileThatLostItsNameDoesNotCount)
{
    const std::string path = testLockPath("lost");
    static RLockFile* holder = nullptr;
    static RLockFile* newcomer = nullptr;
    static std::string lockPath;
    RLockFile h, n;
    holder = &h;
    newcomer = &n;
    lockPath = path;
    ASSERT_EQ(h.take(path), RLockFile::Take::Taken);
    // Once the taker has opened the file: the holder lets go (removing it) and a newcomer takes
    // the new file under the name.
    RLockFile::betweenOpenAndLock = [] {
        RLockFile::betweenOpenAndLock = nullptr;
        holder->release();
        newcomer->take(lockPath);
    };
    RLockFile taker;
    const RLockFile::Take t = taker.take(path);
    RLockFile::betweenOpenAndLock = nullptr;
    EXPECT_TRUE(n.held());
    EXPECT_EQ(t, RLockFile::Take::Held);
    EXPECT_FALSE(taker.held());
}

// Several processes take and give back one lock as fast as they can; at no moment may two of
// them hold it, and no file is left.
TEST(LockFile, RemovingTheFileNeverLetsTwoHoldersIn)
{
    const std::string path = testLockPath("race");
    struct Shared {
        std::atomic<int> holders;
        std::atomic<int> most;
        std::atomic<int> taken;
    };
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    Shared* shared = new (memory) Shared{};
    constexpr int processes = 4, rounds = 100;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(60);
            RLockFile lock;
            for (int round = 0; round < rounds;) {
                const RLockFile::Take t = lock.take(path);
                if (t == RLockFile::Take::Failed)
                    ::_exit(2);
                if (t != RLockFile::Take::Taken)
                    continue;
                const int now = shared->holders.fetch_add(1) + 1;
                for (int seen = shared->most.load(); now > seen && !shared->most.compare_exchange_weak(seen, now);)
                    ;
                // Held for a moment, so that the others are between their open and their
                // flock when it is given back.
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
                while (std::chrono::steady_clock::now() < until)
                    ;
                shared->holders.fetch_sub(1);
                shared->taken.fetch_add(1);
                lock.release();
                ++round;
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
    EXPECT_EQ(shared->taken.load(), processes * rounds);
    EXPECT_EQ(shared->most.load(), 1);
    EXPECT_FALSE(exists(path));
    ::munmap(memory, sizeof(Shared));
}

// Every take sweeps the lock folder, locking each unheld file for a moment before it removes
// it. A take or a check that meets a file in that moment must not take the sweep for a holder:
// it refused a document being opened, or said a run was going on, while another MORV saved.
// The other process here does to this test's file, without a pause, what a sweep does to each
// file (a sweep of the whole folder would disturb the other tests' files), with a pause as short as
// another MORV's takes could leave.
TEST(LockFile, AnotherProcessSweepingIsNoHolder)
{
    const std::string path = testLockPath("swept");
    const pid_t sweeper = ::fork();
    if (sweeper == 0) {
        ::alarm(60);
        for (;;) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (fd < 0)
                continue;
            struct stat st, now;
            if (::fstat(fd, &st) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0
                && ::lstat(path.c_str(), &now) == 0 && st.st_dev == now.st_dev
                && st.st_ino == now.st_ino)
                ::unlink(path.c_str());
            ::close(fd);
            ::usleep(20);
        }
    }
    int refused = 0, held = 0;
    for (int round = 0; round < 500; ++round) {
        RLockFile lock;
        if (lock.take(path) != RLockFile::Take::Taken)
            ++refused;
        lock.release();
        // A file without a holder, as a crashed holder leaves it, while the sweep removes it.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
        if (RLockFile::isHeld(path))
            ++held;
    }
    ::kill(sweeper, SIGKILL);
    ::waitpid(sweeper, nullptr, 0);
    ::unlink(path.c_str());
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(held, 0);
}

// A lock file that cannot be opened is a failure with its reason, not a refusal by a holder.
TEST(LockFile, ALockThatCannotBeOpenedFailsWithTheReason)
{
    const std::string path = testLockPath("emfile");
    EXPECT_EQ(inForkedChild([] { return failSyscalls(EMFILE, {__NR_openat}); },
                            "not prepared",
                            [&] {
                                RLockFile lock;
                                const RLockFile::Take t = lock.take(path);
                                return std::string(t == RLockFile::Take::Failed ? "failed " : "other ")
                                       + std::to_string(lock.error());
                            }),
              "failed " + std::to_string(EMFILE));
    // A folder in its place is no lock file either.
    const std::string folder = testLockPath("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    RLockFile lock;
    EXPECT_EQ(lock.take(folder), RLockFile::Take::Failed);
    ::rmdir(folder.c_str());
}
