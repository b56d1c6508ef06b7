// Committing a run's files: the "$" files replace the document's, absent ones delete them, all
// three or none; a commit that cannot finish says which file and why, and one stopped between
// its renames leaves nothing that the next commit does not clean up.
#include "solver/RRunCommit.h"
#include "SolverTestSupport.h"
#include "tests/common/WriteFaults.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const char* const kCommitted[] = {".MVR3", ".MVO3", ".MVL3"};

struct CommitFolder {
    QTemporaryDir dir;
    std::string path(const std::string& ext) const
    {
        return dir.path().toStdString() + "/doc" + ext;
    }
    bool exists(const std::string& ext) const { return fs::exists(fs::symlink_status(path(ext))); }
    std::string text(const std::string& ext) const { return readAll(path(ext)); }
    // Every name in the folder, sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> all;
        for (const QString& name : QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                              | QDir::NoDotAndDotDot))
            all.push_back(name.toStdString());
        std::sort(all.begin(), all.end());
        return all;
    }
    // An earlier run's committed set and a new run's "$" set.
    void twoRuns()
    {
        for (const char* ext : kCommitted) {
            writeAll(path(ext), std::string("old") + ext);
            writeAll(path(ext) + "$", std::string("new") + ext);
        }
    }
    // What twoRuns wrote is still there: the earlier set committed, the new one under "$".
    void expectNothingCommitted() const
    {
        for (const char* ext : kCommitted) {
            EXPECT_EQ(text(ext), std::string("old") + ext) << ext;
            EXPECT_EQ(text(std::string(ext) + "$"), std::string("new") + ext) << ext;
        }
    }
    std::vector<std::string> scratchNames() const
    {
        std::vector<std::string> scratch;
        for (const std::string& name : names())
            if (name.rfind(".~", 0) == 0)
                scratch.push_back(name);
        return scratch;
    }
};

// Runs `work` in a forked child and gives what it returned; a child that ends without
// returning (the commit's step hook ends it as a kill would) gives an empty answer.
std::string inChild(const std::function<std::string()>& work)
{
    return inChildWithFault(WriteFault::HalfWay, 1LL << 40, work);
}

// Makes link() and linkat() fail with EPERM in the calling process, as on a file system
// without hard links.
bool refuseHardLinks()
{
#ifdef __NR_link
    return failSyscalls(EPERM, {__NR_link, __NR_linkat});
#else
    return failSyscalls(EPERM, {__NR_linkat});
#endif
}

std::string outcome(const RRunCommitResult& r)
{
    return r.committed() ? std::string("committed") : r.file + ": " + r.reason;
}

// The step at which the hooks below act, and the folder they act in.
int g_step = 0;
std::string g_blocked; // committed name to put a folder under at g_step

// Puts a non-empty folder under the committed name `g_blocked` once step `g_step` is done, so
// that the next rename fails; the file that was there is put aside beside it.
void blockNextRename(int done)
{
    if (done != g_step)
        return;
    fs::rename(g_blocked, g_blocked + ".aside");
    fs::create_directory(g_blocked);
    writeAll(g_blocked + "/inside", "x");
}

void stopAtStep(int done)
{
    if (done == g_step)
        ::_exit(0);
}

} // namespace

