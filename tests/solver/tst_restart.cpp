// The restart file: layout, round trip, fit checks, the RESTART function's cache, and the
// result a continued run appends to.
#include "solver/RRazava.h"
#include "document/ByteCode.h"
#include "solver/RRunCommit.h"
#include "SolverTestSupport.h"
#include "TimeLoopSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace {

// The mesh2d fixture (2 variables with class flags 0 1, 9 points, no temporaries) in a scratch
// folder, with `temporaries` temporaries.
struct RestartRun {
    QTemporaryDir dir;
    std::unique_ptr<RRazava> engine;
    explicit RestartRun(int temporaries = 0)
    {
        std::vector<std::string> lines = splitLines(readAll(fixturePath("mesh2d.MVAT$")));
        lines[3] = "2, 1, " + std::to_string(temporaries) + ", 2";
        writeAll(path(".MVAT$"), joinLines(lines));
        engine = std::make_unique<RRazava>("MORV", path(".MVAT$"));
        EXPECT_EQ(engine->globalData()->runStatus, 0) << engine->startupReason();
    }
    std::string path(const char* ext) const { return dir.path().toStdString() + "/doc" + ext; }
    // Commits the written restart file as the previous run's.
    void commit() { std::filesystem::rename(path(".MVR3$"), path(".MVR3")); }
};

} // namespace

TEST(RestartFile, LayoutOfTwoVariablesAtFourPointsWithThreeTemporaries)
{
    RestartRun run;
    const double values[8] = {1, -2, 3.5, -3e-98, 5, 6, 7, 8e100};
    const double temps[3] = {0.5, -0.25, 1e-99};
    run.engine->rstout(values, 2, 4, temps, 3, 1.5);
    const std::vector<std::string> lines = splitLines(readAll(run.path(".MVR3$")));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "MORV_RESTART_FILE,  1.50000000000000E+00,2,4,3");
    EXPECT_EQ(lines[1], " 0 1");
    EXPECT_EQ(lines[2], "  5.00000000000000E-01 -2.50000000000000E-01  0.00000000000000E+00");
    EXPECT_EQ(lines[3].size(), 6u * 22);
    EXPECT_EQ(lines[3].substr(66, 22), "  0.00000000000000E+00"); // -3e-98 is stored as 0
    EXPECT_EQ(lines[4], "  7.00000000000000E+00 8.00000000000000E+100");
    EXPECT_EQ(readAll(run.path(".MVR3$")).back(), '\n');
}

TEST(RestartFile, WithoutTemporariesValuesFollowTheClassFlags)
{
    RestartRun run;
    std::vector<double> values(18, 2.0);
    run.engine->rstout(values.data(), 2, 9, nullptr, 0, 0.0);
    const std::vector<std::string> lines = splitLines(readAll(run.path(".MVR3$")));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], " 0 1");
    EXPECT_EQ(lines[2].substr(0, 22), "  2.00000000000000E+00");
}

TEST(RestartFile, RoundTripKeepsEveryValue)
{
    // Fault guarded: a negative value with a three-digit exponent fused with its neighbour.
    RestartRun run(2);
    std::vector<double> values(18);
    for (int k = 0; k < 18; ++k)
        values[k] = (k % 2 ? -1 : 1) * (k + 1) * 1.234567890123e-3;
    values[4] = -1.5e200;
    values[5] = -2.5e-200; // below the written limit: stored as 0
    values[6] = 3.0e150;
    const double temps[2] = {-7.25e123, 0.125};
    run.engine->rstout(values.data(), 2, 9, temps, 2, 2.75);
    run.commit();
    std::vector<double> back(18, -1);
    double tempsBack[2] = {};
    double time = 0;
    ASSERT_EQ(run.engine->rstin(back.data(), 2, 9, tempsBack, 2, time), 0);
    EXPECT_EQ(time, 2.75);
    EXPECT_EQ(tempsBack[0], temps[0]);
    EXPECT_EQ(tempsBack[1], temps[1]);
    for (int k = 0; k < 18; ++k) {
        const double expect = k == 5 ? 0.0 : values[k];
        EXPECT_NEAR(back[k], expect, std::fabs(expect) * 1e-14) << k;
    }
}

