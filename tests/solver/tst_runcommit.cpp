// Committing a run's files: the "$" files the run made replace the document's, a file it did not
// make deletes the committed one, all three or none; a run's file that is gone or replaced fails
// the commit; a commit that cannot finish says which file and why, and one stopped between its
// renames leaves nothing that the next commit does not clean up.
#include "solver/RRunCommit.h"
#include "SolverTestSupport.h"
#include "TimeLoopSupport.h"
#include "tests/common/WriteFaults.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// In the order of the commit's renames.
const char* const kCommitted[] = {".MVO3", ".MVR3", ".MVL3"};

RFileIdentity identityOf(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return {true, std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

// Holds the regular file at `path` as the run that made it does, for as long as `held` lives
// (so that a file removed and made again cannot take its inode); unknown when there is none.
RFileIdentity holdFile(const std::string& path, std::vector<std::unique_ptr<RHeldFile>>& held)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    held.push_back(std::make_unique<RHeldFile>());
    held.back()->hold(fd);
    ::close(fd);
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? held.back()->identity()
                                                                   : RFileIdentity{};
}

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
    // The "$" files present now, held as the run that wrote them holds them.
    RRunFiles made()
    {
        return {holdFile(path(".MVO3$"), held), holdFile(path(".MVR3$"), held),
                holdFile(path(".MVL3$"), held)};
    }
    std::vector<std::unique_ptr<RHeldFile>> held;
    // Commits the "$" files present now as a run's own.
    RRunCommitResult commit(RRunCommitStep afterStep = nullptr)
    {
        return commitRunFiles(path(".MV3"), made(), afterStep);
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

TEST(RunCommit, TheRunsFilesReplaceTheCommittedOnesAndALogItDidNotMakeIsRemoved)
{
    struct Case {
        const char* what;
        std::vector<std::string> before; // files present before the commit
        std::vector<std::string> committed; // committed files expected afterwards
        bool staleLog = false; // the ".MVL3$" present is not the run's
    };
    const Case cases[] = {
        {"all three replace the old ones",
         {".MVR3", ".MVO3", ".MVL3", ".MVR3$", ".MVO3$", ".MVL3$"},
         {".MVR3", ".MVO3", ".MVL3"}},
        {"first commit", {".MVR3$", ".MVO3$", ".MVL3$"}, {".MVR3", ".MVO3", ".MVL3"}},
        // A run without a log must not leave the previous run's log as if it were its own.
        {"run without log", {".MVR3", ".MVO3", ".MVL3", ".MVR3$", ".MVO3$"}, {".MVR3", ".MVO3"}},
        // A log an earlier run left under ".MVL3$" is neither committed nor removed.
        {"run without log, an earlier log pending",
         {".MVR3", ".MVO3", ".MVL3", ".MVR3$", ".MVO3$", ".MVL3$"}, {".MVR3", ".MVO3"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommitFolder f;
        writeAll(f.path(".MV3"), "document");
        for (const std::string& ext : c.before)
            writeAll(f.path(ext), ext.back() == '$' ? "new" + ext : "old" + ext);
        RRunFiles made = f.made();
        if (c.staleLog)
            made.log = {};
        EXPECT_EQ(outcome(commitRunFiles(f.path(".MV3"), made)), "committed");
        for (const char* ext : kCommitted) {
            const bool expected =
                std::find(c.committed.begin(), c.committed.end(), ext) != c.committed.end();
            EXPECT_EQ(f.exists(ext), expected) << ext;
            if (expected) {
                EXPECT_EQ(f.text(ext), std::string("new") + ext + "$");
            }
            const bool stays = c.staleLog && std::string(ext) == ".MVL3";
            EXPECT_EQ(f.exists(std::string(ext) + "$"), stays) << ext;
        }
        EXPECT_EQ(f.text(".MV3"), "document");
        EXPECT_EQ(f.scratchNames(), std::vector<std::string>{});
    }
    // Every run that ends well writes a result and a restart file: without one, the committed
    // one was deleted as if the run had none.
    CommitFolder f;
    f.twoRuns();
    RRunFiles made = f.made();
    made.restart = {};
    EXPECT_EQ(outcome(commitRunFiles(f.path(".MV3"), made)), "doc.MVR3$: this run wrote no such file");
    f.expectNothingCommitted();
}

// A link under a committed name is replaced as a file is; its target is never written.
TEST(RunCommit, ALinkUnderACommittedNameIsReplacedAndItsTargetKept)
{
    CommitFolder f;
    f.twoRuns();
    writeAll(f.path(".target"), "target");
    fs::remove(f.path(".MVO3"));
    fs::create_symlink(f.path(".target"), f.path(".MVO3"));
    EXPECT_EQ(outcome(f.commit()), "committed");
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
        {"rename of .MVR3 fails", {}, "doc.MVR3: Is a directory", 1, ".MVR3"},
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
        EXPECT_EQ(outcome(f.commit(hook)), c.expected);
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
        return outcome(f.commit());
    });
    EXPECT_EQ(answer, f.dir.path().toStdString() + ": Input/output error");
    f.expectNothingCommitted();
    EXPECT_EQ(f.scratchNames(), std::vector<std::string>{});
}

// Where the file system makes no hard links, the earlier files were kept as copies, which on a
// full disk failed the commit with "Input/output error". They are put aside by renaming, which
// needs no space: the commit still succeeds, and a failed one puts the very files back (the same
// inode, so bytes and permissions) with nothing left beside them.
TEST(RunCommit, WithoutHardLinksTheEarlierFilesArePutAsideByRenaming)
{
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "rename of .MVL3 fails" : "commit");
        CommitFolder f;
        f.twoRuns();
        ::chmod(f.path(".MVO3").c_str(), 0640);
        const RFileIdentity earlier = identityOf(f.path(".MVO3"));
        g_step = 2;
        g_blocked = f.path(".MVL3");
        const std::string answer = inChild([&] {
            if (!refuseHardLinks())
                return std::string("fault not set up");
            return outcome(f.commit(fail ? blockNextRename : nullptr));
        });
        if (fail) {
            EXPECT_EQ(answer, "doc.MVL3: Is a directory");
            fs::remove_all(g_blocked);
            fs::rename(g_blocked + ".aside", g_blocked);
            f.expectNothingCommitted();
            EXPECT_EQ(identityOf(f.path(".MVO3")), earlier);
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

// Keeping the earlier files needs a name beside them, which a full folder may not have room
// for: the commit says so and changes nothing, with hard links and where the file system has
// none (a rename that needs a new folder entry).
TEST(RunCommit, NoRoomToKeepThePreviousResultIsSaid)
{
    for (bool links : {true, false}) {
        SCOPED_TRACE(links ? "hard links" : "no hard links");
        CommitFolder f;
        f.twoRuns();
        const std::string answer = inForkedChild(
            [links] {
                if (links)
                    return failSyscalls(ENOSPC, {__NR_linkat});
                return refuseHardLinks() && failSyscalls(ENOSPC, {__NR_renameat2});
            },
            "fault not set up", [&] { return outcome(f.commit()); });
        EXPECT_EQ(answer, "doc.MVO3: no space left to keep the previous result");
        f.expectNothingCommitted();
        EXPECT_EQ(f.scratchNames(), std::vector<std::string>{});
    }
}

// A run's result or log removed by another program before the commit used to delete the
// committed file of that name with status 0, and a folder, link or FIFO under its name left the
// earlier result beside the new restart file and log. Whatever stands under a "$" name that is
// not the file the run made fails the commit, naming it, before anything changes - or, found in
// the middle of the commit, after what was done is undone.
TEST(RunCommit, ARunsFileThatIsGoneOrReplacedFailsTheCommit)
{
    struct Case {
        const char* what;
        std::function<void(CommitFolder&)> fault;
        const char* expected;
        int faultAfter = -1; // the fault comes during the commit, after this step
    };
    // The "$" name a case's fault is at: the expected message's file.
    const auto faultedName = [](const Case& c) {
        const std::string expected = c.expected;
        return expected.substr(3, expected.find(':') - 3);
    };
    const auto replaced = [](const char* ext, const std::function<void(const std::string&)>& make) {
        return [ext, make](CommitFolder& f) {
            fs::remove(f.path(ext));
            make(f.path(ext));
        };
    };
    const Case cases[] = {
        {"result removed", replaced(".MVO3$", [](const std::string&) {}),
         "doc.MVO3$: the file this run wrote is missing"},
        {"log removed", replaced(".MVL3$", [](const std::string&) {}),
         "doc.MVL3$: the file this run wrote is missing"},
        {"folder under the result",
         replaced(".MVO3$", [](const std::string& p) { fs::create_directory(p); }),
         "doc.MVO3$: a folder stands where this run wrote its file"},
        {"link under the restart file",
         replaced(".MVR3$", [](const std::string& p) { fs::create_symlink("doc.MVR3", p); }),
         "doc.MVR3$: a symbolic link stands where this run wrote its file"},
        {"FIFO under the result",
         replaced(".MVO3$", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }),
         "doc.MVO3$: a FIFO stands where this run wrote its file"},
        {"the same bytes in another file",
         replaced(".MVO3$", [](const std::string& p) { writeAll(p, "new.MVO3"); }),
         "doc.MVO3$: another file stands where this run wrote its file"},
        {"restart file removed after the result was renamed",
         replaced(".MVR3$", [](const std::string&) {}),
         "doc.MVR3$: the file this run wrote is missing", 1},
        {"log replaced after the restart file was renamed",
         replaced(".MVL3$", [](const std::string& p) { writeAll(p, "other"); }),
         "doc.MVL3$: another file stands where this run wrote its file", 2},
    };
    static std::function<void(int)> during;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommitFolder f;
        f.twoRuns();
        const RRunFiles made = f.made();
        RRunCommitStep hook = nullptr;
        if (c.faultAfter < 0) {
            c.fault(f);
        } else {
            during = [&](int done) {
                if (done == c.faultAfter)
                    c.fault(f);
            };
            hook = [](int done) { during(done); };
        }
        const auto before = f.names();
        EXPECT_EQ(outcome(commitRunFiles(f.path(".MV3"), made, hook)), c.expected);
        if (c.faultAfter < 0) {
            EXPECT_EQ(f.names(), before);
        }
        EXPECT_EQ(f.scratchNames(), std::vector<std::string>{});
        for (const char* ext : kCommitted) {
            EXPECT_EQ(f.text(ext), std::string("old") + ext) << ext;
            if (std::string(ext) + "$" != faultedName(c)) {
                EXPECT_EQ(f.text(std::string(ext) + "$"), std::string("new") + ext) << ext;
            }
        }
    }
}

// The folder renamed during the run and another made under its name: the commit finds none of
// the run's files there (or copies of them) and fails; both folders stay as they were.
TEST(RunCommit, AFolderRenamedAndMadeAgainFailsTheCommit)
{
    for (bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "copies in the new folder" : "new folder without the files");
        CommitFolder f;
        const std::string folder = f.dir.path().toStdString() + "/e", renamed = folder + ".old";
        fs::create_directory(folder);
        const auto path = [&](const std::string& ext) { return folder + "/doc" + ext; };
        for (const char* ext : kCommitted) {
            writeAll(path(ext), std::string("old") + ext);
            writeAll(path(std::string(ext) + "$"), std::string("new") + ext);
        }
        const RRunFiles made = {holdFile(path(".MVO3$"), f.held), holdFile(path(".MVR3$"), f.held),
                                holdFile(path(".MVL3$"), f.held)};
        fs::rename(folder, renamed);
        if (copied)
            fs::copy(renamed, folder);
        else
            fs::create_directory(folder);
        const auto before = f.names();
        const RRunCommitResult r = commitRunFiles(path(".MV3"), made);
        EXPECT_EQ(outcome(r), copied ? "doc.MVO3$: another file stands where this run wrote its file"
                                     : "doc.MVO3$: the file this run wrote is missing");
        EXPECT_EQ(f.names(), before);
        for (const char* ext : kCommitted) {
            EXPECT_EQ(readAll(renamed + "/doc" + ext), std::string("old") + ext);
            EXPECT_EQ(readAll(renamed + "/doc" + ext + "$"), std::string("new") + ext);
        }
        for (const char* ext : kCommitted) {
            EXPECT_EQ(fs::exists(path(ext)), copied);
            EXPECT_EQ(fs::exists(path(std::string(ext) + "$")), copied);
        }
        if (copied) {
            EXPECT_EQ(readAll(path(".MVO3")), "old.MVO3");
            EXPECT_EQ(readAll(path(".MVO3$")), "new.MVO3");
        }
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
        EXPECT_EQ(inChild([&] { return outcome(f.commit(stopAtStep)); }), "");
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
        EXPECT_EQ(outcome(f.commit()), "committed");
        for (const char* ext : kCommitted)
            EXPECT_EQ(f.text(ext), std::string("next") + ext);
        EXPECT_EQ(f.scratchNames(), std::vector<std::string>{});
    }
}

