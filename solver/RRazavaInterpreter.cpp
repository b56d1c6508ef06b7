// The byte-code interpreter: decoding a section into instructions, filling the operand record
// of a point, and executing a section for one point on the run's operand stack.
#include "solver/RRazava.h"

#include "document/ByteCode.h"
#include "document/RByteCodePacking.h"
#include "solver/RCodeCheck.h"
#include "solver/RStackEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

using namespace ByteCode;

namespace {

RPushSource pushSourceOf(int kind)
{
    switch (kind) {
    case KindTime: return pushTime;
    case KindX: return pushX;
    case KindY: return pushY;
    case KindInput: return pushInput;
    case KindTemporary: return pushTemporary;
    case KindLiteral: return pushLiteral;
    case KindLocal: return pushLocal;
    case KindVariable: return pushValue;
    case KindTimeDerivative: return pushTimeDerivative;
    case KindDdx: return pushDdx;
    case KindLowerDiffX: case KindD2dy2: return pushD2dy2;
    case KindUpperDiffX: case KindUpperDiffY: case KindD2dxdy: return pushD2dxdy;
    case KindD2dx2: case KindLowerDiffY: return pushD2dx2;
    case KindDdy: return pushDdy;
    case KindCentralX: case KindCentralY: return pushCentral;
    case KindLowerX: case KindLowerY: return pushLower;
    case KindUpperX: case KindUpperY: return pushUpper;
    case KindSubVariable: return pushSubVariable;
    default: return pushNothing;
    }
}

bool isPropertyCall(const RInstruction& in)
{
    return in.opcode == OpCall && in.operand == FnCPROPERTY;
}

} // namespace

bool stackEffect(const std::vector<RInstruction>& code, std::size_t i,
                 const std::vector<double>& literals, int& pops, int& pushes)
{
    const RInstruction& in = code[i];
    pops = 0;
    pushes = 0;
    if (in.opcode == OpPush) {
        pushes = 1;
    } else if (isOperator(in.opcode)) {
        pops = 2;
        pushes = 1;
    } else if (in.opcode == OpJumpIfFalse || in.opcode == OpJumpRelativeIfFalse
               || in.opcode == OpStore || in.opcode == OpPrint || in.opcode == OpDirective) {
        pops = 1;
    } else if (in.opcode == OpCall) {
        int args = 0;
        for (const FunctionInfo& f : functions)
            if (f.id == in.operand)
                args = f.argCount;
        if (in.operand == FnCPROPERTY) {
            // Code, arguments, then the count: the count is the literal pushed just before.
            if (i == 0 || code[i - 1].opcode != OpPush || code[i - 1].operand != pushLiteral
                || code[i - 1].index >= static_cast<int>(literals.size()))
                return false;
            // A count that cannot describe the stack replaces the top by 0.
            args = 1;
            const double m = std::floor(literals[code[i - 1].index] + 0.5);
            if (m >= 1 && m < ::operandStackSize)
                args = static_cast<int>(m) + 1;
        }
        // Ids without a function leave the stack as it is.
        pops = args;
        pushes = args > 0 ? 1 : 0;
    }
    return true;
}

