// The check of a plane run's operator for modes its problem cannot have, and their repair, at
// set-up.
//
// The equations of a run, linearised at its start, read M u' = A u: A minus their derivatives
// by the unknowns, M their derivatives by the time derivatives (rows without one, such as the
// rows that give the boundary values, are algebraic). Whatever the equations are, the problem
// they stand for bounds how slowly its modes decay: with the boundary values given, second
// derivatives whose form has the least eigenvalue mu (per unit of mass) make every mode decay
// at least at mu times the smallest eigenvalue of the disc of the figure's area (Faber and
// Krahn; first derivatives only make the decay faster, and a reaction term r lets it grow at r
// at most). A mode of the discrete operator that decays at a tenth of that rate or more slowly
// is therefore one of the difference formulas: rows with negative weights beside a side too
// coarse for the mesh, central first derivatives at a high cell Peclet number, the rows of
// unequal or mixed second derivatives on a mesh whose stencils keep only the Laplacian's sign.
// Such a mode grows in every run with time, or stands while the true ones die away; in a
// steady problem it makes the matrix singular or nearly so.
//
// A steady problem has no mass: each row takes minus the mean of its coefficients of u[x,2] and
// u[y,2], the relaxation in time whose steady state the problem is. Its modes then stand for
// those of the problem's own operator in the same way.
//
// The search is the shift-and-invert Arnoldi iteration of RGrowingModes.h on the pencil (A, M).
// A mode found is followed to the points that carry it, and their second-derivative rows are
// replaced by rows exact for every quadratic whose negative weights lie on boundary points
// only (RDominantLaplacian.cpp), made for the form in which the point's equations read their
// second derivatives: the Laplacian itself where they read the two equally and no mixed one,
// else the Laplacian in the coordinates in which the form is the identity; where the point's
// equations read up to three independent forms, the three rows are chosen so that each form
// takes its own such row. The engine makes the point's rows of A again, and the search is
// repeated, as for the Laplacian (RModeRepair.cpp). A mode that no such row removes is
// reported with its points.
#include "solver/stencils/ROperatorModes.h"

#include "solver/stencils/RDominantLaplacian.h"
#include "solver/stencils/RModeRepairParts.h"
#include "solver/stencils/RSmallDenseSolve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace {

constexpr int kRepairRounds = 8;
constexpr double kCarrierShare = 0.5;
constexpr double kReachedShare = 0.05;
// A tenth of the slowest decay the problem allows (the file's head says why).
constexpr double kSlowestDecayShare = 0.1;
// Without fixed boundary values: a growth rate this fraction of the disc bound is the rounding
// of a mode that stands still.
constexpr double kStandingShare = 1e-6;
// A row's Gershgorin disc lies in the left half-plane to this fraction of its centre: the
// difference quotients that make the rows carry some 1e-8 of their size.
constexpr double kDiscTolerance = 1e-6;
// Two forms of second derivatives are one where they differ by this fraction of their size.
constexpr double kSameForm = 1e-9;

using Form = std::array<double, 3>; // the weights of u[x,2], u[y,2] and u[x,y]

double norm(const Form& f) { return std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]); }

// The least eigenvalue of the symmetric form [[a, c/2], [c/2, b]].
double leastEigenvalue(double a, double b, double c)
{
    const double mean = (a + b) / 2, half = std::hypot((a - b) / 2, c / 2);
    return mean - half;
}

} // namespace

double RLinearisedOperator::massOf(int p, int e, int i) const
{
    const std::size_t k = (static_cast<std::size_t>(p) * n + e) * n + i;
    if (!steady)
        return mass[k];
    return -(coefficient[termDxx][k] + coefficient[termDyy][k]) / 2;
}

