// The hold on the open document file.
#include "document/RExcrusiveAccess.h"
#include "document/RMORVDocument.h"
#include "tests/common/WriteFaults.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <csignal>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct LockTest : ::testing::Test {
    QTemporaryDir dir;
    QString file;
    void SetUp() override
    {
        file = dir.filePath("doc.MV3");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("$MORV 03010000\r\n");
    }
};

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lock of the document file now at `path` (the hold names it by device and inode).
std::string lockOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    char name[64];
    std::snprintf(name, sizeof name, "morv-doc-%llx-%llx.lock",
                  static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
    return name;
}

// Its file in the first lock folder.
std::string lockFileOf(const QString& path)
{
    return RLockFile::folders().front() + "/" + lockOf(path);
}

// What a check or a save says of a document another holder of this user's has.
QString heldElsewhere(const QString& file)
{
    return QString::fromStdString("held by another program; the document's lock " + lockFileOf(file)
                                  + " belongs to user " + ::getpwuid(::geteuid())->pw_name);
}

// Runs `probe` in a child process and gives its exit status.
template <typename F>
int inChild(F probe)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(probe());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}

TEST_F(LockTest, MissingFileIsFreeButCannotBeHeld)
{
    RExcrusiveAccess lock;
    const QString missing = dir.filePath("none.MV3");
    EXPECT_TRUE(RExcrusiveAccess::CheckFile(missing));
    EXPECT_EQ(lock.CatchFile(missing), 2);
    EXPECT_TRUE(lock.GetOwnFileName().isEmpty());
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(LockTest, HeldFileIsNotFreeAndASecondHoldIsRefused)
{
    RExcrusiveAccess lock;
    EXPECT_TRUE(RExcrusiveAccess::CheckFile(file));
    ASSERT_EQ(lock.CatchFile(file), 0);
    EXPECT_EQ(lock.GetOwnFileName(), file);
    QString reason;
    EXPECT_FALSE(RExcrusiveAccess::CheckFile(file, &reason));
    EXPECT_EQ(reason, "held by this program");
    // The same object holds one file at most, even when asked for another.
    const QString other = dir.filePath("other.MV3");
    QFile(other).open(QIODevice::WriteOnly);
    EXPECT_EQ(lock.CatchFile(other), 1);
    EXPECT_EQ(lock.GetOwnFileName(), file);
    RExcrusiveAccess second;
    EXPECT_EQ(second.CatchFile(file), 2);
    EXPECT_TRUE(second.GetOwnFileName().isEmpty());

    lock.ReleaseOwnFile();
    lock.ReleaseOwnFile();
    EXPECT_TRUE(lock.GetOwnFileName().isEmpty());
    EXPECT_TRUE(RExcrusiveAccess::CheckFile(file));
    EXPECT_EQ(second.CatchFile(file), 0);
}

TEST_F(LockTest, HoldWorksAcrossProcesses)
{
    RExcrusiveAccess lock;
    ASSERT_EQ(lock.CatchFile(file), 0);
    EXPECT_EQ(inChild([&] {
                  RExcrusiveAccess child;
                  return RExcrusiveAccess::CheckFile(file) ? 10 : child.CatchFile(file);
              }),
              2);
    lock.ReleaseOwnFile();

    // The other way round: the child holds the file until told to let go.
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        RExcrusiveAccess child;
        const char held = child.CatchFile(file) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        char c;
        (void)!::read(go[0], &c, 1);
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    QString reason;
    EXPECT_FALSE(RExcrusiveAccess::CheckFile(file, &reason));
    EXPECT_EQ(reason, heldElsewhere(file));
    EXPECT_EQ(lock.CatchFile(file), 2);
    (void)!::write(go[1], "x", 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A hold ends with its process.
    EXPECT_EQ(lock.CatchFile(file), 0);
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
}

// True when the file system and the owner of `file` allow leases, without which only the
// flock can tell anything.
bool leasesWork(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool leases = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return leases;
}

// A shell that keeps `file` open with the redirection (`3<` reads, `3>>` writes) until its
// standard input is closed.
struct OtherProgram {
    QProcess shell;
    OtherProgram(const QString& file, const char* redirect)
    {
        shell.start("/bin/sh", {"-c", QString("exec %1\"$1\"; echo open; read line").arg(redirect),
                                "sh", file});
        EXPECT_TRUE(shell.waitForReadyRead(10000));
        EXPECT_EQ(shell.readLine().trimmed(), "open");
    }
    ~OtherProgram()
    {
        shell.closeWriteChannel();
        shell.waitForFinished(10000);
    }
};

// Another program that has the document open for writing (an editor, a shell's
// "exec 3>>doc.MV3") used to go unseen, and one that only read it (a pager, a backup) used to
// make the document be refused: only a writer keeps the document from being opened, and only
// while it has it open; the hold does not keep a later open waiting.
TEST_F(LockTest, OnlyAProgramWritingTheFileKeepsItFromBeingOpened)
{
    if (!leasesWork(file))
        GTEST_SKIP() << "no lease on " << dir.path().toStdString();
    {
        OtherProgram writer(file, "3>>");
        QString reason;
        EXPECT_FALSE(RExcrusiveAccess::CheckFile(file, &reason));
        EXPECT_EQ(reason, "held by another program");
    }
    EXPECT_TRUE(RExcrusiveAccess::CheckFile(file));

    OtherProgram reader(file, "3<");
    EXPECT_TRUE(RExcrusiveAccess::CheckFile(file));
    RExcrusiveAccess lock;
    ASSERT_EQ(lock.CatchFile(file), 0);
    // Held, the file still opens at once for another program.
    QProcess cat;
    cat.start("/bin/cat", {file});
    ASSERT_TRUE(cat.waitForFinished(2000));
    EXPECT_EQ(cat.readAllStandardOutput(), "$MORV 03010000\r\n");
}

// Saving the held document used to give the hold up for the write and to test the file with a
// write lease, which any reader refused: the save failed, and the document was left unheld, so
// a second instance could open it. Saving now replaces the file under a hold that never lapses,
// whoever reads it.
TEST_F(LockTest, SavingTheHeldDocumentKeepsItHeldWhileAnotherProgramReadsIt)
{
    RMORVDocument doc;
    ASSERT_EQ(doc.lock.CatchFile(file), 0);
    OtherProgram reader(file, "3<");
    for (int save = 1; save <= 2; ++save) {
        SCOPED_TRACE(save);
        doc.compiler->control->LMAX = 10 + save;
        ASSERT_EQ(doc.savefile(file), 0);
        EXPECT_EQ(readFile(file), doc.documentText());
        EXPECT_EQ(doc.lock.GetOwnFileName(), file);
        RExcrusiveAccess second;
        EXPECT_EQ(second.CatchFile(file), 2);
        EXPECT_FALSE(RExcrusiveAccess::CheckFile(file));
        EXPECT_EQ(inChild([&] {
                      RExcrusiveAccess other;
                      return other.CatchFile(file);
                  }),
                  2);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"doc.MV3"});
    doc.lock.ReleaseOwnFile();
    RExcrusiveAccess second;
    EXPECT_EQ(second.CatchFile(file), 0);
}

// A save that cannot be written whole keeps the old file and keeps holding it.
TEST_F(LockTest, AFailedSaveKeepsTheOldFileHeld)
{
    const QByteArray old = readFile(file);
    for (WriteFault fault : {WriteFault::HalfWay, WriteFault::AtClose}) {
        SCOPED_TRACE(faultName(fault));
        const std::string answer = inChildWithFault(fault, 1000, [&] {
            RMORVDocument doc;
            doc.symbolDefinition = QStringList(200, "a line of the symbol definitions");
            if (doc.lock.CatchFile(file) != 0)
                return std::string("not held");
            const int result = doc.savefile(file);
            RExcrusiveAccess second;
            return std::to_string(result) + (doc.lock.GetOwnFileName() == file ? " held" : " unheld")
                   + (second.CatchFile(file) == 2 ? " refused" : " taken");
        });
        EXPECT_EQ(answer, "1 held refused");
        EXPECT_EQ(readFile(file), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"doc.MV3"});
    }
}

