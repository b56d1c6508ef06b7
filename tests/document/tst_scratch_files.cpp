// Scratch files beside a document: short names of the program's own, shared by the files of one
// document, and the removal of those a crash left behind, which must never take a file of the
// user's nor one that a writer still holds.
#include "document/RFileWrite.h"
#include "document/RMORVDocument.h"
#include "tests/common/WriteFaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

void touch(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
}

} // namespace

TEST(ScratchFiles, NamesAreShortAndSharedByTheFilesOfOneDocument)
{
    const std::string longName(251, 'x');
    for (const std::string& document :
         {std::string("/f/doc.MV3"), std::string("doc.MV3"), "/f/" + longName + ".MV3",
          std::string("/f/a.b.MV3"), std::string("/f/noextension")}) {
        SCOPED_TRACE(document);
        const std::string scratch = scratchPathBeside(document);
        const std::string name = baseName(scratch);
        EXPECT_EQ(name.size(), 15u);
        EXPECT_EQ(scratch.substr(0, scratch.size() - name.size()),
                  document.substr(0, document.size() - baseName(document).size()));
        EXPECT_TRUE(isScratchNameOf(name, document));
        EXPECT_NE(scratch, scratchPathBeside(document)); // a new name at every call
    }
    // The run files and the solver data file of a document share its scratch names; another
    // document's do not, and neither do names of the user's that merely look alike.
    const std::string made = baseName(scratchPathBeside("/f/doc.MV3"));
    EXPECT_TRUE(isScratchNameOf(made, "/g/doc.MVO3"));
    EXPECT_TRUE(isScratchNameOf(made, "doc.MVAT$"));
    EXPECT_FALSE(isScratchNameOf(made, "/f/doc2.MV3"));
    for (const std::string& other : {made.substr(0, 14), made + "x", made.substr(0, 10) + "-abcd",
                                     made.substr(0, 11) + "ab_d", std::string("doc.MV3.abcdef")})
        EXPECT_FALSE(isScratchNameOf(other, "/f/doc.MV3")) << other;
}

TEST(ScratchFiles, OnlyStaleScratchFilesOfTheDocumentAreRemoved)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + '/';
    const std::string document = folder + "doc.MV3";
    touch(document);
    const std::string stale = scratchPathBeside(document);
    const std::string staleOfRunFile = scratchPathBeside(folder + "doc.MVO3");
    const std::string held = scratchPathBeside(document);
    const std::string otherDocument = scratchPathBeside(folder + "other.MV3");
    const std::string userFile = folder + "doc.MV3.abcdef";
    const std::string planted = scratchPathBeside(document);
    const std::string aFolder = scratchPathBeside(document);
    for (const std::string& file : {stale, staleOfRunFile, held, otherDocument, userFile})
        touch(file);
    ASSERT_EQ(::symlink(document.c_str(), planted.c_str()), 0);
    ASSERT_EQ(::mkdir(aFolder.c_str(), 0755), 0);
    // A writer holds its scratch file locked for as long as it has a name.
    const int writer = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    EXPECT_EQ(removeStaleScratchFiles(document), 2);
    EXPECT_FALSE(exists(stale));
    EXPECT_FALSE(exists(staleOfRunFile));
    for (const std::string& kept : {document, held, otherDocument, userFile, planted, aFolder})
        EXPECT_TRUE(exists(kept)) << kept;
    ::close(writer);
    EXPECT_EQ(removeStaleScratchFiles(document), 1);
    EXPECT_FALSE(exists(held));
}

namespace {

// The names in a folder, "." and ".." left out.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const struct dirent* entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.insert(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// A writer in a child process that stops in the middle of its new file (a save stopped by a
// crash or a kill -9), on this file system or on one without unnamed files.
class StoppedWriter {
public:
    StoppedWriter(const std::string& path, bool unnamedFiles)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            if (!unnamedFiles && !refuseUnnamedFiles())
                ::_exit(1);
            RReplacementFile file(path);
            const std::string half(1 << 20, 'x');
            const char told = file.open() && file.write(half) ? 'y' : 'n';
            (void)!::write(ready[1], &told, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char told = 0;
        started_ = ::read(ready[0], &told, 1) == 1 && told == 'y';
        ::close(ready[0]);
    }
    ~StoppedWriter() { kill(); }
    bool started() const { return started_; }
    void kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool started_ = false;
};

} // namespace

// A save stopped half-way left "DOC.MV3.xxxxxx" of up to the whole document beside it for ever.
// Written unnamed, a new file stopped half-way leaves nothing; where the file system has no
// unnamed files, the scratch name it leaves goes at the next save, but never while its writer
// still lives. The user's files of similar names stay.
TEST(ScratchFiles, ASaveStoppedHalfWayLeavesNothingForLong)
{
    for (const bool unnamedFiles : {true, false}) {
        SCOPED_TRACE(unnamedFiles ? "unnamed files" : "no unnamed files");
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString() + '/';
        const std::string document = folder + "doc.MV3";
        RMORVDocument doc;
        ASSERT_EQ(doc.savefile(QString::fromStdString(document)), 0);
        for (const char* user : {"doc.MV3.abc123", ".~doc.MV3", "doc.MV3~"})
            touch(folder + user);
        const std::set<std::string> before = namesIn(folder);

        StoppedWriter writer(document, unnamedFiles);
        ASSERT_TRUE(writer.started());
        std::set<std::string> during = namesIn(folder);
        if (unnamedFiles) {
            EXPECT_EQ(during, before);
        } else {
            ASSERT_EQ(during.size(), before.size() + 1);
            for (const std::string& name : before)
                during.erase(name);
            EXPECT_TRUE(isScratchNameOf(*during.begin(), document)) << *during.begin();
            // The writer still holds it: a save beside it leaves it alone.
            doc.compiler->control->LMAX = 7;
            ASSERT_EQ(doc.savefile(QString::fromStdString(document)), 0);
            EXPECT_EQ(namesIn(folder).size(), before.size() + 1);
        }
        writer.kill();
        doc.compiler->control->LMAX = 8;
        ASSERT_EQ(doc.savefile(QString::fromStdString(document)), 0);
        EXPECT_EQ(namesIn(folder), before);
    }
}

// The named way, for a file system without unnamed files: the save is whole and leaves nothing.
TEST(ScratchFiles, WithoutUnnamedFilesASaveIsWholeAndLeavesNothing)
{
    QTemporaryDir dir;
    const QString document = dir.filePath("doc.MV3");
    RMORVDocument doc;
    doc.scripts[RMORVDocument::Initial] = QStringList(5000, "A = 1");
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const char told = refuseUnnamedFiles() && doc.savefile(document) == 0 ? 'y' : 'n';
        (void)!::write(channel[1], &told, 1);
        ::_exit(0);
    }
    char told = 0;
    EXPECT_EQ(::read(channel[0], &told, 1), 1);
    ::waitpid(pid, nullptr, 0);
    ::close(channel[0]);
    ::close(channel[1]);
    EXPECT_EQ(told, 'y');
    EXPECT_EQ(namesIn(dir.path().toStdString()), std::set<std::string>{"doc.MV3"});
    QFile written(document);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), doc.documentText());
}
