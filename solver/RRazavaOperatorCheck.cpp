// The set-up's check of a plane run's operator: the equations of each section the run solves,
// linearised at the start values (RRazavaLinearise.cpp), are searched for modes that the
// problem they stand for cannot have, the rows that carry one are replaced, and a mode that no
// replacement removes ends the run before it solves over it (solver/stencils/ROperatorModes.h
// says why and how). One rule for every operator, however its equations are written: an
// equation that reads the Laplacian times a constant has its rows replaced exactly as the
// Laplacian's own search replaces them (RModeRepair.h), whichever way it writes it.
#include "solver/RRazava.h"

#include "document/ByteCode.h"
#include "document/RMemoryRoom.h"
#include "solver/RNotEnoughMemory.h"
#include "solver/stencils/RModeRepair.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>

using namespace ByteCode;

namespace {

// Marks the evaluations of the check as made aside for as long as it runs.
class AsideScope {
public:
    explicit AsideScope(bool*& event, bool* flag) : event_(event), saved_(event) { event_ = flag; }
    ~AsideScope() { event_ = saved_; }
    AsideScope(const AsideScope&) = delete;
    AsideScope& operator=(const AsideScope&) = delete;

private:
    bool*& event_;
    bool* saved_;
};

// Whether the code reads anything of a point's neighbours: a derivative, or the upwind ones.
bool readsNeighbours(const RDecodedSection& section)
{
    for (const RInstruction& in : section.code) {
        if (in.opcode == OpPush
            && (in.operand == pushDdx || in.operand == pushDdy || in.operand == pushD2dx2
                || in.operand == pushD2dy2 || in.operand == pushD2dxdy))
            return true;
        if (in.opcode == OpCall && (in.operand == FnUPWINDX || in.operand == FnUPWINDY))
            return true;
    }
    return false;
}

// Whether the operator is a positive constant times the Laplacian of its one variable, with
// the boundary values given: every inner point's equation reads u[x,2] and u[y,2] alike and
// nothing else of u, through the stencil's own Laplacian, per unit of the same mass; every
// boundary point's equation fixes its own value.
bool isScaledLaplacian(const RLinearisedOperator& op, const RPlaneMesh& mesh,
                       const RStencilArrays& stencils)
{
    if (op.n != 1)
        return false;
    using T = RLinearisedOperator;
    double kappa = 0;
    for (int p = 0; p < op.np; ++p) {
        if (op.irregular[static_cast<std::size_t>(p)])
            return false;
        const int count = op.count[static_cast<std::size_t>(p)];
        const int* points = op.stencil.data() + op.first[static_cast<std::size_t>(p)];
        const double* rows = op.rows.data() + op.rowFirst[static_cast<std::size_t>(p)];
        const double m = op.massOf(p, 0, 0);
        if (hasBoundaryNormal(mesh.nx[p], mesh.ny[p])) {
            if (m != 0)
                return false;
            for (int j = 0; j < count; ++j)
                if ((points[j] == p) != (rows[j] != 0))
                    return false;
            continue;
        }
        const double a = op.coefficientOf(T::termDxx, p, 0, 0);
        if (m == 0 || a != op.coefficientOf(T::termDyy, p, 0, 0)
            || op.coefficientOf(T::termDxy, p, 0, 0) != 0 || op.coefficientOf(T::termDx, p, 0, 0) != 0
            || op.coefficientOf(T::termDy, p, 0, 0) != 0
            || op.coefficientOf(T::termValue, p, 0, 0) != 0)
            return false;
        const double k = -a / m;
        if (!(k > 0))
            return false;
        if (kappa == 0)
            kappa = k;
        else if (!(std::fabs(k - kappa) <= 1e-12 * kappa))
            return false;
        // The rows the run evaluates are a times the stencil's Laplacian: nothing else reads
        // the neighbours.
        const std::size_t s = stencils.start[static_cast<std::size_t>(p)];
        if (stencils.counts[static_cast<std::size_t>(p)] != count)
            return false;
        double largest = 0;
        for (int j = 0; j < count; ++j)
            largest = std::max(largest, std::fabs(rows[j]));
        for (int j = 0; j < count; ++j) {
            const double L = (*stencils.weights[2])[s + j] + (*stencils.weights[3])[s + j];
            if (stencils.points[s + j] != points[j]
                || !(std::fabs(rows[j] - a * L) <= 1e-6 * largest))
                return false;
        }
    }
    return kappa > 0;
}

bool hasEmptyRowOrColumn(const RLinearisedOperator& op)
{
    const int n = op.n;
    std::vector<unsigned char> read(static_cast<std::size_t>(op.np) * n, 0);
    for (int p = 0; p < op.np; ++p) {
        const int count = op.count[static_cast<std::size_t>(p)];
        const int* points = op.stencil.data() + op.first[static_cast<std::size_t>(p)];
        const double* rows = op.rows.data() + op.rowFirst[static_cast<std::size_t>(p)];
        for (int e = 0; e < n; ++e) {
            bool any = false;
            for (int j = 0; j < count; ++j)
                for (int i = 0; i < n; ++i)
                    if (rows[(static_cast<std::size_t>(e) * count + j) * n + i] != 0) {
                        any = true;
                        read[static_cast<std::size_t>(points[j]) * n + i] = 1;
                    }
            if (!any)
                return true;
        }
    }
    return std::find(read.begin(), read.end(), 0) != read.end();
}

} // namespace