// Save As writes the new file already held and gives the old one up only then; a save onto
// another file leaves the hold where it is.
TEST_F(LockTest, SaveAsMovesTheHoldToTheNewFile)
{
    RMORVDocument doc;
    ASSERT_EQ(doc.lock.CatchFile(file), 0);
    const QString copy = dir.filePath("copy.MV3");
    ASSERT_EQ(doc.savefile(copy, RMORVDocument::SaveHold::Take), 0);
    EXPECT_EQ(doc.lock.GetOwnFileName(), copy);
    RExcrusiveAccess second;
    EXPECT_EQ(second.CatchFile(copy), 2);
    EXPECT_EQ(second.CatchFile(file), 0);
    second.ReleaseOwnFile();

    const QString other = dir.filePath("other.MV3");
    ASSERT_EQ(doc.savefile(other), 0);
    EXPECT_EQ(doc.lock.GetOwnFileName(), copy);
    EXPECT_EQ(second.CatchFile(other), 0);
    // A file another holder has is not replaced.
    EXPECT_EQ(doc.savefile(other, RMORVDocument::SaveHold::Take), 1);
    EXPECT_EQ(doc.lock.GetOwnFileName(), copy);
}

// Running as root used to let read-only documents be held and written.
TEST_F(LockTest, ReadOnlyFileIsNotFreeEvenForRoot)
{
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    RExcrusiveAccess lock;
    QString reason;
    EXPECT_FALSE(RExcrusiveAccess::CheckFile(file, &reason));
    EXPECT_EQ(reason, "the file is read-only");
    EXPECT_EQ(lock.CatchFile(file), 2);
    EXPECT_TRUE(lock.GetOwnFileName().isEmpty());
    // A folder is no document either.
    EXPECT_EQ(lock.CatchFile(dir.path()), 2);
}

