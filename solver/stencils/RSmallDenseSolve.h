#pragma once
// The small dense systems of the stencil construction: a linear program's basis solved again
// for weights exact to the last digits.

// Largest system solveSmallDense takes.
constexpr int kSmallDenseMax = 7;

// Solves the k x k system B z = rhs (k <= kSmallDenseMax, B row-major) by elimination with
// partial pivoting, then once more for the residual, whose solution corrects z: the weights
// come out exact to the last digits. False when the matrix is singular (z is then not to be
// used).
bool solveSmallDense(int k, const double* B, const double* rhs, double* z);
