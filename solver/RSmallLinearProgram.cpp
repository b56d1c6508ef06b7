// Dense simplex method, two phases, Bland's rule. The programs of the stencil construction are
// highly degenerate (three of their five right-hand sides are 0), and Bland's rule is the
// simple way to be sure the iteration never cycles; at their size its extra pivots cost
// nothing that shows.
#include "solver/RSmallLinearProgram.h"

#include <algorithm>
#include <cmath>

namespace {

// Entries below this are taken as zero in the pivot column; the programs are scaled so that
// their entries are of order one.
constexpr double kPivotTolerance = 1e-11;
// A reduced cost above -kCostTolerance does not improve the objective.
constexpr double kCostTolerance = 1e-12;

} // namespace

bool RSmallLinearProgram::solve(int rows, int cols, const double* A, const double* b,
                                const double* cost, std::vector<double>& x,
                                std::vector<int>& basicColumns)
{
    // A number that is not finite would pass every comparison below (a NaN right-hand side
    // reads as feasible): such a program has no solution here.
    const auto finite = [](const double* v, std::size_t count) {
        return std::all_of(v, v + count, [](double d) { return std::isfinite(d); });
    };
    if (rows < 0 || cols < 0 || !finite(A, std::size_t(rows) * std::size_t(cols))
        || !finite(b, std::size_t(rows)) || !finite(cost, std::size_t(cols)))
        return false;
    rows_ = rows;
    cols_ = cols;
    width_ = cols + rows + 1;
    tableau_.assign(static_cast<std::size_t>(rows) * width_, 0.0);
    basis_.resize(static_cast<std::size_t>(rows));
    double scaleB = 1;
    for (int r = 0; r < rows; ++r) {
        // Rows with a negative right-hand side are negated, so that the artificial start is
        // feasible.
        const double sign = b[r] < 0 ? -1.0 : 1.0;
        for (int c = 0; c < cols; ++c)
            at(r, c) = sign * A[static_cast<std::size_t>(r) * cols + c];
        at(r, cols + r) = 1;
        at(r, width_ - 1) = sign * b[r];
        basis_[static_cast<std::size_t>(r)] = cols + r;
        scaleB += std::fabs(b[r]);
    }

    // Phase 1: the sum of the artificial variables is minimised.
    std::vector<double> phaseCost(static_cast<std::size_t>(cols + rows), 0.0);
    std::fill(phaseCost.begin() + cols, phaseCost.end(), 1.0);
    if (!iterate(phaseCost, cols + rows))
        return false;
    double infeasibility = 0;
    for (int r = 0; r < rows; ++r)
        if (basis_[static_cast<std::size_t>(r)] >= cols)
            infeasibility += std::fabs(at(r, width_ - 1));
    if (infeasibility > 1e-9 * scaleB)
        return false;
    // Artificial variables left in the basis at zero are pivoted out where a column of A can
    // take their place; where none can, their constraint is redundant and they stay at zero.
    for (int r = 0; r < rows; ++r) {
        if (basis_[static_cast<std::size_t>(r)] < cols)
            continue;
        int best = -1;
        for (int c = 0; c < cols; ++c)
            if (std::fabs(at(r, c)) > kPivotTolerance
                && (best < 0 || std::fabs(at(r, c)) > std::fabs(at(r, best))))
                best = c;
        if (best >= 0)
            pivot(r, best);
    }

    // Phase 2: the given costs; artificial columns never enter again.
    std::copy(cost, cost + cols, phaseCost.begin());
    std::fill(phaseCost.begin() + cols, phaseCost.end(), 0.0);
    if (!iterate(phaseCost, cols))
        return false;

    x.assign(static_cast<std::size_t>(cols), 0.0);
    basicColumns.clear();
    for (int r = 0; r < rows; ++r) {
        const int c = basis_[static_cast<std::size_t>(r)];
        if (c < cols) {
            x[static_cast<std::size_t>(c)] = std::max(at(r, width_ - 1), 0.0);
            basicColumns.push_back(c);
        }
    }
    return true;
}

bool RSmallLinearProgram::iterate(const std::vector<double>& cost, int enterLimit)
{
    // Bland's rule ends after finitely many pivots; the bound only guards against rounding
    // that would let a pivot undo an earlier one.
    const int maxPivots = 50 * (cols_ + rows_) + 100;
    reduced_.resize(static_cast<std::size_t>(cols_ + rows_));
    for (int k = 0; k < maxPivots; ++k) {
        int enter = -1;
        for (int c = 0; c < enterLimit && enter < 0; ++c) {
            if (std::find(basis_.begin(), basis_.end(), c) != basis_.end())
                continue;
            double d = cost[static_cast<std::size_t>(c)];
            for (int r = 0; r < rows_; ++r)
                d -= cost[static_cast<std::size_t>(basis_[static_cast<std::size_t>(r)])] * at(r, c);
            if (d < -kCostTolerance)
                enter = c;
        }
        if (enter < 0)
            return true;
        int leave = -1;
        double bestRatio = 0;
        for (int r = 0; r < rows_; ++r) {
            const double a = at(r, enter);
            if (!(a > kPivotTolerance))
                continue;
            const double ratio = at(r, width_ - 1) / a;
            if (leave < 0 || ratio < bestRatio - 1e-15 * std::fabs(bestRatio)
                || (ratio <= bestRatio + 1e-15 * std::fabs(bestRatio)
                    && basis_[static_cast<std::size_t>(r)]
                           < basis_[static_cast<std::size_t>(leave)])) {
                leave = r;
                bestRatio = ratio;
            }
        }
        if (leave < 0)
            return false; // unbounded: not a program of ours
        pivot(leave, enter);
    }
    return false;
}

void RSmallLinearProgram::pivot(int row, int column)
{
    const double p = at(row, column);
    for (int c = 0; c < width_; ++c)
        at(row, c) /= p;
    at(row, column) = 1;
    for (int r = 0; r < rows_; ++r) {
        if (r == row)
            continue;
        const double f = at(r, column);
        if (f == 0)
            continue;
        for (int c = 0; c < width_; ++c)
            at(r, c) -= f * at(row, c);
        at(r, column) = 0;
    }
    basis_[static_cast<std::size_t>(row)] = column;
}