namespace {

// Another program that reads the document and keeps it so, with a lock of its own, until
// finish(): it tells whether the kernel asked it to give its lease back.
class Reader {
public:
    enum Kind { SharedFlock, ExclusiveFlock, ReadLease };
    Reader(const QString& file, Kind kind)
    {
        int ready[2], go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            static volatile sig_atomic_t asked = 0;
            struct sigaction note = {};
            note.sa_handler = [](int) { asked = 1; };
            ::sigaction(SIGIO, &note, nullptr);
            const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
            bool locked = fd >= 0;
            if (locked && kind == ReadLease)
                locked = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
            else if (locked)
                locked = ::flock(fd, kind == SharedFlock ? LOCK_SH : LOCK_EX) == 0;
            const char told = locked ? 'y' : 'n';
            (void)!::write(ready[1], &told, 1);
            char c;
            while (::read(go[0], &c, 1) < 0 && errno == EINTR) {
            }
            const bool kept = !asked && (kind != ReadLease || ::fcntl(fd, F_GETLEASE) == F_RDLCK);
            const char answer = kept ? 'k' : 'b';
            (void)!::write(ready[1], &answer, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        from_ = ready[0];
        to_ = go[1];
        char told = 0;
        locked_ = ::read(from_, &told, 1) == 1 && told == 'y';
    }
    ~Reader() { finish(); }
    bool locked() const { return locked_; }
    // Lets go; 'k' when the reader kept its lock (and lease) throughout, 'b' when it was broken.
    char finish()
    {
        if (pid_ <= 0)
            return 0;
        (void)!::write(to_, "x", 1);
        char answer = 0;
        if (::read(from_, &answer, 1) != 1)
            answer = 0;
        ::waitpid(pid_, nullptr, 0);
        ::close(from_);
        ::close(to_);
        pid_ = -1;
        return answer;
    }

private:
    pid_t pid_ = -1;
    int from_ = -1, to_ = -1;
    bool locked_ = false;
};

} // namespace

// A program that only read the document but held a shared flock or a read lease on it made a
// save onto it fail, made the document be refused as "already opened", and had its lease broken.
// Whatever lock a reader holds, the document now opens, is held and saves, and the reader keeps
// its lock and its lease.
TEST_F(LockTest, AReaderIsNeverRefusedWhateverLockItHolds)
{
    const std::pair<Reader::Kind, const char*> readers[] = {
        {Reader::SharedFlock, "shared flock"},
        {Reader::ExclusiveFlock, "exclusive flock"},
        {Reader::ReadLease, "read lease"},
    };
    for (const auto& [kind, name] : readers) {
        SCOPED_TRACE(name);
        if (kind == Reader::ReadLease && !leasesWork(file))
            continue;
        QString reason;
        {
            // A save onto the file while nobody holds it (morv_headless resave, Save As).
            Reader reader(file, kind);
            ASSERT_TRUE(reader.locked());
            RMORVDocument other;
            other.compiler->control->LMAX = 3;
            EXPECT_EQ(other.savefile(file, RMORVDocument::SaveHold::Keep, &reason), 0) << reason.toStdString();
            EXPECT_EQ(readFile(file), other.documentText());
            EXPECT_EQ(reader.finish(), 'k');
        }
        // Open (the check and the hold) and Save of the held document.
        Reader reader(file, kind);
        ASSERT_TRUE(reader.locked());
        EXPECT_TRUE(RExcrusiveAccess::CheckFile(file, &reason)) << reason.toStdString();
        RMORVDocument doc;
        ASSERT_EQ(doc.lock.CatchFile(file), 0);
        doc.compiler->control->LMAX = 4;
        EXPECT_EQ(doc.savefile(file, RMORVDocument::SaveHold::Keep, &reason), 0) << reason.toStdString();
        EXPECT_EQ(readFile(file), doc.documentText());
        EXPECT_EQ(doc.lock.GetOwnFileName(), file);
        RExcrusiveAccess second;
        EXPECT_EQ(second.CatchFile(file), 2);
        EXPECT_EQ(reader.finish(), 'k');
    }
}

// Save of a held document whose file or folder the user made read-only after opening it replaced
// the file. It now fails with the reason, leaves the file as it was and keeps it held.
TEST_F(LockTest, AHeldDocumentMadeReadOnlyIsNotWritten)
{
    const QByteArray old = readFile(file);
    const std::pair<QString, const char*> cases[] = {
        {file, "the file is read-only"},
        {dir.path(), "the folder is read-only"},
    };
    for (const auto& [madeReadOnly, expected] : cases) {
        SCOPED_TRACE(expected);
        RMORVDocument doc;
        ASSERT_EQ(doc.lock.CatchFile(file), 0);
        const QByteArray path = QFile::encodeName(madeReadOnly);
        struct stat st;
        ASSERT_EQ(::stat(path.constData(), &st), 0);
        ASSERT_EQ(::chmod(path.constData(), st.st_mode & 0555), 0);
        QString reason;
        EXPECT_EQ(doc.savefile(file, RMORVDocument::SaveHold::Take, &reason), 1);
        EXPECT_EQ(reason, expected);
        ASSERT_EQ(::chmod(path.constData(), st.st_mode & 07777), 0);
        EXPECT_EQ(readFile(file), old);
        EXPECT_EQ(doc.lock.GetOwnFileName(), file);
        RExcrusiveAccess second;
        EXPECT_EQ(second.CatchFile(file), 2);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.MV3"});
    }
}

// A held file the save cannot replace (another MORV's hold) is named in the reason.
TEST_F(LockTest, ASaveOntoAFileHeldElsewhereSaysSo)
{
    const QByteArray old = readFile(file);
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        RExcrusiveAccess child;
        const char held = child.CatchFile(file) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        char c;
        (void)!::read(go[0], &c, 1);
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    RMORVDocument doc;
    QString reason;
    EXPECT_EQ(doc.savefile(file, RMORVDocument::SaveHold::Keep, &reason), 1);
    EXPECT_EQ(reason, heldElsewhere(file));
    EXPECT_EQ(readFile(file), old);
    (void)!::write(go[1], "x", 1);
    ::waitpid(pid, nullptr, 0);
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
    EXPECT_EQ(doc.savefile(file, RMORVDocument::SaveHold::Keep, &reason), 0);
}

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// This user's lock files of documents on the device of `path`.
// A lock file at `path` that nobody holds. The inode of a replaced or removed file can go to a
// file of another test or program at once, and the lock named after it is then that one's.
bool leftBehind(const std::string& path)
{
    return exists(path) && !RLockFile::isHeld(path.substr(path.rfind('/') + 1));
}

std::set<std::string> documentLockFiles(const QString& path)
{
    struct stat st;
    std::set<std::string> names;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return names;
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "morv-doc-%llx-", static_cast<unsigned long long>(st.st_dev));
    const std::string folder = RLockFile::folders().front();
    for (const QString& name : QDir(QString::fromStdString(folder)).entryList(QDir::Files))
        if (name.startsWith(QLatin1String(prefix)))
            names.insert(folder + '/' + name.toStdString());
    return names;
}

} // namespace