namespace {

// Worst-case depth and underflow over every path through the section.
void analyseStack(RDecodedSection& s, const std::vector<double>& literals)
{
    const std::size_t count = s.code.size();
    std::vector<int> lowest(count, -1), highest(count, -1);
    std::vector<std::pair<std::size_t, int>> work{{0, 0}};
    s.maxDepth = 0;
    s.underflow = false;
    while (!work.empty()) {
        auto [i, depth] = work.back();
        work.pop_back();
        if (i >= count)
            continue;
        if (lowest[i] >= 0 && depth >= lowest[i] && depth <= highest[i])
            continue;
        lowest[i] = lowest[i] < 0 ? depth : std::min(lowest[i], depth);
        highest[i] = std::max(highest[i], depth);
        int pops = 0, pushes = 0;
        if (!stackEffect(s.code, i, literals, pops, pushes) || pops > depth) {
            s.underflow = true;
            return;
        }
        depth += pushes - pops;
        s.maxDepth = std::max(s.maxDepth, depth);
        if (s.maxDepth > ::operandStackSize)
            return;
        const RInstruction& in = s.code[i];
        const bool jump = in.opcode == OpJump || in.opcode == OpJumpRelative;
        const bool branch = in.opcode == OpJumpIfFalse || in.opcode == OpJumpRelativeIfFalse;
        if (jump || branch) {
            // A jump onto a property call would skip the count pushed before it.
            const std::size_t target = static_cast<std::size_t>(in.target);
            if (target < count && isPropertyCall(s.code[target])) {
                s.underflow = true;
                return;
            }
            work.push_back({target, depth});
        }
        if (!jump)
            work.push_back({i + 1, depth});
    }
}

RHandler handlerOf(const RInstruction& in)
{
    static_assert(stepPushSubVariable - stepPushNothing == pushSubVariable - pushNothing);
    switch (in.opcode) {
    case OpNop: return stepNop;
    case OpPush: return static_cast<RHandler>(stepPushNothing + in.operand);
    case OpAdd: return stepAdd;
    case OpSub: return stepSub;
    case OpMul: case OpAnd: return stepMul;
    case OpDiv: return stepDiv;
    case OpPow: return stepPow;
    case OpIPow: return stepIPow;
    case OpGreater: return stepGreater;
    case OpGreaterEqual: return stepGreaterEqual;
    case OpEqual: return stepEqual;
    case OpLessEqual: return stepLessEqual;
    case OpLess: return stepLess;
    case OpIntEqual: return stepIntEqual;
    case OpOr: return stepOr;
    case OpNotEqual: return stepNotEqual;
    case OpIntNotEqual: return stepIntNotEqual;
    case OpCall: return stepCall;
    case OpJump: case OpJumpRelative: return stepJump;
    case OpJumpIfFalse: case OpJumpRelativeIfFalse: return stepJumpIfFalse;
    case OpStore:
        switch (in.operand) {
        case KindInput: return stepStoreInput;
        case KindTemporary: return stepStoreTemporary;
        case KindLocal: return stepStoreLocal;
        case KindEquation: return stepStoreEquation;
        case KindVariable: return stepStoreVariable;
        case KindSubVariable: return stepStoreSubVariable;
        default: return stepStoreUnknown;
        }
    case OpPrint: return stepPrint;
    case OpDirective: return stepDirective;
    default: return stepUnknown;
    }
}

// The steps of a section that can run: one per instruction, a literal pushed for the next
// instruction folded into it where that gives the same value, and the closing step. The
// instruction after a folded one keeps its own step for a jump that lands on it.
void makeSteps(RDecodedSection& s, const std::vector<double>& literals)
{
    const std::size_t count = s.code.size();
    s.steps.assign(count + 1, RStep());
    for (std::size_t i = 0; i < count; ++i) {
        const RInstruction& in = s.code[i];
        RStep& step = s.steps[i];
        step.handler = handlerOf(in);
        step.operand = in.operand;
        step.index = in.index;
        step.target = in.target;
        step.next = in.next;
        if (in.opcode != OpPush || in.operand != pushLiteral || i + 1 >= count || in.index < 0
            || in.index >= static_cast<int>(literals.size()))
            continue;
        const RInstruction& after = s.code[i + 1];
        const double k = std::floor(literals[static_cast<std::size_t>(in.index)] + 0.5);
        if (after.opcode == OpCall && after.operand == FnATTRIBUTE && k >= 1 && k <= 7) {
            // The attributes that exist: no error to report for the argument.
            step.handler = stepLiteralAttribute;
            step.index = static_cast<int>(k);
            step.next = after.next;
        } else if (after.opcode == OpIPow) {
            step.handler = k == 2 ? stepLiteralSquare : stepLiteralIPow;
            step.next = after.next;
        }
    }
}

} // namespace

