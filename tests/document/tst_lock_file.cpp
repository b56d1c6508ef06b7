// Lock files held with flock. Every run left its lock file in the temporary folder for ever
// (tens of thousands after a day of runs), and a killed save left one in the lock folder. They
// go now when the hold ends; one left by a process that died is reused or removed by the next
// take, and removing them must never let two holders in at once, nor pass for a holder.
//
// Each test works in lock folders of its own, so that the sweeps it makes and waits for touch no
// other test's files and no other program's.
#include "document/RLockFile.h"
#include "tests/common/ForkedChild.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string readAll(int fd)
{
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, off_t(text.size()))) > 0;)
        text.append(buffer, std::size_t(n));
    return text;
}

void writeFile(const std::string& path, const char* text, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, text, std::strlen(text)), ssize_t(std::strlen(text)));
    ASSERT_EQ(::fchmod(fd, mode), 0);
    ::close(fd);
}

std::string userName(uid_t uid)
{
    const struct passwd* entry = ::getpwuid(uid);
    return entry ? entry->pw_name : std::to_string(uid);
}

// Two lock folders of the test's own, in the order /run/lock and /tmp are used, world-writable
// and sticky like those; the folders in use again afterwards.
struct LockFolders : ::testing::Test {
    QTemporaryDir dir;
    std::string first, second;
    std::vector<std::string> before;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Other users of the tests below must reach the folders.
        ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
        first = dir.path().toStdString() + "/lock";
        second = dir.path().toStdString() + "/tmp";
        for (const std::string& folder : {first, second}) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
        }
        before = RLockFile::folders();
        RLockFile::useFolders({first, second});
    }
    void TearDown() override { RLockFile::useFolders(before); }

    std::string inFirst(const std::string& name) const { return first + "/" + name; }
    std::string inSecond(const std::string& name) const { return second + "/" + name; }
};

// Makes this process the user `uid` (with that number as its group); true when it is so.
bool becomeUser(uid_t uid)
{
    return ::geteuid() == uid || (::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0);
}

// Runs `work` in a forked child as the user `uid`; "no other user" where this process may not
// switch (it is not root).
std::string asUser(uid_t uid, const std::function<std::string()>& work)
{
    return inForkedChild([uid] { return becomeUser(uid); }, "no other user", work, 60);
}

// Two users other than root for the tests that need them, when this test runs as root.
constexpr uid_t kUserA = 65534, kUserB = 65533;

const char* takeText(RLockFile::Take t)
{
    return t == RLockFile::Take::Taken ? "taken" : t == RLockFile::Take::Held ? "held" : "failed";
}

const char* stateText(RLockFile::State s)
{
    return s == RLockFile::State::Free ? "free" : s == RLockFile::State::Held ? "held" : "blocked";
}

// Another process, of the user `uid`, that holds what `hold` takes (a lock, a flock: whatever
// it leaves open) until this object goes; `letGo` then runs before the process ends.
class Holding {
public:
    Holding(uid_t uid, const std::function<bool()>& hold, const std::function<void()>& letGo = {})
    {
        if (::pipe(ready_) != 0 || ::pipe(go_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::alarm(60);
            const char answer = becomeUser(uid) && hold() ? 'y' : 'n';
            (void)!::write(ready_[1], &answer, 1);
            char c;
            (void)!::read(go_[0], &c, 1);
            if (letGo)
                letGo();
            ::_exit(0);
        }
        char answer = 0;
        holds_ = ::read(ready_[0], &answer, 1) == 1 && answer == 'y';
    }
    ~Holding()
    {
        if (pid_ > 0) {
            (void)!::write(go_[1], "x", 1);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {ready_[0], ready_[1], go_[0], go_[1]})
            ::close(fd);
    }
    bool holds() const { return holds_; }

private:
    int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool holds_ = false;
};

// Holds the lock `name` in another process of the user `uid`.
Holding holdingLock(const std::string& name, uid_t uid)
{
    static RLockFile lock; // the child's
    return Holding(
        uid, [name] { return lock.take(name) == RLockFile::Take::Taken; }, [] { lock.release(); });
}

} // namespace

