#pragma once
// Widened stencils of a plane mesh, for the inner points whose six-point stencil cannot carry
// the second derivatives (solver/stencils/RStencilFit.cpp says why and how).

#include "solver/stencils/RPlaneMesh.h"
#include "solver/stencils/RStencilArrays.h"

#include <vector>

// Most points of a widened stencil (the point itself included) over rings 1 and 2, and over up
// to kWideLevels rings where the nearer ones lie too close to one line.
constexpr int kWideStencil = 20;
constexpr int kMaxWideStencil = 64;
constexpr int kWideLevels = 6;
// Most candidates of a positive Laplacian (the point's nearest within kWideLevels rings).
constexpr int kMaxLaplacianCandidates = 128;

// True when an inner point's stencil (count points, the point first, with its two
// second-derivative weight sets) cannot carry second derivatives: it is not a six-point
// stencil, its Laplacian weight at the point is not negative and larger in magnitude than
// every other weight of the stencil, or its Laplacian weights cancel more than ten times over.
bool stencilNeedsWidening(const double* x, const double* y, int count, const int* points,
                          const double* wxx, const double* wyy);
// Widened stencil of point p: p and its two nearest rings of neighbours (at most kWideStencil
// points, p first, into `points`; more rings and up to kMaxWideStencil points where these do
// not determine a quadratic), with the five weight sets of the weighted least-squares quadratic
// fit over them, exact for every quadratic. Returns the number of points, or 0 when no such
// neighbourhood determines a quadratic.
int fitStencil(int np, const double* x, const double* y, const int* neighbourCounts,
               const int* neighbourOffsets, const int* neighbourList, int p, int* points,
               double* W1, double* W2, double* W3, double* W4, double* W5);
// positiveLaplacian (solver/stencils/RPositiveStencil.h) over p's first ring, then over one
// ring more at a time until a stencil exists, up to kWideLevels rings and
// kMaxLaplacianCandidates points; 0 when none does. With allowNegative, the least negative
// stencil over all kWideLevels rings.
int positiveLaplacianOverRings(int np, const double* x, const double* y,
                               const int* neighbourCounts, const int* neighbourOffsets,
                               const int* neighbourList, int p, int* points, double* weights,
                               bool allowNegative = false);

// What widenStencils made besides the stencils.
struct RWideningOutcome {
    // The largest stencil made, 0 when none was widened.
    int widest = 0;
    // Per point: 1 for an inner point whose stencil has no second derivatives and that no fit
    // could widen (too few points around it for a quadratic); empty when there is none.
    std::vector<unsigned char> secondDerivativeMissing;
    // Per point: 1 for an inner point whose widened stencil has no positive Laplacian within
    // the rings searched; empty when there is none.
    std::vector<unsigned char> noPositiveStencil;
};

// Replaces the stencils and weights of the inner points whose stencils need widening by fitted
// ones whose Laplacian is the point's positive one, appended behind the six slots per point.
RWideningOutcome widenStencils(const RPlaneMesh& mesh, RStencilArrays& stencils);