RDecodedSection RRazava::decodeSection(const unsigned char* bytes, int size,
                                       const std::vector<double>& literals)
{
    RDecodedSection s;
    std::vector<int> jumpBytes; // byte target per instruction (jumps only)
    int pos = 0;
    while (pos < size) {
        RInstruction in;
        in.position = pos;
        in.opcode = bytes[pos++];
        int target = -1;
        // An instruction cut short by the section end reads no byte past it.
        const int length = instructionLength(in.opcode, pos < size ? bytes[pos] : 0);
        if (in.position + length > size) {
            in.opcode = 255; // unknown: reported at execution
            in.next = size;
            pos = size;
            s.code.push_back(in);
            jumpBytes.push_back(-1);
            break;
        }
        switch (in.opcode) {
        case OpPush: {
            const int kind = bytes[pos++];
            in.operand = pushSourceOf(kind);
            if (kindHasIndex(kind))
                in.index = static_cast<int>(GetUWord(bytes, pos)) - 1;
            break;
        }
        case OpStore:
            in.operand = bytes[pos++];
            in.index = static_cast<int>(GetUWord(bytes, pos)) - 1;
            break;
        case OpCall:
            in.operand = bytes[pos++];
            break;
        case OpDirective:
            in.operand = bytes[pos++];
            break;
        case OpJump: case OpJumpIfFalse:
            target = GetSInt(bytes, pos);
            break;
        case OpJumpRelative: case OpJumpRelativeIfFalse: {
            // In 64 bits: an offset near the int range must not wrap around to a target
            // inside the section.
            const int offset = GetSInt(bytes, pos);
            const std::int64_t t = std::int64_t(pos) + offset;
            target = static_cast<int>(std::clamp<std::int64_t>(t, -1, size));
            break;
        }
        default:
            break; // no operand; unknown opcodes go on at the next byte
        }
        in.next = pos;
        s.code.push_back(in);
        jumpBytes.push_back(target);
    }
    // Byte targets to instruction numbers: a target at or past the end, or before the start,
    // ends the section (the code check lets only starts of instructions through).
    for (std::size_t i = 0; i < s.code.size(); ++i) {
        if (jumpBytes[i] < 0 && s.code[i].opcode != OpJump && s.code[i].opcode != OpJumpIfFalse
            && s.code[i].opcode != OpJumpRelative && s.code[i].opcode != OpJumpRelativeIfFalse)
            continue;
        const int t = jumpBytes[i];
        if (t < 0 || t >= size) {
            s.code[i].target = static_cast<int>(s.code.size());
            continue;
        }
        auto it = std::lower_bound(s.code.begin(), s.code.end(), t,
                                   [](const RInstruction& a, int b) { return a.position < b; });
        s.code[i].target = static_cast<int>(it - s.code.begin());
    }
    analyseStack(s, literals);
    if (!s.code.empty() && !s.underflow && s.maxDepth <= ::operandStackSize)
        makeSteps(s, literals);
    return s;
}

int RRazava::prepareInterpreter(std::string& reason)
{
    MORVGlobalData& g = *gd;
    term.allocate(g.variableCount);
    perturbedTerm.allocate(g.variableCount);
    scratchSubValues.assign(static_cast<std::size_t>(std::max(g.subVariableCount, 1)), 0.0);
    if (pointSubValues.empty())
        pointSubValues.assign(1, 0.0);
    for (int s = 0; s < sectionCount; ++s) {
        decoded[s] = decodeSection(g.code[s].data(), g.codeSize[s], g.literals);
        if (decoded[s].underflow || decoded[s].maxDepth > ::operandStackSize) {
            reason = "the " + std::string(sectionLabels[s])
                     + " section needs an operand stack deeper than "
                     + std::to_string(::operandStackSize) + " entries or pops an empty one";
            return 1;
        }
    }
    return 0;
}

void RRazava::prmval(int p, int n, SPtTerm* t, const double* oldValues, const double* newValues,
                     double tOld, double dt, double alpha, double& tTheta)
{
    tTheta = tOld + dt * alpha;
    for (int i = 0; i < n; ++i)
        prmvalVariable(p, n, i, t, oldValues, newValues, dt, alpha);
}

void RRazava::prmvalVariable(int p, int n, int i, SPtTerm* t, const double* oldValues,
                             const double* newValues, double dt, double alpha)
{
    fillVariable<false>(p, n, i, t, oldValues, newValues, dt, alpha, nullptr);
}

void RRazava::prmvalKept(int p, int n, SPtTerm* t, const double* oldValues,
                         const double* newValues, double dt, double alpha)
{
    const int count = p < static_cast<int>(stencilCounts.size()) ? stencilCounts[p] : 0;
    const std::size_t need = static_cast<std::size_t>(n) * std::max(count, 0) * 6;
    if (t->kept.size() < need)
        t->kept.resize(need);
    t->keptCount = count;
    for (int i = 0; i < n; ++i)
        fillVariable<true>(p, n, i, t, oldValues, newValues, dt, alpha,
                           t->kept.data() + static_cast<std::size_t>(i) * count * 6);
}