TEST_F(LockFolders, OneHolderAtATimeAndNoFileAfterIt)
{
    const std::string name = "morv-run-one.lock";
    RLockFile first;
    ASSERT_EQ(first.take(name), RLockFile::Take::Taken);
    EXPECT_TRUE(exists(inFirst(name)));
    EXPECT_TRUE(exists(inSecond(name)));
    EXPECT_TRUE(RLockFile::isHeld(name));
    // A second object in this process is refused like another process.
    RLockFile second;
    EXPECT_EQ(second.take(name), RLockFile::Take::Held);
    EXPECT_EQ(second.found().path, inFirst(name));
    EXPECT_EQ(inForkedChild([] { return true; }, "", [&] {
                  RLockFile child;
                  return std::string(takeText(child.take(name)));
              }),
              "held");
    first.release();
    EXPECT_FALSE(exists(inFirst(name)));
    EXPECT_FALSE(exists(inSecond(name)));
    EXPECT_FALSE(RLockFile::isHeld(name));
    EXPECT_EQ(second.take(name), RLockFile::Take::Taken);
    // A lock moved to another object is let go by that one.
    RLockFile moved = std::move(second);
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(moved.held());
    moved.release();
    EXPECT_FALSE(exists(inFirst(name)));
}

// A process that dies holding a lock leaves its files. Its next holder reuses them and removes
// them when it lets go; a take of any other lock removes them as well.
TEST_F(LockFolders, AFileLeftByADeadHolderIsReusedOrRemoved)
{
    const std::string name = "morv-run-dead.lock";
    const std::string other = "morv-doc-other.lock";
    const auto dieHolding = [](const std::string& lock) {
        return inForkedChild([] { return true; }, "", [&] {
            RLockFile child;
            if (child.take(lock) != RLockFile::Take::Taken)
                return std::string("not taken");
            ::_exit(0); // no release: as a kill would leave it
        });
    };
    ASSERT_EQ(dieHolding(name), "");
    ASSERT_TRUE(exists(inFirst(name)) && exists(inSecond(name)));
    EXPECT_FALSE(RLockFile::isHeld(name));
    RLockFile next;
    ASSERT_EQ(next.take(name), RLockFile::Take::Taken);
    next.release();
    EXPECT_FALSE(exists(inFirst(name)) || exists(inSecond(name)));

    ASSERT_EQ(dieHolding(name), "");
    RLockFile unrelated;
    ASSERT_EQ(unrelated.take(other), RLockFile::Take::Taken);
    EXPECT_FALSE(exists(inFirst(name)) || exists(inSecond(name)));
    // A held one is never removed.
    RLockFile held;
    ASSERT_EQ(held.take(name), RLockFile::Take::Taken);
    EXPECT_EQ(RLockFile::removeStaleLockFiles(), 0);
    EXPECT_TRUE(exists(inFirst(name)) && exists(inSecond(name)));
    EXPECT_TRUE(exists(inFirst(other)) && exists(inSecond(other)));
    // A file others may write is none a take makes, and no sweep takes it (a take waits for the
    // guard of no such file); its next holder removes it.
    const std::string open = "morv-run-open.lock";
    writeFile(inFirst(open), "", 0666);
    EXPECT_EQ(RLockFile::removeStaleLockFiles(), 0);
    EXPECT_TRUE(exists(inFirst(open)));
    RLockFile opener;
    ASSERT_EQ(opener.take(open), RLockFile::Take::Taken);
    opener.release();
    EXPECT_FALSE(exists(inFirst(open)));
}

