// The result file written by the engine: header, neighbour lines, records, the value listing,
// and that the Result menu's loader reads what the engine writes.
#include "solver/RRazava.h"
#include "SolverTestSupport.h"
#include "../results/ResultTestDocuments.h"
#include "document/RMessages.h"
#include "results/RResultHolder.h"
#include "results/RResultLoader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

namespace {

// Run state filled by hand: an engine without a data file, its grid and quantities set here.
struct ResultRun {
    QTemporaryDir dir;
    std::unique_ptr<RRazava> engine;
    MORVGlobalData* g = nullptr;

    ResultRun(int parmx, int parmy, std::vector<int> variableClasses,
              std::vector<int> subVariableClasses, int np)
    {
        engine = std::make_unique<RRazava>("MORV", path(".MVAT$"));
        g = engine->globalData();
        g->PARMX = parmx;
        g->PARMY = parmy;
        g->dimension = parmx + parmy;
        g->variableAttributes = variableClasses;
        g->subVariableAttributes = subVariableClasses;
        g->variableCount = int(variableClasses.size());
        g->subVariableCount = int(subVariableClasses.size());
        g->twoGrid = 0;
        for (int a : variableClasses)
            g->twoGrid |= a != 0;
        for (int a : subVariableClasses)
            g->twoGrid |= a != 0;
        for (int i = 0; i < g->variableCount; ++i)
            (variableClasses[i] ? g->cellVariableNumbers : g->pointVariableNumbers).push_back(i + 1);
        for (int i = 0; i < g->subVariableCount; ++i)
            (subVariableClasses[i] ? g->cellSubVariableNumbers : g->pointSubVariableNumbers)
                .push_back(i + 1);
        g->pointCount = np;
        g->pointAttributes.assign(np, 0);
        for (int p = 0; p < np; ++p) {
            g->pointX.push_back(0.25 * p);
            g->pointY.push_back(0.0);
        }
        g->oldValues.assign(std::size_t(np) * g->variableCount, 0.0);
        g->newValues.assign(std::size_t(np) * g->variableCount, 0.0);
        g->subValues.assign(std::size_t(np) * g->subVariableCount, 0.0);
        StartFile(g->resultFile, RFileEncoding::ansi, Eio::write, false);
    }
    std::string path(const char* ext) const { return dir.path().toStdString() + "/doc" + ext; }
    std::vector<std::string> lines() const { return splitLines(readAll(path(".MVO3$"))); }
    void record(double tOld, double tNew, double weight, int iprt = 0, int iprn = 0)
    {
        const int n = g->variableCount, m = g->subVariableCount, np = g->pointCount;
        auto write = g->twoGrid ? &RRazava::filoutFVM : &RRazava::filout;
        (engine.get()->*write)(tOld, tNew, g->oldValues.data(), g->newValues.data(),
            g->subValues.data(), n, np, m, g->pointX.data(), g->pointY.data(), weight, iprt, iprn);
    }
};

std::string field(double v) { return formatField22(v); }

// The result of a run of the shape, as the engine writes it: header, neighbour lines and three
// outputs whose values have every width the writer writes, a field-filling one among them.
std::string writeThreeOutputs(ResultRun& run)
{
    MORVGlobalData& g = *run.g;
    const int np = g.pointCount;
    if (g.dimension == 2) {
        run.engine->stencilCounts.assign(np, 1);
        run.engine->stencilStart.resize(np);
        for (int p = 0; p < np; ++p)
            run.engine->stencilStart[p] = std::size_t(p) * 6;
        run.engine->stencilPoints.assign(std::size_t(np) * 6, 0);
        run.engine->triangleCount = 1;
        for (int i = 0; i < 3; ++i) {
            run.engine->triangleVertices[i] = {i + 1};
            run.engine->triangleNeighbours[i] = {0};
        }
    }
    run.engine->WriteResultHeader();
    run.engine->WriteNeighbourLines();
    for (int level = 0; level < 3; ++level) {
        for (std::size_t k = 0; k < g.newValues.size(); ++k)
            g.newValues[k] = k == 1 ? -2.5e100 : (level + 1) * 0.37 * double(k) - 0.5;
        for (std::size_t k = 0; k < g.subValues.size(); ++k)
            g.subValues[k] = -level - 0.001 * double(k);
        run.record(level * 0.1, (level + 1) * 0.1, 1.0);
    }
    EndFile(g.resultFile);
    return readAll(run.path(".MVO3$"));
}

// What the loader and the scan make of the same bytes: the loader's message (empty when it
// loads) and the scan's problem (empty when it would continue the file).
struct BothReaders {
    QString loaderMessage;
    std::string scanProblem;
    RResultHolder loaded;
    RResultScan scan;
};

BothReaders readBoth(ResultRun& run, const ResultDocumentShape& shape, const std::string& bytes)
{
    BothReaders both;
    const std::string path = run.path(".MVO3");
    std::filesystem::remove(path);
    writeAll(path, bytes);
    const auto doc = makeResultDocument(shape);
    RMessageCollector messages;
    if (LoadResultFile(both.loaded, *doc, QString::fromStdString(path)) != ResultLoaded)
        both.loaderMessage = messages.messages.value(0).second;
    const RResultLayout layout = run.engine->resultLayout();
    RResultScanner scanner(layout);
    // In pieces of 7 bytes, so that lines and a byte-order mark cross them.
    for (std::size_t at = 0; at < bytes.size(); at += 7)
        scanner.feed(std::string_view(bytes).substr(at, 7));
    both.scan = scanner.finish();
    both.scanProblem = both.scan.problem;
    return both;
}

struct ReaderLayout {
    const char* what;
    ResultDocumentShape shape;
    int np;
    std::vector<int> variableClasses, subVariableClasses;
};

const ReaderLayout ReaderLayouts[] = {
    {"line", {1, 1, 0, {"U", "V"}, {}, {"W"}, {}}, 3, {0, 0}, {0}},
    {"two grids", {1, 1, 0, {"U", "V", "Z"}, {0, 0, 1}, {"W"}, {1}}, 5, {0, 0, 1}, {1}},
    {"plane", {1, 1, 1, {"P"}, {}, {"Q"}, {}}, 3, {0}, {0}},
    {"no space", {1, 0, 0, {"C", "D"}, {}, {}, {}}, 1, {0, 0}, {}},
};

} // namespace