void RRazava::startValuesAside(RLinearisation& w, std::vector<double>& state)
{
    // As the preparation makes them (RRazavaSetup.cpp): point by point from zeros, the points
    // before p already made; old and new level alike, as they are when a point is evaluated.
    MORVGlobalData& g = *gd;
    const int n = g.variableCount, np = g.pointCount, m = g.subVariableCount;
    state.assign(static_cast<std::size_t>(np) * n, 0.0);
    std::vector<double> subValues(static_cast<std::size_t>(std::max(m, 1)), 0.0);
    std::vector<double> residuals(static_cast<std::size_t>(n), 0.0);
    SPtTerm record;
    record.allocate(n);
    for (int p = 0; p < np; ++p) {
        double tTheta = 0;
        prmval(p, n, &record, state.data(), state.data(), g.TSTART, g.DELT, g.ALPHA, tTheta);
        REvalContext c =
            assumeContext(p, record, subValues.data(), state.data(), residuals.data());
        c.inputs = w.inputs.data();
        c.temporaries = w.temporaries.data();
        c.locals = w.locals.data();
        EvalEqu(c);
    }
}

bool RRazava::operatorCheckApplies() const
{
    const MORVGlobalData& g = *gd;
    const int np = g.pointCount;
    if (g.dimension != 2 || g.twoGrid != 0 || np < 1 || g.variableCount < 1
        || stencilCounts.size() < static_cast<std::size_t>(np))
        return false;
    for (int s : operatorCheckSections())
        if (readsNeighbours(decoded[s]) || readsNeighbours(decoded[SectionSubVariable]))
            return true;
    return false;
}

std::vector<int> RRazava::operatorCheckSections() const
{
    const MORVGlobalData& g = *gd;
    std::vector<int> sections;
    if (!(g.RESTART != 0 && g.PARMT != 0) && !decoded[SectionInitial].steps.empty())
        sections.push_back(SectionInitial);
    if (g.TEND > g.TSTART && !decoded[SectionEquation].steps.empty())
        sections.push_back(SectionEquation);
    return sections;
}

int RRazava::checkOperatorModes(RLinearisation& w, std::vector<double>& state)
{
    const MORVGlobalData& g = *gd;
    const int np = g.pointCount;
    bool aside = false;
    AsideScope scope(laneEvent, &aside);
    const std::vector<int> sections = operatorCheckSections();
    int widest = 0;
    bool changedAny = false;
    // A section's replacements change the rows the others read: those are checked again.
    int lastChanged = -1;
    for (int pass = 0; pass < 3; ++pass) {
        bool changed = false;
        for (int s : sections) {
            if (pass > 0 && s == lastChanged)
                continue;
            if (!readsNeighbours(decoded[s]) && !readsNeighbours(decoded[SectionSubVariable]))
                continue;
            prepareLinearisation(w, s, state.data());
            asideDerivativeMissing_ = false;
            bool stopped = false;
            for (int p = 0; p < np && !stopped; ++p) {
                // A stop asked for meanwhile ends the check: the run stops at its first step.
                stopped = p % 4096 == 0 && g.stopRequest.load(std::memory_order_relaxed) != 0;
                if (!stopped)
                    linearisePoint(w, p);
            }
            if (stopped)
                break;
            // A point without the derivatives it reads fails the run at its first evaluation,
            // with its own report: nothing to check before that.
            if (asideDerivativeMissing_)
                continue;
            bool sectionChanged = false;
            if (const int code = checkSectionModes(w, sectionChanged, widest); code != 0)
                return code;
            if (sectionChanged) {
                changed = changedAny = true;
                lastChanged = s;
            }
        }
        if (!changed || sections.size() < 2 || g.stopRequest.load(std::memory_order_relaxed) != 0)
            break;
    }
    if (changedAny)
        stencilsChangedAtSetup(widest);
    return 0;
}