// The largest doubles were written with fifteen digits rounded up past the largest double,
// which rstin refuses: a restarted run of such values could not start.
TEST(RestartFile, TopOfTheRangeReadsBack)
{
    RestartRun run(1);
    const double top = std::numeric_limits<double>::max();
    std::vector<double> values(18, 1.0);
    values[0] = top;
    values[7] = -top;
    values[11] = 1.797693134862315e308;
    const double temps[1] = {-top};
    run.engine->rstout(values.data(), 2, 9, temps, 1, top);
    run.commit();
    std::vector<double> back(18, 0.0);
    double tempsBack[1] = {};
    double time = 0;
    ASSERT_EQ(run.engine->rstin(back.data(), 2, 9, tempsBack, 1, time), 0);
    const double written = 1.79769313486231e308;
    EXPECT_EQ(time, written);
    EXPECT_EQ(tempsBack[0], -written);
    EXPECT_EQ(back[0], written);
    EXPECT_EQ(back[7], -written);
    EXPECT_EQ(back[11], written);
    EXPECT_EQ(back[1], 1.0);
}

// A run that fails inside a step may leave values that are no numbers; the restart file is
// then not written at all (it was "NAN", which no restart reads). A run that ended well would
// lose its restart file on the commit, so there it is an error.
TEST(RestartFile, ValuesThatAreNotFiniteAreNeverWritten)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    for (int status : {8, 0}) {
        SCOPED_TRACE(status);
        RestartRun run(1);
        writeAll(run.path(".MVR3$"), "an earlier run's file\r\n");
        run.engine->globalData()->runStatus = status;
        std::vector<double> values(18, 1.0);
        values[5] = nan;
        const double temps[1] = {0.5};
        if (status == 0)
            EXPECT_THROW(run.engine->rstout(values.data(), 2, 9, temps, 1, 1.0), RFileError);
        else
            run.engine->rstout(values.data(), 2, 9, temps, 1, 1.0);
        EXPECT_FALSE(std::filesystem::exists(run.path(".MVR3$")));
        values[5] = 1.0;
        const double badTemps[1] = {-inf};
        if (status == 0)
            EXPECT_THROW(run.engine->rstout(values.data(), 2, 9, badTemps, 1, 1.0), RFileError);
        else
            run.engine->rstout(values.data(), 2, 9, badTemps, 1, 1.0);
        EXPECT_FALSE(std::filesystem::exists(run.path(".MVR3$")));
    }
    // A stopped run is not committed either.
    RestartRun run(1);
    run.engine->globalData()->stopRequest = 1;
    std::vector<double> values(18, nan);
    run.engine->rstout(values.data(), 2, 9, nullptr, 0, 1.0);
    EXPECT_FALSE(std::filesystem::exists(run.path(".MVR3$")));
}

