// Scratch files beside a document: short names of the program's own, shared by the files of one
// document, and the removal of those a crash left behind, which must never take a file of the
// user's nor one that a writer still holds.
#include "document/RFileWrite.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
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