TEST(ResultFile, OneDimensionalHeaderAndRecordsReachTheFileAtOnce)
{
    ResultRun run(1, 0, {0, 0}, {0}, 3);
    run.g->pointAttributes = {1, 0, 2};
    run.engine->WriteResultHeader();
    run.engine->WriteNeighbourLines();
    // The file is still open: what was written must already be in it.
    EXPECT_EQ(run.lines(), (std::vector<std::string>{
                               "1,0,2,1,3,0,2,1",
                               " 0 0",
                               " 0",
                               "  0.00000000000000E+00,  0.00000000000000E+00,1",
                               "  2.50000000000000E-01,  0.00000000000000E+00,0",
                               "  5.00000000000000E-01,  0.00000000000000E+00,2",
                           }));
    run.g->newValues = {1, 2, 3, 4, 5, 6};
    run.g->subValues = {7, 8, 9};
    run.record(0.0, 0.0, 1.0);
    const std::vector<std::string> lines = run.lines();
    ASSERT_EQ(lines.size(), 6u + 8u);
    EXPECT_EQ(lines[6], "  0.00000000000000E+00");
    EXPECT_EQ(lines[7], field(7));
    EXPECT_EQ(lines[10], "  0.00000000000000E+00");
    EXPECT_EQ(lines[11], field(1) + field(2));
    EXPECT_EQ(lines[13], field(5) + field(6));
    const std::string text = readAll(run.path(".MVO3$"));
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST(ResultFile, OutputTypeChoosesTheVariableBlockTimeAndValues)
{
    struct Case {
        int outputType;
        double variableTime;
        double value0, value1;
    };
    // Step from 2.0 to 3.0 with old values (1, -4) and new values (3, 8), weight 0.5.
    for (const Case& c : {Case{0, 2.5, 2.0, 2.0}, Case{1, 3.0, 3.0, 8.0}, Case{2, 2.5, 2.0, 2.0}}) {
        SCOPED_TRACE(c.outputType);
        ResultRun run(1, 0, {0, 0}, {0}, 1);
        run.g->FILEOUTTYPE = c.outputType;
        run.g->oldValues = {1, -4};
        run.g->newValues = {3, 8};
        run.g->subValues = {5};
        run.record(2.0, 3.0, 0.5);
        const std::vector<std::string> lines = run.lines();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], formatE(2.5, 22, 14)); // sub variables always at the mean time
        EXPECT_EQ(lines[1], field(5));
        EXPECT_EQ(lines[2], formatE(c.variableTime, 22, 14));
        EXPECT_EQ(lines[3], field(c.value0) + field(c.value1));
    }
}

TEST(ResultFile, TinyValuesAreZeroButTimesCoordinatesAndWideValuesStayWhole)
{
    struct Case {
        double value;
        const char* written;
    };
    const Case cases[] = {
        {1e-98, "  0.00000000000000E+00"},
        {-1e-100, "  0.00000000000000E+00"},
        {1e-97, "  1.00000000000000E-97"},
        {-2.5, " -2.50000000000000E+00"},
        // A value filling all 22 columns gets one blank of its own, so fields never fuse.
        {-1.5e100, " -1.50000000000000E+100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        ResultRun run(1, 0, {0, 0}, {}, 1);
        run.g->pointX = {1e-98};
        run.g->newValues = {c.value, -1.5e100};
        run.engine->WriteResultHeader();
        run.record(1e-99, 1e-99, 1.0);
        const std::vector<std::string> lines = run.lines();
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[2], "  1.00000000000000E-98,  0.00000000000000E+00,0");
        EXPECT_EQ(lines[3], "  1.00000000000000E-99");
        EXPECT_EQ(lines[4], std::string(c.written) + " -1.50000000000000E+100");
    }
}

TEST(ResultFile, TwoGridRunWritesEvenPointsThenOddPoints)
{
    // U, V on grid 1, Z on grid 2; sub variable W on grid 2 only.
    ResultRun run(1, 0, {0, 0, 1}, {1}, 7);
    for (int p = 0; p < 7; ++p) {
        for (int i = 0; i < 3; ++i)
            run.g->newValues[p * 3 + i] = 10 * p + i;
        run.g->subValues[p] = 100 + p;
    }
    run.engine->WriteResultHeader();
    run.record(0, 0, 1.0);
    const std::vector<std::string> lines = run.lines();
    ASSERT_EQ(lines.size(), 3u + 7u + 1u + 3u + 1u + 7u);
    EXPECT_EQ(lines[0], "1,0,3,1,7,1,4,3");
    EXPECT_EQ(lines[1], " 0 0 1");
    EXPECT_EQ(lines[2], " 1");
    const int order[] = {0, 2, 4, 6, 1, 3, 5};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(lines[3 + k].substr(0, 22), formatE(0.25 * order[k], 22, 14));
    // Sub-variable block: only grid-2 lines, since no sub variable lives on grid 1.
    EXPECT_EQ(lines[11], field(101));
    EXPECT_EQ(lines[13], field(105));
    // Variable block: grid 1 carries U and V, grid 2 carries Z.
    EXPECT_EQ(lines[15], field(0) + field(1));
    EXPECT_EQ(lines[18], field(60) + field(61));
    EXPECT_EQ(lines[19], field(12));
    EXPECT_EQ(lines[21], field(52));
}