TEST(RestartFile, FilesThatDoNotFitAreRefusedBeforeAnyValue)
{
    RestartRun run;
    std::vector<double> values(18, 1.0), back(18, -1.0);
    double time = 0;
    int n, np, t;
    std::vector<int> flags;
    EXPECT_EQ(run.engine->ReadRestartFileHeader(n, np, t, time, flags), 1);
    EXPECT_EQ(run.engine->rstin(back.data(), 2, 9, nullptr, 0, time), 2);

    // One point more than the run: result 3, values untouched, time taken from the header.
    std::vector<double> more(20, 1.0);
    run.engine->rstout(more.data(), 2, 10, nullptr, 0, 4.5);
    run.commit();
    EXPECT_EQ(run.engine->rstin(back.data(), 2, 9, nullptr, 0, time), 3);
    EXPECT_EQ(time, 4.5);
    EXPECT_EQ(back[0], -1.0);

    // Other class flags: result 4.
    std::string text = readAll(run.path(".MVR3"));
    run.engine->rstout(values.data(), 2, 9, nullptr, 0, 1.0);
    run.commit();
    text = readAll(run.path(".MVR3"));
    text.replace(text.find("\r\n 0 1\r\n"), 8, "\r\n 1 1\r\n");
    writeAll(run.path(".MVR3"), text);
    EXPECT_EQ(run.engine->rstin(back.data(), 2, 9, nullptr, 0, time), 4);
    text.replace(text.find("\r\n 1 1\r\n"), 8, "\r\n 0\r\n");
    writeAll(run.path(".MVR3"), text);
    EXPECT_EQ(run.engine->ReadRestartFileHeader(n, np, t, time, flags), 3);

    // A lower-case header is accepted; another first item is not a restart file.
    text = readAll(run.path(".MVR3"));
    text.replace(text.find("\r\n 0\r\n"), 6, "\r\n 0 1\r\n");
    text.replace(0, 17, "morv_restart_file");
    writeAll(run.path(".MVR3"), text);
    EXPECT_EQ(run.engine->ReadRestartFileHeader(n, np, t, time, flags), 0);
    EXPECT_EQ(flags, (std::vector<int>{0, 1}));
    text.replace(0, 17, "RESULT_FILE_MORV_");
    writeAll(run.path(".MVR3"), text);
    EXPECT_EQ(run.engine->ReadRestartFileHeader(n, np, t, time, flags), 2);

    // A value missing at the end: result 1.
    run.engine->rstout(values.data(), 2, 9, nullptr, 0, 1.0);
    run.commit();
    text = readAll(run.path(".MVR3"));
    text.resize(text.size() - 24);
    writeAll(run.path(".MVR3"), text + "\r\n");
    EXPECT_EQ(run.engine->rstin(back.data(), 2, 9, nullptr, 0, time), 1);
}

TEST(RestartFunction, CacheStatesAndAlternateValues)
{
    using namespace ByteCode;
    auto restart = [](RRazava& e, double k, double d, int p) {
        double stack[4] = {k, d};
        int depth = 2;
        RBuiltinContext c;
        c.point = p;
        c.values = e.globalData()->newValues.data();
        e.callFunction(FnRESTART, stack, depth, c);
        return stack[0];
    };
    {
        RestartRun run; // no restart file: the alternate value, silently
        EXPECT_EQ(restart(*run.engine, 2, 9.5, 3), 9.5);
        EXPECT_EQ(run.engine->restartCacheState, 1);
        EXPECT_EQ(run.engine->globalData()->mathErrorCount, 0);
    }
    {
        RestartRun run;
        std::vector<double> values(18);
        for (int k = 0; k < 18; ++k)
            values[k] = k;
        run.engine->rstout(values.data(), 2, 9, nullptr, 0, 1.0);
        run.commit();
        EXPECT_EQ(restart(*run.engine, 2, 9.5, 3), 7.0); // variable 2 at point 3: element 3*2+1
        EXPECT_EQ(run.engine->restartCacheState, 2);
        std::filesystem::remove(run.path(".MVR3"));
        EXPECT_EQ(restart(*run.engine, 1, 9.5, 8), 16.0); // the file is read only once
    }
    {
        RestartRun run;
        writeAll(run.path(".MVR3"), "MORV_RESTART_FILE,1.0,2,8,0\r\n 0 1\r\n");
        EXPECT_EQ(restart(*run.engine, 1, -4, 0), -4.0); // does not fit: alternate, math error
        EXPECT_EQ(run.engine->restartCacheState, -1);
        EXPECT_EQ(run.engine->globalData()->mathErrorCount, 1);
        EXPECT_EQ(restart(*run.engine, 1, -4, 0), -4.0);
        EXPECT_EQ(run.engine->globalData()->mathErrorCount, 2);
    }
}

