// morv_headless run DOC.MV3: compiles the document as `morv_headless compile` does (its log on
// standard output), takes the run lock of the solver data file as the monitor does, builds the
// engine and runs it to its end in a worker thread, commits the run's files when it ended with
// status 0 and was not stopped, and prints "Finished: status S, E error(s), W warning(s)" (with
// ", stopped" after a stop). A run that failed with a reason it knows (status 5: a restart file
// or result that does not fit; 7 and 8: the failed linear solve; 11: a point without a second
// derivative; 99: an escaped error, or a commit that could not finish) says it on standard
// error first, as the monitor's status line does.
//
// Exit status: the run status (0 also for a stopped run, whose files stay uncommitted; 99 when
// its files could not be committed); the start-up status when the engine cannot start (its
// reason on standard error); 99 for an error escaping the engine's construction or the run; 64
// for a wrong call; 65 when the document does not compile (the compile's messages say why), 99
// when the memory ran out while it was read or compiled ("not enough memory"); 66
// when the run lock cannot be had: the same solver data file is already being run ("Already in
// execution ?"), or the lock cannot be opened ("cannot open the run lock: ...").

#include "Commands.h"
#include "document/RThreadStart.h"
#include "solver/RRazava.h"
#include "solver/RunReports.h"
#include "solver/RunEvent.h"

#include <QFileInfo>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>

int cmdRun(const QStringList& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: morv_headless run DOC.MV3\n");
        return 64;
    }
    const QFileInfo document(args.first());
    const std::string dataFile =
        (document.absolutePath() + '/' + document.completeBaseName() + QStringLiteral(".MVAT$"))
            .toStdString();

    // The lock is held before the compile rewrites the solver data file and before the engine
    // touches any run file, and outlives the engine: a run going on keeps its files.
    RunEvent event(dataFile);
    if (!event.acquire()) {
        std::fprintf(stderr, "%s\n", event.refusalText().c_str());
        return 66;
    }
    if (const int compiled = cmdCompile(args); compiled != 0)
        return compiled == 99 ? 99 : 65; // 99: the memory ran out in the read or the compile

    std::unique_ptr<RRazava> built;
    try {
        built = std::make_unique<RRazava>("MORV", dataFile);
    } catch (...) {
        std::fprintf(stderr, "Error on startup [99]: %s\n", currentErrorText().c_str());
        return 99;
    }
    RRazava& engine = *built;
    MORVGlobalData& g = *engine.globalData();
    if (g.runStatus != 0) {
        std::fprintf(stderr, "Error on startup [%d]: %s\n", g.runStatus.load(),
                     engine.startupReason().c_str());
        return g.runStatus;
    }
    g.runEvent = &event;

    std::string unexpected;
    try {
        std::thread worker([&] {
            try {
                engine.SolveEquation();
            } catch (...) {
                unexpected = currentErrorText();
                engine.recordUnexpectedError(unexpected);
            }
        });
        worker.join();
    } catch (const std::exception&) {
        // No memory for the thread or its stack, or too many threads: the run fails before it
        // begins.
        engine.recordUnexpectedError(threadNotStartedText(QStringLiteral("run")).toStdString());
    }

    // Committed while the run lock is still held, so no other run of the document starts
    // before its files are the document's.
    engine.commitRun();
    if (!unexpected.empty())
        std::fprintf(stderr, "unexpected error: %s\n", unexpected.c_str());
    else if (const std::string reason = engine.statusReason(); !reason.empty())
        std::fprintf(stderr, "%s\n", reason.c_str());
    const int status = g.runStatus;
    const bool stopped = g.stopRequest.load() != 0;
    std::printf("Finished: status %d, %d error(s), %d warning(s)%s\n", status,
                g.runErrorCount.load(), g.runWarningCount.load(), stopped ? ", stopped" : "");
    std::fflush(stdout);
    return status;
}
