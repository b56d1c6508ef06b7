#pragma once
// A dense two-phase simplex method for the small linear programs of the stencil construction:
// a handful of equality constraints over at most a few hundred non-negative unknowns.

#include <vector>

class RSmallLinearProgram {
public:
    // Minimises cost . x subject to A x = b and x >= 0, A given row-major with `rows` rows and
    // `cols` columns. Returns false when no such x exists, when an entry of A, b or cost is not
    // finite, or when the method met its iteration bound. On success x holds the optimal vertex
    // and basicColumns the columns of A that form its basis (fewer than `rows` where a
    // constraint is redundant).
    bool solve(int rows, int cols, const double* A, const double* b, const double* cost,
               std::vector<double>& x, std::vector<int>& basicColumns);

private:
    double& at(int r, int c) { return tableau_[static_cast<std::size_t>(r) * width_ + c]; }
    // Runs the simplex iteration on the current tableau with the costs of every column
    // (artificial ones included); columns at or above `enterLimit` never enter. False when the
    // iteration bound is met.
    bool iterate(const std::vector<double>& cost, int enterLimit);
    void pivot(int row, int column);

    int rows_ = 0, cols_ = 0, width_ = 0;
    std::vector<double> tableau_; // rows x (cols + rows + 1): A, the artificial columns, b
    std::vector<int> basis_;
    std::vector<double> reduced_;
};
