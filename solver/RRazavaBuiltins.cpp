// Built-in functions of the byte code: the Fortran intrinsics and the functions that reach into
// the run (integrals, SYSTEM, FILE, ATTRIBUTE, UPWINDX/UPWINDY, RESTART, CPROPERTY).
#include "solver/RRazava.h"

#include "document/ByteCode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace ByteCode;

namespace {

// Integer value of a byte-code operand: floor(v + 0.5), saturated so that any double (also a
// non-number) converts safely; a non-number gives the lowest int, which no range accepts.
long long toInt(double v)
{
    // Rounds half up rather than away from zero, so 2.5 gives 3 and -2.5 gives -2. The result is
    // floor(v + 0.5) before the saturation below.
    const double r = std::floor(v + 0.5);
    // The test is written as !(r >= bound) so that a NaN fails it as well, because every
    // comparison with NaN is false. The bounds of ±9e18 lie inside the long long range, so the
    // cast at the end is always defined.
    if (!(r >= -9.0e18))
        return std::numeric_limits<long long>::min();
    if (r > 9.0e18)
        return std::numeric_limits<long long>::max();
    return static_cast<long long>(r);
}

// Gives the number of operands each function pops from the stack. The cases above take precedence,
// and any other id from 1 to 23 pops one operand. A 0 marks an id with no function, and
// callFunction then leaves the stack unchanged.
int argumentCount(int id)
{
    switch (id) {
    case FnSIGN: case FnMOD: case FnDIM: case FnMAX: case FnMIN: case FnATAN2:
    case FnINTEGRAL1: case FnINTEGRAL2: case FnRESTART:
        return 2;
    case FnINTEGRAL: case FnUPWINDX: case FnUPWINDY: case FnINTEGRAL0: case FnINTEGRALV:
    case FnINTEGRALG:
        return 3;
    default:
        return (id >= 1 && id <= 23) || id == FnSYSTEM || id == FnFILE || id == FnATTRIBUTE ? 1 : 0;
    }
}

// What a result that is not finite becomes. An overflow is out of range, not out of the
// domain: the nearest value that the run's files still write and read back with their 15
// digits, 1e308 with the result's sign, as a division by zero gives a large value of the
// right sign. A NaN has neither sign nor size and becomes 0, as the square root of a negative
// number does.
double nonFiniteSubstitute(double v)
{
    if (std::isnan(v))
        return 0.0;
    return v > 0 ? 1e308 : -1e308;
}

// Clipped part of [x0, x1] for the bounds a, b.
inline double clip(double v, double x0, double x1) { return std::min(std::max(v, x0), x1); }

// Integral over [lo, hi] of the quadratic through (x0,u0), (x1,u1), (x2,u2).
double quadraticIntegral(double x0, double x1, double x2, double u0, double u1, double u2,
                         double lo, double hi)
{
    // Works in t = s - x0, so each i is the antiderivative of one Lagrange basis polynomial. For
    // example, (t-h1)(t-h2)/(h1*h2) belongs to u0. The three x must be distinct. Example: for x =
    // 0, 1, 2 over [0, 2], the weights come out as 1/3, 4/3 and 1/3, so all u = 1 give 2.
    const double h1 = x1 - x0, h2 = x2 - x0;
    auto F = [&](double s) {
        const double t = s - x0, t2 = t * t, t3 = t2 * t;
        const double i0 = (t3 / 3 - (h1 + h2) * t2 / 2 + h1 * h2 * t) / (h1 * h2);
        const double i1 = (t3 / 3 - h2 * t2 / 2) / (h1 * (h1 - h2));
        const double i2 = (t3 / 3 - h1 * t2 / 2) / (h2 * (h2 - h1));
        return u0 * i0 + u1 * i1 + u2 * i2;
    };
    // If hi is below lo, the difference is negative, so reversed bounds give a negated integral.
    return F(hi) - F(lo);
}

// Trapezoid of the linear interpolant between (x0,u0) and (x1,u1) over [s0, s1].
double linearPart(double x0, double x1, double u0, double u1, double s0, double s1)
{
    // The trapezoid over [s0, s1] is exact for the line through the two points. x1 must differ
    // from x0.
    const double slope = (u1 - u0) / (x1 - x0);
    const double v0 = u0 + slope * (s0 - x0), v1 = u0 + slope * (s1 - x0);
    return (s1 - s0) * 0.5 * (v0 + v1);
}

} // namespace