// Holds and saves left a lock file for every version of the document they held (a save gives
// the document a new inode, and with it a new lock); now each goes when its hold ends.
TEST_F(LockTest, HoldsAndSavesLeaveNoLockFiles)
{
    std::vector<std::string> locks;
    {
        RMORVDocument doc;
        ASSERT_EQ(doc.lock.CatchFile(file), 0);
        for (int save = 0; save < 3; ++save) {
            locks.push_back(lockFileOf(file));
            EXPECT_TRUE(exists(locks.back()));
            doc.compiler->control->LMAX = 20 + save;
            ASSERT_EQ(doc.savefile(file), 0);
            EXPECT_FALSE(leftBehind(locks.back())) << "the lock of the replaced version stays";
        }
        locks.push_back(lockFileOf(file));
        const QString copy = dir.filePath("copy.MV3");
        ASSERT_EQ(doc.savefile(copy, RMORVDocument::SaveHold::Take), 0);
        locks.push_back(lockFileOf(copy));
    }
    for (const std::string& lock : locks)
        EXPECT_FALSE(leftBehind(lock)) << lock;
}

// MORV killed in the middle of a save, just before the new file takes the name: the lock of
// the document it held and the lock it took for the new file stayed for ever. The next hold of
// the document reuses the first and removes the other, and lets go of both.
TEST_F(LockTest, AKilledSaveLeavesNoLockFileBehindTheNextHold)
{
    const std::set<std::string> before = documentLockFiles(file);
    const std::string answer = inForkedChild(
        [] { return true; }, "",
        [&] {
            RMORVDocument doc;
            if (doc.lock.CatchFile(file) != 0)
                return std::string("not held");
            if (!killOnSyscalls({__NR_rename, __NR_renameat, __NR_renameat2}))
                return std::string("no filter");
            doc.savefile(file);
            return std::string("not killed");
        });
    ASSERT_EQ(answer, "ended by signal " + std::to_string(SIGSYS));
    // What the killed save left: lock files nobody holds of the files in the document's folder
    // (the document and the new file the save was writing). Other tests and programs make and
    // drop lock files on this device meanwhile; theirs are not this save's. A hold taken
    // elsewhere on the machine in between sweeps unheld lock files, so ours may be gone already.
    std::set<std::string> ours;
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
        ours.insert(lockFileOf(dir.filePath(name)));
    EXPECT_EQ(ours.size(), 2u) << "the document and the new file the save was writing";
    std::set<std::string> left;
    for (const std::string& name : documentLockFiles(file))
        if (!before.count(name) && ours.count(name) && leftBehind(name))
            left.insert(name);
    RExcrusiveAccess next;
    ASSERT_EQ(next.CatchFile(file), 0);
    for (const std::string& name : left)
        EXPECT_EQ(exists(name), name == lockFileOf(file)) << name;
    next.ReleaseOwnFile();
    for (const std::string& name : ours)
        EXPECT_FALSE(exists(name)) << name;
}