TEST(ResultFile, TwoGridRunWithAnEvenPointCountKeepsEveryPoint)
{
    // With an even point count the last odd point was dropped and the counts disagreed with the
    // lines, so no reader could take the file.
    ResultRun run(1, 0, {0, 1}, {}, 6);
    run.engine->WriteResultHeader();
    run.record(0, 0, 1.0);
    const std::vector<std::string> lines = run.lines();
    EXPECT_EQ(lines[0], "1,0,2,0,6,1,3,3");
    ASSERT_EQ(lines.size(), 2u + 6u + 1u + 6u);
    EXPECT_EQ(lines[7].substr(0, 22), formatE(1.25, 22, 14)); // point 5, the last odd one
}

TEST(ResultFile, PlaneRunWritesTrianglesAndStencils)
{
    ResultRun run(1, 1, {0}, {}, 4);
    run.engine->triangleCount = 2;
    run.engine->triangleVertices[0] = {1, 2};
    run.engine->triangleVertices[1] = {2, 4};
    run.engine->triangleVertices[2] = {3, 3};
    run.engine->triangleNeighbours[0] = {0, 1};
    run.engine->triangleNeighbours[1] = {2, 0};
    run.engine->triangleNeighbours[2] = {0, 0};
    run.engine->stencilCounts = {3, 4, 3, 0};
    run.engine->stencilStart = {0, 6, 12, 18};
    run.engine->stencilPoints.assign(24, 0);
    const int stencils[4][6] = {{0, 1, 2}, {1, 0, 2, 3}, {2, 0, 1}, {}};
    for (int p = 0; p < 4; ++p)
        for (int j = 0; j < 6; ++j)
            run.engine->stencilPoints[p * 6 + j] = stencils[p][j];
    run.engine->WriteResultHeader();
    run.engine->WriteNeighbourLines();
    const std::vector<std::string> lines = run.lines();
    ASSERT_EQ(lines.size(), 2u + 4u + 1u + 2u + 4u);
    EXPECT_EQ(lines[6], "2");
    EXPECT_EQ(lines[7], "   1,   2,   3,   0,   2,   0");
    EXPECT_EQ(lines[8], "   2,   4,   3,   1,   0,   0");
    EXPECT_EQ(lines[9], "3 1 2 3");
    EXPECT_EQ(lines[10], "4 2 1 3 4");
    EXPECT_EQ(lines[12], "0");
}

TEST(ResultFile, ValueListingGoesToTheLogWithIprtTen)
{
    ResultRun run(1, 0, {0}, {0}, 2);
    run.g->IPRN = 1;
    StartFile(run.g->logFile, RFileEncoding::utf8, Eio::write, false);
    run.g->FILEOUTTYPE = 1;
    run.g->oldValues = {0, 0};
    run.g->newValues = {1.5, 1e-99};
    run.g->subValues = {-2, 3};
    run.record(1.0, 2.0, 0.5, 10, 1);
    run.record(1.0, 2.0, 0.5, 9, 1); // below 10: no listing
    std::vector<std::string> log = splitLines(readAll(run.path(".MVL3$")));
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0], "\xEF\xBB\xBFtime =  1.5000E+00              sphi     1");
    EXPECT_EQ(log[1], "    1  0.0000E+00  0.0000E+00: -2.0000E+00");
    EXPECT_EQ(log[2], "    2  2.5000E-01  0.0000E+00:  3.0000E+00");
    EXPECT_EQ(log[3], "time =  2.0000E+00              phi      1");
    EXPECT_EQ(log[4], "    1  0.0000E+00  0.0000E+00:  1.5000E+00");
    EXPECT_EQ(log[5], "    2  2.5000E-01  0.0000E+00:  0.0000E+00");
}