void operatorMatrices(const RLinearisedOperator& op, RSparseRows& A, RSparseRows& M)
{
    const int n = op.n, np = op.np;
    const int N = n * np;
    A.n = M.n = N;
    A.start.assign(1, 0);
    M.start.assign(1, 0);
    A.column.clear();
    A.value.clear();
    M.column.clear();
    M.value.clear();
    for (int p = 0; p < np; ++p) {
        const int count = op.count[static_cast<std::size_t>(p)];
        const int* points = op.stencil.data() + op.first[static_cast<std::size_t>(p)];
        const double* rows = op.rows.data() + op.rowFirst[static_cast<std::size_t>(p)];
        for (int e = 0; e < n; ++e) {
            for (int j = 0; j < count; ++j)
                for (int i = 0; i < n; ++i) {
                    const double v = rows[(static_cast<std::size_t>(e) * count + j) * n + i];
                    if (v != 0) {
                        A.column.push_back(points[j] * n + i);
                        A.value.push_back(-v);
                    }
                }
            A.start.push_back(static_cast<std::int64_t>(A.column.size()));
            for (int i = 0; i < n; ++i) {
                const double m = op.massOf(p, e, i);
                if (m != 0) {
                    M.column.push_back(p * n + i);
                    M.value.push_back(m);
                }
            }
            M.start.push_back(static_cast<std::int64_t>(M.column.size()));
        }
    }
}

