// Dense simplex method, two phases, Bland's rule. The programs of the stencil construction are
// highly degenerate (three of their five right-hand sides are 0), and Bland's rule is the
// simple way to be sure the iteration never cycles; at their size its extra pivots cost
// nothing that shows.
#include "solver/stencils/RSmallLinearProgram.h"

#include <algorithm>
#include <cmath>

namespace {

// The tolerances of one arithmetic. In double: entries below the pivot tolerance are taken as
// zero in the pivot column (the programs are scaled so that their entries are of order one), a
// reduced cost above -cost does not improve the objective, and a remaining sum of artificial
// variables above `infeasible` times the right-hand side's size means there is no solution.
// In quadruple precision the rounding of an iteration stays some twenty digits further down;
// so do its tolerances, so that a small pivot that is a true value and not rounding is taken.
template <typename Real>
struct Tolerances;
template <>
struct Tolerances<double> {
    static constexpr double pivot = 1e-11, cost = 1e-12, infeasible = 1e-9, tie = 1e-15;
};
template <>
struct Tolerances<__float128> {
    static constexpr double pivot = 1e-24, cost = 1e-26, infeasible = 1e-22, tie = 1e-30;
};

template <typename Real>
Real magnitude(Real v)
{
    return v < 0 ? -v : v;
}

template <typename Real>
class Tableau {
public:
    using Tol = Tolerances<Real>;

    bool solve(int rows, int cols, const double* A, const double* b, const double* cost,
               std::vector<double>& x, std::vector<int>& basicColumns)
    {
        rows_ = rows;
        cols_ = cols;
        width_ = cols + rows + 1;
        tableau_.assign(static_cast<std::size_t>(rows) * width_, Real(0));
        basis_.resize(static_cast<std::size_t>(rows));
        Real scaleB = 1;
        for (int r = 0; r < rows; ++r) {
            // Rows with a negative right-hand side are negated, so that the artificial start
            // is feasible.
            const Real sign = b[r] < 0 ? -1 : 1;
            for (int c = 0; c < cols; ++c)
                at(r, c) = sign * Real(A[static_cast<std::size_t>(r) * cols + c]);
            at(r, cols + r) = 1;
            at(r, width_ - 1) = sign * Real(b[r]);
            basis_[static_cast<std::size_t>(r)] = cols + r;
            scaleB += magnitude(Real(b[r]));
        }

        // Phase 1: the sum of the artificial variables is minimised.
        std::vector<Real> phaseCost(static_cast<std::size_t>(cols + rows), Real(0));
        std::fill(phaseCost.begin() + cols, phaseCost.end(), Real(1));
        if (!iterate(phaseCost, cols + rows))
            return false;
        Real infeasibility = 0;
        for (int r = 0; r < rows; ++r)
            if (basis_[static_cast<std::size_t>(r)] >= cols)
                infeasibility += magnitude(at(r, width_ - 1));
        if (infeasibility > Real(Tol::infeasible) * scaleB)
            return false;
        // Artificial variables left in the basis at zero are pivoted out where a column of A
        // can take their place; where none can, their constraint is redundant and they stay at
        // zero.
        for (int r = 0; r < rows; ++r) {
            if (basis_[static_cast<std::size_t>(r)] < cols)
                continue;
            int best = -1;
            for (int c = 0; c < cols; ++c)
                if (magnitude(at(r, c)) > Real(Tol::pivot)
                    && (best < 0 || magnitude(at(r, c)) > magnitude(at(r, best))))
                    best = c;
            if (best >= 0)
                pivot(r, best);
        }

        // Phase 2: the given costs; artificial columns never enter again.
        for (int c = 0; c < cols; ++c)
            phaseCost[static_cast<std::size_t>(c)] = Real(cost[c]);
        std::fill(phaseCost.begin() + cols, phaseCost.end(), Real(0));
        if (!iterate(phaseCost, cols))
            return false;

        x.assign(static_cast<std::size_t>(cols), 0.0);
        basicColumns.clear();
        for (int r = 0; r < rows; ++r) {
            const int c = basis_[static_cast<std::size_t>(r)];
            if (c < cols) {
                const Real v = at(r, width_ - 1);
                x[static_cast<std::size_t>(c)] = v < 0 ? 0.0 : static_cast<double>(v);
                basicColumns.push_back(c);
            }
        }
        return true;
    }

private:
    Real& at(int r, int c) { return tableau_[static_cast<std::size_t>(r) * width_ + c]; }

    // Runs the simplex iteration on the current tableau with the costs of every column
    // (artificial ones included); columns at or above `enterLimit` never enter. False when the
    // iteration bound is met.
    bool iterate(const std::vector<Real>& cost, int enterLimit)
    {
        // Bland's rule ends after finitely many pivots; the bound only guards against rounding
        // that would let a pivot undo an earlier one.
        const int maxPivots = 50 * (cols_ + rows_) + 100;
        for (int k = 0; k < maxPivots; ++k) {
            int enter = -1;
            for (int c = 0; c < enterLimit && enter < 0; ++c) {
                if (std::find(basis_.begin(), basis_.end(), c) != basis_.end())
                    continue;
                Real d = cost[static_cast<std::size_t>(c)];
                for (int r = 0; r < rows_; ++r)
                    d -= cost[static_cast<std::size_t>(basis_[static_cast<std::size_t>(r)])]
                         * at(r, c);
                if (d < -Real(Tol::cost))
                    enter = c;
            }
            if (enter < 0)
                return true;
            int leave = -1;
            Real bestRatio = 0;
            const Real tie = Tol::tie;
            for (int r = 0; r < rows_; ++r) {
                const Real a = at(r, enter);
                if (!(a > Real(Tol::pivot)))
                    continue;
                const Real ratio = at(r, width_ - 1) / a;
                if (leave < 0 || ratio < bestRatio - tie * magnitude(bestRatio)
                    || (ratio <= bestRatio + tie * magnitude(bestRatio)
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

    void pivot(int row, int column)
    {
        const Real p = at(row, column);
        for (int c = 0; c < width_; ++c)
            at(row, c) /= p;
        at(row, column) = 1;
        for (int r = 0; r < rows_; ++r) {
            if (r == row)
                continue;
            const Real f = at(r, column);
            if (f == 0)
                continue;
            for (int c = 0; c < width_; ++c)
                at(r, c) -= f * at(row, c);
            at(r, column) = 0;
        }
        basis_[static_cast<std::size_t>(row)] = column;
    }

    int rows_ = 0, cols_ = 0, width_ = 0;
    std::vector<Real> tableau_; // rows x (cols + rows + 1): A, the artificial columns, b
    std::vector<int> basis_;
};

} // namespace

bool RSmallLinearProgram::solve(int rows, int cols, const double* A, const double* b,
                                const double* cost, std::vector<double>& x,
                                std::vector<int>& basicColumns, Precision precision)
{
    // A number that is not finite would pass every comparison below (a NaN right-hand side
    // reads as feasible): such a program has no solution here.
    const auto finite = [](const double* v, std::size_t count) {
        return std::all_of(v, v + count, [](double d) { return std::isfinite(d); });
    };
    if (rows < 0 || cols < 0 || !finite(A, std::size_t(rows) * std::size_t(cols))
        || !finite(b, std::size_t(rows)) || !finite(cost, std::size_t(cols)))
        return false;
    if (precision == Precision::Quadruple)
        return Tableau<__float128>().solve(rows, cols, A, b, cost, x, basicColumns);
    return Tableau<double>().solve(rows, cols, A, b, cost, x, basicColumns);
}
