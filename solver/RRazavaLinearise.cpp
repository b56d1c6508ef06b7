// The equations of a plane run linearised at a state, for the set-up's check of their modes
// (solver/stencils/ROperatorModes.h): the run's own interpreter evaluates them aside, point by
// point, as the Newton iteration's Jacobian does, so that what is checked is what the run will
// solve, however the script writes it.
#include "solver/RRazava.h"

#include "document/ByteCode.h"

#include <algorithm>
#include <cmath>

namespace {

// Of the size of x, a power of two: a difference over it adds no rounding of its own.
double binaryStep(double size)
{
    int exponent = 0;
    std::frexp(std::max(size, 1.0), &exponent);
    return std::ldexp(1.0, exponent - 1);
}

} // namespace

void RRazava::prepareLinearisation(RLinearisation& w, int section, double* state)
{
    const MORVGlobalData& g = *gd;
    const int n = g.variableCount, np = g.pointCount;
    w.section = section;
    w.state = state;
    w.pristine.assign(state, state + static_cast<std::size_t>(np) * n);
    // The INITIAL solve is one fully implicit level ending at TSTART; a time step starts at it.
    w.alpha = section == ByteCode::SectionInitial ? 1.0 : g.ALPHA;
    w.dt = g.DELT;
    w.t = section == ByteCode::SectionInitial ? g.TSTART : g.TSTART + g.ALPHA * g.DELT;
    for (SPtTerm* t : {&w.base, &w.record})
        t->allocate(n);
    w.subValues.assign(static_cast<std::size_t>(std::max(g.subVariableCount, 1)), 0.0);
    w.r0.assign(static_cast<std::size_t>(n), 0.0);
    w.r1.assign(static_cast<std::size_t>(n), 0.0);
    w.op = RLinearisedOperator();
    w.op.np = np;
    w.op.n = n;
    w.op.count.assign(static_cast<std::size_t>(np), 0);
    w.op.first.assign(static_cast<std::size_t>(np), 0);
    w.op.rowFirst.assign(static_cast<std::size_t>(np), 0);
    w.op.mass.assign(static_cast<std::size_t>(np) * n * n, 0.0);
    for (auto& c : w.op.coefficient)
        c.assign(static_cast<std::size_t>(np) * n * n, 0.0);
    w.op.irregular.assign(static_cast<std::size_t>(np), 0);
}

bool RRazava::evaluateAside(RLinearisation& w, int p, SPtTerm& record, double* residuals)
{
    const MORVGlobalData& g = *gd;
    REvalContext c;
    c.t = w.t;
    c.dt = w.dt;
    c.x = g.pointX[p];
    c.y = g.pointY[p];
    c.nx = g.normalX[p];
    c.ny = g.normalY[p];
    c.point = p;
    c.values = w.state;
    c.inputs = w.inputs.data();
    c.temporaries = w.temporaries.data();
    c.locals = w.locals.data();
    c.subValues = w.subValues.data();
    c.residuals = residuals;
    bool changed = false;
    for (int s : {int(ByteCode::SectionSubVariable), w.section}) {
        if (decoded[s].steps.empty())
            continue;
        c.term = &record;
        c.section = &decoded[s];
        c.label = g.sectionLabel[s].c_str();
        EvalEqu(c);
        changed = changed || c.changedRecord;
        c.changedRecord = false;
    }
    if (changed) {
        // It moved to another point or stored into a variable: the state is put back.
        std::copy(w.pristine.begin(), w.pristine.end(), w.state);
    }
    return changed;
}