namespace {

// Per row: the variable its mass belongs to (the largest entry of its mass row), or -1 for a
// row without mass.
std::vector<int> massVariables(const RLinearisedOperator& op)
{
    const int n = op.n;
    std::vector<int> of(static_cast<std::size_t>(op.np) * n, -1);
    for (int p = 0; p < op.np; ++p)
        for (int e = 0; e < n; ++e) {
            double largest = 0;
            for (int i = 0; i < n; ++i) {
                const double m = std::fabs(op.massOf(p, e, i));
                if (m > largest) {
                    largest = m;
                    of[static_cast<std::size_t>(p) * n + e] = i;
                }
            }
        }
    return of;
}

// Whether row r (of point p, equation e) has its Gershgorin disc over the unknowns with mass in
// the left half-plane, measured per unit of its mass. A row whose mass couples several
// variables could grow.
bool rowCannotGrow(const RLinearisedOperator& op, const std::vector<int>& massOf, int p, int e)
{
    const int n = op.n;
    const int i0 = massOf[static_cast<std::size_t>(p) * n + e];
    if (i0 < 0)
        return true;
    const double m = op.massOf(p, e, i0);
    for (int i = 0; i < n; ++i)
        if (i != i0 && op.massOf(p, e, i) != 0)
            return false;
    const int count = op.count[static_cast<std::size_t>(p)];
    const int* points = op.stencil.data() + op.first[static_cast<std::size_t>(p)];
    const double* rows = op.rows.data() + op.rowFirst[static_cast<std::size_t>(p)];
    double centre = 0, radius = 0;
    for (int j = 0; j < count; ++j)
        for (int i = 0; i < n; ++i) {
            const double a = -rows[(static_cast<std::size_t>(e) * count + j) * n + i] / m;
            if (points[j] == p && i == i0)
                centre += a;
            else if (massOf[static_cast<std::size_t>(points[j]) * n + i] >= 0)
                radius += std::fabs(a);
        }
    return centre < 0 && centre + radius <= kDiscTolerance * -centre;
}

bool pointCannotGrow(const RLinearisedOperator& op, const std::vector<int>& massOf, int p)
{
    for (int e = 0; e < op.n; ++e)
        if (!rowCannotGrow(op, massOf, p, e))
            return false;
    return true;
}

// The forms of second derivatives that point p's equations read, reduced to independent ones
// (at most three); false when they cannot be told (an evaluation that left the point).
bool pointForms(const RLinearisedOperator& op, int p, std::vector<Form>& forms)
{
    forms.clear();
    if (!op.irregular.empty() && op.irregular[static_cast<std::size_t>(p)])
        return false;
    const int n = op.n;
    std::vector<Form> basis; // orthonormal, for the independence test
    for (int e = 0; e < n; ++e)
        for (int i = 0; i < n; ++i) {
            const Form f = {op.coefficientOf(RLinearisedOperator::termDxx, p, e, i),
                            op.coefficientOf(RLinearisedOperator::termDyy, p, e, i),
                            op.coefficientOf(RLinearisedOperator::termDxy, p, e, i)};
            const double size = norm(f);
            if (!(size > 0))
                continue;
            if (!std::isfinite(size))
                return false;
            Form r = f;
            for (const Form& b : basis) {
                const double c = r[0] * b[0] + r[1] * b[1] + r[2] * b[2];
                for (int k = 0; k < 3; ++k)
                    r[k] -= c * b[k];
            }
            const double left = norm(r);
            if (left <= kSameForm * size)
                continue;
            for (int k = 0; k < 3; ++k)
                r[k] /= left;
            basis.push_back(r);
            forms.push_back(f);
        }
    return true;
}

// The form scaled to trace 2 and made positive; false when it is not definite.
bool definiteForm(Form f, Form& out)
{
    const double trace = f[0] + f[1];
    if (!(trace != 0) || !std::isfinite(trace))
        return false;
    for (double& v : f)
        v *= 2 / trace;
    if (!(leastEigenvalue(f[0], f[1], f[2]) > 1e-12))
        return false;
    out = f;
    return true;
}

// The row of the operator f[0] d_xx + f[1] d_yy + f[2] d_xy at p (trace 2, definite) exact
// for quadratics with its negative weights on boundary points only: the dominant Laplacian in
// the coordinates in which the form is the identity, about p.
int dominantRowOfForm(const RPlaneMesh& mesh, int p, const std::vector<int>& candidates,
                      const Form& f, std::vector<int>& points, std::vector<double>& weights)
{
    // S = P^(-1/2) for P = [[a, c/2], [c/2, b]]: P = Q diag(l1, l2) Q^T.
    const double a = f[0], b = f[1], c = f[2] / 2;
    const double mean = (a + b) / 2, half = std::hypot((a - b) / 2, c);
    const double l1 = mean + half, l2 = mean - half;
    const double angle = 0.5 * std::atan2(2 * c, a - b);
    const double cs = std::cos(angle), sn = std::sin(angle);
    const double s1 = 1 / std::sqrt(l1), s2 = 1 / std::sqrt(l2);
    const double S00 = cs * cs * s1 + sn * sn * s2, S11 = sn * sn * s1 + cs * cs * s2;
    const double S01 = cs * sn * (s1 - s2);
    const int m = static_cast<int>(candidates.size());
    std::vector<double> x(static_cast<std::size_t>(m) + 1), y(x.size()), nx(x.size()), ny(x.size());
    std::vector<int> local(static_cast<std::size_t>(m));
    nx[0] = mesh.nx[p];
    ny[0] = mesh.ny[p];
    for (int k = 0; k < m; ++k) {
        const int q = candidates[static_cast<std::size_t>(k)];
        const double dx = mesh.x[q] - mesh.x[p], dy = mesh.y[q] - mesh.y[p];
        x[static_cast<std::size_t>(k) + 1] = S00 * dx + S01 * dy;
        y[static_cast<std::size_t>(k) + 1] = S01 * dx + S11 * dy;
        nx[static_cast<std::size_t>(k) + 1] = mesh.nx[q];
        ny[static_cast<std::size_t>(k) + 1] = mesh.ny[q];
        local[static_cast<std::size_t>(k)] = k + 1;
    }
    points.resize(static_cast<std::size_t>(m) + 8);
    weights.resize(points.size());
    const int count = dominantLaplacian(x.data(), y.data(), nx.data(), ny.data(), 0, local.data(),
                                        m, points.data(), weights.data());
    for (int k = 0; k < count; ++k)
        points[static_cast<std::size_t>(k)] =
            candidates[static_cast<std::size_t>(points[static_cast<std::size_t>(k)] - 1)];
    points.resize(static_cast<std::size_t>(count));
    weights.resize(static_cast<std::size_t>(count));
    return count;
}

// Replaces p's three second-derivative rows R by R + V^T (V V^T)^-1 (W - V R): the least change
// after which form j reads its own row W_j, exact for quadratics as both R and W are. The
// stencil, its first-derivative rows kept, is appended behind the others.
void replaceFormRows(RStencilArrays& stencils, int p, const std::vector<Form>& forms,
                     const std::vector<std::vector<int>>& rowPoints,
                     const std::vector<std::vector<double>>& rowWeights)
{
    const std::size_t s = stencils.start[static_cast<std::size_t>(p)];
    const int old = stencils.counts[static_cast<std::size_t>(p)];
    std::vector<int> points(stencils.points.begin() + static_cast<std::ptrdiff_t>(s),
                            stencils.points.begin() + static_cast<std::ptrdiff_t>(s) + old);
    std::vector<double> sets[5];
    for (int d = 0; d < 5; ++d)
        sets[d].assign(stencils.weights[d]->begin() + static_cast<std::ptrdiff_t>(s),
                       stencils.weights[d]->begin() + static_cast<std::ptrdiff_t>(s) + old);
    const std::size_t k = forms.size();
    std::vector<std::vector<double>> target(k);
    auto slotOf = [&](int q) {
        const std::size_t j =
            static_cast<std::size_t>(std::find(points.begin(), points.end(), q) - points.begin());
        if (j == points.size()) {
            points.push_back(q);
            for (auto& set : sets)
                set.push_back(0.0);
            for (auto& t : target)
                t.push_back(0.0);
        }
        return j;
    };
    for (std::size_t f = 0; f < k; ++f) {
        target[f].assign(points.size(), 0.0);
        for (std::size_t r = 0; r < rowPoints[f].size(); ++r) {
            const std::size_t j = slotOf(rowPoints[f][r]);
            target[f][j] += rowWeights[f][r];
            target[f][0] -= rowWeights[f][r];
        }
    }
    // G = V V^T and each slot's W - V R.
    double G[9] = {};
    for (std::size_t a = 0; a < k; ++a)
        for (std::size_t b = 0; b < k; ++b)
            G[a * k + b] = forms[a][0] * forms[b][0] + forms[a][1] * forms[b][1]
                           + forms[a][2] * forms[b][2];
    for (std::size_t j = 0; j < points.size(); ++j) {
        double rhs[3] = {}, y[3] = {};
        for (std::size_t f = 0; f < k; ++f)
            rhs[f] = target[f][j]
                     - (forms[f][0] * sets[2][j] + forms[f][1] * sets[3][j] + forms[f][2] * sets[4][j]);
        double Gc[9];
        std::copy(G, G + 9, Gc);
        if (!solveSmallDense(static_cast<int>(k), Gc, rhs, y))
            return;
        for (std::size_t f = 0; f < k; ++f)
            for (int d = 0; d < 3; ++d)
                sets[2 + d][j] += forms[f][static_cast<std::size_t>(d)] * y[f];
    }
    const std::size_t at = stencils.points.size();
    stencils.points.insert(stencils.points.end(), points.begin(), points.end());
    for (int d = 0; d < 5; ++d)
        stencils.weights[d]->insert(stencils.weights[d]->end(), sets[d].begin(), sets[d].end());
    stencils.start[static_cast<std::size_t>(p)] = at;
    stencils.counts[static_cast<std::size_t>(p)] = static_cast<int>(points.size());
}

// Whether the second-derivative rows of p, in each form its equations read (made definite,
// with trace 2), could make the operator grow: a centre that is not negative, or weights on the
// points with mass that outweigh it. Where they keep the operator's sign, a mode that p carries
// comes from the rest of its equations (first derivatives, a reaction), and other
// second-derivative rows would not remove it.
bool secondDerivativesCouldGrow(const RStencilArrays& stencils, const RLinearisedOperator& op,
                                const std::vector<int>& massOf, int p, std::vector<Form>& forms)
{
    if (!pointForms(op, p, forms) || forms.empty())
        return false;
    const int n = op.n;
    const std::size_t s = stencils.start[static_cast<std::size_t>(p)];
    const int count = stencils.counts[static_cast<std::size_t>(p)];
    auto withMass = [&](int q) {
        for (int e = 0; e < n; ++e)
            if (massOf[static_cast<std::size_t>(q) * n + e] >= 0)
                return true;
        return false;
    };
    for (const Form& f : forms) {
        Form d;
        if (!definiteForm(f, d))
            return true;
        double centre = 0, radius = 0;
        for (int j = 0; j < count; ++j) {
            const double w = d[0] * (*stencils.weights[2])[s + j]
                             + d[1] * (*stencils.weights[3])[s + j]
                             + d[2] * (*stencils.weights[4])[s + j];
            const int q = stencils.points[s + j];
            if (q == p)
                centre += w;
            else if (withMass(q))
                radius += std::fabs(w);
        }
        if (!(centre < 0 && centre + radius <= 1e-10 * -centre))
            return true;
    }
    return false;
}

} // namespace