template <bool Keep>
void RRazava::fillVariable(int p, int n, int i, SPtTerm* t, const double* oldValues,
                           const double* newValues, double dt, double alpha, double* kept)
{
    // Every entry of variable i reads variable i only, and the stencil sums run in one fixed
    // order: refilling one variable gives bit for bit what a refill of the whole record gives.
    const MORVGlobalData& g = *gd;
    const std::size_t base = static_cast<std::size_t>(p) * n + i;
    auto theta = [&](std::size_t k) { return alpha * newValues[k] + (1 - alpha) * oldValues[k]; };
    t->value[i] = theta(base);
    t->timeDerivative[i] = (newValues[base] - oldValues[base]) / dt;
    const int np = g.pointCount;
    if (g.dimension == 1) {
        t->lowerValue[i] = theta(static_cast<std::size_t>(std::max(p - 1, 0)) * n + i);
        t->upperValue[i] = theta(static_cast<std::size_t>(std::min(p + 1, np - 1)) * n + i);
    }
    const int count = p < static_cast<int>(stencilCounts.size()) ? stencilCounts[p] : 0;
    const std::size_t w = count > 0 ? stencilStart[p] : 0;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int j = 0; j < count; ++j) {
        const double u = theta(static_cast<std::size_t>(stencilPoints[w + j]) * n + i);
        if constexpr (Keep) {
            double* k = kept + static_cast<std::size_t>(j) * 6;
            k[0] = u;
            k[1] = sx;
            k[2] = sy;
            k[3] = sxx;
            k[4] = syy;
            k[5] = sxy;
        }
        sx += weightDx[w + j] * u;
        sy += weightDy[w + j] * u;
        sxx += weightDxx[w + j] * u;
        syy += weightDyy[w + j] * u;
        sxy += weightDxy[w + j] * u;
    }
    t->ddx[i] = sx;
    t->ddy[i] = sy;
    t->d2dx2[i] = sxx;
    t->d2dy2[i] = syy;
    t->d2dxdy[i] = sxy;
}

void RRazava::prmvalPerturbed(int p, int n, int i, int q, SPtTerm* t, const SPtTerm& base,
                              const double* oldValues, const double* newValues, double dt,
                              double alpha)
{
    const MORVGlobalData& g = *gd;
    auto theta = [&](std::size_t k) { return alpha * newValues[k] + (1 - alpha) * oldValues[k]; };
    if (q == p) {
        const std::size_t at = static_cast<std::size_t>(p) * n + i;
        t->value[i] = theta(at);
        t->timeDerivative[i] = (newValues[at] - oldValues[at]) / dt;
    } else {
        t->value[i] = base.value[i];
        t->timeDerivative[i] = base.timeDerivative[i];
    }
    if (g.dimension == 1) {
        const int np = g.pointCount;
        t->lowerValue[i] = theta(static_cast<std::size_t>(std::max(p - 1, 0)) * n + i);
        t->upperValue[i] = theta(static_cast<std::size_t>(std::min(p + 1, np - 1)) * n + i);
    }
    const int count = base.keptCount;
    const std::size_t w = count > 0 ? stencilStart[p] : 0;
    const int* points = stencilPoints.data() + w;
    int j = 0;
    while (j < count && points[j] != q)
        ++j;
    if (j == count) {
        t->ddx[i] = base.ddx[i];
        t->ddy[i] = base.ddy[i];
        t->d2dx2[i] = base.d2dx2[i];
        t->d2dy2[i] = base.d2dy2[i];
        t->d2dxdy[i] = base.d2dxdy[i];
        return;
    }
    const double perturbed = theta(static_cast<std::size_t>(q) * n + i);
    const double* k = base.kept.data() + (static_cast<std::size_t>(i) * count + j) * 6;
    const double *wx = weightDx.data() + w, *wy = weightDy.data() + w;
    const double *wxx = weightDxx.data() + w, *wyy = weightDyy.data() + w;
    const double* wxy = weightDxy.data() + w;
    double sx = k[1], sy = k[2], sxx = k[3], syy = k[4], sxy = k[5];
    for (; j < count; ++j, k += 6) {
        const double u = points[j] == q ? perturbed : k[0];
        sx += wx[j] * u;
        sy += wy[j] * u;
        sxx += wxx[j] * u;
        syy += wyy[j] * u;
        sxy += wxy[j] * u;
    }
    t->ddx[i] = sx;
    t->ddy[i] = sy;
    t->d2dx2[i] = sxx;
    t->d2dy2[i] = syy;
    t->d2dxdy[i] = sxy;
}

