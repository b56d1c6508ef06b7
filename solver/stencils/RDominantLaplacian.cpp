// Laplacian rows that cannot make the operator on the inner points grow, for the points whose
// widened stencil has no positive Laplacian (solver/stencils/RModeRepair.cpp uses them).
//
// Why. Beside a side without division points the exact Laplacian of a point needs negative
// weights, and where those fall on inner points the assembled operator can have an eigenvalue
// with a positive real part, although every row's centre dominates its negative weights.
// A boundary point's value is given, though: a weight there never enters the operator on the
// inner points, whatever its sign. So the row is made exact for every quadratic with its
// negative weights on boundary points only, and with the boundary weights adding up to at
// least tau times the centre's magnitude. The row's weights on inner points are then
// non-negative and add up to no more than (1 - tau) times its centre: its Gershgorin disc lies
// in the left half-plane, and an operator all of whose such rows have that property has no
// growing mode. As with the widened stencils, the centre must also dominate the negative
// weights (kappa), or a row could balance large boundary weights against each other and leave
// its own point out.
//
// Where no such row exists, a positive row exact for linear functions only stands in: the mean
// value weights of the point's ring (Floater's coordinates), which are positive around every
// inner point of a triangulation and reproduce linear functions; they are scaled so that the
// row is also exact for x^2 + y^2. It gives up exactness for x^2 - y^2 and xy, which is why it
// comes last.
#include "solver/stencils/RDominantLaplacian.h"

#include "solver/stencils/RPlaneMesh.h"
#include "solver/stencils/RPositiveStencil.h"
#include "solver/stencils/RSmallDenseSolve.h"
#include "solver/stencils/RSmallLinearProgram.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr int kRows = 7;

// Whether the row (weights w at `points`, the centre's weight minus their sum) reproduces the
// Laplacian of every quadratic to a relative 1e-9 of its weights' sizes.
bool reproducesQuadratics(const double* x, const double* y, int p, int count, const int* points,
                          const double* w)
{
    double m[5] = {}, scale[5] = {};
    for (int k = 0; k < count; ++k) {
        const double dx = x[points[k]] - x[p], dy = y[points[k]] - y[p];
        const double moment[5] = {dx, dy, dx * dx, dy * dy, dx * dy};
        for (int r = 0; r < 5; ++r) {
            m[r] += w[k] * moment[r];
            scale[r] += std::fabs(w[k] * moment[r]);
        }
    }
    const double want[5] = {0, 0, 2, 2, 0};
    for (int r = 0; r < 5; ++r)
        if (!(std::fabs(m[r] - want[r]) <= 1e-9 * std::max(scale[r], 2.0)))
            return false;
    return true;
}

} // namespace

