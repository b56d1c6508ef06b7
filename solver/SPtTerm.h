#pragma once
// The operand record of one grid point and the decoded form of a code section.
//
// A section's bytes are decoded once per run into an instruction array: operand kinds folded to
// the array they read, indices made 0-based, jump targets turned into instruction numbers. The
// evaluation of a point then walks that array without reading a byte or allocating anything.

#include <cstdint>
#include <vector>

// Values that variable references of point p read, one entry per variable: filled by
// RRazava::prmval before the point's sections run.
struct SPtTerm {
    std::vector<double> value;          // theta level: alpha*new + (1 - alpha)*old
    std::vector<double> timeDerivative; // (new - old) / dt
    std::vector<double> ddx, ddy;
    std::vector<double> d2dx2, d2dy2, d2dxdy;
    std::vector<double> lowerValue, upperValue; // one-dimensional neighbours (clamped)
    // Kept by the fill of a point's record before its Jacobian columns (RRazava::prmvalKept):
    // per variable and stencil slot j, the theta value of slot j and the five stencil sums over
    // the slots before j. A column that perturbs one value then takes the sums up to the first
    // slot of that point as they are and goes on from there, with the same additions in the
    // same order as a refill.
    std::vector<double> kept;
    int keptCount = 0; // stencil slots of the point the kept sums belong to

    void allocate(int n)
    {
        for (auto* v : {&value, &timeDerivative, &ddx, &ddy, &d2dx2, &d2dy2, &d2dxdy,
                        &lowerValue, &upperValue})
            v->assign(static_cast<std::size_t>(n), 0.0);
        keptCount = 0;
    }
};

// Push sources after decoding: synonymous operand kinds share one source.
enum RPushSource : std::uint8_t {
    pushNothing = 0, // a kind the compiler never writes: pushes 0
    pushTime, pushX, pushY, pushInput, pushTemporary, pushLiteral, pushLocal,
    pushValue, pushTimeDerivative, pushDdx, pushDdy, pushD2dx2, pushD2dy2, pushD2dxdy,
    pushCentral, pushLower, pushUpper, pushSubVariable,
};

struct RInstruction {
    std::uint8_t opcode = 0;
    std::uint8_t operand = 0;  // push source, store kind, function id or directive byte
    int index = 0;             // 0-based operand index
    int target = 0;            // jumps: instruction number to go on at (count = end)
    int position = 0;          // byte offset of the opcode
    int next = 0;              // byte offset after the instruction
};

// What the interpreter executes of an instruction: its handler says what to do without a
// second dispatch on the operand, and a few common pairs (a literal argument of ATTRIBUTE,
// a literal exponent) are folded into one step that also passes the next instruction.
// A section's steps end with one that ends the evaluation; a jump to the end lands there.
enum RHandler : std::uint8_t {
    stepEnd, stepNop,
    stepPushNothing, stepPushTime, stepPushX, stepPushY, stepPushInput, stepPushTemporary,
    stepPushLiteral, stepPushLocal, stepPushValue, stepPushTimeDerivative, stepPushDdx,
    stepPushDdy, stepPushD2dx2, stepPushD2dy2, stepPushD2dxdy, stepPushCentral, stepPushLower,
    stepPushUpper, stepPushSubVariable,
    stepAdd, stepSub, stepMul, stepDiv, stepPow, stepIPow, stepGreater, stepGreaterEqual,
    stepEqual, stepLessEqual, stepLess, stepIntEqual, stepOr, stepNotEqual, stepIntNotEqual,
    stepCall,
    stepLiteralAttribute, // push literal, ATTRIBUTE: `index` is the attribute (1 to 7)
    stepLiteralSquare,    // push literal, ^: the literal rounds to 2
    stepLiteralIPow,      // push literal, ^: `index` is the literal
    stepJump, stepJumpIfFalse,
    stepStoreInput, stepStoreTemporary, stepStoreLocal, stepStoreEquation, stepStoreVariable,
    stepStoreSubVariable, stepStoreUnknown,
    stepPrint, stepDirective, stepUnknown,
};

struct RStep {
    RHandler handler = stepEnd;
    std::uint8_t operand = 0; // function id, store kind or directive byte
    int index = 0;            // 0-based operand index
    int target = 0;           // jumps: step to go on at
    int next = 0;             // byte offset after the instruction (of the second one, folded)
};

struct RDecodedSection {
    std::vector<RInstruction> code;
    // The steps of `code` and the closing one; empty when the section cannot run (no code, or
    // a stack the analysis below rejects).
    std::vector<RStep> steps;
    int maxDepth = 0;          // worst-case operand stack depth
    bool underflow = false;    // some pop can meet an empty stack
};

// One evaluation of a section for one point.
struct REvalContext {
    SPtTerm* term = nullptr;
    double* subValues = nullptr; // sub variables of the point (kind 41)
    double t = 0;                // evaluation time
    double dt = 0;
    double x = 0, y = 0;         // the point and its boundary normal
    double nx = 0, ny = 0;
    int point = 0;               // 0-based
    double* values = nullptr;    // current values of all variables, point-major
    double* residuals = nullptr; // one slot per equation of the point (kind 8)
    const RDecodedSection* section = nullptr;
    const char* label = "";
    double* stack = nullptr;     // operand stack; null for the run's own
    // The inputs, temporaries and locals the evaluation reads and stores; null for the run's.
    double* inputs = nullptr;
    double* temporaries = nullptr;
    double* locals = nullptr;
    // Set by the evaluation when it ran %GRID or stored into a variable: the operand record no
    // longer holds the point's values as a refill would give them (never cleared by it).
    bool changedRecord = false;
};
