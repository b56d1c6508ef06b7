// The Jacobian assembled in lanes of points must equal bit for bit the point-by-point one:
// right-hand side, non-zero list, sub variables, the inputs, temporaries and locals the code
// stores, the log and the counters, and the Newton result. Code that reads a stored slot before
// storing it, stores only on some paths, or moves to another point stays with the serial pass,
// and a math error in a lane sends the whole assembly back to it, which logs it in order.
#include "InterpreterTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ByteCode;

namespace {

// Literals 1, 0, 0.5, 2, 0.1, 0.01, 0.3, 5.
enum { L1 = 1, L0, LHalf, LTwo, LTenth, LHundredth, LLow, LFive };
const std::vector<double> literals{1, 0, 0.5, 2, 0.1, 0.01, 0.3, 5};

enum class Code {
    StoresThenReads,   // every slot it reads stored before in the same evaluation: lanes
    ReadsBeforeStore,  // T1 read before it is stored (the previous evaluation's): serial
    StoresOnOnePath,   // T1 stored where x < 0.5 only, read everywhere: serial
    MovesToAPoint,     // %GRID: serial
    DividesByZero,     // 1 / (x - 0.5) at the middle point: a math error, serial again
};

// Interior: r = u[x,2] - T1 + 0.1 L1 + 0.01 INTEGRAL(1, 0, 1) (with the variant's stores); at
// both ends r = u - 1. T1 = u u + 0.5, L1 = 2 T1 where x < 0.5 and T1 - u[x,2] elsewhere, the
// sub variable S1 = L1, the input I1 = 0.1 u. ReadsBeforeStore first sets T2 = 0.1 (T1 < 5),
// 0 for the first point (T1 starts at 7) and 0.1 after, and adds T2 to r: a comparison, so that
// no value that is not finite would show a wrong T1.
std::vector<unsigned char> equation(Code code)
{
    CodeBuilder b;
    b.push(KindX).push(KindX).push(KindLiteral, L1).op(OpSub).op(OpMul).push(KindLiteral, L0)
        .op(OpEqual);
    const int interior = b.jump(OpJumpIfFalse);
    b.push(KindVariable, 1).push(KindLiteral, L1).op(OpSub).store(KindEquation, 1);
    const int end = b.jump(OpJump);
    b.patch(interior, b.here());
    if (code == Code::ReadsBeforeStore)
        b.push(KindTemporary, 1).push(KindLiteral, LFive).op(OpLess).push(KindLiteral, LTenth)
            .op(OpMul).store(KindTemporary, 2);
    if (code == Code::StoresOnOnePath) {
        b.push(KindX).push(KindLiteral, LHalf).op(OpLess);
        const int skip = b.jump(OpJumpIfFalse);
        b.push(KindVariable, 1).push(KindVariable, 1).op(OpMul).push(KindLiteral, LHalf)
            .op(OpAdd).store(KindTemporary, 1);
        b.patch(skip, b.here());
    } else {
        b.push(KindVariable, 1).push(KindVariable, 1).op(OpMul).push(KindLiteral, LHalf)
            .op(OpAdd).store(KindTemporary, 1);
    }
    b.push(KindX).push(KindLiteral, LHalf).op(OpLess);
    const int right = b.jump(OpJumpIfFalse);
    b.push(KindTemporary, 1).push(KindLiteral, LTwo).op(OpMul).store(KindLocal, 1);
    const int joined = b.jump(OpJump);
    b.patch(right, b.here());
    b.push(KindTemporary, 1).push(KindD2dx2, 1).op(OpSub).store(KindLocal, 1);
    b.patch(joined, b.here());
    b.push(KindLocal, 1).store(KindSubVariable, 1);
    b.push(KindVariable, 1).push(KindLiteral, LTenth).op(OpMul).store(KindInput, 1);
    if (code == Code::MovesToAPoint) {
        b.push(KindX).push(KindLiteral, LLow).op(OpGreater);
        const int stay = b.jump(OpJumpIfFalse);
        b.push(KindLiteral, LTwo).directive(DirectiveGrid);
        b.patch(stay, b.here());
    }
    b.push(KindD2dx2, 1).push(KindTemporary, 1).op(OpSub);
    b.push(KindLiteral, LTenth).push(KindLocal, 1).op(OpMul).op(OpAdd);
    b.push(KindLiteral, L1).push(KindLiteral, L0).push(KindLiteral, L1).call(FnINTEGRAL);
    b.push(KindLiteral, LHundredth).op(OpMul).op(OpAdd);
    if (code == Code::ReadsBeforeStore)
        b.push(KindTemporary, 2).op(OpAdd);
    if (code == Code::DividesByZero)
        b.push(KindLiteral, LHundredth).push(KindX).push(KindLiteral, LHalf).op(OpSub).op(OpDiv)
            .op(OpAdd);
    b.store(KindEquation, 1);
    b.patch(end, b.here());
    return b.bytes;
}

// 41 points on [0, 1] (x = 0.5 at point 21), the external sparse method; one sub variable,
// one input, two temporaries and one local.
std::vector<std::string> file(Code code)
{
    std::vector<std::string> lines = oneDimensionalFile(41, 1, 0, literals, equation(code));
    lines[3] = "1, 1, 2, 1";
    lines[4] = " 0 0";
    const int inputs = lineStarting(lines, "0 /input");
    lines[inputs] = "1 /input";
    lines.insert(lines.begin() + inputs + 1, "  3.00000000000000E+00");
    return lines;
}

void prepare(RRazava& e, int lanes)
{
    MORVGlobalData& g = *e.globalData();
    g.ALPHA = 0.5;
    g.OMEGA = 1.0;
    g.DELP = 1e-7;
    g.FLOATINGERROR = 1;
    g.IPRT = 0;
    for (std::size_t i = 0; i < g.newValues.size(); ++i) {
        g.oldValues[i] = 0.01 * static_cast<double>(i % 7);
        g.newValues[i] = 0.02 + 0.013 * static_cast<double>(i % 11);
    }
    std::fill(g.temporaries.begin(), g.temporaries.end(), 7.0);
    e.assemblyLanes = lanes;
    e.pointsPerLane = 1;
}

// Everything an assembly leaves behind.
struct Assembly {
    int result = 0;
    std::vector<double> rightHandSide, subValues, inputs, temporaries, locals, nonZeroValues;
    std::vector<SolverIndex> nonZeroRows, nonZeroColumns;
    int mathErrors = 0, warnings = 0;
};

Assembly assemble(RRazava& e)
{
    MORVGlobalData& g = *e.globalData();
    e.matrix->clearForRebuild();
    e.nonZeroCount = 0;
    g.mathErrorCount = 0;
    Assembly a;
    a.result = e.assemble(0.01, 0.0, true);
    a.rightHandSide = e.matrix->rightHandSide;
    a.subValues = g.subValues;
    a.inputs = g.inputs;
    a.temporaries = g.temporaries;
    a.locals = g.locals;
    a.nonZeroValues.assign(e.nonZeroValues.begin(), e.nonZeroValues.begin() + e.nonZeroCount);
    a.nonZeroRows.assign(e.nonZeroRows.begin(), e.nonZeroRows.begin() + e.nonZeroCount);
    a.nonZeroColumns.assign(e.nonZeroColumns.begin(), e.nonZeroColumns.begin() + e.nonZeroCount);
    a.mathErrors = g.mathErrorCount;
    a.warnings = g.runWarningCount;
    return a;
}

struct Engines {
    RunFolder serialFolder, lanesFolder;
    RRazava serial, lanes;
    explicit Engines(Code code)
        : serialFolder(file(code)), lanesFolder(file(code)), serial("MORV", serialFolder.data),
          lanes("MORV", lanesFolder.data)
    {
        prepare(serial, 1);
        prepare(lanes, 3);
    }
};

} // namespace