// The engine knows the files it made: a result removed after the run, or a log replaced, fails
// its commit with status 99 and says so in the log it wrote (never in another file put under
// its name); the earlier set stays whole.
TEST(RunCommit, ARunWhoseFileIsGoneOrReplacedEndsWithStatus99)
{
    struct Case {
        const char* what;
        const char* ext;
        bool replaced;
        std::string reason;
    };
    const Case cases[] = {
        {"result removed", ".MVO3$", false,
         "the run's files could not be committed: run.MVO3$: the file this run wrote is missing"},
        {"log replaced", ".MVL3$", true,
         "the run's files could not be committed: run.MVL3$: another file stands where this run "
         "wrote its file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = decayDocument();
        ASSERT_EQ(d->compile(), "");
        ASSERT_EQ(runAndCommit(d->dataFile()).status, 0);
        std::map<std::string, std::string> earlier;
        for (const char* ext : kCommitted)
            earlier[ext] = readAll(d->path(ext));
        d->control().TEND = 0.5;
        ASSERT_EQ(d->compile(), "");
        RRazava engine("MORV", d->dataFile());
        engine.SolveEquation();
        ASSERT_EQ(engine.globalData()->runStatus, 0);
        const std::string log = readAll(d->path(".MVL3$"));
        fs::remove(d->path(c.ext));
        if (c.replaced)
            writeAll(d->path(c.ext), "another program's file");
        EXPECT_FALSE(engine.commitRun());
        EXPECT_EQ(engine.globalData()->runStatus, 99);
        EXPECT_EQ(engine.runFailureReason(), c.reason);
        for (const char* ext : kCommitted)
            EXPECT_EQ(readAll(d->path(ext)), earlier[ext]) << ext;
        if (c.replaced) {
            EXPECT_EQ(readAll(d->path(c.ext)), "another program's file");
        } else {
            EXPECT_EQ(readAll(d->path(".MVL3$")),
                      log + " ! E0099 ! " + c.reason + "\r\n1 error(s), 0 warning(s) [99]\r\n");
        }
    }
}
