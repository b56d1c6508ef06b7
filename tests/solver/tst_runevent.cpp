// The run event: manual-reset signal and the run lock that refuses a second holder.
#include "solver/RunEvent.h"
#include "SolverTestSupport.h"
#include "tests/common/ForkedChild.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TEST(RunEvent, NameIsThePathWithSlashesUpperCased)
{
    EXPECT_EQ(RunEvent::eventName("c:\\Work\\doc.mvat$"), "C:/WORK/DOC.MVAT$");
}

namespace {

// The run lock's file of a data file in the first lock folder (/run/lock, where it can be made).
std::string lockFilePath(const std::string& dataFile)
{
    return RLockFile::folders().front() + "/" + RunEvent::lockName(dataFile);
}

std::string userName(uid_t uid)
{
    const struct passwd* entry = ::getpwuid(uid);
    return entry ? entry->pw_name : std::to_string(uid);
}

} // namespace

// The lock was keyed by the path with "." and ".." resolved but links not: two runs of one
// document, through its folder and through a link to it, both ran and the committed result and
// log were lost. The key is the folder itself (device and inode) and the file's event name.
TEST(RunEvent, EveryPathToTheSameDataFileMeetsAtOneLock)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    ASSERT_EQ(::mkdir((root + "/a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "/b").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("a", (root + "/link").c_str()), 0);
    const std::string data = root + "/a/doc.MVAT$";
    struct Case {
        const char* path;
        bool same;
    };
    const Case cases[] = {
        {"/link/doc.MVAT$", true},            // through a link to the folder
        {"/b/../a/doc.MVAT$", true},          // another spelling
        {"/a/DOC.mvat$", true},               // the event name is upper-cased
        {"/a/other.MVAT$", false},            // another document in the folder
        {"/b/doc.MVAT$", false},              // the same name in another folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string other = root + c.path;
        EXPECT_EQ(RunEvent::lockName(other) == RunEvent::lockName(data), c.same);
        RunEvent first(data);
        ASSERT_TRUE(first.acquire());
        RunEvent second(other);
        EXPECT_EQ(second.acquire(), !c.same);
        if (c.same) {
            EXPECT_EQ(second.acquireError(), 0);
            EXPECT_EQ(second.refusalText(), "Already in execution ? (the run's lock " + lockFilePath(data)
                                                + " belongs to user " + userName(::geteuid()) + ")");
        }
    }
    // A rename of the folder keeps its lock: a run that goes on there keeps its files.
    RunEvent running(data);
    ASSERT_TRUE(running.acquire());
    ASSERT_EQ(::rename((root + "/a").c_str(), (root + "/c").c_str()), 0);
    RunEvent afterRename(root + "/c/doc.MVAT$");
    EXPECT_FALSE(afterRename.acquire());
}

// A lock that cannot be opened refused the run as "Already in execution ?"; it says why now.
TEST(RunEvent, ALockThatCannotBeHadSaysWhy)
{
    QTemporaryDir dir;
    const std::string data = dir.path().toStdString() + "/doc.MVAT$";
    EXPECT_EQ(inForkedChild([] { return failSyscalls(EMFILE, {__NR_openat}); }, "not prepared",
                            [&] {
                                RunEvent event(data);
                                return event.acquire() ? std::string("acquired") : event.refusalText();
                            }),
              "cannot open the run lock: Too many open files");
    RunEvent missing(dir.path().toStdString() + "/gone/doc.MVAT$");
    EXPECT_FALSE(missing.acquire());
    EXPECT_EQ(missing.refusalText(), "cannot open the run lock: No such file or directory");
}

// Every run left its lock file behind: 31,493 of them on one machine after a day.
TEST(RunEvent, TheLockFileGoesWithTheLock)
{
    QTemporaryDir dir;
    const std::string data = dir.path().toStdString() + "/doc.MVAT$";
    struct stat st;
    for (int run = 0; run < 3; ++run) {
        RunEvent event(data);
        ASSERT_TRUE(event.acquire());
        EXPECT_EQ(::lstat(lockFilePath(data).c_str(), &st), 0);
    }
    for (const std::string& folder : RLockFile::folders())
        EXPECT_NE(::lstat((folder + "/" + RunEvent::lockName(data)).c_str(), &st), 0) << folder;
}

TEST(RunEvent, SecondHolderIsRefusedUntilReleased)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/doc.MVAT$";
    RunEvent first(path);
    ASSERT_TRUE(first.acquire());
    {
        RunEvent second(path);
        EXPECT_FALSE(second.acquire());
        EXPECT_FALSE(second.held());
    }
    // Another process is refused too (flock on the same lock file).
    QProcess flockProbe;
    flockProbe.start("flock", {"-n", QString::fromStdString(lockFilePath(path)), "true"});
    if (flockProbe.waitForFinished(10000) && flockProbe.exitStatus() == QProcess::NormalExit) {
        EXPECT_NE(flockProbe.exitCode(), 0);
    }
    first.release();
    RunEvent third(path);
    EXPECT_TRUE(third.acquire());
}

namespace {
enum class LockTry { Taken, Refused, NoOtherUser };

// Tries the run lock of `path` as another user (nobody) when this test runs as root, else as
// ourselves.
LockTry acquireAsAnotherUser(const std::string& path)
{
    if (::geteuid() != 0) {
        RunEvent ev(path);
        return ev.acquire() ? LockTry::Taken : LockTry::Refused;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        RunEvent ev(path);
        const bool acquired = ev.acquire();
        ev.release(); // (no lock files left behind by the other user)
        ::_exit(acquired ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 2)
        return LockTry::NoOtherUser;
    return WEXITSTATUS(status) == 0 ? LockTry::Taken : LockTry::Refused;
}

} // namespace

// A lock file left by another user is one we may not write (nor remove, in the sticky lock
// folder); it must still lock, not refuse every later run of the document.
TEST(RunEvent, LockFileWeCannotWriteStillLocks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ::chmod(dir.path().toLocal8Bit().constData(), 0777);

    const std::string path = dir.path().toStdString() + "/doc.MVAT$";
    const std::string lockPath = lockFilePath(path);
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0444);
    ASSERT_GE(fd, 0);
    ::fchmod(fd, 0444);
    ::close(fd);

    const LockTry first = acquireAsAnotherUser(path);
    if (first == LockTry::NoOtherUser)
        GTEST_SKIP() << "cannot switch to another user here";
    EXPECT_EQ(first, LockTry::Taken);
    {
        RunEvent holder(path);
        ASSERT_TRUE(holder.acquire());
        EXPECT_EQ(acquireAsAnotherUser(path), LockTry::Refused);
    }
    EXPECT_EQ(acquireAsAnotherUser(path), LockTry::Taken);
}

// Another local user's empty file (mode 0600) under the run's lock name made every run of the
// document fail with "cannot open the run lock: Permission denied", naming neither the file nor
// its owner, who alone (or root) can remove it from the sticky lock folder. A readable file of
// theirs that they lock made every run wait for ever (a write lock on its first byte), or was
// refused without its owner in the check (a shared flock). Each run is refused at once now, with
// the file and its owner named.
TEST(RunEvent, AnotherUsersFileInTheWayIsNamedWithItsOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    constexpr uid_t squatter = 65533, user = 65534;
    const auto become = [](uid_t uid) {
        return ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
    };
    struct Case {
        const char* what;
        mode_t mode;
        int access; // of the squatter's descriptor; -1: none is held
        std::function<bool(int)> lock;
        const char* refusal;
    };
    const auto recordLock = [](int fd, int command, short type) {
        struct flock range = {};
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_len = 1;
        return ::fcntl(fd, command, &range) == 0;
    };
    const Case cases[] = {
        {"an unreadable file", 0600, -1, {}, "cannot open the run lock: Permission denied; "},
        {"a shared flock", 0644, O_RDONLY, [](int fd) { return ::flock(fd, LOCK_SH) == 0; },
         "Already in execution ? ("},
        {"a process's write lock on the first byte", 0644, O_RDWR,
         [&](int fd) { return recordLock(fd, F_SETLK, F_WRLCK); }, "Already in execution ? ("},
        {"an open file's write lock on the first byte", 0644, O_RDWR,
         [&](int fd) { return recordLock(fd, F_OFD_SETLK, F_WRLCK); }, "Already in execution ? ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // (a name whose lock no other test or program has at the moment)
        std::string data, lockPath;
        int fd = -1;
        for (int n = 0; fd < 0 && n < 100; ++n) {
            data = dir.path().toStdString() + "/doc" + std::to_string(n) + ".MVAT$";
            lockPath = lockFilePath(data);
            fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        }
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fchown(fd, squatter, squatter), 0);
        ASSERT_EQ(::fchmod(fd, c.mode), 0);
        ::close(fd);
        // The squatter's lock, held in a child of theirs until the run was tried.
        int ready[2], go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t holder = c.access < 0 ? -1 : ::fork();
        if (holder == 0) {
            ::alarm(60);
            int locked = -1;
            const char answer = become(squatter) && (locked = ::open(lockPath.c_str(), c.access)) >= 0
                                        && c.lock(locked)
                                    ? 'y'
                                    : 'n';
            (void)!::write(ready[1], &answer, 1);
            char x;
            (void)!::read(go[0], &x, 1);
            ::_exit(0);
        }
        char answer = 'y';
        if (holder > 0)
            ASSERT_EQ(::read(ready[0], &answer, 1), 1);
        EXPECT_EQ(answer, 'y');
        // Within a bound: a run that waits ends with the alarm.
        const std::string refusal = inForkedChild(
            [&] { return become(user); }, "no other user",
            [&] {
                RunEvent event(data);
                return event.acquire() ? std::string("acquired") : event.refusalText();
            },
            10);
        if (holder > 0) {
            (void)!::write(go[1], "x", 1);
            ::waitpid(holder, nullptr, 0);
        }
        for (int end : {ready[0], ready[1], go[0], go[1]})
            ::close(end);
        ::unlink(lockPath.c_str());
        const std::string named = "the run's lock " + lockPath + " belongs to user " + userName(squatter)
                                  + ": they or root can remove it";
        EXPECT_EQ(refusal, c.refusal + named + (c.access < 0 ? "" : ")"));
    }
}

TEST(RunEvent, ManualResetSignalWakesWaiterAndStaysSet)
{
    RunEvent ev("/tmp/morv-event-test.MVAT$");
    EXPECT_FALSE(ev.waitFor(std::chrono::milliseconds(1)));
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        ev.wait();
        woke = true;
    });
    ev.set();
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_TRUE(ev.isSet()); // manual reset: still set after a waiter passed
    ev.wait();
    ev.reset();
    EXPECT_FALSE(ev.isSet());
}