// A file in the way of the document's lock (here a hard link to a private file of the user's,
// as another user can plant one) made the document be held without a lock, silently; a take
// also gave the file mode 0644. The document is now refused, with the file and its owner named,
// and the file is left as it was.
TEST_F(LockTest, AFileInTheWayOfTheLockIsNamedAndLeftAlone)
{
    const std::vector<std::string> before = RLockFile::folders();
    const std::string folder = dir.path().toStdString() + "/locks";
    ASSERT_EQ(::mkdir(folder.c_str(), 01777), 0);
    RLockFile::useFolders({folder});
    const std::string secret = dir.path().toStdString() + "/secret";
    const int fd = ::open(secret.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string planted = folder + "/" + lockOf(file);
    ASSERT_EQ(::link(secret.c_str(), planted.c_str()), 0);
    const QString expected = QString::fromStdString(
        "cannot open the document's lock: it has 2 links; the document's lock " + planted + " belongs to user "
        + ::getpwuid(::geteuid())->pw_name);
    QString reason;
    EXPECT_FALSE(RExcrusiveAccess::CheckFile(file, &reason));
    EXPECT_EQ(reason, expected);
    RMORVDocument doc;
    EXPECT_EQ(doc.lock.CatchFile(file), 2);
    EXPECT_EQ(doc.savefile(file, RMORVDocument::SaveHold::Take, &reason), 1);
    EXPECT_EQ(reason, expected);
    struct stat st;
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_nlink, 2u);
    // Gone, the document is held again.
    ASSERT_EQ(::unlink(planted.c_str()), 0);
    EXPECT_EQ(doc.lock.CatchFile(file), 0);
    doc.lock.ReleaseOwnFile();
    RLockFile::useFolders(before);
}