bool operatorRowsCannotGrow(const RLinearisedOperator& op)
{
    const std::vector<int> massOf = massVariables(op);
    for (int p = 0; p < op.np; ++p)
        if (!pointCannotGrow(op, massOf, p))
            return false;
    return true;
}

ROperatorBound operatorBound(const RLinearisedOperator& op, const RPlaneMesh& mesh)
{
    ROperatorBound bound;
    const int n = op.n;
    const std::vector<int> massOf = massVariables(op);
    bool anyMass = false;
    double ellipticity = INFINITY, reaction = -INFINITY;
    for (int p = 0; p < op.np; ++p) {
        const int count = op.count[static_cast<std::size_t>(p)];
        const int* points = op.stencil.data() + op.first[static_cast<std::size_t>(p)];
        const double* rows = op.rows.data() + op.rowFirst[static_cast<std::size_t>(p)];
        for (int e = 0; e < n; ++e) {
            const int i0 = massOf[static_cast<std::size_t>(p) * n + e];
            for (int i = 0; i < n; ++i)
                if (op.coefficientOf(RLinearisedOperator::termDx, p, e, i) != 0
                    || op.coefficientOf(RLinearisedOperator::termDy, p, e, i) != 0)
                    bound.firstDerivatives = true;
            if (i0 < 0) {
                // A row that fixes its own point's values only.
                for (int j = 0; j < count && bound.boundaryFixed; ++j)
                    if (points[j] != p)
                        for (int i = 0; i < n; ++i)
                            if (rows[(static_cast<std::size_t>(e) * count + j) * n + i] != 0)
                                bound.boundaryFixed = false;
                continue;
            }
            anyMass = true;
            const double m = op.massOf(p, e, i0);
            using T = RLinearisedOperator;
            const double a = -op.coefficientOf(T::termDxx, p, e, i0) / m;
            const double b = -op.coefficientOf(T::termDyy, p, e, i0) / m;
            const double c = -op.coefficientOf(T::termDxy, p, e, i0) / m;
            ellipticity = std::min(ellipticity, leastEigenvalue(a, b, c));
            double r = -op.coefficientOf(T::termValue, p, e, i0) / m;
            for (int i = 0; i < n; ++i)
                if (i != i0)
                    r += std::fabs(op.coefficientOf(T::termValue, p, e, i) / m);
            reaction = std::max(reaction, r);
        }
    }
    // Below zero to rounding: a form of the wrong sign or indefinite.
    if (!anyMass || !(ellipticity > -1e-12) || !std::isfinite(reaction))
        return bound;
    bound.checked = true;
    bound.ellipticity = std::max(ellipticity, 0.0);
    bound.reaction = reaction;
    bound.discEigenvalue = smallestDiscEigenvalue(mesh);
    const double diffusion = bound.ellipticity * bound.discEigenvalue;
    bound.threshold = bound.boundaryFixed ? reaction - kSlowestDecayShare * diffusion
                                          : reaction + kStandingShare * diffusion;
    return bound;
}