// The classic race of removing a flock'ed file: a taker that opened the file before its holder
// removed it, and locks it after, holds a lock on a file without a name while another one
// locks the new file under the name. The taker must see that and meet the new holder.
TEST_F(LockFolders, ALockOnAFileThatLostItsNameDoesNotCount)
{
    static RLockFile* holder = nullptr;
    static RLockFile* newcomer = nullptr;
    static const char* lockName = "morv-run-lost.lock";
    RLockFile h, n;
    holder = &h;
    newcomer = &n;
    ASSERT_EQ(h.take(lockName), RLockFile::Take::Taken);
    // Once the taker has opened the file: the holder lets go (removing it) and a newcomer takes
    // the new file under the name.
    RLockFile::betweenOpenAndLock = [] {
        RLockFile::betweenOpenAndLock = nullptr;
        holder->release();
        newcomer->take(lockName);
    };
    RLockFile taker;
    const RLockFile::Take t = taker.take(lockName);
    RLockFile::betweenOpenAndLock = nullptr;
    EXPECT_TRUE(n.held());
    EXPECT_EQ(t, RLockFile::Take::Held);
    EXPECT_FALSE(taker.held());
}

namespace {

// Sweeps the lock folders over and over in a forked child until killed.
pid_t startSweeping()
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(120);
        for (;;)
            RLockFile::removeStaleLockFiles();
    }
    return pid;
}