TEST(AssemblyLanes, EqualsThePointByPointPass)
{
    const struct {
        Code code;
        const char* name;
        bool inLanes;
        int mathErrors;
    } cases[] = {
        {Code::StoresThenReads, "stores, then reads", true, 0},
        {Code::ReadsBeforeStore, "reads a temporary before storing it", false, 0},
        {Code::StoresOnOnePath, "stores a temporary on one path only", false, 0},
        {Code::MovesToAPoint, "moves to another point", false, 0},
        {Code::DividesByZero, "divides by zero at one point", false, 4},
    };
    for (const auto& c : cases) {
        Engines e(c.code);
        ASSERT_EQ(e.serial.globalData()->runStatus, 0) << e.serial.startupReason();
        ASSERT_EQ(e.lanes.globalData()->runStatus, 0) << e.lanes.startupReason();
        ASSERT_EQ(e.lanes.matrix->method, kMethodExternalSparse);
        // Twice: the second assembly starts from the slots the first left.
        for (int round = 0; round < 2; ++round) {
            const Assembly a = assemble(e.serial), b = assemble(e.lanes);
            const std::string what = std::string(c.name) + ", round " + std::to_string(round);
            EXPECT_EQ(a.result, 0) << what;
            EXPECT_EQ(a.result, b.result) << what;
            EXPECT_TRUE(sameBits(a.rightHandSide, b.rightHandSide)) << what;
            EXPECT_TRUE(sameBits(a.nonZeroValues, b.nonZeroValues)) << what;
            EXPECT_TRUE(sameBits(a.nonZeroRows, b.nonZeroRows)) << what;
            EXPECT_TRUE(sameBits(a.nonZeroColumns, b.nonZeroColumns)) << what;
            EXPECT_TRUE(sameBits(a.subValues, b.subValues)) << what;
            EXPECT_TRUE(sameBits(a.inputs, b.inputs)) << what;
            EXPECT_TRUE(sameBits(a.temporaries, b.temporaries)) << what;
            EXPECT_TRUE(sameBits(a.locals, b.locals)) << what;
            EXPECT_EQ(a.mathErrors, b.mathErrors) << what;
            EXPECT_EQ(a.mathErrors, c.mathErrors) << what; // the point's base and its column
            EXPECT_EQ(a.warnings, b.warnings) << what;
            EXPECT_GT(a.nonZeroValues.size(), 2u * 39) << what;
        }
        EXPECT_EQ(e.lanes.laneAssemblies, c.inLanes ? 2 : 0) << c.name;
        EXPECT_EQ(e.serial.laneAssemblies, 0) << c.name;
        EXPECT_EQ(e.serialFolder.log(), e.lanesFolder.log()) << c.name;
    }
}

TEST(AssemblyLanes, NewtonResultEqualsThePointByPointPass)
{
    Engines e(Code::StoresThenReads);
    ASSERT_EQ(e.lanes.globalData()->runStatus, 0) << e.lanes.startupReason();
    MORVGlobalData& a = *e.serial.globalData();
    MORVGlobalData& b = *e.lanes.globalData();
    a.LMAX = b.LMAX = 8;
    a.EPS = b.EPS = 1e-12;
    const int ra = e.serial.solver(0.01, 0.0, 0.1);
    const int rb = e.lanes.solver(0.01, 0.0, 0.1);
    EXPECT_EQ(ra, 0);
    EXPECT_EQ(ra, rb);
    EXPECT_GT(a.iterationCount, 1);
    EXPECT_EQ(a.iterationCount, b.iterationCount);
    EXPECT_EQ(e.lanes.laneAssemblies, b.iterationCount);
    EXPECT_TRUE(sameBits(a.newValues, b.newValues));
    EXPECT_TRUE(sameBits(a.maxCorrection, b.maxCorrection));
    EXPECT_TRUE(sameBits(a.subValues, b.subValues));
    EXPECT_TRUE(sameBits(a.temporaries, b.temporaries));
}