int dominantLaplacian(const double* x, const double* y, const double* nx, const double* ny, int p,
                      const int* candidates, int m, int* points, double* weights)
{
    if (m < 5)
        return 0;
    // Offsets scaled by the candidates' spreads as in positiveLaplacian; the unknowns are
    // e = c hx hy.
    double hx, hy;
    if (!candidateSpreads(x, y, p, candidates, m, hx, hy))
        return 0;
    const double h2 = hx * hy;

    // Columns: every candidate's positive part, then the negative parts of the boundary
    // candidates, then the slacks of the two inequalities.
    std::vector<int> candidateOf, signOf;
    for (int k = 0; k < m; ++k) {
        candidateOf.push_back(k);
        signOf.push_back(1);
    }
    for (int k = 0; k < m; ++k)
        if (hasBoundaryNormal(nx[candidates[k]], ny[candidates[k]])) {
            candidateOf.push_back(k);
            signOf.push_back(-1);
        }
    const int weightColumns = static_cast<int>(candidateOf.size());
    const int columns = weightColumns + 2;
    std::vector<double> A(static_cast<std::size_t>(kRows) * columns, 0.0),
        cost(static_cast<std::size_t>(columns), 0.0);
    auto at = [&](int r, int c) -> double& {
        return A[static_cast<std::size_t>(r) * columns + c];
    };
    for (int c = 0; c < weightColumns; ++c) {
        const int q = candidates[candidateOf[static_cast<std::size_t>(c)]];
        const double dx = x[q] - x[p], dy = y[q] - y[p];
        const double sx = dx / hx, sy = dy / hy;
        const double moment[5] = {sx, sy, sx * sx, sy * sy, sx * sy};
        const int sign = signOf[static_cast<std::size_t>(c)];
        for (int r = 0; r < 5; ++r)
            at(r, c) = sign * moment[r];
        const double r2 = (dx * dx + dy * dy) / h2;
        cost[static_cast<std::size_t>(c)] = r2 * std::sqrt(r2);
    }
    at(5, weightColumns) = -1;
    at(6, weightColumns + 1) = -1;
    const double b[kRows] = {0, 0, 2 * hy / hx, 2 * hx / hy, 0, 0, 0};

    RSmallLinearProgram program;
    std::vector<double> solution;
    std::vector<int> basic;
    // The strictest row first: the centre well above its negative weights, the boundary well
    // above nothing.
    for (const double kappa : {4.0, 1.0, 0.25})
        for (const double tau : {0.25, 0.1, 0.01, 0.0}) {
            for (int c = 0; c < weightColumns; ++c) {
                const int q = candidates[candidateOf[static_cast<std::size_t>(c)]];
                const int sign = signOf[static_cast<std::size_t>(c)];
                // (1 - tau) * (boundary sum) - tau * (inner sum) - slack = 0
                at(5, c) = hasBoundaryNormal(nx[q], ny[q]) ? sign * (1 - tau) : -tau;
                // (positive parts) - (1 + kappa) * (negative parts) - slack = 0
                at(6, c) = sign > 0 ? 1.0 : -(1 + kappa);
            }
            if (!program.solve(kRows, columns, A.data(), b, cost.data(), solution, basic))
                continue;
            // The simplex leaves its rounding in the weights: they are solved again from the
            // basis columns, and the row is used only when it is exact and keeps its signs.
            double z[kRows] = {};
            const int k = static_cast<int>(basic.size());
            if (k == kRows) {
                double B[kRows * kRows];
                for (int r = 0; r < kRows; ++r)
                    for (int j = 0; j < kRows; ++j)
                        B[r * kRows + j] = at(r, basic[static_cast<std::size_t>(j)]);
                if (!solveSmallDense(kRows, B, b, z))
                    continue;
            } else {
                for (int j = 0; j < k; ++j)
                    z[j] = solution[static_cast<std::size_t>(basic[static_cast<std::size_t>(j)])];
            }
            double largest = 0;
            for (int j = 0; j < k; ++j)
                largest = std::max(largest, std::fabs(z[j]));
            bool signsKept = true;
            for (int j = 0; j < k; ++j) {
                if (std::fabs(z[j]) <= 1e-14 * largest)
                    z[j] = 0;
                signsKept = signsKept && z[j] >= 0;
            }
            if (!signsKept)
                continue;
            // Weights per point (a boundary point's two parts added).
            int count = 0;
            for (int j = 0; j < k; ++j) {
                const int c = basic[static_cast<std::size_t>(j)];
                if (c >= weightColumns || z[j] == 0)
                    continue;
                const int q = candidates[candidateOf[static_cast<std::size_t>(c)]];
                const double w = signOf[static_cast<std::size_t>(c)] * z[j] / h2;
                int slot = 0;
                while (slot < count && points[slot] != q)
                    ++slot;
                if (slot == count) {
                    points[count] = q;
                    weights[count++] = 0;
                }
                weights[slot] += w;
            }
            if (count > 0 && reproducesQuadratics(x, y, p, count, points, weights))
                return count;
        }
    return 0;
}