RModeRepairOutcome repairOperatorModes(const RPlaneMesh& mesh, RStencilArrays& stencils,
                                       RLinearisedOperator& op, const ROperatorBound& bound,
                                       const std::vector<unsigned char>& noPositiveStencil,
                                       const std::function<void(const std::vector<int>&)>& refresh,
                                       const std::function<bool(const RGrowingMode&)>& harmful,
                                       const std::vector<double>& shifts)
{
    RModeRepairOutcome outcome;
    const int np = op.np, n = op.n;
    auto logLine = [&](std::string line) { outcome.logLines.push_back(std::move(line)); };
    std::vector<unsigned char> replaced(static_cast<std::size_t>(np), 0);
    RRowCandidates rowCandidates;
    std::vector<int> points;
    std::vector<double> weights;
    std::vector<Form> forms;

    // Replaces p's second-derivative rows by rows exact for quadratics that cannot grow in the
    // forms its equations read; false when none can be made.
    auto repair = [&](int p) {
        if (!pointForms(op, p, forms) || forms.empty())
            return false;
        const std::vector<int>& candidates = rowCandidates.gather(mesh, p);
        if (forms.size() == 1 && forms[0][0] == forms[0][1] && forms[0][2] == 0) {
            // The Laplacian times a coefficient: its own row, as the Laplacian's repair makes it.
            const std::size_t room =
                std::max<std::size_t>(candidates.size(), mesh.counts[p]) + 8;
            points.resize(room);
            weights.resize(room);
            const int count = dominantLaplacian(mesh.x, mesh.y, mesh.nx, mesh.ny, p,
                                                candidates.data(),
                                                static_cast<int>(candidates.size()),
                                                points.data(), weights.data());
            if (count == 0)
                return false;
            replaceLaplacian(stencils, p, count, points.data(), weights.data());
        } else {
            std::vector<Form> definite(forms.size());
            std::vector<std::vector<int>> rowPoints(forms.size());
            std::vector<std::vector<double>> rowWeights(forms.size());
            for (std::size_t f = 0; f < forms.size(); ++f) {
                if (!definiteForm(forms[f], definite[f]))
                    return false;
                if (dominantRowOfForm(mesh, p, candidates, definite[f], rowPoints[f],
                                      rowWeights[f])
                    == 0)
                    return false;
            }
            replaceFormRows(stencils, p, definite, rowPoints, rowWeights);
        }
        replaced[static_cast<std::size_t>(p)] = 1;
        outcome.changedPoints.push_back(p);
        outcome.widest = std::max(outcome.widest, stencils.counts[static_cast<std::size_t>(p)]);
        return true;
    };

    RGrowingModeSearch search;
    RSparseRows A, M;
    std::vector<RGrowingMode> modes;
    // The worst harmful eigenvalue of the round before: found again after its rows were
    // replaced, the mode is not one that exact rows remove.
    double before = NAN;
    for (int round = 0;; ++round) {
        operatorMatrices(op, A, M);
        const std::vector<int> massOf = massVariables(op);
        // The rows that could make the operator grow; among them, those whose second
        // derivatives could, which replaced rows may mend.
        std::vector<unsigned char> couldGrow(static_cast<std::size_t>(np), 0),
            mendable(static_cast<std::size_t>(np), 0);
        std::vector<double> emphasis(static_cast<std::size_t>(np) * n, 0.0);
        for (int p = 0; p < np; ++p)
            if (!pointCannotGrow(op, massOf, p)) {
                couldGrow[static_cast<std::size_t>(p)] = 1;
                mendable[static_cast<std::size_t>(p)] =
                    secondDerivativesCouldGrow(stencils, op, massOf, p, forms) ? 1 : 0;
                for (int e = 0; e < n; ++e)
                    emphasis[static_cast<std::size_t>(p) * n + e] = 1;
            }
        // One search at each shift; their modes together.
        RModeSearchResult result = RModeSearchResult::none;
        modes.clear();
        for (const double shift : shifts) {
            search.shift = shift;
            // At 0 the modes nearest to standing still come first, and they are the ones that
            // count there; at the shift of a time step, every mode near it.
            search.collectAll = shift != 0;
            // The few modes nearest 0 converge in a short space.
            search.krylovDimension = shift != 0 ? 40 : 20;
            std::vector<RGrowingMode> found;
            const RModeSearchResult r =
                search.searchPencil(A, M, emphasis, found, bound.threshold);
            if (r != RModeSearchResult::found && r != RModeSearchResult::none) {
                result = r;
                break;
            }
            for (RGrowingMode& m : found)
                addIfNew(modes, std::move(m));
            if (!modes.empty())
                result = RModeSearchResult::found;
        }
        // A singular operator's points: those whose rows could make it so.
        if (searchEndsRepair(result, search, couldGrow, "the operator of the equations", outcome))
            return outcome;
        const auto byReal = [](const RGrowingMode& a, const RGrowingMode& b) {
            return a.real < b.real;
        };
        const double scale = bound.ellipticity * bound.discEigenvalue;
        std::vector<RGrowingMode> tolerated;
        for (std::size_t k = modes.size(); k-- > 0;)
            if (!harmful(modes[k])) {
                tolerated.push_back(std::move(modes[k]));
                modes.erase(modes.begin() + static_cast<std::ptrdiff_t>(k));
            }
        if (modes.empty()) {
            const RGrowingMode& worst = *std::max_element(tolerated.begin(), tolerated.end(), byReal);
            outcome.modeTolerated = true;
            outcome.toleratedEigenvalue = worst.real;
            outcome.toleratedImaginary = worst.imaginary;
            outcome.toleratedText = modeText(worst, scale);
            for (int p = 0; p < np; ++p)
                for (int e = 0; e < n; ++e)
                    if (worst.amplitude[static_cast<std::size_t>(p) * n + e] == 1.0)
                        outcome.toleratedPoints.push_back(p);
            return outcome;
        }
        const RGrowingMode& worst = *std::max_element(modes.begin(), modes.end(), byReal);
        auto amplitude = [&](int p) {
            double a = 0;
            for (const RGrowingMode& m : modes)
                for (int e = 0; e < n; ++e)
                    a = std::max(a, m.amplitude[static_cast<std::size_t>(p) * n + e]);
            return a;
        };
        double top = 0;
        for (int p = 0; p < np; ++p)
            if (!replaced[static_cast<std::size_t>(p)] && couldGrow[static_cast<std::size_t>(p)])
                top = std::max(top, amplitude(p));
        std::vector<int> exact, carriers;
        const bool reportInstead =
            round >= kRepairRounds
            || std::fabs(worst.real - before) <= 0.05 * std::hypot(worst.real, worst.imaginary);
        before = worst.real;
        for (int p = 0; p < np && top > 0; ++p)
            if (!replaced[static_cast<std::size_t>(p)] && couldGrow[static_cast<std::size_t>(p)]
                && amplitude(p) >= kCarrierShare * top)
                carriers.push_back(p);
        for (int pass = 0; pass < 2 && !reportInstead && exact.empty(); ++pass)
            for (int p = 0; p < np && top > 0; ++p) {
                if (replaced[static_cast<std::size_t>(p)] || !mendable[static_cast<std::size_t>(p)])
                    continue;
                const double share = amplitude(p) / top;
                const bool first = round == 0 && !noPositiveStencil.empty()
                                   && noPositiveStencil[static_cast<std::size_t>(p)];
                const bool chosen =
                    pass == 0 ? first || share >= kCarrierShare : share >= kReachedShare;
                if (chosen && repair(p))
                    exact.push_back(p);
            }
        const std::string eigen = modeText(worst, scale);
        if (!exact.empty()) {
            logLine(" ! the operator of the equations has " + eigen + ": rows replaced at "
                    + std::to_string(exact.size()) + " points");
            logLine(" ! second derivatives exact for quadratics, their negative weights on "
                    "boundary points only, at points "
                    + pointList(exact));
            refresh(exact);
            continue;
        }
        if (carriers.empty())
            for (int p = 0; p < np; ++p)
                if (amplitude(p) == 1.0)
                    carriers.push_back(p);
        outcome.modeKept = true;
        outcome.modePoints = carriers;
        outcome.eigenvalue = worst.real;
        outcome.modeText = eigen;
        return outcome;
    }
}
