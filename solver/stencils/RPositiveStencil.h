#pragma once
// The Laplacian of a widened stencil with the sign of the continuous operator
// (solver/stencils/RPositiveStencil.cpp says why and how).

// Positive Laplacian of point p over the candidate points candidates[0 .. m-1]: at most five
// of them with weights > 0 (into `points` and `weights`; the point's own weight is minus
// their sum), exact for every quadratic, with the least sum of weight times cubed distance.
// Returns the number of points, 0 when no such stencil exists over these candidates.
// With allowNegative the weights may be negative: the exact stencil with the least negative
// second moment, for points around which no positive one exists.
int positiveLaplacian(const double* x, const double* y, int p, const int* candidates, int m,
                      int* points, double* weights, bool allowNegative = false);
// The root-mean-square offsets hx and hy of the m candidates from point p along x and y, by
// which the Laplacian programs scale their offsets. False where either is 0 or their product
// is not finite: the candidates then give no stencil.
bool candidateSpreads(const double* x, const double* y, int p, const int* candidates, int m,
                      double& hx, double& hy);
