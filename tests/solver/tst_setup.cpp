// Building the engine from solver data files: what lands where, the linear method chosen, the
// log banner, and the start-up status of missing, damaged and hand-edited files.
#include "solver/RRazava.h"
#include "SolverTestSupport.h"
#include "document/ByteCode.h"
#include "tests/chemistry/ChemTestUtil.h"
#include "tests/common/AddressSpaceLimit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// A fixture copied into a scratch folder (the engine writes its log beside the data file).
struct RunFolder {
    // Scratch folder that holds the data file, and later the log and parameter file beside it; Qt
    // removes it with the fixture, after any engine declared later in the test is destroyed.
    QTemporaryDir dir;
    std::string data;
    // Reads the fixture, splits it into lines, lets the optional edit change them by zero-based
    // index, and writes the result as doc.MVAT$. An empty std::function means the copy is
    // unchanged.
    explicit RunFolder(const char* fixture, const std::function<void(std::vector<std::string>&)>& edit = {})
    {
        // The fixed stem "doc" is what sibling() relies on to find the files the engine puts next
        // to the data.
        data = dir.path().toStdString() + "/doc.MVAT$";
        std::vector<std::string> lines = splitLines(readAll(fixturePath(fixture)));
        if (edit)
            edit(lines);
        writeAll(data, joinLines(lines));
    }
    // Same folder and stem with another extension, e.g. sibling(".MVL3$") gives <dir>/doc.MVL3$
    // for the log.
    std::string sibling(const char* ext) const
    {
        return dir.path().toStdString() + "/doc" + ext;
    }
};

// Returns the zero-based index of the first line that begins with start, or -1 if none does.
// rfind(start, 0) == 0 is a prefix test, so "8 /assume" also matches "8 /assume   ". The edits
// index with the result directly, so each prefix must occur in its fixture.
int lineOf(const std::vector<std::string>& lines, const std::string& start)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(start, 0) == 0)
            return static_cast<int>(i);
    return -1;
}

} // namespace

TEST(SolverSetup, OneDimensionalFileLandsInTheRunState)
{
    RunFolder f("grid1d.MVAT$");
    RRazava engine("MORV", f.data);
    // ASSERT stops the test before the fields are read when set-up failed, and prints the engine's
    // one-line reason.
    ASSERT_EQ(engine.globalData()->runStatus, 0) << engine.startupReason();
    const MORVGlobalData& g = *engine.globalData();
    EXPECT_EQ(g.LMAX, 10);
    EXPECT_EQ(g.IPRN, 1);
    EXPECT_EQ(g.FILEOUTTYPE, 1);
    EXPECT_EQ(g.DELT, 0.01);
    EXPECT_EQ(g.EPSDIF, 1e-3);
    EXPECT_EQ(g.variableCount, 1);
    EXPECT_EQ(g.temporaryCount, 1);
    EXPECT_EQ(g.MISES, 1);
    EXPECT_EQ(g.reservedValue, 3);
    EXPECT_EQ(g.dimension, 1);
    EXPECT_EQ(g.outputTimeCount, 2);
    EXPECT_EQ(g.TEND, 0.1);
    EXPECT_EQ(g.pointCount, 5);
    // pointX and normalY are zero-based per point, so index 2 is the third of the five points.
    EXPECT_EQ(g.pointX[2], 0.3);
    EXPECT_EQ(g.normalY[4], 1.0);
    EXPECT_EQ(g.literals, (std::vector<double>{1.0, 2.0, 0.5}));
    EXPECT_EQ(g.pointAttributes, (std::vector<int>{1, 0, 0, 0, 2}));
    // Each of the five points starts its neighbour list three entries after the previous one. The
    // slice from offset 12 is therefore the last point's ring, written with one-based point
    // numbers (5 3 4).
    EXPECT_EQ(g.neighbourOffsets, (std::vector<int>{0, 3, 6, 9, 12}));
    EXPECT_EQ(std::vector<int>(g.neighbourList.begin() + 12, g.neighbourList.end()),
              (std::vector<int>{5, 3, 4}));
    // One size per code section; code[0][4] below is the fifth byte of section 0, whose eight
    // bytes come from the "8 /assume" block.
    EXPECT_EQ(g.codeSize, (std::array<int, 5>{8, 0, 13, 13, 0}));
    EXPECT_EQ(g.code[0][4], 121);
    EXPECT_EQ(g.kmatrx, 10 * 1 * 1 * 5);
    EXPECT_EQ(engine.matrix->method, -1); // MISES 1, METHOD 0: external sparse solver
    EXPECT_EQ(g.temporaries, std::vector<double>{0.0});
    EXPECT_EQ(g.pointVariableNumbers, std::vector<int>{1});
    // The log exists from set-up on: byte-order mark, banner, version, empty line.
    const std::vector<std::string> log = splitLines(readAll(f.sibling(".MVL3$")));
    // Exactly three lines: set-up writes only the banner, so nothing has been run yet.
    ASSERT_EQ(log.size(), 3u);
    // A prefix test: the UTF-8 byte-order mark followed by the name passed to the constructor.
    EXPECT_EQ(log[0].rfind("\xEF\xBB\xBF" "MORV", 0), 0u);
    EXPECT_EQ(log[1], "Version 3.1.0.0");
    EXPECT_EQ(log[2], "");
}

