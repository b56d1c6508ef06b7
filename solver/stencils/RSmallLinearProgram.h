#pragma once
// A dense two-phase simplex method for the small linear programs of the stencil construction:
// a handful of equality constraints over at most a few hundred non-negative unknowns.

#include <vector>

class RSmallLinearProgram {
public:
    // The arithmetic of the iteration. Double is what the programs are solved in; a program
    // whose double result does not satisfy its equations (its tableau drifted from its basis on
    // a nearly degenerate program) is solved again in quadruple precision, at about fifty times
    // the cost.
    enum class Precision { Double, Quadruple };

    // Minimises cost . x subject to A x = b and x >= 0, A given row-major with `rows` rows and
    // `cols` columns. Returns false when no such x exists, when an entry of A, b or cost is not
    // finite, or when the method met its iteration bound. On success x holds the optimal vertex
    // and basicColumns the columns of A that form its basis (fewer than `rows` where a
    // constraint is redundant).
    bool solve(int rows, int cols, const double* A, const double* b, const double* cost,
               std::vector<double>& x, std::vector<int>& basicColumns,
               Precision precision = Precision::Double);
};