// Another program of the user's that locks the document's lock file: a save refused for a
// shared flock said only "held by another program", and the check before opening saw no shared
// flock at all, so the desktop program opened the document without holding it; a write lock on
// the lock file's first byte made the hold and the save wait for ever. The check, the hold and
// the save now each refuse at once, naming the lock file and its owner.
TEST_F(LockTest, AnotherProgramsLockOnTheLockFileIsNamedByTheCheckTheHoldAndTheSave)
{
    const std::vector<std::string> before = RLockFile::folders();
    const std::string folder = dir.path().toStdString() + "/locks";
    ASSERT_EQ(::mkdir(folder.c_str(), 01777), 0);
    RLockFile::useFolders({folder});
    const std::string lockFile = folder + "/" + lockOf(file);
    struct Case {
        const char* what;
        int access;
        int command; // a flock when 0
        short type;  // LOCK_SH or LOCK_EX for a flock
    };
    const Case cases[] = {
        {"a shared flock", O_RDONLY, 0, LOCK_SH},
        {"an exclusive flock", O_RDONLY, 0, LOCK_EX},
        {"a process's write lock on the first byte", O_RDWR, F_SETLK, F_WRLCK},
        {"a process's read lock on the first byte", O_RDONLY, F_SETLK, F_RDLCK},
    };
    const QByteArray old = readFile(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int made = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(made, 0);
        ::close(made);
        int ready[2], go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            ::alarm(60);
            const int fd = ::open(lockFile.c_str(), c.access | O_CLOEXEC);
            struct flock range = {};
            range.l_type = c.type;
            range.l_whence = SEEK_SET;
            range.l_len = 1;
            const bool locked = fd >= 0 && (c.command == 0 ? ::flock(fd, c.type) == 0 : ::fcntl(fd, c.command, &range) == 0);
            (void)!::write(ready[1], locked ? "y" : "n", 1);
            char x;
            (void)!::read(go[0], &x, 1);
            ::_exit(0);
        }
        char answer = 0;
        ASSERT_EQ(::read(ready[0], &answer, 1), 1);
        EXPECT_EQ(answer, 'y');
        // Within a bound: a hold or a save that waits ends with the alarm.
        const std::string seen = inForkedChild(
            [] { return true; }, "",
            [&] {
                QString check, caught, saved;
                const bool free = RExcrusiveAccess::CheckFile(file, &check);
                RMORVDocument doc;
                const int hold = doc.lock.CatchFile(file, &caught);
                const int save = doc.savefile(file, RMORVDocument::SaveHold::Take, &saved);
                return (QString::number(free) + " " + QString::number(hold) + " " + QString::number(save) + "\n"
                        + check + "\n" + caught + "\n" + saved)
                    .toStdString();
            },
            10);
        (void)!::write(go[1], "x", 1);
        ::waitpid(holder, nullptr, 0);
        for (int end : {ready[0], ready[1], go[0], go[1]})
            ::close(end);
        const QString named = heldElsewhere(file);
        EXPECT_EQ(seen, ("0 2 1\n" + named + "\n" + named + "\n" + named).toStdString());
        EXPECT_EQ(readFile(file), old);
        ::unlink(lockFile.c_str());
    }
    RLockFile::useFolders(before);
}
