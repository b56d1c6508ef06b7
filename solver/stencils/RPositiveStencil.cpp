// The Laplacian of a widened stencil with the sign of the continuous operator: a negative weight
// at the point and non-negative weights at its neighbours, exact for every quadratic.
//
// Why the sign matters. A Laplacian row whose weight at its own point is not negative (a
// least-squares fit over two rings can give +17, a six-point formula over nearly collinear
// points +300) puts an eigenvalue with a positive real part into the assembled operator: a heat
// run then grows without bound, and a monotone nonlinear problem acquires further roots that
// Newton's method may find. With the sign kept (every neighbour weight non-negative, the point's
// weight their negated sum) the rows are diagonally dominant, no eigenvalue of the operator on
// the inner points has a positive real part, and the discrete problem keeps the maximum
// principle of the continuous one.
//
// The weights c_k >= 0 over the candidate neighbours with offsets (dx_k, dy_k) must reproduce
// the Laplacian of every quadratic:
//     sum c dx = 0, sum c dy = 0, sum c dx^2 = 2, sum c dy^2 = 2, sum c dx dy = 0,
// five equalities over non-negative unknowns: a linear program. Of its solutions the one that
// minimises sum c r^3 (r the distance) is taken: r^3 bounds the third-order terms that make the
// stencil's truncation error, so near points are preferred. A vertex of the program has at most
// five non-zero weights: the minimal positive stencils of meshfree finite differences. Whether
// one exists depends on how the candidates surround the point; one ring of a sound mesh
// usually has one, a ring of stretched triangles does not, and one ring more is taken until a
// stencil is found.
//
// Where none exists within the rings searched (a point beside a side that carries no division
// points has no neighbours on that side), weights of both signs are allowed: each candidate gets
// a second column for its negative part, and one more constraint keeps the point's weight, the
// sum P - N of the positive and negative parts, above kappa times the negative part N. The
// stencil is still exact for every quadratic and its weight at the point negative and dominant
// over the negative weights; of such stencils the program takes the one with the least
// sum |c| r^3.
#include "solver/stencils/RPositiveStencil.h"

#include "solver/stencils/RSmallDenseSolve.h"
#include "solver/stencils/RSmallLinearProgram.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Rows of the programs: the five moments, and for a stencil with negative weights one more
// that keeps its centre dominant over them.
constexpr int kMaxRows = 6;

// Relative miss of an equation of the program that a solution may have (satisfiesProgram).
constexpr double kProgramTolerance = 1e-10;

// The simplex iteration leaves the weights with its rounding; on a full basis they are solved
// again from the basis columns, so that the stencil is exact for quadratics to rounding. The
// values stay as they are where the new solution would not be a vertex (a negative entry);
// whether they can be used at all is satisfiesProgram's to say.
void refineVertex(int rows, int columns, const std::vector<double>& A, const double* b,
                  const std::vector<int>& basic, std::vector<double>& solution)
{
    if (static_cast<int>(basic.size()) != rows)
        return;
    double B[kMaxRows * kMaxRows] = {}, z[kMaxRows];
    for (int r = 0; r < rows; ++r)
        for (int j = 0; j < rows; ++j)
            B[r * rows + j] =
                A[static_cast<std::size_t>(r) * columns + basic[static_cast<std::size_t>(j)]];
    if (!solveSmallDense(rows, B, b, z))
        return;
    double largest = 0;
    for (int j = 0; j < rows; ++j)
        largest = std::max(largest, std::fabs(z[j]));
    for (int j = 0; j < rows; ++j) {
        if (std::fabs(z[j]) <= 1e-14 * largest)
            z[j] = 0; // a degenerate vertex: a weight that is zero up to rounding
        if (z[j] < 0)
            return;
    }
    for (int j = 0; j < rows; ++j)
        solution[static_cast<std::size_t>(basic[static_cast<std::size_t>(j)])] = z[j];
}

// Whether the non-negative `solution` satisfies A x = b to a relative tolerance far above the
// rounding of a sound vertex and far below the misses of a drifted one. Every equation is
// measured against the size of the whole product, sum |A_c| x_c with |A_c| the largest entry of
// column c, and the largest right-hand side: an equation whose own terms are all of rounding
// size (the xy moment of candidates on the axes) is then not taken for a miss.
bool satisfiesProgram(int rows, int columns, const std::vector<double>& A, const double* b,
                      const std::vector<double>& solution)
{
    double size = 0;
    for (int r = 0; r < rows; ++r)
        size = std::max(size, std::fabs(b[r]));
    for (int c = 0; c < columns; ++c) {
        double column = 0;
        for (int r = 0; r < rows; ++r)
            column = std::max(column, std::fabs(A[static_cast<std::size_t>(r) * columns + c]));
        size += column * solution[static_cast<std::size_t>(c)];
    }
    for (int r = 0; r < rows; ++r) {
        double sum = 0;
        for (int c = 0; c < columns; ++c)
            sum += A[static_cast<std::size_t>(r) * columns + c]
                   * solution[static_cast<std::size_t>(c)];
        if (!(std::fabs(sum - b[r]) <= kProgramTolerance * size))
            return false;
    }
    return true;
}

} // namespace

