// The end of a run after its time loop: the commit of its files, and a failure that comes only
// then (a commit that cannot finish, an error that escaped the run) told in its log.
#include "solver/RRazava.h"

#include "solver/RRunCommit.h"

#include <cstdio>
#include <sys/stat.h>

bool RRazava::commitRun()
{
    MORVGlobalData& g = *gd;
    if (g.runStatus.load() != 0 || g.stopRequest.load() != 0)
        return false;
    const RRunCommitResult commit = commitRunFiles(g.dataFilePath, runFiles());
    if (commit.committed())
        return true;
    failFinishedRun(runUnexpectedError, commit.message());
    return false;
}

std::string RRazava::statusReason() const
{
    if (!runFailureReason_.empty())
        return runFailureReason_;
    switch (gd->runStatus.load()) {
    case runInitialLinearSolve:
    case runStepLinearSolve:
        return solveFailureText_;
    case runErrorCounted:
        return stencilFailureText_;
    case runFinished:
        return coarseSidesText();
    default:
        return {};
    }
}

std::string RRazava::coarseSidesText() const
{
    if (coarseSides_.empty())
        return {};
    std::string text = coarseSideText(coarseSides_.front());
    if (const std::size_t more = coarseSides_.size() - 1; more > 0)
        text += "; and " + std::to_string(more) + (more == 1 ? " side more" : " sides more")
                + " (the log names them)";
    return text;
}

RRunFiles RRazava::runFiles() const
{
    const MORVGlobalData& g = *gd;
    return {g.resultFile.made.identity(), g.restartOutFile.made.identity(),
            g.logFile.made.identity()};
}

void RRazava::recordUnexpectedError(const std::string& what)
{
    failFinishedRun(runUnexpectedError, what);
}

void RRazava::failFinishedRun(RRunStatus status, const std::string& reason)
{
    MORVGlobalData& g = *gd;
    g.runStatus = status;
    g.runErrorCount.fetch_add(1, std::memory_order_relaxed);
    runFailureReason_ = reason;
    if (g.IPRN == 0)
        return;
    // Only the log this run wrote is appended to (not another file put under its name); none
    // is made for the lines alone.
    struct stat st;
    const RFileIdentity& made = g.logFile.made.identity();
    if (::lstat(g.logFile.name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !made.known
        || std::uint64_t(st.st_dev) != made.device || std::uint64_t(st.st_ino) != made.inode)
        return;
    try {
        EndFile(g.logFile);
        StartFile(g.logFile, RFileEncoding::utf8, Eio::write, true);
        if (const char* line = runStatusLogLine(status))
            WriteLine(g.logFile, std::string(line) + " " + reason);
        char summary[96];
        std::snprintf(summary, sizeof summary, "%d error(s), %d warning(s) [%d]",
                      g.runErrorCount.load(), g.runWarningCount.load(), g.runStatus.load());
        WriteLine(g.logFile, summary);
        CloseFile(g.logFile);
    } catch (const std::exception&) {
        EndFile(g.logFile);
    }
}