// Logs warning W0013 with the section label, the position and the function name, then counts it.
// value is in/out: callers pass either the argument to repair (a MOD divisor, a SQRT operand) or
// the result, and it leaves holding substitute. The counters and log are reached only when
// laneEvent is null.
void RRazava::errtra(const char* sectionLabel, int position, const char* name, double& value,
                     double substitute)
{
    if (laneEvent) {
        // A worker lane of the assembly: the serial pass that follows logs and counts it.
        *laneEvent = true;
        value = substitute;
        return;
    }
    char pos[32];
    // The position is zero-padded to eight digits, so 42 prints as 00000042.
    std::snprintf(pos, sizeof pos, "%08d", position);
    logLine(std::string(" ?  W0013  ? group:") + sectionLabel + "  , pointer:" + pos
            + ", function:" + name);
    gd->mathErrorCount++;
    gd->runWarningCount.fetch_add(1, std::memory_order_relaxed);
    value = substitute;
}

// secondDerivativeMissing holds one state per point: 0 means nothing is missing, 1 means missing
// but not yet logged, and 2 means logged. Points outside the array are ignored.
void RRazava::missingSecondDerivative(int point)
{
    MORVGlobalData& g = *gd;
    if (point < 0 || static_cast<std::size_t>(point) >= secondDerivativeMissing.size())
        return;
    unsigned char& state = secondDerivativeMissing[static_cast<std::size_t>(point)];
    if (state == 0)
        return;
    // The state is left at 1 here, so the serial pass still finds the point unreported and logs
    // it.
    if (laneEvent) {
        // Reported by the evaluation that counts it, not by one made aside.
        *laneEvent = true;
        asideDerivativeMissing_ = true;
        return;
    }
    // Only state 1 logs. It moves to 2, so each point is logged and counted once, and
    // stencilFailureText_ keeps the first such line of the run.
    if (state == 1) {
        char buf[48];
        // Points are printed one-based.
        std::snprintf(buf, sizeof buf, "%d", point + 1);
        const std::string line =
            std::string("no second derivative at point ") + buf + " ("
            + formatE(g.pointX[point], 12, 5) + "," + formatE(g.pointY[point], 12, 5)
            + "): too few mesh points around it to fit a quadratic" + coarseSideHint(point);
        if (stencilFailureText_.empty())
            stencilFailureText_ = line;
        logLine(" ! " + line);
        state = 2;
        g.runErrorCount.fetch_add(1, std::memory_order_relaxed);
    }
}

