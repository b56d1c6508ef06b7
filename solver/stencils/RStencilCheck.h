#pragma once
// Exactness of the rows of a plane stencil: each weight set exists to give its derivative
// exactly for every polynomial of degree 2, and its moments over the stencil's offsets say
// whether it does. A sound row meets them to rounding; a row that misses them gives a wrong
// answer with no sign of it in the run.

#include "solver/stencils/RPlaneMesh.h"

#include <array>
#include <cstddef>
#include <vector>

// The weight sets of a stencil, and the Laplacian (the sum of the two second-derivative sets).
enum RWeightSet : int {
    weightSetDx = 0,
    weightSetDy = 1,
    weightSetDxx = 2,
    weightSetDyy = 3,
    weightSetDxy = 4,
    weightSetLaplacian = 5,
};

// One row that misses its moments: the point (0-based), the weight set and its error.
struct RInexactRow {
    int point;
    RWeightSet weightSet;
    double error;
};

// Largest relative moment error a row may have and still count as exact. The rows of sound
// stencils miss their moments by rounding (below 1e-12 on every mesh measured); the wrong rows
// of the small linear program missed them by 1e-4 and more.
constexpr double kStencilRowTolerance = 1e-8;

// The largest relative error of the six moment conditions (1, x, y, x^2, xy, y^2 about the
// stencil's first point) of the weight row `w` of set `set` over the `count` stencil points;
// for weightSetLaplacian the row is w + w2 (else w2 is not read). Each condition's error is
// taken relative to the size of the row's terms of its degree (the sum of |w| r^degree, r the
// distance from the point): the size its rounding has. A weight
// or coordinate that is not finite gives infinity.
double stencilRowError(const double* x, const double* y, int count, const int* points,
                       RWeightSet set, const double* w, const double* w2 = nullptr);

// The rows of a plane mesh's stencils (as RStencilArrays keeps them, read through their data)
// that are meant to be exact for every quadratic and miss their moments by more than
// kStencilRowTolerance: every weight set and the Laplacian of each inner point that has second
// derivatives (secondDerivativeMissing: one entry per point, or empty when every inner point
// has them).
std::vector<RInexactRow>
inexactStencilRowsOf(const RPlaneMesh& mesh, const int* stencilCounts,
                     const std::size_t* stencilStart, const int* stencilPoints,
                     const std::array<const double*, 5>& weights,
                     const std::vector<unsigned char>& secondDerivativeMissing);