namespace {

// The decay problem run from 0 to 0.5 and committed, set to continue to 1.0 from its restart
// file; `change` may change it before both runs.
std::unique_ptr<LoopDocument> continuedDecay(const std::function<void(LoopDocument&)>& change = {},
                                             const Declarations& declared = variablesOnly({"c"}, true))
{
    auto d = decayDocument(declared);
    d->control().TEND = 0.5;
    if (change)
        change(*d);
    EXPECT_EQ(d->compile(), "");
    EXPECT_EQ(runAndCommit(d->dataFile()).status, 0);
    d->control().RESTART = 1;
    d->control().TEND = 1.0;
    EXPECT_EQ(d->compile(), "");
    return d;
}

// Removes the last `lines` lines (CR LF) of a file, and then `bytes` more bytes.
void cutEnd(const std::string& path, int lines, int bytes = 0)
{
    std::string text = readAll(path);
    for (int i = 0; i < lines; ++i)
        text.resize(text.rfind("\r\n", text.size() - 3) + 2);
    text.resize(text.size() - std::size_t(bytes));
    writeAll(path, text);
}

} // namespace

// A continued run appended to whatever the committed result held: a result cut short (a full
// disk, a copy cut short) gave a file no reader could read, one of another run's time a gap of
// outputs, and a missing one a file of records without a header, each with status 0.
TEST(ContinuedRun, RefusesAResultThatIsNotWholeOrDoesNotEndAtTheRestartTime)
{
    struct Case {
        const char* what;
        std::function<void(LoopDocument&)> fault;
        std::string reason;
    };
    const Case cases[] = {
        {"result cut inside its last number", [](LoopDocument& d) { cutEnd(d.path(".MVO3"), 0, 9); },
         "the result file run.MVO3 ends inside output 6"},
        {"result cut at a line end inside its last output",
         [](LoopDocument& d) { cutEnd(d.path(".MVO3"), 1); },
         "the result file run.MVO3 ends inside output 6"},
        // The result of a later run than the restart file (a commit stopped after the result).
        {"result ending after the restart file's time",
         [](LoopDocument& d) {
             std::string text = readAll(d.path(".MVR3"));
             text.replace(text.find("5.00000000000000E-01"), 20, "4.50000000000000E-01");
             writeAll(d.path(".MVR3"), text);
         },
         "the result file run.MVO3 does not end where the restart file run.MVR3 begins: its last "
         "output is at 5.00000000000000E-01, the restart file's time is 4.50000000000000E-01"},
        {"result of its first output only", [](LoopDocument& d) { cutEnd(d.path(".MVO3"), 10); },
         "the result file run.MVO3 does not end where the restart file run.MVR3 begins: its last "
         "output is at 0.00000000000000E+00, the restart file's time is 5.00000000000000E-01"},
        // Show Result refuses it: so does the continuation, wherever the value lies.
        {"an unreadable value in an early output",
         [](LoopDocument& d) {
             std::vector<std::string> lines = splitLines(readAll(d.path(".MVO3")));
             lines[8][5] = ':';
             writeAll(d.path(".MVO3"), joinLines(lines));
         },
         "the result file run.MVO3 is damaged: line 9, a value line of output 3, cannot be read"},
        {"an unreadable time", [](LoopDocument& d) {
             std::vector<std::string> lines = splitLines(readAll(d.path(".MVO3")));
             lines[5][3] = 'x';
             writeAll(d.path(".MVO3"), joinLines(lines));
         },
         "the result file run.MVO3 is damaged: line 6, the time of output 2, cannot be read"},
        {"result missing", [](LoopDocument& d) { std::filesystem::remove(d.path(".MVO3")); },
         "the result file run.MVO3 is missing"},
        {"result empty", [](LoopDocument& d) { writeAll(d.path(".MVO3"), ""); },
         "the result file run.MVO3 is empty"},
        {"result header only",
         [](LoopDocument& d) {
             const std::vector<std::string> lines = splitLines(readAll(d.path(".MVO3")));
             writeAll(d.path(".MVO3"), joinLines({lines[0], lines[1], lines[2]}));
         },
         "the result file run.MVO3 holds no output"},
        {"result of other points",
         [](LoopDocument& d) {
             std::vector<std::string> lines = splitLines(readAll(d.path(".MVO3")));
             lines[2] = "  5.00000000000000E-01,  1.00000000000000E+00,0";
             writeAll(d.path(".MVO3"), joinLines(lines));
         },
         "the result file run.MVO3 is of other points: its point line 1 is \"5.00000000000000E-01,"
         "  1.00000000000000E+00,0\", this run's point is at (1.00000000000000E+00, "
         "1.00000000000000E+00) in region 0"},
        {"result of another problem",
         [](LoopDocument& d) {
             std::string text = readAll(d.path(".MVO3"));
             text.replace(0, 7, "0,0,2,0");
             writeAll(d.path(".MVO3"), text);
         },
         "the result file run.MVO3 is of another problem: its counts line is \"0,0,2,0,1,0,1,0\", "
         "this run's \"0,0,1,0,1,0,1,0\""},
        {"restart file of the same time with other values",
         [](LoopDocument& d) {
             std::string text = readAll(d.path(".MVR3"));
             const std::size_t last = text.rfind("E-01");
             text[last - 1] = text[last - 1] == '1' ? '2' : '1';
             writeAll(d.path(".MVR3"), text);
         },
         "the result file run.MVO3 does not end with the values of the restart file run.MVR3: its "
         "last output, at the restart time 5.00000000000000E-01, differs at variable 1 of point 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = continuedDecay();
        c.fault(*d);
        const std::string result = readAll(d->path(".MVO3")), restart = readAll(d->path(".MVR3"));
        RRazava engine("MORV", d->dataFile());
        ASSERT_EQ(engine.globalData()->runStatus, 0) << engine.startupReason();
        engine.SolveEquation();
        EXPECT_EQ(engine.globalData()->runStatus, 5);
        EXPECT_EQ(engine.runFailureReason(), c.reason);
        const std::vector<std::string> log = readLog(d->path(".MVL3$"));
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
                  (std::vector<std::string>{" ! E0005 ! " + c.reason, "1 error(s), 0 warning(s) [5]"}));
        // Nothing is appended; the committed files stay as they were.
        EXPECT_EQ(readAll(d->path(".MVO3$")), result);
        EXPECT_EQ(readAll(d->path(".MVO3")), result);
        EXPECT_EQ(readAll(d->path(".MVR3")), restart);
    }
}