TEST(RunCommit, PendingFilesReplaceTheCommittedOnesAndMissingOnesDeleteThem)
{
    struct Case {
        const char* what;
        std::vector<std::string> before; // files present before the commit
        std::vector<std::string> committed; // committed files expected afterwards
    };
    const Case cases[] = {
        {"all three replace the old ones",
         {".MVR3", ".MVO3", ".MVL3", ".MVR3$", ".MVO3$", ".MVL3$"},
         {".MVR3", ".MVO3", ".MVL3"}},
        {"first commit", {".MVR3$", ".MVO3$", ".MVL3$"}, {".MVR3", ".MVO3", ".MVL3"}},
        // A run without a log must not leave the previous run's log as if it were its own.
        {"run without log", {".MVR3", ".MVO3", ".MVL3", ".MVR3$", ".MVO3$"}, {".MVR3", ".MVO3"}},
        {"nothing pending", {".MVR3", ".MVO3", ".MVL3"}, {}},
        {"nothing at all", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommitFolder f;
        writeAll(f.path(".MV3"), "document");
        for (const std::string& ext : c.before)
            writeAll(f.path(ext), ext.back() == '$' ? "new" + ext : "old" + ext);
        EXPECT_EQ(outcome(commitRunFiles(f.path(".MV3"))), "committed");
        for (const char* ext : kCommitted) {
            const bool expected =
                std::find(c.committed.begin(), c.committed.end(), ext) != c.committed.end();
            EXPECT_EQ(f.exists(ext), expected) << ext;
            if (expected) {
                EXPECT_EQ(f.text(ext), std::string("new") + ext + "$");
            }
            EXPECT_FALSE(f.exists(std::string(ext) + "$")) << ext;
        }
        EXPECT_EQ(f.text(".MV3"), "document");
        EXPECT_EQ(f.scratchNames(), std::vector<std::string>{});
    }
}

// A link under a committed name is replaced as a file is; its target is never written.
TEST(RunCommit, ALinkUnderACommittedNameIsReplacedAndItsTargetKept)
{
    CommitFolder f;
    f.twoRuns();
    writeAll(f.path(".target"), "target");
    fs::remove(f.path(".MVO3"));
    fs::create_symlink(f.path(".target"), f.path(".MVO3"));
    EXPECT_EQ(outcome(commitRunFiles(f.path(".MV3"))), "committed");
    EXPECT_FALSE(fs::is_symlink(f.path(".MVO3")));
    EXPECT_EQ(f.text(".MVO3"), "new.MVO3");
    EXPECT_EQ(f.text(".target"), "target");
    EXPECT_EQ(f.scratchNames(), std::vector<std::string>{});
}

// The commit used to ignore every failed rename: a folder under one committed name left the
// new restart file and log beside the old result, and the run still said status 0.
TEST(RunCommit, ACommitThatCannotFinishLeavesTheEarlierSetAndTheNewOneWhole)
{
    struct Case {
        const char* what;
        std::function<void(CommitFolder&)> fault;
        const char* expected;
        // The step after which the next rename is made to fail (-1: none).
        int blockAfter = -1;
        const char* blocked = nullptr;
    };
    const auto folderUnder = [](const char* ext) {
        return [ext](CommitFolder& f) {
            fs::remove(f.path(ext));
            fs::create_directory(f.path(ext));
            writeAll(f.path(ext) + "/inside", "x");
        };
    };
    const Case cases[] = {
        {"folder under .MVR3", folderUnder(".MVR3"), "doc.MVR3: Is a directory"},
        {"folder under .MVO3", folderUnder(".MVO3"), "doc.MVO3: Is a directory"},
        {"folder under .MVL3", folderUnder(".MVL3"), "doc.MVL3: Is a directory"},
        // Removing the committed log of a run without one would have taken an empty folder.
        {"empty folder under .MVL3, no new log",
         [](CommitFolder& f) {
             fs::remove(f.path(".MVL3"));
             fs::remove(f.path(".MVL3$"));
             fs::create_directory(f.path(".MVL3"));
         },
         "doc.MVL3: Is a directory"},
        {"fifo under .MVO3",
         [](CommitFolder& f) {
             fs::remove(f.path(".MVO3"));
             ::mkfifo(f.path(".MVO3").c_str(), 0600);
         },
         "doc.MVO3: not a regular file"},
        // The renames already made are undone.
        {"rename of .MVO3 fails", {}, "doc.MVO3: Is a directory", 1, ".MVO3"},
        {"rename of .MVL3 fails", {}, "doc.MVL3: Is a directory", 2, ".MVL3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommitFolder f;
        f.twoRuns();
        if (c.fault)
            c.fault(f);
        const auto before = f.names();
        RRunCommitStep hook = nullptr;
        if (c.blockAfter >= 0) {
            g_step = c.blockAfter;
            g_blocked = f.path(c.blocked);
            hook = blockNextRename;
        }
        EXPECT_EQ(outcome(commitRunFiles(f.path(".MV3"), hook)), c.expected);
        if (c.blockAfter >= 0) {
            fs::remove_all(g_blocked);
            fs::rename(g_blocked + ".aside", g_blocked);
        }
        EXPECT_EQ(f.names(), before);
        for (const char* ext : kCommitted) {
            if (fs::is_regular_file(f.path(ext)) && fs::is_regular_file(f.path(ext) + "$")) {
                EXPECT_EQ(f.text(ext), std::string("old") + ext) << ext;
                EXPECT_EQ(f.text(std::string(ext) + "$"), std::string("new") + ext) << ext;
            }
        }
    }
}

TEST(RunCommit, MessageNamesTheFileAndTheReason)
{
    const RRunCommitResult r{"doc.MVO3", "Operation not permitted"};
    EXPECT_EQ(r.message(), "the run's files could not be committed: doc.MVO3: Operation not permitted");
    EXPECT_FALSE(r.committed());
}

// Renames that reached the folder but could not be synced are not reported done: they are
// undone, and the folder is named.
TEST(RunCommit, AFolderThatCannotBeSyncedFailsTheCommit)
{
    CommitFolder f;
    f.twoRuns();
    const std::string answer = inChildWithFault(WriteFault::AtClose, 0, [&] {
        return outcome(commitRunFiles(f.path(".MV3")));
    });
    EXPECT_EQ(answer, f.dir.path().toStdString() + ": Input/output error");
    f.expectNothingCommitted();
    EXPECT_EQ(f.scratchNames(), std::vector<std::string>{});
}

// Where the file system makes no hard links, the earlier files are kept as copies: the commit
// still succeeds, and a failed one still puts them back byte for byte with their permissions.
TEST(RunCommit, WithoutHardLinksTheEarlierFilesAreKeptAsCopies)
{
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "rename of .MVL3 fails" : "commit");
        CommitFolder f;
        f.twoRuns();
        ::chmod(f.path(".MVO3").c_str(), 0640);
        g_step = 2;
        g_blocked = f.path(".MVL3");
        const std::string answer = inChild([&] {
            if (!refuseHardLinks())
                return std::string("fault not set up");
            return outcome(commitRunFiles(f.path(".MV3"), fail ? blockNextRename : nullptr));
        });
        if (fail) {
            EXPECT_EQ(answer, "doc.MVL3: Is a directory");
            fs::remove_all(g_blocked);
            fs::rename(g_blocked + ".aside", g_blocked);
            f.expectNothingCommitted();
            struct stat st;
            ASSERT_EQ(::stat(f.path(".MVO3").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0640u);
        } else {
            EXPECT_EQ(answer, "committed");
            for (const char* ext : kCommitted)
                EXPECT_EQ(f.text(ext), std::string("new") + ext);
        }
        EXPECT_EQ(f.scratchNames(), std::vector<std::string>{});
    }
}

// A kill or a power loss between two renames leaves the earlier and the new set mixed (a
// continued run refuses such a restart file and result); what it leaves beside them is
// removed by the next commit.
TEST(RunCommit, AStopBetweenRenamesLeavesEachFileWholeAndTheNextCommitCleansUp)
{
    for (int step = 0; step <= 3; ++step) {
        SCOPED_TRACE(step);
        CommitFolder f;
        f.twoRuns();
        g_step = step;
        EXPECT_EQ(inChild([&] { return outcome(commitRunFiles(f.path(".MV3"), stopAtStep)); }), "");
        for (int i = 0; i < 3; ++i) {
            const std::string ext = kCommitted[i];
            const bool renamed = i < step;
            EXPECT_EQ(f.text(ext), (renamed ? "new" : "old") + ext) << ext;
            EXPECT_EQ(f.exists(ext + "$"), !renamed) << ext;
        }
        // The earlier files kept for an undo stay until a commit or a save cleans up.
        EXPECT_EQ(f.scratchNames().size(), 3u);
        for (const char* ext : kCommitted)
            writeAll(f.path(ext) + "$", std::string("next") + ext);
        EXPECT_EQ(outcome(commitRunFiles(f.path(".MV3"))), "committed");
        for (const char* ext : kCommitted)
            EXPECT_EQ(f.text(ext), std::string("next") + ext);
        EXPECT_EQ(f.scratchNames(), std::vector<std::string>{});
    }
}