TEST(SolverSetup, TwoDimensionalFileReadsRegionsTrianglesAndCellAttributes)
{
    RunFolder f("mesh2d.MVAT$");
    RRazava engine("MORV", f.data);
    ASSERT_EQ(engine.globalData()->runStatus, 0) << engine.startupReason();
    const MORVGlobalData& g = *engine.globalData();
    EXPECT_EQ(g.dimension, 2);
    EXPECT_EQ(g.twoGrid, 1);
    EXPECT_EQ(g.variableAttributes, (std::vector<int>{0, 1}));
    EXPECT_EQ(g.pointVariableNumbers, std::vector<int>{1});
    EXPECT_EQ(g.cellVariableNumbers, std::vector<int>{2});
    EXPECT_EQ(g.pointSubVariableNumbers, std::vector<int>{1});
    EXPECT_EQ(g.inputs, (std::vector<double>{3.5, -1.25}));
    EXPECT_EQ(g.integral1Ends, std::vector<int>{5});
    EXPECT_EQ(g.integral1Entries, (std::vector<int>{1, 2, -3, 6, 9}));
    EXPECT_EQ(g.integral2Entries, (std::vector<int>{1, 2, 5, 1, 5, 4}));
    // The triangle data sits on the engine itself, not in the global data.
    EXPECT_EQ(engine.triangleCount, 8);
    EXPECT_EQ(engine.triangleVertices[2][0], 5);
    EXPECT_EQ(engine.triangleNeighbours[1][1], 0);
    // METHOD 0: the external sparse solver, which keeps no rows.
    EXPECT_EQ(engine.matrix->method, kMethodExternalSparse);
    EXPECT_EQ(engine.matrix->rowWidth, 0);
    EXPECT_TRUE(engine.matrix->rowColumns.empty());
    EXPECT_EQ(g.localCount, 2);
    EXPECT_EQ(g.locals, (std::vector<double>{0.0, 0.0}));

    // METHOD 1: the iterative solver on rows of 12n slots.
    RunFolder odd("mesh2d.MVAT$", [](std::vector<std::string>& l) { l[6] = "1, 0, 3, 1, 1, 1"; });
    RRazava iterative("MORV", odd.data);
    ASSERT_EQ(iterative.globalData()->runStatus, 0) << iterative.startupReason();
    EXPECT_EQ(iterative.matrix->method, kMethodIterative);
    // 12n slots with n = 2 variables (variableAttributes has two entries): 12 × 2 = 24.
    EXPECT_EQ(iterative.matrix->rowWidth, 24);
    // The column table mirrors the value rows: the same width of 24, here with 18 rows.
    EXPECT_EQ(iterative.matrix->rowColumns.count(), 18);
    EXPECT_EQ(iterative.matrix->rowColumns.width(), 24);
}