TEST(ResultFile, ResultLoaderReadsWhatTheEngineWrites)
{
    struct Case {
        const char* what;
        ResultDocumentShape shape;
        int np;
        std::vector<int> variableClasses, subVariableClasses;
    };
    const Case cases[] = {
        {"line", {1, 1, 0, {"U", "V"}, {}, {"W"}, {}}, 3, {0, 0}, {0}},
        {"two grids", {1, 1, 0, {"U", "V", "Z"}, {0, 0, 1}, {"W"}, {1}}, 7, {0, 0, 1}, {1}},
        {"two grids, even count", {1, 1, 0, {"U", "Z"}, {0, 1}, {}, {}}, 6, {0, 1}, {}},
        {"plane", {1, 1, 1, {"P"}, {}, {}, {}}, 4, {0}, {}},
        {"no space", {1, 0, 0, {"C"}, {}, {}, {}}, 1, {0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResultRun run(c.shape.PARMX, c.shape.PARMY, c.variableClasses, c.subVariableClasses, c.np);
        if (run.g->dimension == 2) {
            run.engine->stencilCounts.assign(c.np, 1);
            run.engine->stencilStart.resize(c.np);
            for (int p = 0; p < c.np; ++p)
                run.engine->stencilStart[p] = std::size_t(p) * 6;
            run.engine->stencilPoints.assign(c.np * 6, 0);
        }
        run.engine->WriteResultHeader();
        run.engine->WriteNeighbourLines();
        for (int level = 0; level < 3; ++level) {
            for (std::size_t k = 0; k < run.g->newValues.size(); ++k)
                run.g->newValues[k] = level + 0.001 * k;
            for (std::size_t k = 0; k < run.g->subValues.size(); ++k)
                run.g->subValues[k] = -level - 0.001 * k;
            run.record(level, level + 1, 1.0);
        }
        EndFile(run.g->resultFile);

        auto doc = makeResultDocument(c.shape);
        RResultHolder holder;
        ASSERT_EQ(LoadResultFile(holder, *doc, QString::fromStdString(run.path(".MVO3$"))),
                  ResultLoaded);
        const RResultData& r = holder.result;
        EXPECT_EQ(r.variableTimes, (std::vector<double>{1, 2, 3}));
        EXPECT_EQ(r.grid1Points.size() + r.grid2Points.size(), std::size_t(c.np));
        const int n = run.g->variableCount;
        const int rows = run.g->twoGrid ? (c.np + 1) / 2 : c.np;
        ASSERT_EQ(r.variableRows1.count(), 3 * rows);
        // Last level, first variable of grid-1 point 1 (point 2 on two grids, else point 1).
        if (c.np > 1) {
            const int p = run.g->twoGrid ? 2 : 1;
            EXPECT_DOUBLE_EQ(r.variableRows1.values(2 * rows + 1)[0], 2 + 0.001 * (p * n));
        }
    }
}

// A continued run appends to the committed result only when it reads as whole: the engine's
// scan of a result counts the lines the writer writes, in every layout, and finds every cut:
// inside a line, and at a line end inside an output.
TEST(ResultFile, TheContinuedRunsScanReadsWhatTheEngineWritesAndFindsEveryCut)
{
    struct Case {
        const char* what;
        int parmx, parmy, np;
        std::vector<int> variableClasses, subVariableClasses;
    };
    const Case cases[] = {
        {"line", 1, 0, 3, {0, 0}, {0}},
        {"two grids", 1, 0, 7, {0, 0, 1}, {1}},
        {"two grids, even count, point sub variable", 1, 0, 6, {0, 1}, {0}},
        {"plane", 1, 1, 4, {0}, {0}},
        {"no space", 0, 0, 1, {0}, {}},
        // Outputs of many lines are counted in blocks.
        {"long line", 1, 0, 5001, {0, 0}, {0}},
        {"long line, two grids", 1, 0, 5001, {0, 1}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResultRun run(c.parmx, c.parmy, c.variableClasses, c.subVariableClasses, c.np);
        if (run.g->dimension == 2) {
            run.engine->stencilCounts.assign(c.np, 1);
            run.engine->stencilStart.resize(c.np);
            for (int p = 0; p < c.np; ++p)
                run.engine->stencilStart[p] = std::size_t(p) * 6;
            run.engine->stencilPoints.assign(c.np * 6, 0);
            run.engine->triangleCount = 1;
            for (int i = 0; i < 3; ++i) {
                run.engine->triangleVertices[i] = {i + 1};
                run.engine->triangleNeighbours[i] = {0};
            }
        }
        run.g->FILEOUTTYPE = 1;
        run.engine->WriteResultHeader();
        run.engine->WriteNeighbourLines();
        const std::size_t headerEnd = readAll(run.path(".MVO3$")).size();
        std::vector<std::size_t> ends; // the file's size after each output
        for (int level = 0; level < 3; ++level) {
            for (std::size_t k = 0; k < run.g->newValues.size(); ++k)
                run.g->newValues[k] = level + 0.001 * k;
            run.record(level, level + 1, 0.5);
            ends.push_back(readAll(run.path(".MVO3$")).size());
        }
        EndFile(run.g->resultFile);
        const std::string text = readAll(run.path(".MVO3$"));
        const RResultLayout layout = run.engine->resultLayout();
        // In pieces as the copy reads them, and of 5 bytes, so that lines cross the pieces.
        const std::size_t piece = c.np > 100 ? std::size_t(1) << 16 : 5;
        auto scan = [&](std::size_t size) {
            RResultScanner scanner(layout);
            for (std::size_t at = 0; at < size; at += piece)
                scanner.feed(std::string_view(text).substr(at, std::min(piece, size - at)));
            return scanner.finish();
        };
        const RResultScan whole = scan(text.size());
        EXPECT_EQ(whole.problem, "");
        EXPECT_EQ(whole.outputs, 3);
        EXPECT_EQ(whole.lastTime, 3.0);
        EXPECT_EQ(whole.previousTime, 2.0);
        std::vector<std::vector<double>> block;
        ASSERT_TRUE(readBlockValues(run.path(".MVO3$"), whole.lastBlockOffset, c.np, block));
        EXPECT_EQ(block.size(), std::size_t(c.np));
        EXPECT_EQ(block[0].at(0), 2.0);
        EXPECT_EQ(scan(headerEnd).problem, "holds no output");
        EXPECT_EQ(scan(headerEnd - 1).problem, "ends inside its header");
        // Every cut of a small file; of a large one, cuts spread over it and next to each end.
        std::vector<std::size_t> cuts;
        for (std::size_t size = headerEnd + 1; size < text.size(); size += c.np > 100 ? 997 : 1)
            cuts.push_back(size);
        for (std::size_t end : ends)
            cuts.insert(cuts.end(), {end - 2, end - 1, end, end + 1});
        for (std::size_t size : cuts) {
            if (size >= text.size())
                continue;
            const auto at = std::find(ends.begin(), ends.end(), size);
            const RResultScan cut = scan(size);
            if (at != ends.end()) {
                EXPECT_EQ(cut.problem, "") << size;
                EXPECT_EQ(cut.outputs, at - ends.begin() + 1) << size;
            } else {
                const long long output = std::upper_bound(ends.begin(), ends.end(), size) - ends.begin() + 1;
                EXPECT_EQ(cut.problem, "ends inside output " + std::to_string(output)) << size;
            }
        }
    }
}

// A continued run appended to a committed result that Show Result refuses (one value of an
// early output unreadable), and the result stayed unreadable: only the lines were counted.
// Every damage of one byte that the loader refuses, the scan refuses, in every layout. And the
// loader showed values of lines the scan refuses ("2.5,3E-01" as 2.5, a NUL read as a blank):
// in the outputs, where the scan reads the numbers as the loader does, the two refuse the same
// damages of one byte. A byte lost from a number ("E-0" of "E-01") was read as another number
// by both; every byte lost from a point, time or value line is refused by both (but one of a
// value that fills its field, see below).
TEST(ResultScan, RefusesEveryDamageTheLoaderRefuses)
{
    struct Case {
        const char* what;
        ResultDocumentShape shape;
        int np;
        std::vector<int> variableClasses, subVariableClasses;
    };
    const Case cases[] = {
        {"line", {1, 1, 0, {"U", "V"}, {}, {"W"}, {}}, 3, {0, 0}, {0}},
        {"two grids", {1, 1, 0, {"U", "V", "Z"}, {0, 0, 1}, {"W"}, {1}}, 5, {0, 0, 1}, {1}},
        {"plane", {1, 1, 1, {"P"}, {}, {"Q"}, {}}, 3, {0}, {0}},
        {"no space", {1, 0, 0, {"C", "D"}, {}, {}, {}}, 1, {0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResultRun run(c.shape.PARMX, c.shape.PARMY, c.variableClasses, c.subVariableClasses, c.np);
        if (run.g->dimension == 2) {
            run.engine->stencilCounts.assign(c.np, 1);
            run.engine->stencilStart.resize(c.np);
            for (int p = 0; p < c.np; ++p)
                run.engine->stencilStart[p] = std::size_t(p) * 6;
            run.engine->stencilPoints.assign(c.np * 6, 0);
            run.engine->triangleCount = 1;
            for (int i = 0; i < 3; ++i) {
                run.engine->triangleVertices[i] = {i + 1};
                run.engine->triangleNeighbours[i] = {0};
            }
        }
        run.engine->WriteResultHeader();
        FlushFile(run.g->resultFile);
        const std::size_t pointsEnd = readAll(run.path(".MVO3$")).size();
        run.engine->WriteNeighbourLines();
        std::vector<std::size_t> ends; // the file's size after each output
        for (int level = 0; level < 3; ++level) {
            // Values of every width the writer writes, a field-filling one among them.
            for (std::size_t k = 0; k < run.g->newValues.size(); ++k)
                run.g->newValues[k] = k == 1 ? -2.5e100 : (level + 1) * 0.37 * double(k);
            for (std::size_t k = 0; k < run.g->subValues.size(); ++k)
                run.g->subValues[k] = -level - 0.001 * double(k);
            run.record(level, level + 1, 1.0);
            FlushFile(run.g->resultFile);
            ends.push_back(readAll(run.path(".MVO3$")).size());
        }
        EndFile(run.g->resultFile);
        const std::string text = readAll(run.path(".MVO3$"));
        const RResultLayout layout = run.engine->resultLayout();
        const auto doc = makeResultDocument(c.shape);
        const std::string damaged = run.path(".MVO3");
        const auto loads = [&](const std::string& bytes) {
            // A new file each time: a file cut to nothing and written again is pushed to the
            // disk when it is closed, by some file systems.
            std::filesystem::remove(damaged);
            writeAll(damaged, bytes);
            RMessageCollector quiet;
            RResultHolder holder;
            const int status = LoadResultFile(holder, *doc, QString::fromStdString(damaged));
            return status != ResultUnexpectedError && status != ResultWrongDocument;
        };
        const auto scanProblem = [&](const std::string& bytes) {
            RResultScanner scanner(layout);
            scanner.feed(bytes);
            return scanner.finish().problem;
        };
        ASSERT_TRUE(loads(text));
        ASSERT_EQ(scanProblem(text), "");
        // Every byte of the point lines (after the class lines) and of an output in the
        // middle: the first output does not lie where the last one does.
        const std::size_t classLines = c.subVariableClasses.empty() ? 2 : 3;
        std::size_t pointsStart = 0;
        for (std::size_t i = 0; i < classLines; ++i)
            pointsStart = text.find('\n', pointsStart) + 1;
        std::size_t pointLinesEnd = pointsStart;
        for (int p = 0; p < c.np; ++p)
            pointLinesEnd = text.find('\n', pointLinesEnd) + 1;
        std::vector<std::size_t> positions;
        for (std::size_t at = pointsStart; at < pointsEnd; ++at)
            positions.push_back(at);
        for (std::size_t at = ends[0]; at < ends[1]; ++at)
            positions.push_back(at);
        // A field that fills its 22 columns has a blank more in a value line; a byte lost from
        // it can leave the field the writer writes for another value (" -2.50000000000000E+10",
        // " 2.50000000000000E+100"), which no reader can tell.
        const std::size_t filling = text.find(" -2.50000000000000E+100", ends[0]);
        ASSERT_LT(filling, ends[1]);
        // An unreadable character, a byte lost, a line end of either half, and bytes that split
        // a number or stand beside it: a comma, a blank, a NUL. A carriage return alone is a
        // byte of its line for both; a line feed made elsewhere splits a line, and the two
        // pass over a blank line in other places.
        struct Change {
            std::string bytes;
            bool alike; // refused alike in an output, away from its line ends
        };
        const Change changes[] = {{":", true}, {"", true}, {"\r", true}, {"\n", false},
                                  {",", true}, {" ", true}, {std::string(1, '\0'), true}};
        int refused = 0;
        for (std::size_t at : positions) {
            const bool inLine = text[at] != '\r' && text[at] != '\n';
            const bool inOutput = at >= ends[0] && inLine;
            const bool read = inOutput ? at < filling || at >= filling + 23 : at < pointLinesEnd;
            for (const Change& change : changes) {
                std::string bytes = text;
                bytes.replace(at, 1, change.bytes);
                const bool loaded = loads(bytes);
                const std::string problem = scanProblem(bytes);
                const std::string what = "byte " + std::to_string(at) + " made \"" + change.bytes + "\"";
                if (inOutput && change.alike) {
                    EXPECT_EQ(loaded, problem.empty()) << what << ": " << problem;
                }
                // A byte lost from a point, time or value line leaves a field short: no number
                // of the file is read as another one.
                if (inLine && read && change.bytes.empty()) {
                    EXPECT_FALSE(loaded) << what;
                    EXPECT_NE(problem, "") << what;
                }
                if (loaded)
                    continue;
                ++refused;
                EXPECT_NE(problem, "") << what;
            }
        }
        EXPECT_GT(refused, int(positions.size()) / 2);
    }
}

// The mesh lines, which are only counted, are passed in blocks of 4080 bytes: neighbour lines
// that end exactly at the end of the second block (339 lines of 24 bytes, the first one 25, so
// that the first block ends between a carriage return and its line feed) must not take the
// first time line along.
TEST(ResultFile, TheScanCountsMeshLinesThatEndAtTheEndOfABlock)
{
    RResultLayout layout;
    layout.countsLine = "0,1,1,0,339,0,170,169";
    layout.variableClassLine = " 0";
    layout.triangleCount = 0;
    layout.neighbourLines = 339;
    layout.variableLines = {{60, 1}};
    std::string text = layout.countsLine + "\r\n" + layout.variableClassLine + "\r\n0\r\n";
    const std::size_t meshStart = text.size();
    text += "1 123456789012345678901\r\n";
    for (int p = 1; p < 339; ++p)
        text += "1 12345678901234567890\r\n";
    ASSERT_EQ(text.size() - meshStart, 339u * 24 + 1);
    for (int output = 1; output <= 3; ++output) {
        text += formatE(output, 22, 14) + "\r\n";
        for (int p = 0; p < 60; ++p)
            text += formatField22(0.5) + "\r\n";
    }
    RResultScanner scanner(layout);
    scanner.feed(text);
    const RResultScan scan = scanner.finish();
    EXPECT_EQ(scan.problem, "");
    EXPECT_EQ(scan.outputs, 3);
    EXPECT_EQ(scan.lastTime, 3.0);
    // A carriage return without its line feed ends no line, for the loader as for the scan: in
    // the mesh, which neither reads, it keeps the lines in step, in the block passed whole, at
    // its end, and in the lines read one by one.
    for (std::size_t at : {meshStart + 5, meshStart + 4077, meshStart + 4085, meshStart + 8000}) {
        std::string damaged = text;
        ASSERT_NE(damaged[at], '\n');
        ASSERT_NE(damaged[at], '\r');
        damaged[at] = '\r';
        RResultScanner again(layout);
        again.feed(damaged);
        const RResultScan scan = again.finish();
        EXPECT_EQ(scan.problem, "") << at - meshStart;
        EXPECT_EQ(scan.outputs, 3) << at - meshStart;
    }
}

// The largest doubles were written rounded up past the largest double, which the loader
// refuses: a finished run at the top of the range could not be shown. Times, coordinates and
// values at the top of the range, in both layouts, read back within a unit of their fifteenth
// digit.
TEST(ResultFile, TopOfTheRangeReadsBackThroughTheLoader)
{
    const double top = std::numeric_limits<double>::max();
    const double written = 1.79769313486231e308;
    struct Case {
        const char* what;
        ResultDocumentShape shape;
        std::vector<int> variableClasses, subVariableClasses;
    };
    const Case cases[] = {
        {"line", {1, 1, 0, {"U", "V"}, {}, {"W"}, {}}, {0, 0}, {0}},
        {"two grids", {1, 1, 0, {"U", "V"}, {0, 1}, {"W"}, {1}}, {0, 1}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResultRun run(c.shape.PARMX, c.shape.PARMY, c.variableClasses, c.subVariableClasses, 3);
        run.g->pointX = {-top, 1.797693134862315e308, 0.5};
        run.engine->WriteResultHeader();
        run.g->newValues = {top, -top, 1.797693134862315e308, -1.7976931348623153e308, 2.5, top};
        run.g->subValues = {-top, top, top};
        run.record(top, top, 1.0);
        EndFile(run.g->resultFile);

        auto doc = makeResultDocument(c.shape);
        RResultHolder holder;
        ASSERT_EQ(LoadResultFile(holder, *doc, QString::fromStdString(run.path(".MVO3$"))),
                  ResultLoaded);
        const RResultData& r = holder.result;
        EXPECT_EQ(r.variableTimes, std::vector<double>{written});
        EXPECT_EQ(r.subVariableTimes, std::vector<double>{written});
        EXPECT_EQ(r.grid1Points.front().x, -written);
        const auto& rows = r.variableRows1;
        ASSERT_GE(rows.count(), 2);
        EXPECT_EQ(rows.values(0)[0], written);
        if (run.g->twoGrid) {
            // Grid 1 holds points 0 and 2 with U; grid 2 holds point 1 with V.
            EXPECT_EQ(r.grid2Points.front().x, written);
            EXPECT_EQ(rows.values(1)[0], 2.5);
            EXPECT_EQ(r.variableRows2.values(0)[0], -written);
            EXPECT_EQ(r.subVariableRows2.values(0)[0], written);
        } else {
            EXPECT_EQ(r.grid1Points[1].x, written);
            EXPECT_EQ(rows.values(0)[1], -written);
            EXPECT_EQ(rows.values(1)[0], written);
            EXPECT_EQ(rows.values(1)[1], -written);
            EXPECT_EQ(r.subVariableRows1.values(0)[0], -written);
        }
    }
}

// A value that is not finite was written as "INF" or "NAN", which the loader refuses, so the
// whole result could not be shown. Such a record is refused before any of it is written, and
// the records before it stay as they were; a value the record does not write does not count.
TEST(ResultFile, RecordWithAValueThatIsNotFiniteIsNotWritten)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<int> variableClasses, subVariableClasses;
        std::function<void(MORVGlobalData&)> spoil;
        double tNew;
    };
    const Case cases[] = {
        {"variable", {0, 0}, {0}, [=](MORVGlobalData& g) { g.newValues[3] = nan; }, 2.0},
        {"sub variable", {0, 0}, {0}, [=](MORVGlobalData& g) { g.subValues[2] = -inf; }, 2.0},
        {"interpolated with weight 0", {0, 0}, {0}, [=](MORVGlobalData& g) { g.newValues[0] = inf; }, 2.0},
        {"time", {0, 0}, {0}, [](MORVGlobalData&) {}, inf},
        {"grid-2 variable", {0, 1}, {1}, [=](MORVGlobalData& g) { g.newValues[3] = nan; }, 2.0},
        {"grid-2 sub variable", {0, 1}, {1}, [=](MORVGlobalData& g) { g.subValues[1] = inf; }, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResultRun run(1, 0, c.variableClasses, c.subVariableClasses, 3);
        run.g->FILEOUTTYPE = 0;
        run.engine->WriteResultHeader();
        run.record(0.0, 1.0, 0.0);
        const std::string before = readAll(run.path(".MVO3$"));
        c.spoil(*run.g);
        EXPECT_THROW(run.record(1.0, c.tNew, 0.0), RFileError);
        EXPECT_EQ(readAll(run.path(".MVO3$")), before);
    }
    // On two grids only the even points carry grid-1 quantities: V of point 0 is never written.
    ResultRun run(1, 0, {0, 1}, {1}, 3);
    run.engine->WriteResultHeader();
    run.g->newValues[1] = nan;
    run.g->subValues[0] = inf;
    EXPECT_NO_THROW(run.record(0.0, 1.0, 1.0));
}

TEST(ResultFile, ContinuedTransientRunAppendsToACopyOfThePreviousResult)
{
    struct Case {
        const char* what;
        int restart, parmt;
        bool previous;
        bool header; // a fresh header is written
        bool keepsPrevious;
    };
    const Case cases[] = {
        {"fresh run", 0, 1, true, true, false},
        {"steady restart", 1, 0, true, true, false},
        {"continued transient run", 1, 1, true, false, true},
        {"continued run without previous result", 1, 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResultRun run(1, 0, {0}, {}, 1);
        EndFile(run.g->resultFile);
        writeAll(run.path(".MVO3$"), "stale\r\n");
        if (c.previous)
            writeAll(run.path(".MVO3"), "previous\r\n");
        run.g->RESTART = c.restart;
        run.g->PARMT = c.parmt;
        run.engine->StartResultFile();
        run.record(5, 6, 1.0);
        std::vector<std::string> expected;
        if (c.keepsPrevious)
            expected.push_back("previous");
        if (c.header)
            expected.insert(expected.end(), {"1,0,1,0,1,0,1,0", " 0",
                                             "  0.00000000000000E+00,  0.00000000000000E+00,0"});
        expected.insert(expected.end(), {formatE(6, 22, 14), field(0)});
        EXPECT_EQ(run.lines(), expected);
        if (c.previous) {
            EXPECT_EQ(readAll(run.path(".MVO3")), "previous\r\n");
        }
    }
}

// The last output's values were cut into 22-character fields, but a value that fills its 22
// columns ("-2.50000000000000E+100") is written with a blank before it: a whole result whose
// last output held one was refused as damaged. They are read as the loader reads them.
TEST(ResultScan, BlockValuesAreReadAsTheLoaderReadsThem)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/r.MVO3";
    const std::string line = field(1.5) + field(-2.5e100) + field(3e-5) + "\r\n";
    ASSERT_EQ(line.size(), 3 * 22 + 1 + 2);
    writeAll(path, std::string("  1.00000000000000E+00\r\n") + line + line);
    std::vector<std::vector<double>> block;
    ASSERT_TRUE(readBlockValues(path, 24, 2, block));
    ASSERT_EQ(block.size(), 2u);
    EXPECT_EQ(block[1], (std::vector<double>{1.5, -2.5e100, 3e-5}));
    // Values that touch each other are one item the loader cannot read.
    writeAll(path, std::string("  1.00000000000000E+00\r\n  1.5E+00-2.5E+100\r\n"));
    EXPECT_FALSE(readBlockValues(path, 24, 1, block));
}

// Show Result and a continued run took a whole file differently: a result whose lines end with
// a blank loaded in Show Result, while a RESTART refused it as "of another problem: its counts
// line is "1,0,1,0,21,0,11,10 ", this run's "1,0,1,0,21,0,11,10"". Each form a whole file takes
// in an editor is accepted by both, with the same numbers, or refused by both, in the same
// words.
TEST(ResultScan, TakesEveryWholeFileFormAsTheLoaderDoes)
{
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
        return text;
    };
    struct Form {
        const char* what;
        std::function<std::string(const std::string&)> make;
        const char* refusal; // after "the result file doc.MVO3 "; null: both read it
    };
    const Form forms[] = {
        {"as written", [](const std::string& t) { return t; }, nullptr},
        {"LF line ends", [&](const std::string& t) { return replaced(t, "\r\n", "\n"); }, nullptr},
        {"a blank at the end of every line",
         [&](const std::string& t) { return replaced(t, "\r\n", " \r\n"); }, nullptr},
        {"blanks and a tab at the end of every line, LF line ends",
         [&](const std::string& t) { return replaced(t, "\r\n", " \t \n"); }, nullptr},
        {"a byte-order mark", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }, nullptr},
        {"blank lines at the end", [](const std::string& t) { return t + "\r\n  \r\n"; }, nullptr},
        {"the last line without its line end",
         [](const std::string& t) { return t.substr(0, t.size() - 2); }, "ends inside output 3"},
        {"the last line end cut after its carriage return",
         [](const std::string& t) { return t.substr(0, t.size() - 1); }, "ends inside output 3"},
        {"CR line ends", [&](const std::string& t) { return replaced(t, "\r\n", "\r"); },
         "ends inside its header"},
    };
    for (const ReaderLayout& c : ReaderLayouts) {
        SCOPED_TRACE(c.what);
        ResultRun run(c.shape.PARMX, c.shape.PARMY, c.variableClasses, c.subVariableClasses, c.np);
        const std::string text = writeThreeOutputs(run);
        const BothReaders written = readBoth(run, c.shape, text);
        ASSERT_EQ(written.loaderMessage, QString());
        ASSERT_EQ(written.scanProblem, "");
        for (const Form& form : forms) {
            SCOPED_TRACE(form.what);
            const std::string bytes = form.make(text);
            const BothReaders read = readBoth(run, c.shape, bytes);
            if (form.refusal) {
                EXPECT_EQ(read.scanProblem, form.refusal);
                EXPECT_EQ(read.loaderMessage,
                          QStringLiteral("the result file doc.MVO3 ") + QString::fromLatin1(form.refusal));
                continue;
            }
            EXPECT_EQ(read.loaderMessage, QString());
            EXPECT_EQ(read.scanProblem, "");
            // The same numbers as the file as written, for the loader and for the continued
            // run, which reads the last output's values again where the scan found them.
            const RResultData& r = read.loaded.result, &w = written.loaded.result;
            EXPECT_EQ(r.variableTimes, w.variableTimes);
            EXPECT_EQ(r.subVariableTimes, w.subVariableTimes);
            ASSERT_EQ(r.variableRows1.count(), w.variableRows1.count());
            for (std::int64_t row = 0; row < r.variableRows1.count(); ++row)
                for (int k = 0; k < r.variableRows1.valueCount(); ++k)
                    EXPECT_EQ(r.variableRows1.values(row)[k], w.variableRows1.values(row)[k]);
            EXPECT_EQ(read.scan.outputs, 3);
            EXPECT_EQ(read.scan.lastTime, written.scan.lastTime);
            std::vector<std::vector<double>> block, writtenBlock;
            const std::string path = run.path(".MVO3");
            ASSERT_TRUE(readBlockValues(path, read.scan.lastBlockOffset, c.np, block));
            writeAll(path, text);
            ASSERT_TRUE(readBlockValues(path, written.scan.lastBlockOffset, c.np, writtenBlock));
            EXPECT_EQ(block, writtenBlock);
        }
    }
}

// A number shortened by a lost byte was read as another number by both readers: the table
// showed 8.95044E+00 for 8.95044226164156E-01 and a time of 2.0 for 0.2, and a RESTART
// continued the file. A field of a form the writer never makes is refused by both, naming its
// line in the same words.
TEST(ResultScan, RefusesAShortenedNumberAsTheLoaderDoesNamingItsLine)
{
    // Damages of the first line of a kind after the header: `line` is its 0-based index.
    struct Damage {
        const char* what;
        const char* kind; // "point", "time" or "value"
        std::function<void(std::string&)> damage;
    };
    const Damage damages[] = {
        {"an exponent short of its last digit", "value",
         [](std::string& l) { l.erase(l.find('E') + 3, 1); }},
        {"a value line cut short", "value", [](std::string& l) { l.resize(l.size() - 9); }},
        {"a minus sign lost", "value", [](std::string& l) { l.erase(l.find('-'), 1); }},
        {"a digit put into the exponent", "value",
         [](std::string& l) { l.insert(l.find('E') + 2, "0"); }},
        {"a time short of its exponent's last digit", "time", [](std::string& l) { l.pop_back(); }},
        {"a time cut short", "time", [](std::string& l) { l = "  2.0"; }},
        {"a coordinate short of its exponent's last digit", "point",
         [](std::string& l) { l.erase(l.find(',') - 1, 1); }},
    };
    for (const ReaderLayout& c : ReaderLayouts) {
        SCOPED_TRACE(c.what);
        ResultRun run(c.shape.PARMX, c.shape.PARMY, c.variableClasses, c.subVariableClasses, c.np);
        const std::string text = writeThreeOutputs(run);
        std::vector<std::string> lines = splitLines(text);
        const RResultLayout layout = run.engine->resultLayout();
        // The first point line, and the second output's time line and its first value line
        // that holds a minus sign.
        const std::size_t firstPoint = layout.subVariableClassLine.empty() ? 2 : 3;
        std::size_t outputStart = firstPoint + std::size_t(c.np);
        if (layout.triangleCount >= 0)
            outputStart += 1 + std::size_t(layout.triangleCount) + std::size_t(layout.neighbourLines);
        const std::size_t outputLines = (layout.hasSubBlock ? 1 : 0)
            + std::size_t(RResultLayout::lineCount(layout.subLines)) + 1
            + std::size_t(RResultLayout::lineCount(layout.variableLines));
        const std::size_t secondOutput = outputStart + outputLines;
        const std::size_t time = secondOutput + outputLines - 1
            - std::size_t(RResultLayout::lineCount(layout.variableLines));
        std::size_t value = time + 1;
        while (lines[value].find('-') == std::string::npos)
            ++value;
        for (const Damage& d : damages) {
            SCOPED_TRACE(d.what);
            const std::string kind = d.kind;
            const std::size_t at = kind == "point" ? firstPoint : kind == "time" ? time : value;
            std::vector<std::string> damaged = lines;
            d.damage(damaged[at]);
            ASSERT_NE(damaged[at], lines[at]);
            std::string bytes;
            for (const std::string& line : damaged)
                bytes += line + "\r\n";
            const BothReaders read = readBoth(run, c.shape, bytes);
            const std::string where = "line " + std::to_string(at + 1) + ", ";
            const std::string expected = kind == "point" ? "is damaged: " + where + "a point line, cannot be read"
                : kind == "time" ? "is damaged: " + where + "the time of output 2, cannot be read"
                                 : "is damaged: " + where + "a value line of output 2, cannot be read";
            EXPECT_EQ(read.scanProblem, expected);
            EXPECT_EQ(read.loaderMessage,
                      QStringLiteral("the result file doc.MVO3 ") + QString::fromStdString(expected));
        }
    }
}