void stop(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace

// Several processes take and give back one lock as fast as they can, beside another process
// that sweeps the lock folders without a pause; at no moment may two of them hold it, and no
// file is left.
TEST_F(LockFolders, RemovingTheFileNeverLetsTwoHoldersIn)
{
    const std::string name = "morv-run-race.lock";
    struct Shared {
        std::atomic<int> holders;
        std::atomic<int> most;
        std::atomic<int> taken;
    };
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    Shared* shared = new (memory) Shared{};
    const pid_t sweeper = startSweeping();
    constexpr int processes = 4, rounds = 100;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(60);
            RLockFile lock;
            for (int round = 0; round < rounds;) {
                const RLockFile::Take t = lock.take(name);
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
    stop(sweeper);
    EXPECT_EQ(shared->taken.load(), processes * rounds);
    EXPECT_EQ(shared->most.load(), 1);
    EXPECT_FALSE(exists(inFirst(name)) || exists(inSecond(name)));
    ::munmap(memory, sizeof(Shared));
}

// Every take sweeps the lock folders, locking each unheld file before it removes it. A take or
// a check that met a file in that moment took the sweep for a holder: it refused a document
// being opened or run while another MORV saved, the more often the busier the machine. Here
// another process sweeps without a pause while a file without a holder keeps appearing under
// the name (as a killed holder leaves it); nothing may be refused, however the two interleave.
TEST_F(LockFolders, AnotherProcessSweepingIsNoHolder)
{
    const std::string name = "morv-run-swept.lock";
    const pid_t sweeper = startSweeping();
    int refused = 0, held = 0;
    for (int round = 0; round < 500; ++round) {
        RLockFile lock;
        if (lock.take(name) != RLockFile::Take::Taken)
            ++refused;
        lock.release();
        for (const std::string& path : {inFirst(name), inSecond(name)}) {
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
        if (RLockFile::check(name) != RLockFile::State::Free)
            ++held;
    }
    stop(sweeper);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(held, 0);
}

namespace {
int sweepReady[2], sweepGo[2];
bool sweepMet = false;
} // namespace

// The same, made to happen: another process's sweep is stopped between its lock on the file
// and the file's removal, for as long as it takes. A check says at once that nobody holds it,
// and a take waits for the sweep instead of counting it as a holder: the build before refused
// the take as held after looking ten times within 20 ms.
TEST_F(LockFolders, ASweepStoppedBeforeTheRemovalIsNoHolder)
{
    const std::string name = "morv-doc-stopped.lock";
    // What a killed holder leaves.
    writeFile(inFirst(name), "", 0644);
    ASSERT_EQ(::pipe(sweepReady), 0);
    ASSERT_EQ(::pipe(sweepGo), 0);
    const pid_t sweeper = ::fork();
    if (sweeper == 0) {
        ::alarm(60);
        RLockFile::duringSweep = [] {
            RLockFile::duringSweep = nullptr; // the first file only
            (void)!::write(sweepReady[1], "s", 1);
            char c;
            (void)!::read(sweepGo[0], &c, 1);
        };
        // (it may also remove a file the take has just made and not yet locked: the take then
        // makes another)
        ::_exit(RLockFile::removeStaleLockFiles() >= 1 ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(::read(sweepReady[0], &c, 1), 1);
    // The sweep holds its lock on the first file and has not removed it.
    EXPECT_EQ(RLockFile::check(name), RLockFile::State::Free);
    sweepMet = false;
    RLockFile::whenSweepMet = [] {
        sweepMet = true;
        (void)!::write(sweepGo[1], "g", 1);
    };
    RLockFile lock;
    const RLockFile::Take t = lock.take(name);
    RLockFile::whenSweepMet = nullptr;
    (void)!::write(sweepGo[1], "g", 1); // (a take that did not wait has not let it go on)
    int status = -1;
    ::waitpid(sweeper, &status, 0);
    EXPECT_TRUE(sweepMet) << "the take did not meet the sweep";
    EXPECT_EQ(t, RLockFile::Take::Taken) << takeText(t);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the sweep removed " << status;
    // The take holds new files under the names, which no sweep removes.
    EXPECT_TRUE(exists(inFirst(name)) && exists(inSecond(name)));
    EXPECT_EQ(RLockFile::removeStaleLockFiles(), 0);
    EXPECT_TRUE(RLockFile::isHeld(name));
    for (int fd : {sweepReady[0], sweepReady[1], sweepGo[0], sweepGo[1]})
        ::close(fd);
}

// A sweep may also meet a file a take has just made and not yet locked, and remove it: the take
// then makes another instead of failing.
TEST_F(LockFolders, AFileSweptBeforeTheTakeLocksItIsMadeAgain)
{
    const std::string name = "morv-run-early.lock";
    static int swept = 0;
    swept = 0;
    RLockFile::betweenOpenAndLock = [] {
        RLockFile::betweenOpenAndLock = nullptr; // once
        swept = RLockFile::removeStaleLockFiles();
    };
    RLockFile lock;
    const RLockFile::Take t = lock.take(name);
    RLockFile::betweenOpenAndLock = nullptr;
    EXPECT_EQ(t, RLockFile::Take::Taken) << takeText(t);
    EXPECT_EQ(swept, 1);
    EXPECT_TRUE(exists(inFirst(name)) && exists(inSecond(name)));
    EXPECT_EQ(RLockFile::check(name), RLockFile::State::Held);
}

// A lock file that cannot be opened is a failure with its reason, not a refusal by a holder.
TEST_F(LockFolders, ALockThatCannotBeOpenedFailsWithTheReason)
{
    const std::string name = "morv-run-emfile.lock";
    EXPECT_EQ(inForkedChild([] { return failSyscalls(EMFILE, {__NR_openat}); },
                            "not prepared",
                            [&] {
                                RLockFile lock;
                                const RLockFile::Take t = lock.take(name);
                                return std::string(takeText(t)) + " " + std::to_string(lock.error())
                                       + " [" + lock.found().path + "]";
                            }),
              "failed " + std::to_string(EMFILE) + " []");
}

// A take opened whatever stood under the lock name for writing and gave it mode 0644: with
// fs.protected_hardlinks=0, another user who hard-linked one of the user's private files there
// made the user's next run turn it world-readable. A file under the name that is not a plain lock
// file is now refused, named, and left as it is; the lock cannot be had until it is removed.
TEST_F(LockFolders, AFileUnderTheLockNameThatCannotServeIsRefusedAndLeftAlone)
{
    const std::string name = "morv-run-planted.lock";
    const std::string secret = dir.path().toStdString() + "/secret";
    writeFile(secret, "private", 0600);
    struct Case {
        const char* what;
        std::function<int(const std::string&)> plant;
        const char* reason;
    };
    const Case cases[] = {
        {"a hard link to a private file", [&](const std::string& at) { return ::link(secret.c_str(), at.c_str()); },
         "it has 2 links"},
        {"a symbolic link to it", [&](const std::string& at) { return ::symlink(secret.c_str(), at.c_str()); },
         "it is a symbolic link"},
        {"a folder", [](const std::string& at) { return ::mkdir(at.c_str(), 0700); }, "it is not a regular file"},
        {"a FIFO", [](const std::string& at) { return ::mkfifo(at.c_str(), 0600); }, "it is not a regular file"},
    };
    for (const Case& c : cases) {
        for (const std::string& at : {inFirst(name), inSecond(name)}) {
            SCOPED_TRACE(std::string(c.what) + " at " + at);
            struct stat before, after;
            ASSERT_EQ(c.plant(at), 0);
            ASSERT_EQ(::stat(secret.c_str(), &before), 0);
            RLockFile lock;
            EXPECT_EQ(lock.take(name), RLockFile::Take::Failed);
            EXPECT_FALSE(lock.held());
            EXPECT_EQ(lock.found().path, at);
            EXPECT_EQ(lock.found().reason, c.reason);
            EXPECT_EQ(lock.found().ownerText("the run's lock"),
                      "the run's lock " + at + " belongs to user " + userName(::geteuid()));
            RLockFile::Finding found;
            EXPECT_EQ(RLockFile::check(name, &found), RLockFile::State::Blocked);
            EXPECT_EQ(found.path, at);
            EXPECT_EQ(found.reason, c.reason);
            // Nothing taken is left behind, and the private file is as it was: its mode, its
            // text, and its change time (a chmod to the same mode would have moved it).
            EXPECT_FALSE(exists(at == inFirst(name) ? inSecond(name) : inFirst(name)));
            ASSERT_EQ(::stat(secret.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode & 07777, 0600u);
            EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
            EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
            const int fd = ::open(secret.c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_EQ(readAll(fd), "private");
            ::close(fd);
            // No sweep removes it either: it is no lock file of the program's.
            EXPECT_EQ(RLockFile::removeStaleLockFiles(), 0);
            EXPECT_TRUE(exists(at));
            ::unlink(at.c_str());
            ::rmdir(at.c_str());
            EXPECT_EQ(lock.take(name), RLockFile::Take::Taken);
        }
    }
}

// A lock file found under the name is locked as it is: never written, truncated or given
// another mode, even one of the user's own. Only a file the take made gets the mode that lets
// every user lock it, whatever the umask.
TEST_F(LockFolders, OnlyAFileTheTakeMadeGetsItsMode)
{
    const std::string name = "morv-run-mode.lock";
    writeFile(inFirst(name), "kept", 0600);
    struct stat before;
    ASSERT_EQ(::stat(inFirst(name).c_str(), &before), 0);
    const int look = ::open(inFirst(name).c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(inForkedChild([] { ::umask(077); return true; }, "", [&] {
                  RLockFile lock;
                  if (lock.take(name) != RLockFile::Take::Taken)
                      return std::string("not taken");
                  struct stat found, made;
                  if (::stat(inFirst(name).c_str(), &found) != 0 || ::stat(inSecond(name).c_str(), &made) != 0)
                      return std::string("no file");
                  char modes[64];
                  std::snprintf(modes, sizeof modes, "%o %o %s", unsigned(found.st_mode & 07777),
                                unsigned(made.st_mode & 07777),
                                found.st_ctim.tv_nsec == before.st_ctim.tv_nsec
                                        && found.st_ctim.tv_sec == before.st_ctim.tv_sec
                                    ? "unchanged"
                                    : "changed");
                  return std::string(modes);
              }),
              "600 644 unchanged");
    EXPECT_EQ(readAll(look), "kept");
    ::close(look);
}

namespace {

// The user of the tests of folders this process cannot write: root writes any folder whatever
// its mode, so a root test takes them as another user.
uid_t unprivilegedUser() { return ::geteuid() == 0 ? kUserA : ::geteuid(); }

} // namespace

// A read-only /run/lock (a bind mount, a container) refused every run: "cannot open the run
// lock: Read-only file system". A folder where the lock file cannot be made is done without now;
// but a take that could not write it still sees a holder's file there, and a holder that could
// write it holds the name in the other folder too, so the two never both hold.
TEST_F(LockFolders, AFolderThatCannotBeWrittenIsDoneWithout)
{
    const std::string name = "morv-run-readonly.lock";
    const auto takeAsOther = [&] {
        return asUser(unprivilegedUser(), [&] {
            RLockFile lock;
            const RLockFile::Take t = lock.take(name);
            return std::string(takeText(t)) + (exists(inFirst(name)) ? " first" : "")
                   + (exists(inSecond(name)) ? " second" : "") + " [" + lock.found().path + "]";
        });
    };
    {
        // A holder that could write both folders.
        RLockFile holder;
        ASSERT_EQ(holder.take(name), RLockFile::Take::Taken);
        ASSERT_EQ(::chmod(first.c_str(), 0555), 0);
        EXPECT_EQ(takeAsOther(), "held first second [" + inFirst(name) + "]");
        // (a user other than root may not remove a file from a folder it cannot write)
        ASSERT_EQ(::chmod(first.c_str(), 01777), 0);
        holder.release();
        ASSERT_EQ(::chmod(first.c_str(), 0555), 0);
    }
    EXPECT_EQ(takeAsOther(), "taken second []");
    {
        // A holder that could write the second folder only.
        const Holding holder = holdingLock(name, unprivilegedUser());
        ASSERT_TRUE(holder.holds());
        ASSERT_FALSE(exists(inFirst(name)));
        EXPECT_EQ(RLockFile::check(name), RLockFile::State::Held);
        RLockFile lock;
        EXPECT_EQ(lock.take(name), RLockFile::Take::Held);
        EXPECT_EQ(lock.found().path, inSecond(name));
        EXPECT_FALSE(exists(inFirst(name))) << "the refused take left its file";
    }
    // Nowhere to write: a failure with the reason, no holder named.
    ASSERT_EQ(::chmod(second.c_str(), 0555), 0);
    EXPECT_EQ(takeAsOther(), "failed []");
    for (const std::string& folder : {first, second})
        ::chmod(folder.c_str(), 01777);
}

// The same with a folder on a read-only mount, in a mount namespace of the test's own.
TEST_F(LockFolders, AFolderOnAReadOnlyMountIsDoneWithout)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a mount needs root";
    const std::string name = "morv-run-romount.lock";
    RLockFile holder;
    ASSERT_EQ(holder.take(name), RLockFile::Take::Taken);
    const std::string answer = inForkedChild(
        [this] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                   && ::mount(first.c_str(), first.c_str(), nullptr, MS_BIND, nullptr) == 0
                   && ::mount(nullptr, first.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        },
        "no mount",
        [&] {
            RLockFile lock;
            std::string seen = takeText(lock.take(name));
            seen += std::string(" ") + takeText(lock.take("morv-run-other.lock"));
            seen += exists(inFirst("morv-run-other.lock")) ? " first" : "";
            const int fd = ::open(inFirst("morv-run-new.lock").c_str(), O_RDWR | O_CREAT, 0644);
            return seen + (fd < 0 && errno == EROFS ? " read-only" : " writable");
        });
    if (answer == "no mount")
        GTEST_SKIP() << "no private mount namespace here";
    // Refused by the holder's file in the read-only folder; another lock taken in /tmp's stead.
    EXPECT_EQ(answer, "held taken read-only");
}

namespace {

// Another program's lock on an open lock file `fd`: a flock, a lock of the process (POSIX) or of
// the open file (OFD) on `length` bytes from `start` (0: to the end).
bool flockIt(int fd, int kind) { return ::flock(fd, kind) == 0; }

bool recordLock(int fd, int command, short type, off_t start, off_t length)
{
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    return ::fcntl(fd, command, &range) == 0;
}

// The locks another program may hold on a file under a lock name, with the access it opens the
// file for: none of them is the program's own, and every one refuses a take at once.
struct ForeignLock {
    const char* what;
    int access;
    std::function<bool(int)> lock;
    // The shape of a sweep's guard: on a file of the taker's own that nobody else may write, the
    // take waits for it as for a sweep.
    bool sweepShaped = false;
    // The shape of a taker's guard: on a file of the taker's own it is taken for another taker's
    // (which the take's flock refuses), so that two takers are never both refused.
    bool takerShaped = false;
};

const std::vector<ForeignLock>& foreignLocks()
{
    static const std::vector<ForeignLock> locks = {
        {"an exclusive flock", O_RDONLY, [](int fd) { return flockIt(fd, LOCK_EX); }},
        {"a shared flock", O_RDONLY, [](int fd) { return flockIt(fd, LOCK_SH); }},
        {"a process's write lock on the first byte", O_RDWR,
         [](int fd) { return recordLock(fd, F_SETLK, F_WRLCK, 0, 1); }},
        {"a process's read lock on the first byte", O_RDONLY,
         [](int fd) { return recordLock(fd, F_SETLK, F_RDLCK, 0, 1); }},
        {"a process's write lock on the whole file", O_RDWR,
         [](int fd) { return recordLock(fd, F_SETLK, F_WRLCK, 0, 0); }},
        {"an open file's write lock on the first byte", O_RDWR,
         [](int fd) { return recordLock(fd, F_OFD_SETLK, F_WRLCK, 0, 1); }, true},
        {"an open file's read lock on the first byte", O_RDONLY,
         [](int fd) { return recordLock(fd, F_OFD_SETLK, F_RDLCK, 0, 1); }, false, true},
        {"an open file's read lock beyond the first byte", O_RDONLY,
         [](int fd) { return recordLock(fd, F_OFD_SETLK, F_RDLCK, 1, 0); }},
    };
    return locks;
}

// Another process of the user `uid` that holds `lock` on the file at `path` until it goes.
Holding holdingForeignLock(uid_t uid, const std::string& path, const ForeignLock& lock)
{
    return Holding(uid, [&path, &lock] {
        const int fd = ::open(path.c_str(), lock.access | O_CLOEXEC);
        return fd >= 0 && lock.lock(fd);
    });
}

// A take within a bound: `take` runs in a forked child (as the user `uid`) that an alarm ends
// after 10 s ("ended by signal 14"); " at once" follows its answer when it took less than 2 s.
std::string takeWithin(uid_t uid, const std::function<std::string()>& take)
{
    return inForkedChild([uid] { return becomeUser(uid); }, "no other user",
                         [&take] {
                             const auto start = std::chrono::steady_clock::now();
                             const std::string answer = take();
                             const auto took = std::chrono::steady_clock::now() - start;
                             return answer + (took < std::chrono::seconds(2) ? " at once" : " slowly");
                         },
                         10);
}

} // namespace

// Another program that locks a lock file of the user's own, in any way the program itself never
// does, refuses a take at once and the check sees it: none of them is a sweep, which the take
// alone waits for. A file others may write is never one of a sweep's, whatever locks it.
TEST_F(LockFolders, AnotherProgramsLockOnALockFileRefusesATakeAtOnce)
{
    const std::string name = "morv-doc-foreign.lock";
    for (const std::string& path : {inFirst(name), inSecond(name)}) {
        for (const mode_t mode : {mode_t(0644), mode_t(0666)}) {
            for (const ForeignLock& lock : foreignLocks()) {
                if ((mode == 0644 && lock.sweepShaped) || lock.takerShaped)
                    continue;
                SCOPED_TRACE(std::string(lock.what) + " on " + path + " of mode " + std::to_string(mode));
                writeFile(path, "", mode);
                {
                    const Holding holder = holdingForeignLock(::geteuid(), path, lock);
                    ASSERT_TRUE(holder.holds());
                    EXPECT_EQ(takeWithin(::geteuid(), [&] {
                                  RLockFile taker;
                                  const RLockFile::Take t = taker.take(name);
                                  return std::string(takeText(t)) + " [" + taker.found().path + "] "
                                         + stateText(RLockFile::check(name));
                              }),
                              "held [" + path + "] held at once");
                    // The file is left as it was for its next holder.
                    EXPECT_TRUE(exists(path));
                }
                RLockFile lock2;
                EXPECT_EQ(lock2.take(name), RLockFile::Take::Taken);
                lock2.release();
                EXPECT_FALSE(exists(path));
            }
        }
    }
}

// Another local user could block a document for good: an empty file of theirs (mode 0600) under
// the run's lock name made every run fail with "Permission denied" until root removed it, and no
// message said which file or whose. A file of another user is locked through a read-only
// descriptor where it can be read; where not, or where they lock it in any way (a flock, shared
// or exclusive, a record lock of a process or of an open file: the last made every take wait for
// ever), the refusal comes at once and names it and its owner, and a check sees it too.
TEST_F(LockFolders, AnotherUsersFileIsLockedAsItIsOrNamedWithItsOwner)
{
    const std::string name = "morv-run-user.lock";
    const auto plant = [&](const std::string& path, mode_t mode) {
        return asUser(kUserB, [&] {
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
            return std::string(fd >= 0 && ::fchmod(fd, mode) == 0 ? "planted" : "not planted");
        });
    };
    if (plant(inFirst(name), 0644) == "no other user")
        GTEST_SKIP() << "needs root to act as other users";
    ASSERT_EQ(::unlink(inFirst(name).c_str()), 0);
    const auto take = [&] {
        return takeWithin(kUserA, [&] {
            RLockFile lock;
            const RLockFile::Take t = lock.take(name);
            lock.release();
            RLockFile::Finding found;
            const RLockFile::State state = RLockFile::check(name, &found);
            return std::string(takeText(t)) + ", " + stateText(state) + ": " + lock.found().reason + " / "
                   + (lock.found().path.empty() ? "" : lock.found().ownerText("the run's lock")) + " / "
                   + (found.path.empty() ? "" : found.ownerText("the run's lock"));
        });
    };
    for (const std::string& path : {inFirst(name), inSecond(name)}) {
        SCOPED_TRACE(path);
        const std::string named = "the run's lock " + path + " belongs to user " + userName(kUserB)
                                  + ": they or root can remove it";
        ASSERT_EQ(plant(path, 0644), "planted");
        // Readable: locked as it is, and left as it was (the sticky folder keeps it theirs).
        EXPECT_EQ(take(), "taken, free:  /  /  at once");
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kUserB);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        for (const ForeignLock& lock : foreignLocks()) {
            SCOPED_TRACE(lock.what);
            const Holding holder = holdingForeignLock(kUserB, path, lock);
            ASSERT_TRUE(holder.holds());
            EXPECT_EQ(take(), "held, held:  / " + named + " / " + named + " at once");
        }
        // Unreadable: refused, named, and left as it is.
        ASSERT_EQ(::unlink(path.c_str()), 0);
        ASSERT_EQ(plant(path, 0600), "planted");
        EXPECT_EQ(take(), "failed, blocked: Permission denied / " + named + " / " + named + " at once");
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, kUserB);
        ASSERT_EQ(::unlink(path.c_str()), 0);
    }
}