TEST(SolverSetup, LinearMethodFollowsDimensionMisesAndMethod)
{
    // One row per combination: the MISES and METHOD written into the file, then the method, half
    // bandwidth and row width the engine must choose. In each band row the width is 3 ×
    // halfBandwidth + 1, e.g. 2 gives 7. Rows whose expected method is -1 keep no band at all.
    struct Case {
        int mises, method;
        int expectMethod, halfBandwidth, rowWidth;
    } cases[] = {
        {1, 0, -1, 0, 0}, {2, 0, 5, 2, 7}, {2, 2, 3, 1, 4}, {3, 3, 3, 1, 4},
        {1, 3, 3, 1, 4},  {1, 1, 5, 2, 7}, {1, 2, -1, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case gets its own scratch folder and a fresh copy of grid1d.
        RunFolder f("grid1d.MVAT$", [&](std::vector<std::string>& lines) {
            lines[5] = std::to_string(c.mises) + ", 1, 77, " + std::to_string(c.method) + ", 1, 0";
        });
        RRazava engine("MORV", f.data);
        ASSERT_EQ(engine.globalData()->runStatus, 0) << engine.startupReason();
        EXPECT_EQ(engine.globalData()->reservedValue, 77);
        // Inside the loop, the MISES and METHOD pair is streamed so a failure names its case.
        EXPECT_EQ(engine.matrix->method, c.expectMethod) << c.mises << " " << c.method;
        EXPECT_EQ(engine.matrix->halfBandwidth, c.halfBandwidth) << c.mises << " " << c.method;
        EXPECT_EQ(engine.matrix->rowWidth, c.rowWidth) << c.mises << " " << c.method;
        // A band row's columns follow from its position: no column arrays beside the values.
        EXPECT_TRUE(engine.matrix->rowColumns.empty()) << c.mises << " " << c.method;
    }
    // Without a grid: one point, band method 1 with half bandwidth n - 1.
    RunFolder f("point0d.MVAT$");
    // point0d has no grid, and TEND reads as -1.0 there.
    RRazava engine("MORV", f.data);
    ASSERT_EQ(engine.globalData()->runStatus, 0) << engine.startupReason();
    EXPECT_EQ(engine.globalData()->pointCount, 1);
    EXPECT_EQ(engine.globalData()->TEND, -1.0);
    EXPECT_EQ(engine.matrix->method, 1);
    // Half bandwidth 2 = n - 1 gives n = 3. With one point that is three rows, each 3 × 2 + 1 = 7
    // wide.
    EXPECT_EQ(engine.matrix->halfBandwidth, 2);
    EXPECT_EQ(engine.matrix->rowWidth, 7);
    EXPECT_EQ(engine.matrix->rows.count(), 3);
    EXPECT_TRUE(engine.matrix->rowColumns.empty());
}

TEST(SolverSetup, NoLogWithIprnZeroAndNoStaleLogSurvives)
{
    // Fault: with IPRN 0 an old ".MVL3$" stayed and was committed as this run's log.
    RunFolder f("point0d.MVAT$");
    // The stale log is written before the engine is built. With IPRN 0 the engine must delete it
    // rather than leave it in place.
    writeAll(f.sibling(".MVL3$"), "old log\r\n");
    RRazava engine("MORV", f.data);
    ASSERT_EQ(engine.globalData()->runStatus, 0);
    EXPECT_FALSE(std::filesystem::exists(f.sibling(".MVL3$")));
}

TEST(SolverSetup, MissingDataFileAndParameterFile)
{
    QTemporaryDir dir;
    // The data file is never created, so set-up ends with status 1 and exactly one counted error.
    RRazava missing("MORV", dir.path().toStdString() + "/none.MVAT$");
    EXPECT_EQ(missing.globalData()->runStatus, 1);
    EXPECT_EQ(missing.globalData()->runErrorCount, 1);
    // Fault: computing stencils on an engine whose set-up failed wrote into unallocated arrays.
    missing.ComputeStencils();

    RunFolder f("point0d.MVAT$");
    // Parameter file: a line starting with "/" and a blank line are skipped. The first number of
    // the first data line, 3, becomes parameterCount.
    writeAll(f.sibling(".PRM"), "/ a comment line\r\n\r\n 3, 1.0\r\n");
    {
        RRazava engine("MORV", f.data);
        ASSERT_EQ(engine.globalData()->runStatus, 0);
        EXPECT_EQ(engine.globalData()->parameterCount, 3);
        // The values grow with the lines the run reads, not with the count.
        EXPECT_TRUE(engine.globalData()->parameterValues.empty());
    }
    // A first field that is not a number gives status 4, leaves parameterCount at 0 and counts one
    // error.
    writeAll(f.sibling(".PRM"), "x 1 2\r\n");
    RRazava bad("MORV", f.data);
    EXPECT_EQ(bad.globalData()->runStatus, 4);
    EXPECT_EQ(bad.globalData()->parameterCount, 0);
    EXPECT_EQ(bad.globalData()->runErrorCount, 1);
}

TEST(SolverSetup, DamagedFilesEndSetupWithStatusTwoAndAReason)
{
    using Lines = std::vector<std::string>;
    // Fixture to copy, label for failure messages, edit that damages the copy (empty for fixtures
    // already damaged), and a substring the reason must contain.
    struct Case {
        const char* fixture;
        const char* what;
        std::function<void(Lines&)> edit;
        const char* reason; // part of the one-line reason
    } cases[] = {
        {"grid1d.MVAT$", "truncated after the grid", [](Lines& l) { l.resize(lineOf(l, "0 /input")); },
         "ends before"},
        {"grid1d.MVAT$", "letter in a count", [](Lines& l) { l[3] = "1, x, 1, 0"; }, "not a number"},
        {"grid1d.MVAT$", "negative variable count", [](Lines& l) { l[3] = "-1, 0, 1, 0"; }, "negative"},
        // Counts of temporaries and locals claimed their work arrays at once (2^31 doubles).
        {"grid1d.MVAT$", "temporary count beyond the byte code's indices",
         [](Lines& l) { l[3] = "1, 0, 65536, 0"; }, "temporary count 65536 is more"},
        {"grid1d.MVAT$", "local count beyond the byte code's indices",
         [](Lines& l) { l[3] = "1, 0, 1, 2147483647"; }, "local variable count 2147483647 is more"},
        {"grid1d.MVAT$", "no output time", [](Lines& l) {
             // The "2 /timegrid" count line is found by its prefix and set to 0.
             const int at = lineOf(l, "2 /timegrid");
             l[at] = "0 /timegrid";
             // The line after the count is erased too, so the file carries no output time.
             l.erase(l.begin() + at + 1);
         },
         "no output time"},
        {"grid1d.MVAT$", "neighbour beyond the grid",
         [](Lines& l) { l[lineOf(l, "     5     3")] = "     5     3     6"; }, "neighbour number 6"},
        {"grid1d.MVAT$", "neighbour number 0",
         [](Lines& l) { l[lineOf(l, "     1     2")] = "     0     2     3"; }, "neighbour number 0"},
        {"grid1d.MVAT$", "literal index beyond the pool",
         [](Lines& l) { l[lineOf(l, " 001 006 001 000 121")] = " 001 006 004 000 121 021 001 000"; },
         "operand index 4"},
        {"grid1d.MVAT$", "store into variable 2 of 1",
         [](Lines& l) { l[lineOf(l, " 001 006 001 000 121")] = " 001 006 001 000 121 021 002 000"; },
         "operand index 2"},
        {"grid1d.MVAT$", "unknown function id",
         [](Lines& l) { l[lineOf(l, " 001 006 001 000 121")] = " 001 006 001 000 051 099 000 000"; },
         "unknown function id 99"},
        {"grid1d.MVAT$", "jump into an instruction",
         [](Lines& l) { l[lineOf(l, " 001 006 001 000 121")] = " 102 002 000 000 000 000 000 000"; },
         "middle of an instruction"},
        {"grid1d.MVAT$", "negative jump target",
         [](Lines& l) { l[lineOf(l, " 001 006 001 000 121")] = " 102 255 255 255 255 000 000 000"; },
         "negative"},
        // Jumps back looped for ever inside one evaluation, where a stop is never looked at.
        {"grid1d.MVAT$", "jump onto itself",
         [](Lines& l) { l[lineOf(l, " 001 006 001 000 121")] = " 102 000 000 000 000 000 000 000"; },
         "jump back to 0"},
        {"grid1d.MVAT$", "relative jump back",
         [](Lines& l) { l[lineOf(l, " 001 006 001 000 121")] = " 000 000 000 101 251 255 255 255"; },
         "jump back to 3"},
        {"jump_back.MVAT$", "equation that jumps to its start", {}, "jump back to 0"},
        {"grid1d.MVAT$", "instruction cut by the section end",
         [](Lines& l) {
             // The instruction line loses its last byte, leaving seven numbers.
             l[lineOf(l, " 001 006 001 000 121")] = " 001 006 001 000 121 021 001";
             // The section count drops from 8 to 7 to match, so the section ends inside an
             // instruction rather than the file running short.
             l[lineOf(l, "8 /assume")] = "7 /assume   ";
         },
         "incomplete instruction"},
        {"grid1d.MVAT$", "store from an empty operand stack",
         [](Lines& l) { l[lineOf(l, " 001 006 001 000 121")] = " 121 021 001 000 000 000 000 000"; },
         "operand stack"},
        {"grid1d.MVAT$", "code byte above 255",
         [](Lines& l) { l[lineOf(l, " 001 006 001 000 121")] = " 001 006 001 000 121 021 001 256"; },
         "outside 0..255"},
        {"mesh2d.MVAT$", "triangle vertex beyond the grid",
         [](Lines& l) { l[lineOf(l, "8 /Triangle") + 1] = "     1     2    10     4     2     0"; },
         "triangle vertex 10"},
        {"mesh2d.MVAT$", "triangle block missing",
         [](Lines& l) { l.resize(lineOf(l, "8 /Triangle")); }, "ends before"},
        {"mesh2d.MVAT$", "line region entry beyond the grid",
         [](Lines& l) { l[lineOf(l, "1 /Integral1") + 2] = "     1     2   -10     6     9"; },
         "point -10"},
        {"mesh2d.MVAT$", "area region entry 0",
         [](Lines& l) { l[lineOf(l, "1 /Integral2") + 2] = "     1     2     0     1     5     4"; },
         "point 0"},
        {"mesh2d.MVAT$", "chemistry flag without a chemistry block",
         [](Lines& l) { l.back() = "1 0 /Chemical Property"; }, "chemistry block"},
        {"mesh2d.MVAT$", "malformed chemistry block",
         [](Lines& l) {
             // The last line turns the chemistry flag on, and the line after it is malformed.
             l.back() = "1 0 /Chemical Property";
             l.push_back("2,x");
         },
         "chemistry block"},
        // A dimension beyond int was converted to int unchecked (undefined behaviour).
        {"mesh2d.MVAT$", "chemistry dimension beyond int",
         [](Lines& l) {
             // The flag is set and three block lines follow. The last one starts with 6E11, far
             // beyond the range of int.
             l.back() = "1 0 /Chemical Property";
             l.insert(l.end(), {"1,1", "83140000,1013250", "6E11,5,6,7,14"});
         },
         "chemistry block"},
        {"chemistry_dimension.MVAT$", "chemistry dimension 6E11", {}, "chemistry block"},
    };
    for (const Case& c : cases) {
        // Every case gets a fresh folder, so a log or edit from one case cannot reach the next.
        RunFolder f(c.fixture, c.edit);
        RRazava engine("MORV", f.data);
        EXPECT_EQ(engine.globalData()->runStatus, 2) << c.what;
        // Exactly one error per damaged file: reading stops at the first one found.
        EXPECT_EQ(engine.globalData()->runErrorCount, 1) << c.what;
        // find rather than equality, since the reason carries more text around the expected part.
        EXPECT_NE(engine.startupReason().find(c.reason), std::string::npos)
            << c.what << ": " << engine.startupReason();
        // The log is opened only after the data file was read.
        EXPECT_FALSE(std::filesystem::exists(f.sibling(".MVL3$"))) << c.what;
    }
}

// A count far beyond what the file holds, read by a process with little memory to spare, fails
// where the values run out like any other damage: the reading takes room for a count at once
// only where the file could hold that many values, never the 16 GB that 2e9 grid points ask.
TEST(SolverSetup, CountsBeyondTheFileClaimNoRoomUpFront)
{
#ifdef MORV_TEST_ASAN
    // The whole test is skipped under AddressSanitizer, which needs more address space than the
    // limit allows.
    GTEST_SKIP() << "AddressSanitizer cannot run under an address space limit";
#else
    using Lines = std::vector<std::string>;
    // Same layout as the damage cases. Here the reason is the one reported once the file runs out
    // of values for the inflated count.
    struct Case {
        const char* fixture;
        const char* what;
        std::function<void(Lines&)> edit;
        const char* reason; // the reason as the values ran out
    } cases[] = {
        {"grid1d.MVAT$", "grid point count 2e9",
         [](Lines& l) { l[lineOf(l, "5 /grid")] = "2000000000 /grid"; }, "ends before"},
        {"mesh2d.MVAT$", "triangle count 2e9",
         [](Lines& l) { l[lineOf(l, "8 /Triangle")] = "2000000000 /Triangle information"; },
         "triangle vertex 0 outside"},
        {"mesh2d.MVAT$", "line region entries 2e9",
         [](Lines& l) { l[lineOf(l, "1 /Integral1") + 1] = "2000000000"; }, "ends before"},
    };
    for (const Case& c : cases) {
        RunFolder f(c.fixture, c.edit);
        // The engine is built in a child process limited to 256 MiB (256 << 20 bytes). Its answer
        // comes back as "status: reason", so a failed allocation in the child cannot take the test
        // runner down.
        const std::string answer = inChildWithAddressSpace(std::uint64_t(256) << 20, [&] {
            RRazava engine("MORV", f.data);
            // runStatus is read with load(), so it is an atomic and is turned into text
            // explicitly.
            return std::to_string(engine.globalData()->runStatus.load()) + ": "
                   + engine.startupReason();
        });
        // The answer must start with status 2 and a reason about the solver data file, the same
        // status a damaged file gives.
        EXPECT_EQ(answer.rfind("2: solver data file", 0), 0u) << c.what << ": " << answer;
        EXPECT_NE(answer.find(c.reason), std::string::npos) << c.what << ": " << answer;
    }
#endif
}

TEST(SolverSetup, LegalCodeAtTheEdgesIsAccepted)
{
    // A jump to the section end, a jump past it, an unassigned function id and an unknown opcode
    // (reported when it is executed) are all legal.
    RunFolder f("grid1d.MVAT$", [](std::vector<std::string>& l) {
        // The section size becomes 25: the twenty bytes of the first replacement line plus the
        // five of the second.
        l[lineOf(l, "8 /assume")] = "25 /assume   ";
        // The string carries its own "\r\n", so one entry in the line vector becomes two lines in
        // the written file.
        l[lineOf(l, " 001 006 001 000 121")] =
            " 102 005 000 000 000 001 005 001 000 104 025 000 000 000 051 024 200 000 000 000\r\n"
            " 102 099 000 000 000";
    });
    RRazava engine("MORV", f.data);
    EXPECT_EQ(engine.globalData()->runStatus, 0) << engine.startupReason();
}

namespace {

// A golden solver data file of the compiler's tests, copied beside a scratch document.
struct GoldenRun {
    QTemporaryDir dir;
    // Held by pointer so the engine is built only after its data file has been written. Being
    // declared after dir, it is destroyed before the folder is removed.
    std::unique_ptr<RRazava> engine;
    explicit GoldenRun(const char* name)
    {
        const std::string data = dir.path().toStdString() + "/doc.MVAT$";
        // The golden file is copied as-is from the test data tree under the fixed name doc.MVAT$.
        writeAll(data, readAll(std::string(MORV_TEST_DATA) + "/compiler/data/datafile/" + name));
        engine = std::make_unique<RRazava>("MORV", data);
        // EXPECT rather than ASSERT, so ComputeStencils still runs on a failed set-up. The
        // missing-file test shows that this returns.
        EXPECT_EQ(engine->globalData()->runStatus, 0) << name << ": " << engine->startupReason();
        // The stencils and weights that the golden tests read exist only after this call.
        engine->ComputeStencils();
    }
};

} // namespace

TEST(GoldenSolverDataFiles, NoGridOneDimensionalAndMesh)
{
    {
        // No grid: one point with a one-entry stencil whose mixed weight is 1.
        GoldenRun run("nogrid.DAT");
        const MORVGlobalData& g = *run.engine->globalData();
        EXPECT_EQ(g.dimension, 0);
        EXPECT_EQ(g.pointCount, 1);
        EXPECT_EQ(g.subVariableCount, 1);
        EXPECT_EQ(g.outputTimeCount, 5);
        EXPECT_EQ(g.TEND, 1.0);
        EXPECT_EQ(run.engine->stencilCounts[0], 1);
        EXPECT_EQ(run.engine->weightDxy[0], 1.0);
        EXPECT_EQ(run.engine->matrix->method, 1);
    }
    {
        GoldenRun run("grid1d.DAT");
        RRazava& e = *run.engine;
        const MORVGlobalData& g = *e.globalData();
        EXPECT_EQ(g.dimension, 1);
        EXPECT_EQ(g.pointCount, 5);
        EXPECT_EQ(g.pointAttributes, (std::vector<int>{1, 0, 0, 0, 2}));
        EXPECT_EQ(e.matrix->method, 5); // METHOD 1 is odd: band method 5
        // Interior point 2 (ring 3 2 4), spacing 0.25.
        EXPECT_EQ(std::vector<int>(e.stencilPoints.begin() + 12, e.stencilPoints.begin() + 15),
                  (std::vector<int>{2, 1, 3}));
        // Central difference with h = 0.25: ±1/(2h) = ±2 on the left and right neighbours.
        EXPECT_NEAR(e.weightDx[13], -2.0, 1e-14);
        EXPECT_NEAR(e.weightDx[14], 2.0, 1e-14);
        // Second difference: -2/h² = -32 at the centre and 1/h² = 16 at the neighbour.
        EXPECT_NEAR(e.weightDxx[12], -32.0, 1e-12);
        EXPECT_NEAR(e.weightDxx[13], 16.0, 1e-12);
        // First point (ring 1 2 3): a one-sided three-point derivative.
        EXPECT_NEAR(e.weightDx[0], -6.0, 1e-12);
        EXPECT_NEAR(e.weightDx[1], 8.0, 1e-12);
        EXPECT_NEAR(e.weightDx[2], -2.0, 1e-12);
    }
    {
        GoldenRun run("mesh2d.DAT");
        RRazava& e = *run.engine;
        const MORVGlobalData& g = *e.globalData();
        EXPECT_EQ(g.dimension, 2);
        EXPECT_EQ(e.triangleCount, 4);
        EXPECT_EQ(g.integral1Count, 2);
        // Cumulative end offsets of the two area regions: the first ends at 3 and the second at
        // 15.
        EXPECT_EQ(g.integral2Ends, (std::vector<int>{3, 15}));
        // Corner 1 (ring 1 2 5 4): the contour gradient over (0,0) (1,0) (0.5,0.5) (0,1).
        EXPECT_EQ(e.stencilCounts[0], 4);
        const std::vector<double> w1(e.weightDx.begin(), e.weightDx.begin() + 4);
        const std::vector<double> w2(e.weightDy.begin(), e.weightDy.begin() + 4);
        // Exact equality: these contour weights come out exactly in binary floating point.
        EXPECT_EQ(w1, (std::vector<double>{-1.0, 0.5, 1.0, -0.5}));
        EXPECT_EQ(w2, (std::vector<double>{-1.0, -0.5, 1.0, 0.5}));
        // The centre has only four neighbours in a mesh of five points: the plane through the
        // centre, its first ring neighbour (0,0) and the next one off that line, (1,0).
        EXPECT_EQ(e.stencilCounts[4], 3);
        EXPECT_EQ(std::vector<int>(e.stencilPoints.begin() + 24, e.stencilPoints.begin() + 27),
                  (std::vector<int>{4, 0, 1}));
        // Weights times the stencil points' x coordinates (0.5, 0, 1) must give 1, the
        // x-derivative of x. The next line checks the same for y with y coordinates (0.5, 0, 0).
        EXPECT_NEAR(e.weightDx[24] * 0.5 + e.weightDx[25] * 0 + e.weightDx[26] * 1, 1.0, 1e-14);
        EXPECT_NEAR(e.weightDy[24] * 0.5 + e.weightDy[25] * 0 + e.weightDy[26] * 0, 1.0, 1e-14);
    }
}

TEST(RunSnapshot, MonitorSeesLargestCorrectionAndWatchValues)
{
    RunFolder f("mesh2d.MVAT$");
    RRazava engine("MORV", f.data);
    ASSERT_EQ(engine.globalData()->runStatus, 0) << engine.startupReason();
    MORVGlobalData& g = *engine.globalData();
    // Only the first six points are kept, so the trailing 3 is dropped. Point 99 lies beyond the
    // grid and reports 0 for each of its values.
    g.setWatchPoints({0, 8, 4, 99, 1, 2, 3}); // at most six; a point beyond the grid shows 0
    for (int k = 0; k < 18; ++k)
        g.newValues[k] = k;
    g.maxCorrection = {-5.0, 0.25};
    // Sequence 0 means nothing has been published yet.
    EXPECT_EQ(g.snapshot().sequence, 0u);
    g.publishSnapshot();
    // Published values are a copy: this write must not show up in s below.
    g.newValues[0] = 100; // later writes stay invisible until the next publication
    const RunSnapshot s = g.snapshot();
    EXPECT_EQ(s.sequence, 1u);
    // The largest correction is the greatest entry, 0.25, not the one with the largest magnitude,
    // -5.0.
    EXPECT_EQ(s.largestCorrection, 0.25);
    EXPECT_EQ(s.watchCount, 6);
    // Two values per watch point, read at newValues[2 × point + variable]. Point 8 gives 16, 17,
    // point 4 gives 8, 9, and point 0 still shows 0 despite the later write of 100.
    EXPECT_EQ(s.watchValues, (std::vector<double>{0, 1, 16, 17, 8, 9, 0, 0, 2, 3, 4, 5}));
    g.maxCorrection = {-1.0, -2.0};
    g.publishSnapshot();
    // With no positive entry the reported correction is 0, not the greatest of the negatives.
    EXPECT_EQ(g.snapshot().largestCorrection, 0.0); // none positive
}

TEST(SolverSetup, ChemistryBlockLoadsIntoTheRunsDataSet)
{
    // Two elements, three species with thermodynamic data only, written as the compile run does.
    const double high[7] = {3.0, 1e-3, -2e-7, 3e-11, -1e-15, -1000.0, 5.0};
    const double low[7] = {3.5, 2e-4, 1e-7, -4e-11, 2e-15, -900.0, 4.0};
    auto chem = chemtest::makeChem("ELEM H O END\nSPEC H2 O2 OH END\nTHERMO ALL\n   300.000  1000.000  5000.000\n"
                                   + chemtest::record("H2", "H   2", 'G', "", "", "", high, low)
                                   + chemtest::record("O2", "O   2", 'G', "", "", "", high, low)
                                   + chemtest::record("OH", "O   1H   1", 'G', "", "", "", high, low));
    // interpret must succeed before CKGlobalSave can write the block that is appended to the data
    // file.
    ASSERT_EQ(chem->interpret(), 0);
    std::vector<std::string> block;
    chem->CKGlobalSave(block, 0);
    RunFolder f("mesh2d.MVAT$", [&](std::vector<std::string>& l) {
        // The flag line replaces the last line of mesh2d, and the saved block follows it.
        l.back() = "1 0 /Chemical Property";
        l.insert(l.end(), block.begin(), block.end());
    });
    RRazava engine("MORV", f.data);
    ASSERT_EQ(engine.globalData()->runStatus, 0) << engine.startupReason();
    EXPECT_EQ(engine.globalData()->thermoFlag, 1);
    // One output entry per species: H2, O2, OH.
    ASSERT_EQ(engine.chemOutput.size(), 3u);
    // Three stack entries are consumed: the property selector and two arguments. The result is
    // left in stack[0].
    double stack[8] = {ByteCode::PropCM1, 0, 2};
    int depth = 3;
    RBuiltinContext c;
    c.values = engine.globalData()->newValues.data();
    engine.callFunction(ByteCode::FnCPROPERTY, stack, depth, c);
    EXPECT_EQ(stack[0], 0.0);
    // The stack and depth are rebuilt so the second call starts from the same three-entry layout.
    stack[0] = ByteCode::PropCM1;
    stack[1] = 2;
    stack[2] = 2;
    depth = 3;
    engine.callFunction(ByteCode::FnCPROPERTY, stack, depth, c);
    // Twice the atomic mass of oxygen, 15.9994.
    EXPECT_NEAR(stack[0], 2 * 15.9994, 1e-9); // O2
}

TEST(SolverSetup, NonZeroListIsSizedByTheStencilsWhereItIsRead)
{
    {
        // External sparse solver: 5 points with 3-point stencils, one variable.
        RunFolder f("grid1d.MVAT$");
        RRazava engine("MORV", f.data);
        ASSERT_EQ(engine.globalData()->runStatus, 0) << engine.startupReason();
        // 5 points × 3 stencil entries + 1 = 16 slots, and both arrays are sized to that capacity.
        EXPECT_EQ(engine.nonZeroCapacity, 5 * 3 + 1);
        EXPECT_EQ(engine.nonZeroValues.size(), 16u);
        EXPECT_EQ(engine.nonZeroColumns.size(), 16u);
        EXPECT_EQ(engine.globalData()->kmatrx, 10 * 5);
    }
    // Capacity as the engine must compute it: 1 plus 4 slots for each stencil entry of every
    // point.
    auto capacityOf = [](const RRazava& e) {
        std::int64_t c = 1;
        for (int count : e.stencilCounts)
            c += count * 4;
        return c;
    };
    {
        // Iterative solver (METHOD 1) without the matrix listing: no list.
        RunFolder f("mesh2d.MVAT$", [](std::vector<std::string>& l) { l[6] = "1, 0, 3, 1, 1, 1"; });
        RRazava engine("MORV", f.data);
        ASSERT_EQ(engine.globalData()->runStatus, 0) << engine.startupReason();
        EXPECT_EQ(engine.nonZeroCapacity, capacityOf(engine));
        // The capacity is computed but no arrays are allocated, since nothing reads the list on
        // this path.
        EXPECT_TRUE(engine.nonZeroValues.empty());
    }
    {
        // The external solver (METHOD 0) reads it.
        RunFolder f("mesh2d.MVAT$");
        RRazava engine("MORV", f.data);
        ASSERT_EQ(engine.globalData()->runStatus, 0) << engine.startupReason();
        EXPECT_EQ(engine.nonZeroValues.size(), static_cast<std::size_t>(capacityOf(engine)));
    }
    {
        // The matrix listing (IPRT mod 10 >= 3) reads it on the iterative solver too.
        RunFolder f("mesh2d.MVAT$", [](std::vector<std::string>& l) {
            // The third field, 13, is IPRT: 13 mod 10 = 3 turns the matrix listing on.
            l[0] = "0, 10, 13, 1, 0, 1";
            l[6] = "1, 0, 3, 1, 1, 1";
        });
        RRazava engine("MORV", f.data);
        ASSERT_EQ(engine.globalData()->runStatus, 0) << engine.startupReason();
        EXPECT_EQ(engine.nonZeroValues.size(), static_cast<std::size_t>(capacityOf(engine)));
        // kmatrx follows the changed header as well, written as the product 10 × 4 × 9.
        EXPECT_EQ(engine.globalData()->kmatrx, 10 * 4 * 9);
    }
}