void RRazava::linearisePoint(RLinearisation& w, int p)
{
    const MORVGlobalData& g = *gd;
    const int n = g.variableCount;
    RLinearisedOperator& op = w.op;
    double* state = w.state;
    const std::size_t pn = static_cast<std::size_t>(p) * n;
    double tTheta = 0;
    const double tOld = w.t - w.alpha * w.dt;
    auto fill = [&](SPtTerm& record) {
        prmval(p, n, &record, state, state, tOld, w.dt, w.alpha, tTheta);
    };
    bool irregular = false;
    fill(w.base);
    std::fill(w.r0.begin(), w.r0.end(), 0.0);
    irregular = evaluateAside(w, p, w.base, w.r0.data()) || irregular;

    // The rows over the point's stencil: each value moved at both levels, so that its time
    // derivative stays 0, by the Newton iteration's step.
    const int count = stencilCounts[static_cast<std::size_t>(p)];
    const int* stencil = stencilPoints.data() + stencilStart[static_cast<std::size_t>(p)];
    op.count[static_cast<std::size_t>(p)] = count;
    op.first[static_cast<std::size_t>(p)] = op.stencil.size();
    op.rowFirst[static_cast<std::size_t>(p)] = op.rows.size();
    op.stencil.insert(op.stencil.end(), stencil, stencil + count);
    const std::size_t rows = op.rows.size();
    op.rows.resize(rows + static_cast<std::size_t>(n) * count * n, 0.0);
    // A column taken with `factor` times the step; whether it moved a residual.
    auto column = [&](int j, int v, double factor) {
        const std::size_t c = static_cast<std::size_t>(stencil[j]) * n + v;
        const double x = state[c];
        const double h = std::max(g.DELP, std::fabs(x * g.DELP)) * factor;
        state[c] = x + h;
        fill(w.record);
        std::copy(w.r0.begin(), w.r0.end(), w.r1.begin());
        irregular = evaluateAside(w, p, w.record, w.r1.data()) || irregular;
        state[c] = x;
        bool moved = false;
        for (int e = 0; e < n; ++e) {
            const double d = w.r1[static_cast<std::size_t>(e)] - w.r0[static_cast<std::size_t>(e)];
            op.rows[rows + (static_cast<std::size_t>(e) * count + j) * n + v] = d / h;
            moved = moved || d != 0;
        }
        return moved;
    };
    std::vector<std::pair<int, int>>& still = w.unmoved;
    still.clear();
    for (int j = 0; j < count; ++j)
        for (int v = 0; v < n; ++v)
            if (!column(j, v, 1.0))
                still.push_back({j, v});
    // As the Newton iteration does: a residual whose row took nothing may have lost the step in
    // its rounding (a residual of 2e8 against a step of 1e-8); such columns are taken again
    // with larger steps until one moves.
    bool lost = false;
    for (int e = 0; e < n && !still.empty(); ++e) {
        bool entry = false;
        for (int j = 0; j < count; ++j)
            for (int v = 0; v < n; ++v)
                entry = entry || op.rows[rows + (static_cast<std::size_t>(e) * count + j) * n + v] != 0;
        lost = lost || (!entry && w.r0[static_cast<std::size_t>(e)] != 0);
    }
    if (lost)
        for (const auto& [j, v] : still)
            for (const double factor : {0x1p10, 0x1p20, 0x1p30})
                if (column(j, v, factor))
                    break;

    // What the equations take of each entry of the record: the time derivative (the mass),
    // the value and the first derivatives at the state.
    auto entryDerivative = [&](SPtTerm& base, const double* r0, std::vector<double> SPtTerm::*entry,
                               int i, double h, double* out) {
        w.record = base;
        (w.record.*entry)[static_cast<std::size_t>(i)] += h;
        std::copy(r0, r0 + n, w.r1.begin());
        irregular = evaluateAside(w, p, w.record, w.r1.data()) || irregular;
        for (int e = 0; e < n; ++e)
            out[static_cast<std::size_t>(e) * n] = (w.r1[static_cast<std::size_t>(e)] - r0[e]) / h;
    };
    using T = RLinearisedOperator;
    auto coefficient = [&](T::Term t, int i) { return op.coefficient[t].data() + pn * n + i; };
    for (int i = 0; i < n; ++i) {
        const double u = w.base.value[static_cast<std::size_t>(i)];
        const double h = std::max(g.DELP, std::fabs(u * g.DELP));
        entryDerivative(w.base, w.r0.data(), &SPtTerm::timeDerivative, i, h / w.dt,
                        op.mass.data() + pn * n + i);
        entryDerivative(w.base, w.r0.data(), &SPtTerm::value, i, h, coefficient(T::termValue, i));
        const double dx = w.base.ddx[static_cast<std::size_t>(i)];
        const double dy = w.base.ddy[static_cast<std::size_t>(i)];
        entryDerivative(w.base, w.r0.data(), &SPtTerm::ddx, i,
                        std::max(g.DELP, std::fabs(dx * g.DELP)), coefficient(T::termDx, i));
        entryDerivative(w.base, w.r0.data(), &SPtTerm::ddy, i,
                        std::max(g.DELP, std::fabs(dy * g.DELP)), coefficient(T::termDy, i));
    }
    // The second derivatives from a record whose second derivatives are all 0, each moved by
    // the same step: an equation that reads u[x,2] and u[y,2] alike (k*u[x,2] + k*u[y,2],
    // k*(u[x,2] + u[y,2]), ...) then takes bit for bit the same coefficient of each.
    double size = 0;
    for (int i = 0; i < n; ++i)
        size = std::max({size, std::fabs(w.base.d2dx2[static_cast<std::size_t>(i)]),
                         std::fabs(w.base.d2dy2[static_cast<std::size_t>(i)]),
                         std::fabs(w.base.d2dxdy[static_cast<std::size_t>(i)])});
    if (!std::isfinite(size))
        size = 1;
    const double h2 = binaryStep(size);
    w.flat = w.base;
    std::fill(w.flat.d2dx2.begin(), w.flat.d2dx2.end(), 0.0);
    std::fill(w.flat.d2dy2.begin(), w.flat.d2dy2.end(), 0.0);
    std::fill(w.flat.d2dxdy.begin(), w.flat.d2dxdy.end(), 0.0);
    std::vector<double>& rFlat = w.rFlat;
    rFlat.assign(static_cast<std::size_t>(n), 0.0);
    std::copy(w.r0.begin(), w.r0.end(), rFlat.begin());
    irregular = evaluateAside(w, p, w.flat, rFlat.data()) || irregular;
    for (int i = 0; i < n; ++i) {
        entryDerivative(w.flat, rFlat.data(), &SPtTerm::d2dx2, i, h2, coefficient(T::termDxx, i));
        entryDerivative(w.flat, rFlat.data(), &SPtTerm::d2dy2, i, h2, coefficient(T::termDyy, i));
        entryDerivative(w.flat, rFlat.data(), &SPtTerm::d2dxdy, i, h2, coefficient(T::termDxy, i));
    }
    op.irregular[static_cast<std::size_t>(p)] = irregular ? 1 : 0;
}