namespace {

// a to the integer power k: repeated multiplication for small exponents, squaring above 64 so
// that a huge exponent costs a few dozen multiplications.
double integerPower(double a, double b)
{
    const double k = std::floor(b + 0.5);
    if (!std::isfinite(k))
        return std::pow(a, k);
    const double m = std::fabs(k);
    double r = 1.0;
    if (m <= 64) {
        for (int i = 0; i < static_cast<int>(m); ++i)
            r *= a;
    } else {
        // Exponents beyond 2^63 overflow or vanish for every |a| != 1 long before.
        unsigned long long e = m >= 9.2e18 ? (1ULL << 63) : static_cast<unsigned long long>(m);
        double base = a;
        while (e) {
            if (e & 1)
                r *= base;
            base *= base;
            e >>= 1;
        }
    }
    return k < 0 ? 1.0 / r : r;
}

// floor(v + 0.5) == 0, without the call: the floor of x is 0 (or -0) exactly for x in [0, 1).
inline bool isZeroFlag(double v)
{
    const double x = v + 0.5;
    return x >= 0 && x < 1;
}

} // namespace

void RRazava::EvalEqu(REvalContext& c)
{
    MORVGlobalData& g = *gd;
    const RDecodedSection* s = c.section;
    if (!s || s->steps.empty())
        return;
    double* st = c.stack ? c.stack : g.operandStack;
    // Read through the context where they are used: kept in registers across the loop, they
    // made every evaluation slower.
    if (!c.inputs)
        c.inputs = g.inputs.data();
    if (!c.temporaries)
        c.temporaries = g.temporaries.data();
    if (!c.locals)
        c.locals = g.locals.data();
    const int entryPoint = c.point;
    int depth = 0;
    const RStep* const steps = s->steps.data();
    const RStep* at = steps;
    SPtTerm& t = *c.term;
    // A value that is not a finite number is a math error where it is stored or decides a
    // branch. A test after every operator made a short statement's evaluation a seventh longer,
    // and reading the floating-point status flags costs more than that. An infinity on the way
    // is no error (1/(1 + EXP(1000)) is 0); built-in functions name a NaN they return.
    auto finite = [this, &c](double r, int position) {
        if (!std::isfinite(r)) [[unlikely]]
            r = nonFiniteValue(c.label, position, r);
        return r;
    };
    // A value about to be stored; a residual keeps its value: no substitute gives one that the
    // Newton iteration could drive to zero, and it ends the level on it.
    // (Given the value, not the stack: the depth stays in a register.)
    auto stored = [this, &c](double v, const RStep& in, bool residual) {
        if (!std::isfinite(v)) [[unlikely]] {
            const double substitute = nonFiniteValue(c.label, in.next, v);
            if (!residual)
                v = substitute;
        }
        return v;
    };
    // A point without second derivatives would give 0 for them whatever its values, and one
    // whose row is not exact for quadratics a wrong value.
    auto secondDerivativeChecks = [this, &c](RWeightSet set) {
        if (!secondDerivativeMissing.empty()) [[unlikely]]
            missingSecondDerivative(c.point);
        if (!inexactRows.empty()) [[unlikely]]
            inexactDerivative(c.point, set);
    };
    // The handlers cover every value the decoder gives a step, and the closing step ends the
    // loop: no test of the position or of the handler's range per instruction.
    for (;;) {
        const RStep& in = *at++;
        switch (in.handler) {
        case stepEnd:
            return;
        case stepNop:
            break;
        case stepPushNothing: st[depth++] = 0; break;
        case stepPushTime: st[depth++] = c.t; break;
        case stepPushX: st[depth++] = c.x; break;
        case stepPushY: st[depth++] = c.y; break;
        case stepPushInput: st[depth++] = c.inputs[in.index]; break;
        case stepPushTemporary: st[depth++] = c.temporaries[in.index]; break;
        case stepPushLiteral: st[depth++] = g.literals[in.index]; break;
        case stepPushLocal: st[depth++] = c.locals[in.index]; break;
        case stepPushValue: st[depth++] = t.value[in.index]; break;
        case stepPushTimeDerivative: st[depth++] = t.timeDerivative[in.index]; break;
        case stepPushDdx:
            st[depth++] = t.ddx[in.index];
            if (!inexactRows.empty()) [[unlikely]]
                inexactDerivative(c.point, weightSetDx);
            break;
        case stepPushDdy:
            st[depth++] = t.ddy[in.index];
            if (!inexactRows.empty()) [[unlikely]]
                inexactDerivative(c.point, weightSetDy);
            break;
        case stepPushD2dx2:
            st[depth++] = t.d2dx2[in.index];
            secondDerivativeChecks(weightSetDxx);
            break;
        case stepPushD2dy2:
            st[depth++] = t.d2dy2[in.index];
            secondDerivativeChecks(weightSetDyy);
            break;
        case stepPushD2dxdy:
            st[depth++] = t.d2dxdy[in.index];
            secondDerivativeChecks(weightSetDxy);
            break;
        case stepPushCentral: {
            // The spacing around the point the evaluation started at, also after a %GRID.
            const int np = g.pointCount;
            double central = 0;
            if (g.dimension == 1 && np > 0) {
                const double* coord = g.PARMX >= 1 ? g.pointX.data() : g.pointY.data();
                central = coord[std::min(entryPoint + 1, np - 1)] - coord[std::max(entryPoint - 1, 0)];
            }
            st[depth++] = (t.upperValue[in.index] - t.lowerValue[in.index]) / central;
            break;
        }
        case stepPushLower: st[depth++] = t.lowerValue[in.index]; break;
        case stepPushUpper: st[depth++] = t.upperValue[in.index]; break;
        case stepPushSubVariable: st[depth++] = c.subValues[in.index]; break;
        case stepAdd: --depth; st[depth - 1] = st[depth - 1] + st[depth]; break;
        case stepSub: --depth; st[depth - 1] = st[depth - 1] - st[depth]; break;
        case stepMul: --depth; st[depth - 1] = st[depth - 1] * st[depth]; break;
        case stepDiv:
            --depth;
            if (st[depth] == 0)
                errtra(c.label, in.next, mathErrorDivision, st[depth], 1e-10);
            st[depth - 1] = st[depth - 1] / st[depth];
            break;
        case stepPow:
            --depth;
            if (st[depth - 1] < 0)
                errtra(c.label, in.next, mathErrorPower, st[depth - 1], 1e-10);
            st[depth - 1] = std::pow(st[depth - 1], st[depth]);
            break;
        case stepIPow: --depth; st[depth - 1] = integerPower(st[depth - 1], st[depth]); break;
        case stepGreater: --depth; st[depth - 1] = st[depth - 1] > st[depth] ? 1.0 : 0.0; break;
        case stepGreaterEqual: --depth; st[depth - 1] = st[depth - 1] >= st[depth] ? 1.0 : 0.0; break;
        case stepEqual: --depth; st[depth - 1] = st[depth - 1] == st[depth] ? 1.0 : 0.0; break;
        case stepLessEqual: --depth; st[depth - 1] = st[depth - 1] <= st[depth] ? 1.0 : 0.0; break;
        case stepLess: --depth; st[depth - 1] = st[depth - 1] < st[depth] ? 1.0 : 0.0; break;
        case stepIntEqual:
            --depth;
            st[depth - 1] = std::floor(st[depth - 1] + 0.5) == std::floor(st[depth] + 0.5) ? 1.0 : 0.0;
            break;
        case stepOr: {
            --depth;
            const double sum = st[depth - 1] + st[depth];
            st[depth - 1] = std::isnan(sum) ? 1.0 : std::min(sum, 1.0);
            break;
        }
        case stepNotEqual: --depth; st[depth - 1] = st[depth - 1] != st[depth] ? 1.0 : 0.0; break;
        case stepIntNotEqual:
            --depth;
            st[depth - 1] = std::floor(st[depth - 1] + 0.5) != std::floor(st[depth] + 0.5) ? 1.0 : 0.0;
            break;
        case stepCall: {
            RBuiltinContext b;
            b.values = c.values;
            b.point = c.point;
            b.nx = c.nx;
            b.ny = c.ny;
            b.dt = c.dt;
            b.sectionLabel = c.label;
            b.position = in.next;
            // Through a copy, so that the depth's address is never taken and it can stay in a
            // register for the rest of the loop.
            int d = depth;
            callFunction(in.operand, st, d, b);
            depth = d;
            break;
        }
        case stepLiteralAttribute: {
            // ATTRIBUTE of a literal that names an attribute: the normal's components without
            // the call, the others as the function gives them.
            double result = 0;
            if (in.index == 3) {
                result = c.nx;
            } else if (in.index == 4) {
                result = c.ny;
            } else {
                bool bad = false;
                result = attrib(in.index, c.point, c.nx, c.ny, bad);
            }
            if (std::isnan(result)) [[unlikely]]
                nanFunctionResult(c.label, in.next, FnATTRIBUTE, result);
            st[depth++] = result;
            ++at;
            break;
        }
        case stepLiteralSquare:
            // integerPower's product 1 * a * a, whose first factor changes no bit.
            st[depth - 1] = st[depth - 1] * st[depth - 1];
            ++at;
            break;
        case stepLiteralIPow:
            st[depth - 1] = integerPower(st[depth - 1], g.literals[in.index]);
            ++at;
            break;
        case stepJump:
            at = steps + in.target;
            break;
        case stepJumpIfFalse: {
            const double v = finite(st[--depth], in.next);
            if (isZeroFlag(v))
                at = steps + in.target;
            break;
        }
        case stepStoreInput: c.inputs[in.index] = stored(st[--depth], in, false); break;
        case stepStoreTemporary: c.temporaries[in.index] = stored(st[--depth], in, false); break;
        case stepStoreLocal: c.locals[in.index] = stored(st[--depth], in, false); break;
        case stepStoreEquation: c.residuals[in.index] = stored(st[--depth], in, true); break;
        case stepStoreVariable: {
            const double v = stored(st[--depth], in, false);
            c.values[static_cast<std::size_t>(c.point) * g.variableCount + in.index] = v;
            t.value[in.index] = v;
            c.changedRecord = true;
            break;
        }
        case stepStoreSubVariable: c.subValues[in.index] = stored(st[--depth], in, false); break;
        case stepStoreUnknown:
            stored(st[--depth], in, false);
            if (laneEvent) {
                *laneEvent = true;
                break;
            }
            logLine(" ?  W0012  ?");
            g.runWarningCount.fetch_add(1, std::memory_order_relaxed);
            break;
        case stepPrint: {
            const double v = st[--depth];
            if (g.IPRN != 0 && !laneEvent) {
                char buf[128];
                std::snprintf(buf, sizeof buf, ", Pointer=%6d, Value=%15.7E", in.next, v);
                logLine(std::string("Group=") + c.label + buf);
            }
            break;
        }
        case stepDirective: {
            double v = st[--depth];
            const int np = g.pointCount, n = g.variableCount;
            if (in.operand == DirectiveGrid) {
                const double q = std::floor(v - 0.5);
                int p = 0;
                if (!(q >= 0 && q < np)) {
                    errtra(c.label, in.next, mathErrorGrid, v, 0.0);
                    p = q >= np ? np - 1 : 0;
                } else {
                    p = static_cast<int>(q);
                }
                c.point = p;
                c.x = g.pointX[p];
                c.y = g.pointY[p];
                c.nx = g.normalX[p];
                c.ny = g.normalY[p];
                double tTheta = 0;
                prmval(p, n, c.term, g.oldValues.data(), c.values, c.t - g.DELT * g.ALPHA, g.DELT,
                       g.ALPHA, tTheta);
                c.changedRecord = true;
            } else if (in.operand == DirectiveTerminate) {
                const double value = finite(v, in.next);
                if (!laneEvent)
                    g.terminateValue = value;
            } else if (laneEvent) {
                *laneEvent = true;
            } else {
                logLine(" ?  W0012  ?");
                g.runWarningCount.fetch_add(1, std::memory_order_relaxed);
            }
            break;
        }
        case stepUnknown:
            if (laneEvent) {
                *laneEvent = true;
                break;
            }
            logLine(" !  E1099  !");
            g.runErrorCount.fetch_add(1, std::memory_order_relaxed);
            break;
        default:
            __builtin_unreachable();
        }
    }
}