// Every way a run writes its outputs continues: fully implicit, interpolated between the
// step's ends, at the new level, with outputs only at output times, with sub variables.
TEST(ContinuedRun, ContinuesAResultThatEndsAtTheRestartTime)
{
    Declarations withSub = variablesOnly({"c"}, true);
    withSub.subVariables = {"s"};
    struct Case {
        const char* what;
        std::function<void(LoopDocument&)> change;
        Declarations declared = variablesOnly({"c"}, true);
    };
    const Case cases[] = {
        {"fully implicit", {}},
        {"interpolated", [](LoopDocument& d) { d.control().ALPHA = 0.5; }},
        {"at the new level",
         [](LoopDocument& d) {
             d.control().ALPHA = 0.5;
             d.control().FILEOUTTYPE = 1;
         }},
        {"interpolated, outputs at output times only",
         [](LoopDocument& d) {
             d.control().ALPHA = 0.6;
             d.control().IFIL = 0;
             d.control().DELT = 0.03;
             d.symbols().TGRID_A = 0.25;
         }},
        {"sub variables",
         [](LoopDocument& d) {
             d.control().ALPHA = 0.5;
             d.script(ByteCode::SectionSubVariable, {"s = 2*c"});
         },
         withSub},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = continuedDecay(c.change, c.declared);
        const std::string previous = readAll(d->path(".MVO3"));
        RRazava engine("MORV", d->dataFile());
        engine.SolveEquation();
        EXPECT_EQ(engine.globalData()->runStatus, 0) << engine.runFailureReason();
        const std::string appended = readAll(d->path(".MVO3$"));
        EXPECT_GT(appended.size(), previous.size());
        EXPECT_EQ(appended.substr(0, previous.size()), previous);
    }
}