int RRazava::checkSectionModes(RLinearisation& w, bool& changed, int& widest)
{
    MORVGlobalData& g = *gd;
    RLinearisedOperator& op = w.op;
    op.steady = std::all_of(op.mass.begin(), op.mass.end(), [](double m) { return m == 0; });
    const RPlaneMesh mesh = planeMesh();
    RStencilArrays stencils = stencilArrays();
    // An equation that reads no unknown, or an unknown that no equation reads, makes the
    // matrix singular whatever its modes: the solve names it.
    if (hasEmptyRowOrColumn(op))
        return 0;
    const ROperatorBound bound = operatorBound(op, mesh);
    if (!bound.checked)
        return 0;
    const double scale = bound.ellipticity * bound.discEigenvalue;
    const double span = g.TEND - g.TSTART;
    // A mode that nearly stands still beside the problem's own modes (within a tenth of the
    // slowest decay from 0) makes the matrix of a steady solve nearly singular, and a run with
    // time settle on what it holds. Any other mode of the operator leaves a steady solve as
    // well determined as the problem's own modes do (the rows' sign alone does not: the rows of
    // unequal second derivatives on an evenly divided mesh have such modes and solve to their
    // accuracy), and a run with time keeps it where its steps damp it or let it grow less than
    // tenfold by the end time.
    auto harmful = [&](const RGrowingMode& m) {
        if (std::hypot(m.real, m.imaginary) < 0.1 * scale)
            return true;
        if (op.steady)
            return false;
        if (!(g.DELT > 0) || !(span > 0))
            return true;
        return modeGrowth(m) >= std::log(10.0);
    };
    RModeRepairOutcome outcome;
    // A run with time whose operator is the Laplacian times a constant gets the Laplacian's own
    // search, which replaces the rows of every mode it finds, once for the run, as the search
    // of an equation that reads the sum does; a steady solve keeps the rows as built but for
    // the modes that make its matrix nearly singular.
    const bool laplacian = !op.steady && isScaledLaplacian(op, mesh, stencils);
    if (laplacian) {
        if (laplacianSearched_ || noPositiveStencil.empty())
            return 0;
        laplacianSearched_ = true;
        outcome = repairGrowingModes(mesh, stencils, noPositiveStencil);
    } else {
        if (operatorRowsCannotGrow(op))
            return 0;
        outcome = repairOperatorModes(
            mesh, stencils, op, bound, noPositiveStencil,
            [&](const std::vector<int>& points) {
                for (int p : points)
                    linearisePoint(w, p);
            },
            harmful, searchShifts(op.steady));
    }
    for (const std::string& line : outcome.logLines)
        logLine(line);
    widest = std::max(widest, outcome.widest);
    changed = !outcome.changedPoints.empty();
    if (outcome.noMemory)
        throw RNotEnoughMemory(notEnoughMemoryText(
            "the check of the equations' operator for growing modes needs", MemoryFigure::about,
            outcome.memoryNeeded, memoryRoom()));
    const std::string subject =
        laplacian ? "the Laplacian of this mesh has " : "the operator of the equations has ";
    if (outcome.modeTolerated) {
        // Said where it grows by the end time, less than tenfold; a mode that the steps damp,
        // or one far from 0 in a steady solve, changes nothing the run gives.
        RGrowingMode m;
        m.real = outcome.toleratedEigenvalue;
        m.imaginary = outcome.toleratedImaginary;
        const double growth = op.steady ? 0.0 : std::exp(modeGrowth(m));
        if (growth >= 1) {
            char figure[48];
            std::snprintf(figure, sizeof figure, "%.3G", growth);
            const int first =
                outcome.toleratedPoints.empty() ? -1 : outcome.toleratedPoints.front();
            logLine(" ?  W0015  ? " + subject + outcome.toleratedText
                    + " that its problem cannot have" + pointsText(outcome.toleratedPoints)
                    + ": over the run's time steps it grows " + figure + "-fold at most; "
                    + modeRemedy(first, bound.firstDerivatives));
            g.runWarningCount.fetch_add(1, std::memory_order_relaxed);
        }
        return 0;
    }
    if (!outcome.modeKept)
        return 0;

    // A mode that stays.
    const std::string mode = outcome.modeText.empty()
                                 ? std::string("a mode that does not decay (its matrix is singular)")
                                 : outcome.modeText;
    const int first = outcome.modePoints.empty() ? -1 : outcome.modePoints.front();
    const std::string kept = subject + mode
                             + ", which no row exact for quadratics could be replaced to remove";
    if (op.steady) {
        // The steady solve would stand on a matrix that is singular or nearly so, or that does
        // not stand for its problem: it fails as such a solve does, naming the point.
        const double size = std::fabs(outcome.eigenvalue);
        logSolveFailure(!(size > 1e-6 * scale)  ? "singular matrix (" + kept + ")"
                        : !(size > 0.1 * scale) ? "matrix nearly singular (" + kept + ")"
                                                : kept,
                        first < 0 ? -1 : static_cast<SolverIndex>(first) * g.variableCount,
                        modeRemedy(-1, bound.firstDerivatives));
        return 1;
    }
    runFailureReason_ = kept + pointsText(outcome.modePoints) + "; "
                        + modeRemedy(first, bound.firstDerivatives);
    return 11;
}