// Each entry of inexactRows is a bit mask: bit `set` marks the point inexact for that weight set,
// and kInexactRowReported marks it logged. A point is therefore logged once, whichever set meets
// it first. As with missing second derivatives, a lane only raises the flags.
void RRazava::inexactDerivative(int point, RWeightSet set)
{
    MORVGlobalData& g = *gd;
    if (point < 0 || static_cast<std::size_t>(point) >= inexactRows.size())
        return;
    unsigned char& state = inexactRows[static_cast<std::size_t>(point)];
    if ((state & (1u << set)) == 0 || (state & kInexactRowReported) != 0)
        return;
    if (laneEvent) {
        *laneEvent = true;
        asideDerivativeMissing_ = true;
        return;
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d", point + 1);
    logLine(std::string(" ! no exact derivative at point ") + buf + " ("
            + formatE(g.pointX[point], 12, 5) + "," + formatE(g.pointY[point], 12, 5)
            + "): no difference formula over the mesh points around it is exact for quadratics"
            + coarseSideHint(point));
    state |= kInexactRowReported;
    g.runErrorCount.fetch_add(1, std::memory_order_relaxed);
}

// The message name depends on whether the value is NaN or infinite. The substitute is 0 for a NaN
// and ±1e308 for an infinity, and the function returns the substituted value.
double RRazava::nonFiniteValue(const char* sectionLabel, int position, double value)
{
    errtra(sectionLabel, position, std::isnan(value) ? mathErrorNotANumber : mathErrorInfinite,
           value, nonFiniteSubstitute(value));
    return value;
}

// Composite quadratic integral of variable k (one-based) from a to b along x, or along y when
// alongY is set. values is point-major: point i, variable k is at i*n + k-1. Panels are clipped as
// [s[i], s[i+2]], so the coordinates are taken as increasing.
double RRazava::sigma(const double* values, int k, double a, double b, bool alongY) const
{
    const MORVGlobalData& g = *gd;
    const int np = g.pointCount, n = g.variableCount;
    const double* s = alongY ? g.pointY.data() : g.pointX.data();
    auto u = [&](int i) { return values[static_cast<std::size_t>(i) * n + k - 1]; };
    if (np < 2)
        return 0;
    // With a > b the rule integrates from b to a and negates. So a=1, b=0 gives minus the integral
    // over [0, 1], just as the quadratic panels below do through lo > hi.
    if (np == 2) // no three points for a quadratic: the linear rule on the one interval
        return (a <= b ? 1 : -1)
               * linearPart(s[0], s[1], u(0), u(1), clip(std::min(a, b), s[0], s[1]),
                            clip(std::max(a, b), s[0], s[1]));
    double sum = 0;
    // Covers panels of two intervals each, at i = 0, 2, 4 and so on. For np=5 these are [s0,s2]
    // and [s2,s4]. For np=4 only [s0,s2] is covered here, and the last interval is added below.
    for (int i = 0; i + 2 <= np - 1; i += 2) {
        const double lo = clip(a, s[i], s[i + 2]), hi = clip(b, s[i], s[i + 2]);
        if (lo != hi)
            sum += quadraticIntegral(s[i], s[i + 1], s[i + 2], u(i), u(i + 1), u(i + 2), lo, hi);
    }
    // With an even count the last interval is left over. It takes the quadratic through the last
    // three points and integrates only over [s[np-2], s[np-1]]. For np=4, i=1 uses points 1, 2 and
    // 3 over [s2, s3].
    if (np % 2 == 0) {
        const int i = np - 3;
        const double lo = clip(a, s[np - 2], s[np - 1]), hi = clip(b, s[np - 2], s[np - 1]);
        if (lo != hi)
            sum += quadraticIntegral(s[i], s[i + 1], s[i + 2], u(i), u(i + 1), u(i + 2), lo, hi);
    }
    return sum;
}

// Trapezoid rule over every interval of the piecewise-linear interpolant. Only s0 < s1 adds
// anything, so a > b gives 0 here rather than a negated integral, and fewer than two points also
// give 0.
double RRazava::sigma0(const double* values, int k, double a, double b, bool alongY) const
{
    const MORVGlobalData& g = *gd;
    const int np = g.pointCount, n = g.variableCount;
    const double* s = alongY ? g.pointY.data() : g.pointX.data();
    auto u = [&](int i) { return values[static_cast<std::size_t>(i) * n + k - 1]; };
    double sum = 0;
    for (int i = 0; i + 1 < np; ++i) {
        const double s0 = clip(a, s[i], s[i + 1]), s1 = clip(b, s[i], s[i + 1]);
        if (s0 < s1)
            sum += linearPart(s[i], s[i + 1], u(i), u(i + 1), s0, s1);
    }
    return sum;
}

// Uses the same two-interval panels as sigma, each counting as its width times the value at its
// middle point. The bound np + np%2 - 2 gives the panels i=0 and 2 for np=5, and only i=0 for
// np=4, which leaves the last interval out. For np below 3 there is no panel, and the caller warns
// of both cases.
double RRazava::sigmav(const double* values, int k, double a, double b, bool alongY) const
{
    const MORVGlobalData& g = *gd;
    const int np = g.pointCount, n = g.variableCount;
    const double* s = alongY ? g.pointY.data() : g.pointX.data();
    double sum = 0;
    for (int i = 0; i < np + (np % 2) - 2; i += 2) {
        const double s0 = clip(a, s[i], s[i + 2]), s1 = clip(b, s[i], s[i + 2]);
        if (s0 < s1)
            sum += (s1 - s0) * values[static_cast<std::size_t>(i + 1) * n + k - 1];
    }
    return sum;
}

// Same panels as sigmav, but each panel is the trapezoid of the line through its outer points s[i]
// and s[i+2]. The middle value is not used.
double RRazava::sigmag(const double* values, int k, double a, double b, bool alongY) const
{
    const MORVGlobalData& g = *gd;
    const int np = g.pointCount, n = g.variableCount;
    const double* s = alongY ? g.pointY.data() : g.pointX.data();
    auto u = [&](int i) { return values[static_cast<std::size_t>(i) * n + k - 1]; };
    double sum = 0;
    for (int i = 0; i < np + (np % 2) - 2; i += 2) {
        const double s0 = clip(a, s[i], s[i + 2]), s1 = clip(b, s[i], s[i + 2]);
        if (s0 < s1)
            sum += linearPart(s[i], s[i + 2], u(i), u(i + 2), s0, s1);
    }
    return sum;
}

// integral1Ends holds cumulative exclusive ends, so region r covers the entries from
// integral1Ends[r-2] (or 0 for r=1) up to integral1Ends[r-1]. The caller keeps r within
// 1..integral1Count.
double RRazava::sigma1(const double* values, int k, int region) const
{
    const MORVGlobalData& g = *gd;
    const int n = g.variableCount;
    const int start = region > 1 ? g.integral1Ends[region - 2] : 0;
    const int end = g.integral1Ends[region - 1];
    double sum = 0;
    for (int j = start; j + 1 < end; ++j) {
        const int e = g.integral1Entries[j];
        if (e <= 0)
            continue;
        // A positive entry starts a segment to the point |next entry|. A non-positive entry can
        // end a segment but starts none, which breaks the chain. Example: u=1 at (0,0) and u=3 at
        // (3,4) give 0.5*(1+3)*5 = 10.
        const int P = e - 1, Q = std::abs(g.integral1Entries[j + 1]) - 1;
        const double uP = values[static_cast<std::size_t>(P) * n + k - 1];
        const double uQ = values[static_cast<std::size_t>(Q) * n + k - 1];
        sum += 0.5 * (uP + uQ) * std::hypot(g.pointX[P] - g.pointX[Q], g.pointY[P] - g.pointY[Q]);
    }
    return sum;
}

// Entries come in triples, one triangle each. A region whose entry count is not a multiple of 3
// leaves its last one or two entries unused.
double RRazava::sigma2(const double* values, int k, int region) const
{
    const MORVGlobalData& g = *gd;
    const int n = g.variableCount;
    const int start = region > 1 ? g.integral2Ends[region - 2] : 0;
    const int end = g.integral2Ends[region - 1];
    double sum = 0;
    for (int j = start; j + 2 < end; j += 3) {
        const int i0 = g.integral2Entries[j] - 1, i1 = g.integral2Entries[j + 1] - 1,
                  i2 = g.integral2Entries[j + 2] - 1;
        const double x0 = g.pointX[i0], x1 = g.pointX[i1], x2 = g.pointX[i2];
        const double y0 = g.pointY[i0], y1 = g.pointY[i1], y2 = g.pointY[i2];
        // A is the signed area in trapezoid form, and fabs makes the vertex order irrelevant.
        // Example: (0,0), (1,0), (0,1) give A = 0.5, and values 1, 2, 3 then add 0.5*6/3 = 1.
        const double A = 0.5 * ((x2 - x0) * (y0 + y2) + (x1 - x2) * (y1 + y2) + (x0 - x1) * (y0 + y1));
        sum += std::fabs(A)
               * (values[static_cast<std::size_t>(i0) * n + k - 1]
                  + values[static_cast<std::size_t>(i1) * n + k - 1]
                  + values[static_cast<std::size_t>(i2) * n + k - 1])
               / 3;
    }
    return sum;
}

// Item 1 is dt, 2 and 3 are the first and last x, 4 and 5 the first and last y, 6 and 7 the
// spacing from x[p] to the previous and next point, 8 and 9 the same in y, and 10 is TEND. p is
// zero-based. At the first or last point the missing spacing is 0.
double RRazava::getsys(int item, double dt, int p) const
{
    const MORVGlobalData& g = *gd;
    const int np = g.pointCount;
    const double* x = g.pointX.data();
    const double* y = g.pointY.data();
    switch (item) {
    case 1: return dt;
    case 2: return x[0];
    case 3: return x[np - 1];
    case 4: return y[0];
    case 5: return y[np - 1];
    case 6: return p > 0 ? x[p] - x[p - 1] : 0;
    case 7: return p < np - 1 ? x[p + 1] - x[p] : 0;
    case 8: return p > 0 ? y[p] - y[p - 1] : 0;
    case 9: return p < np - 1 ? y[p + 1] - y[p] : 0;
    case 10: return g.TEND;
    default: return 0;
    }
}

// k=1 gives the point attribute, 2 the one-based point number, 3 and 4 the normal, 5 and 6 the
// spacing back and forward, and 7 the parity of the zero-based index. k above 7 sets bad, and k
// below 1 returns 0 without setting it.
double RRazava::attrib(int k, int p, double nx, double ny, bool& bad) const
{
    const MORVGlobalData& g = *gd;
    const int np = g.pointCount;
    bad = k > 7;
    // The grid's own coordinate, chosen like the one-dimensional integrals choose it.
    const double* c = std::fabs(ny) <= std::fabs(nx) ? g.pointY.data() : g.pointX.data();
    switch (k) {
    case 1: return g.pointAttributes[p];
    case 2: return p + 1;
    case 3: return nx;
    case 4: return ny;
    case 5: {
        if (np < 2)
            return 0;
        // Unlike getsys, an edge point takes the adjacent interval instead of 0. At p=0 this gives
        // c[1]-c[0], and at the last point c[np-1]-c[np-2].
        const int i = std::max(p - 1, 0);
        return c[i + 1] - c[i];
    }
    case 6: {
        if (np < 2)
            return 0;
        const int i = std::min(p + 1, np - 1);
        return c[i] - c[i - 1];
    }
    case 7: return p % 2;
    default: return 0;
    }
}

namespace {

// Linear search of the functions table. An id that is not in the table gives "?" in the warning
// text.
const char* functionName(int id)
{
    for (const FunctionInfo& f : functions)
        if (f.id == id)
            return f.name;
    return "?";
}

// How CPROPERTY calls one property routine.
struct PropertyCall {
    // Matched against the code operand of CPROPERTY.
    int code;
    int lead;            // fixed arguments before the composition: 0, 1 (T) or 2 (rho/P, T)
    double leadFactor;   // factor of the first of two lead arguments (rho 0.001, P 10.0)
    double compFactor;   // factor of the composition values
    bool composition;    // a composition run follows the lead arguments
    bool perSpecies;     // fills the output vector; the last argument (CM1: the first) is k
    // Multiplies the value routine's result, or the chosen species entry of a per-species routine.
    double resultFactor;
};

// Linear search of the static table below. A code with no row gives nullptr, and CPROPERTY then
// returns the code itself as its value.
const PropertyCall* findProperty(int code)
{
    // Each row is code, lead, leadFactor, compFactor, composition, perSpecies and resultFactor, in
    // the order the struct declares them.
    static const PropertyCall calls[] = {
        {PropCM1, 0, 1, 1, false, true, 1},
        {PropCM0C, 0, 1, 0.001, true, false, 1},
        {PropCM0X, 0, 1, 1, true, false, 1},
        {PropCM0Y, 0, 1, 1, true, false, 1},
        {PropCP0C, 2, 0.001, 0.001, true, false, 0.1},
        {PropCP0X, 2, 0.001, 1, true, false, 0.1},
        {PropCP0Y, 2, 0.001, 1, true, false, 0.1},
        {PropCR0C, 2, 10.0, 0.001, true, false, 1000.0},
        {PropCR0X, 2, 10.0, 1, true, false, 1000.0},
        {PropCR0Y, 2, 10.0, 1, true, false, 1000.0},
        {PropCX1C, 0, 1, 0.001, true, true, 1},
        {PropCX1Y, 0, 1, 1, true, true, 1},
        {PropCY1C, 0, 1, 0.001, true, true, 1},
        {PropCY1X, 0, 1, 1, true, true, 1},
        {PropCC1XP, 2, 10.0, 1, true, true, 1000.0},
        {PropCC1XR, 2, 0.001, 1, true, true, 1000.0},
        {PropCC1YP, 2, 10.0, 1, true, true, 1000.0},
        {PropCC1YR, 2, 0.001, 1, true, true, 1000.0},
        {PropACP1W, 1, 1, 1, false, true, 1e-4},
        {PropACP1M, 1, 1, 1, false, true, 1e-4},
        {PropACV1W, 1, 1, 1, false, true, 1e-4},
        {PropACV1M, 1, 1, 1, false, true, 1e-4},
        {PropAH1W, 1, 1, 1, false, true, 1e-4},
        {PropAH1M, 1, 1, 1, false, true, 1e-4},
        {PropACP0W, 1, 1, 1, true, false, 1e-4},
        {PropACP0M, 1, 1, 1, true, false, 1e-4},
        {PropACV0W, 1, 1, 1, true, false, 1e-4},
        {PropACV0M, 1, 1, 1, true, false, 1e-4},
        {PropAH0W, 1, 1, 1, true, false, 1e-4},
        {PropAH0M, 1, 1, 1, true, false, 1e-4},
        {PropBV1, 1, 1, 1, false, true, 0.1},
        {PropBC1, 1, 1, 1, false, true, 1e-5},
        {PropBV0, 1, 1, 1, true, false, 0.1},
        {PropBC0, 1, 1, 1, true, false, 1e-5},
        {PropBD1, 2, 10.0, 1, true, true, 1e-4},
    };
    for (const PropertyCall& c : calls)
        if (c.code == code)
            return &c;
    return nullptr;
}

// Runs the routine of a value property.
double valueRoutine(RChemistryPort& c, int code, double l1, double T, double* in)
{
    // Only codes whose call is neither per-species nor without a routine reach this switch. Any
    // other code returns 0.
    switch (code) {
    case PropCM0C: return c.CKMMWC(in);
    case PropCM0X: return c.CKMMWX(in);
    case PropCM0Y: return c.CKMMWY(in);
    case PropCP0C: return c.CKPC(l1, T, in);
    case PropCP0X: return c.CKPX(l1, T, in);
    case PropCP0Y: return c.CKPY(l1, T, in);
    case PropCR0C: return c.CKRHOC(l1, T, in);
    case PropCR0X: return c.CKRHOX(l1, T, in);
    case PropCR0Y: return c.CKRHOY(l1, T, in);
    case PropACP0W: return c.CKCPBS(T, in);
    case PropACP0M: return c.CKCPBL(T, in);
    case PropACV0W: return c.CKCVBS(T, in);
    case PropACV0M: return c.CKCVBL(T, in);
    case PropAH0W: return c.CKHBMS(T, in);
    case PropAH0M: return c.CKHBML(T, in);
    case PropBV0: return c.MCAVIS(T, in);
    case PropBC0: return c.MCACON(T, in);
    default: return 0;
    }
}

// Runs the routine of a per-species property into `out`.
void speciesRoutine(RChemistryPort& c, int code, double l1, double T, double* in, double* out)
{
    // out must hold one entry per species; callFunction passes chemOutput, which is sized to the
    // species count. An unlisted code leaves out unchanged.
    switch (code) {
    case PropCM1: c.CKWT(out); break;
    case PropCX1C: c.CKCTX(in, out); break;
    case PropCX1Y: c.CKYTX(in, out); break;
    case PropCY1C: c.CKCTY(in, out); break;
    case PropCY1X: c.CKXTY(in, out); break;
    case PropCC1XP: c.CKXTCP(l1, T, in, out); break;
    case PropCC1XR: c.CKXTCR(l1, T, in, out); break;
    case PropCC1YP: c.CKYTCP(l1, T, in, out); break;
    case PropCC1YR: c.CKYTCR(l1, T, in, out); break;
    case PropACP1W: c.CKCPMS(T, out); break;
    case PropACP1M: c.CKCPML(T, out); break;
    case PropACV1W: c.CKCVMS(T, out); break;
    case PropACV1M: c.CKCVML(T, out); break;
    case PropAH1W: c.CKHMS(T, out); break;
    case PropAH1M: c.CKHML(T, out); break;
    case PropBV1: c.MCSVIS(T, out); break;
    case PropBC1: c.MCSCON(T, out); break;
    case PropBD1: c.MCADIF(l1, T, in, out); break;
    default: break;
    }
}

} // namespace

// Pops the function's operands from the top of stack, where depth is the number of entries in use,
// and pushes one result. CPROPERTY is variadic: the top holds m, below it lie the m-1 arguments,
// and below those the property code. Example: for [code, A1, A2, 3] at depth 4, depth becomes 1
// and stack[0] takes the result.
void RRazava::callFunction(int id, double* stack, int& depth, const RBuiltinContext& ctx)
{
    MORVGlobalData& g = *gd;
    const char* label = ctx.sectionLabel;
    const int pos = ctx.position;
    double result = 0;

    if (id == FnCPROPERTY) {
        const long long m = depth > 0 ? toInt(stack[depth - 1]) : 0;
        // m must be at least 1, and the stack must hold m+1 entries, counting the code below the
        // arguments.
        if (m < 1 || m + 1 > depth) {
            // The count does not describe the stack: nothing can be popped safely.
            double v = 0;
            errtra(label, pos, "CPROPERTY", v, 0.0);
            // The count slot takes the 0, so depth is unchanged, or grows by one on an empty
            // stack.
            if (depth > 0)
                stack[depth - 1] = v;
            else
                stack[depth++] = v;
            return;
        }
        const int mi = static_cast<int>(m);
        const double* A = stack + depth - mi; // A[0] = A1 ... A[mi - 2] = A(m-1)
        const int argc = mi - 1;
        const long long code = toInt(stack[depth - mi - 1]);
        // Codes outside 0..255 become -1, which matches no row of the table.
        const PropertyCall* call = findProperty(code >= 0 && code < 256 ? static_cast<int>(code) : -1);
        if (!call) {
            result = static_cast<double>(code);
        } else if (!chemistry || g.thermoFlag == 0) {
            // No chemistry block was loaded: there is no data set to ask.
            errtra(label, pos, "CPROPERTY", result, 0.0);
        } else {
            const int K = static_cast<int>(chemOutput.size());
            double l1 = 0, T = 0;
            // With lead 1, A1 is T. With lead 2, A1 times leadFactor is l1 and A2 is T. Missing
            // arguments leave these at 0.
            if (call->lead == 1 && argc >= 1)
                T = A[0];
            if (call->lead == 2 && argc >= 2) {
                l1 = A[0] * call->leadFactor;
                T = A[1];
            }
            long long k = 0;
            int compStart = call->lead, compEnd = argc;
            // k is one-based. CM1 takes k from A1 and has no composition. The other per-species
            // calls take k from the last argument and exclude it from the composition. Example:
            // CX1C with (c1, c2, c3, 2) reads three concentrations and picks species 2.
            if (call->perSpecies) {
                if (call->code == PropCM1) {
                    k = argc >= 1 ? toInt(A[0]) : 0;
                    compStart = compEnd = 0;
                } else {
                    k = argc >= 1 ? toInt(A[argc - 1]) : 0;
                    compEnd = argc - 1;
                }
            }
            if (call->composition) {
                // The composition length is clamped to 0..K. Entries of chemInput past len are not
                // written by this call.
                const int len = std::min(std::max(compEnd - compStart, 0), K);
                for (int i = 0; i < len; ++i)
                    chemInput[i] = A[compStart + i] * call->compFactor;
            }
            if (!call->perSpecies) {
                result = valueRoutine(*chemistry, call->code, l1, T, chemInput.data())
                         * call->resultFactor;
            } else if (k <= 0) {
                speciesRoutine(*chemistry, call->code, l1, T, chemInput.data(), chemOutput.data());
                result = 0;
            } else if (k > K) {
                errtra(label, pos, "CPROPERTY", result, 0.0);
            } else {
                result = chemOutput[static_cast<std::size_t>(k - 1)] * call->resultFactor;
            }
        }
        if (std::isnan(result)) [[unlikely]]
            nanFunctionResult(label, pos, id, result);
        // Pops the m-1 arguments and the count, and the code's slot takes the result.
        depth -= mi;
        stack[depth - 1] = result;
        return;
    }

    const int argc = argumentCount(id);
    if (argc == 0)
        return; // unassigned ids leave the stack as it is
    while (depth < argc)
        stack[depth++] = 0; // never met by checked code; keeps a bad stack inside its array
    // a[0] is the deepest operand, that is, the first argument.
    double* a = stack + depth - argc;
    const int n = g.variableCount, np = g.pointCount;
    // The operand rounds to a one-based variable number in 1..n. A NaN rounds to the lowest long
    // long and fails.
    auto variableOk = [&](double v) { const long long k = toInt(v); return k >= 1 && k <= n; };
    // A normal that lies mostly along x means integrating along y. This is the same rule attrib
    // uses for its coordinate.
    const bool alongY = std::fabs(ctx.ny) <= std::fabs(ctx.nx);

    switch (id) {
    case FnAINT: result = std::trunc(a[0]); break;
    // Rounds half away from zero, unlike toInt: 2.5 gives 3 and -2.5 gives -3.
    case FnANINT: result = a[0] >= 0 ? std::trunc(a[0] + 0.5) : -std::trunc(0.5 - a[0]); break;
    case FnABS: result = std::fabs(a[0]); break;
    // The first argument is negated only when the product is negative. So (-3, 2) gives 3, (3, -2)
    // gives -3, and (-3, -2) and (-3, 0) give -3.
    case FnSIGN: result = a[0] * a[1] < 0 ? -a[0] : a[0]; break;
    // A zero divisor is logged and replaced by 1e-10. trunc gives the result the sign of a[0], so
    // MOD(-7, 3) = -7 - (-2)*3 = -1.
    case FnMOD: {
        double b = a[1];
        if (b == 0)
            errtra(label, pos, "MOD", b, 1e-10);
        result = a[0] - std::trunc(a[0] / b) * b;
        break;
    }
    case FnDIM: result = std::max(0.0, a[0] - a[1]); break;
    case FnMAX: result = std::max(a[0], a[1]); break;
    case FnMIN: result = std::min(a[0], a[1]); break;
    case FnSQRT: {
        double x = a[0];
        // A negative operand is logged and taken as 0, so the result is 0.
        if (x < 0)
            errtra(label, pos, "SQRT", x, 0.0);
        result = std::sqrt(x);
        break;
    }
    case FnEXP: result = std::exp(a[0]); break;
    case FnLOG: {
        double x = a[0];
        // A non-positive operand is logged and taken as 1e-10, so LOG gives about -23.03.
        if (x <= 0)
            errtra(label, pos, "LOG", x, 1e-10);
        result = std::log(x);
        break;
    }
    case FnLOG10: {
        double x = a[0];
        if (x <= 0)
            errtra(label, pos, "LOG10", x, 1e-10);
        result = std::log10(x);
        break;
    }
    case FnSIN: result = std::sin(a[0]); break;
    case FnCOS: result = std::cos(a[0]); break;
    case FnTAN: result = std::tan(a[0]); break;
    case FnASIN: case FnACOS: {
        double x = a[0];
        // An operand outside [-1, 1] is clamped after the warning, so ASIN(1.2) gives asin(1).
        if (x < -1 || x > 1)
            errtra(label, pos, id == FnASIN ? "ASIN" : "ACOS", x, std::clamp(x, -1.0, 1.0));
        result = id == FnASIN ? std::asin(x) : std::acos(x);
        break;
    }
    case FnATAN: result = std::atan(a[0]); break;
    case FnATAN2: result = std::atan2(a[0], a[1]); break;
    case FnSINH: result = std::sinh(a[0]); break;
    case FnCOSH: result = std::cosh(a[0]); break;
    case FnTANH: result = std::tanh(a[0]); break;
    case FnERF: result = derf(a[0]); break;
    case FnINTEGRAL: case FnINTEGRAL0: case FnINTEGRALV: case FnINTEGRALG: {
        static const char* names[] = {"INTEGRAL", "INTEGRAL0", "INTEGRALV", "INTEGRALG"};
        // Indexing by id - FnINTEGRAL0 + 1 takes FnINTEGRAL0, FnINTEGRALV and FnINTEGRALG as
        // consecutive ids in this order.
        const char* name = names[id == FnINTEGRAL ? 0 : id - FnINTEGRAL0 + 1];
        if (!variableOk(a[0])) {
            errtra(label, pos, name, result, 0.0);
            break;
        }
        const int k = static_cast<int>(toInt(a[0]));
        if (id == FnINTEGRAL)
            result = sigma(ctx.values, k, a[1], a[2], alongY);
        else if (id == FnINTEGRAL0)
            result = sigma0(ctx.values, k, a[1], a[2], alongY);
        else
            result = id == FnINTEGRALV ? sigmav(ctx.values, k, a[1], a[2], alongY)
                                       : sigmag(ctx.values, k, a[1], a[2], alongY);
        // The V and G rules cover the whole coordinate range only with an odd point count of at
        // least 3. Otherwise the result stands, since the substitute is the result itself, but a
        // warning is logged.
        if ((id == FnINTEGRALV || id == FnINTEGRALG) && (np < 3 || np % 2 == 0))
            errtra(label, pos, name, result, result);
        break;
    }
    case FnSYSTEM: {
        const long long item = toInt(a[0]);
        // Items outside 1..10 give 0 with no warning.
        result = item >= 1 && item <= 10 ? getsys(static_cast<int>(item), ctx.dt, ctx.point) : 0;
        break;
    }
    case FnFILE: {
        const long long k = toInt(a[0]);
        // Only k outside 1..parameterCount is logged as a warning.
        if (k < 1 || k > g.parameterCount)
            errtra(label, pos, "FILE", result, 0.0);
        else if (k <= static_cast<long long>(g.parameterValues.size()))
            result = g.parameterValues[static_cast<std::size_t>(k - 1)];
        else
            result = 0.0; // within the count, but no line has supplied it yet
        break;
    }
    case FnATTRIBUTE: {
        const long long k = toInt(a[0]);
        bool bad = false;
        // The clamp keeps the int conversion defined for any k. A k above 7 becomes 8 and is
        // flagged bad, and a k below 1 becomes 0 or -1 and gives 0 silently.
        result = attrib(static_cast<int>(std::clamp<long long>(k, -1, 8)), ctx.point, ctx.nx,
                        ctx.ny, bad);
        if (bad)
            errtra(label, pos, "ATTRIBUTE", result, 0.0);
        break;
    }
    case FnUPWINDX: case FnUPWINDY: {
        if (!variableOk(a[0])) {
            errtra(label, pos, id == FnUPWINDX ? "UPWINDX" : "UPWINDY", result, 0.0);
            break;
        }
        const int p = ctx.point;
        double dudx = 0, dudy = 0;
        // The neighbours of p are neighbourCounts[p] entries of neighbourList, starting at
        // neighbourOffsets[p]. a[1] and a[2] are passed on unchanged, and the result is taken from
        // dudx or dudy as upwind fills them.
        upwind(ctx.values, n, g.neighbourCounts[p], g.neighbourList.data() + g.neighbourOffsets[p],
               g.pointX.data(), g.pointY.data(), 0, static_cast<int>(toInt(a[0])), a[1], a[2], p,
               ctx.nx, ctx.ny, dudx, dudy);
        result = id == FnUPWINDX ? dudx : dudy;
        break;
    }
    case FnINTEGRAL1: case FnINTEGRAL2: {
        const char* name = id == FnINTEGRAL1 ? "INTEGRAL1" : "INTEGRAL2";
        const long long r = toInt(a[1]);
        const int regions = id == FnINTEGRAL1 ? g.integral1Count : g.integral2Count;
        // The region number must lie in 1..the region count of its kind, which sigma1 and sigma2
        // rely on when they index the ends array.
        if (!variableOk(a[0]) || r < 1 || r > regions) {
            errtra(label, pos, name, result, 0.0);
            break;
        }
        const int k = static_cast<int>(toInt(a[0]));
        result = id == FnINTEGRAL1 ? sigma1(ctx.values, k, static_cast<int>(r))
                                   : sigma2(ctx.values, k, static_cast<int>(r));
        break;
    }
    case FnRESTART: {
        if (!variableOk(a[0])) {
            errtra(label, pos, "RESTART", result, 0.0);
            break;
        }
        result = GetFromRestartFile(static_cast<int>(toInt(a[0])), ctx.point, n, np,
                                    g.temporaryCount, a[1]);
        // When restartCacheState is -1 after the call, the result is logged and replaced by the
        // second argument.
        if (restartCacheState == -1)
            errtra(label, pos, "RESTART", result, a[1]);
        break;
    }
    default: break;
    }
    // An infinite result is no error of the function (EXP(1000) overflows, its argument is in
    // the domain): it goes on into the expression, where 1/(1 + EXP(1000)) is the 0 it should
    // be, and only a value stored or branched on that is still not finite counts. A NaN has
    // no value that any later operator could make sense of, so the function names it here.
    if (std::isnan(result)) [[unlikely]]
        nanFunctionResult(label, pos, id, result);
    // Pops argc operands and pushes the result, so depth falls by argc - 1.
    depth -= argc;
    stack[depth++] = result;
}

// Logs the warning under the function's name and replaces the NaN by 0.
void RRazava::nanFunctionResult(const char* sectionLabel, int position, int id, double& result)
{
    errtra(sectionLabel, position, functionName(id), result, 0.0);
}