// A continuation was judged by the new run's ALPHA and FILEOUTTYPE: a result whose last output
// was interpolated (ALPHA below 1, FILEOUTTYPE 0) was refused as another run's once the new run
// set ALPHA 1 or FILEOUTTYPE 1, though both files were of one run. The file alone decides.
TEST(ContinuedRun, IsJudgedByTheFileWhateverTheNewRunsAlphaAndOutputType)
{
    struct Settings {
        double alpha;
        int fileOutType;
    };
    const Settings previousRuns[] = {{0.5, 0}, {0.3, 0}, {1.0, 0}, {0.5, 1}};
    const Settings nextRuns[] = {{1.0, 0}, {0.5, 0}, {1.0, 1}, {0.7, 1}};
    for (const Settings& p : previousRuns) {
        for (const Settings& n : nextRuns) {
            SCOPED_TRACE("ALPHA " + std::to_string(p.alpha) + ", FILEOUTTYPE "
                         + std::to_string(p.fileOutType) + " continued with ALPHA "
                         + std::to_string(n.alpha) + ", FILEOUTTYPE " + std::to_string(n.fileOutType));
            auto d = continuedDecay([&](LoopDocument& doc) {
                doc.control().ALPHA = p.alpha;
                doc.control().FILEOUTTYPE = p.fileOutType;
            });
            d->control().ALPHA = n.alpha;
            d->control().FILEOUTTYPE = n.fileOutType;
            ASSERT_EQ(d->compile(), "");
            const std::string previous = readAll(d->path(".MVO3"));
            RRazava engine("MORV", d->dataFile());
            engine.SolveEquation();
            EXPECT_EQ(engine.globalData()->runStatus, 0) << engine.runFailureReason();
            const std::string appended = readAll(d->path(".MVO3$"));
            EXPECT_EQ(appended.substr(0, previous.size()), previous);
            EXPECT_EQ(readRecords(d->path(".MVO3$")).size(), 11u);
        }
    }
}

// A steady run's restart and the restart-file checks that stay say why they refuse.
TEST(ContinuedRun, RestartFileFailuresNameTheFileAndTheReason)
{
    struct Case {
        const char* what;
        const char* file; // nullptr: none
        std::string reason;
    };
    const Case cases[] = {
        {"missing", nullptr, "the restart file run.MVR3 is missing"},
        {"not a restart file", "RESULT,1.0,1,1,0\r\n 0\r\n", "the restart file run.MVR3 is not a "
                                                             "restart file, or its first lines cannot be read"},
        {"other counts", "MORV_RESTART_FILE,1.0,2,1,0\r\n 0 0\r\n  1.0  2.0\r\n",
         "the restart file run.MVR3 is of another problem: it holds 2 variables at 1 points with 0 "
         "temporaries, this run has 1 at 1 with 0"},
        {"other attributes", "MORV_RESTART_FILE,1.0,1,1,0\r\n 1\r\n  1.0\r\n",
         "the restart file run.MVR3 is of another problem: its variable attributes differ from "
         "this run's"},
        {"value missing", "MORV_RESTART_FILE,1.0,1,1,0\r\n 0\r\n",
         "the restart file run.MVR3 is damaged: a temporary or value cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = decayDocument();
        d->control().RESTART = 1;
        ASSERT_EQ(d->compile(), "");
        if (c.file)
            writeAll(d->path(".MVR3"), c.file);
        RRazava engine("MORV", d->dataFile());
        engine.SolveEquation();
        EXPECT_EQ(engine.globalData()->runStatus, 5);
        EXPECT_EQ(engine.runFailureReason(), c.reason);
        EXPECT_EQ(readLog(d->path(".MVL3$")).end()[-2], " ! E0005 ! " + c.reason);
    }
}