bool candidateSpreads(const double* x, const double* y, int p, const int* candidates, int m,
                      double& hx, double& hy)
{
    double sumX = 0, sumY = 0;
    for (int k = 0; k < m; ++k) {
        const double dx = x[candidates[k]] - x[p], dy = y[candidates[k]] - y[p];
        sumX += dx * dx;
        sumY += dy * dy;
    }
    hx = std::sqrt(sumX / m);
    hy = std::sqrt(sumY / m);
    return hx > 0 && hy > 0 && std::isfinite(hx * hy);
}

int positiveLaplacian(const double* x, const double* y, int p, const int* candidates, int m,
                      int* points, double* weights, bool allowNegative)
{
    if (m < 5)
        return 0;
    // Offsets scaled along x and y by the candidates' root-mean-square offsets hx and hy, so that
    // the program's entries are of order one whatever the mesh size and however stretched its
    // triangles are. Its unknowns are e = c hx hy; the rows for x^2 and y^2 then ask for
    // 2 hy / hx and 2 hx / hy.
    double hx, hy;
    if (!candidateSpreads(x, y, p, candidates, m, hx, hy))
        return 0;

    // Columns: the candidates' weights; where negative weights are allowed, their negative
    // parts (at the same cost) and the slack of the dominance row. The cost of a weight is its
    // cubed distance, in units of the mean spread.
    const int rows = allowNegative ? 6 : 5;
    const int columns = allowNegative ? 2 * m + 1 : m;
    std::vector<double> A(static_cast<std::size_t>(rows) * columns, 0.0),
        cost(static_cast<std::size_t>(columns), 0.0);
    auto at = [&](int r, int c) -> double& {
        return A[static_cast<std::size_t>(r) * columns + c];
    };
    const double h2 = hx * hy;
    for (int k = 0; k < m; ++k) {
        const double dx = x[candidates[k]] - x[p], dy = y[candidates[k]] - y[p];
        const double sx = dx / hx, sy = dy / hy;
        const double moment[5] = {sx, sy, sx * sx, sy * sy, sx * sy};
        const double r2 = (dx * dx + dy * dy) / h2;
        for (int r = 0; r < 5; ++r)
            at(r, k) = moment[r];
        cost[static_cast<std::size_t>(k)] = r2 * std::sqrt(r2);
        if (allowNegative) {
            for (int r = 0; r < 5; ++r)
                at(r, m + k) = -moment[r];
            cost[static_cast<std::size_t>(m + k)] = r2 * std::sqrt(r2);
        }
    }
    const double b[kMaxRows] = {0, 0, 2 * hy / hx, 2 * hx / hy, 0, 0};
    // A result is used only where it satisfies the program's equations. On nearly degenerate
    // programs (a point beside a side of one or two pieces) the double iteration can pivot on
    // an entry that is little more than its rounding; its tableau then drifts from its basis and
    // the weights it returns miss the moments by as much as the moments themselves. Such a
    // program is solved again in quadruple precision; where that finds no valid stencil either,
    // these candidates give none.
    RSmallLinearProgram program;
    std::vector<double> solution;
    std::vector<int> basic;
    auto solveValid = [&] {
        if (!program.solve(rows, columns, A.data(), b, cost.data(), solution, basic))
            return false; // not solved again: every ring without a stencil would pay for it
        refineVertex(rows, columns, A, b, basic, solution);
        if (satisfiesProgram(rows, columns, A, b, solution))
            return true;
        if (!program.solve(rows, columns, A.data(), b, cost.data(), solution, basic,
                           RSmallLinearProgram::Precision::Quadruple))
            return false;
        refineVertex(rows, columns, A, b, basic, solution);
        return satisfiesProgram(rows, columns, A, b, solution);
    };
    bool found = false;
    if (!allowNegative) {
        found = solveValid();
    } else {
        // The point's weight, the sum P - N of the positive and negative parts, must exceed
        // kappa N: P - (1 + kappa) N - slack = 0. The least negative stencils of the meshes
        // that have none without negative weights keep N below a quarter of the centre; a
        // weaker bound is tried where that is not possible.
        at(5, columns - 1) = -1;
        for (const double kappa : {4.0, 1.0, 0.25}) {
            for (int k = 0; k < m; ++k) {
                at(5, k) = 1;
                at(5, m + k) = -(1 + kappa);
            }
            found = solveValid();
            if (found)
                break;
        }
    }
    if (!found)
        return 0;

    // A candidate may come back with both its positive and its negative part: its weight is
    // their difference.
    int count = 0;
    for (int c : basic) {
        const double v = solution[static_cast<std::size_t>(c)];
        if (c >= 2 * m || !(v > 0))
            continue;
        const int q = candidates[c % m];
        const double weight = (c < m ? v : -v) / h2;
        const int j = static_cast<int>(std::find(points, points + count, q) - points);
        if (j < count) {
            weights[j] += weight;
        } else {
            points[count] = q;
            weights[count] = weight;
            ++count;
        }
    }
    return count;
}
