#pragma once
// Laplacian rows that cannot make the operator on the inner points grow, for the growing-mode
// repair (solver/stencils/RDominantLaplacian.cpp says why and how).

// Laplacian of inner point p over the candidates (at most kMaxLaplacianCandidates): exact for
// every quadratic, negative weights on boundary points only, their sum a share of the
// centre's magnitude and the centre dominant over them. Returns the number of points (into
// points and weights, at most 7; the centre's weight is minus their sum), 0 when none exists.
int dominantLaplacian(const double* x, const double* y, const double* nx, const double* ny, int p,
                      const int* candidates, int m, int* points, double* weights);