std::vector<double> RRazava::searchShifts(bool steady) const
{
    // Besides the modes nearest to standing still, those that the run's step amplifies most.
    const MORVGlobalData& g = *gd;
    if (steady || !(g.ALPHA > 0) || !(g.DELT > 0))
        return {0.0};
    return {0.0, 1 / (g.ALPHA * g.DELT)};
}

double RRazava::modeGrowth(const RGrowingMode& m) const
{
    // A step of dt multiplies the mode by (1 + (1 - alpha) l dt) / (1 - alpha l dt). The steps a
    // run takes lie between DELT and half of it, or the shortest gap between output times it
    // lands on; with the step-size check, anywhere. The growth is taken at the worst of them as
    // if the whole time span were made of such steps: the natural logarithm of it.
    const MORVGlobalData& g = *gd;
    const double span = g.TEND - g.TSTART;
    double shortest = g.DELT / 2, longest = g.DELT;
    if (g.AUTODELT >= 1) {
        shortest = 1e-6 * g.DELT;
        longest = 1e3 * g.DELT;
    } else {
        double before = g.TSTART;
        for (double t : g.outputTimes) {
            if (t > before)
                shortest = std::min(shortest, t - before);
            before = std::max(before, t);
        }
    }
    const std::complex<double> l(m.real, m.imaginary);
    double worst = -INFINITY;
    constexpr int kSteps = 256;
    for (int k = 0; k <= kSteps; ++k) {
        const double dt = shortest * std::pow(longest / shortest, static_cast<double>(k) / kSteps);
        const std::complex<double> z = l * dt;
        const double gain = std::abs((1.0 + (1 - g.ALPHA) * z) / (1.0 - g.ALPHA * z));
        worst = std::max(worst, span / dt * std::log(gain));
    }
    // A step whose matrix the mode makes singular, 1 - alpha l dt = 0, amplifies it without
    // bound: so does every step near it.
    if (m.imaginary == 0 && g.ALPHA > 0 && m.real > 0) {
        const double pole = 1 / (g.ALPHA * m.real);
        if (pole >= shortest && pole <= longest)
            worst = INFINITY;
    }
    return worst;
}

std::string RRazava::pointsText(const std::vector<int>& points) const
{
    constexpr std::size_t kNamed = 10;
    if (points.empty())
        return {};
    std::string text = points.size() == 1 ? ", at point " : ", at points ";
    for (std::size_t i = 0; i < points.size() && i < kNamed; ++i)
        text += (i ? ", " : "") + std::to_string(points[i] + 1);
    if (points.size() > kNamed)
        text += " and " + std::to_string(points.size() - kNamed) + " more";
    return text;
}

std::string RRazava::modeRemedy(int point, bool firstDerivatives) const
{
    const MORVGlobalData& g = *gd;
    if (point >= 0 && point < g.pointCount && !coarseSides_.empty()) {
        const int side = nearestCoarseSide(coarseSides_, g.pointX[point], g.pointY[point]);
        if (side >= 0)
            return coarseSideAdvice(coarseSides_[static_cast<std::size_t>(side)]);
    }
    if (firstDerivatives)
        return "write the first derivatives with UPWINDX and UPWINDY (manual, section 8.6), or "
               "divide the mesh more finely";
    return "mesh the figure with another mesh type, or divide its sides into more pieces (manual, "
           "section 8.7)";
}

void RRazava::stencilsChangedAtSetup(int widest)
{
    MORVGlobalData& g = *gd;
    if (AllocNonZeroList() != 0)
        throw RNotEnoughMemory(memoryReason_.empty()
                                   ? std::string("not enough memory: the Jacobian's non-zero list "
                                                 "of the replaced rows does not fit")
                                   : memoryReason_);
    SSolverMatrix* M = matrix.get();
    const SolverIndex width = static_cast<SolverIndex>(widest) * g.variableCount;
    if (M && M->method == kMethodIterative && width > M->rowWidth)
        M->allocate(M->size(), M->method, M->halfBandwidth, width);
    if (sparseSolver && g.dimension == 2) {
        // The analysis made of the stencils as they were is replaced.
        if (patternAnalysis.valid())
            patternAnalysis.get();
        patternAnalysis = analyseStencilPattern();
    }
}
