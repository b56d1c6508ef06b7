#pragma once
// The difference operators of a run's grid: the stencil of every point and its weights for the
// two first, the two second and the mixed derivative, and the upwind gradient. The engine
// (RRazava) takes them over as its own operators.

struct RDifferenceOperators {
    // A single point: the stencil of the point alone, every weight 1.
    static void dcoef0(int* stencilCounts, int* stencilPoints, double* W1, double* W2,
                       double* W3, double* W4, double* W5);
    // One-dimensional grid: s the coordinate along the grid; wa..wd receive the first-derivative,
    // second-derivative and the two one-sided sets.
    static void dcoef1(int np, const double* s, const int* neighbourCounts,
                       const int* neighbourOffsets, const int* neighbourList, int* stencilCounts,
                       int* stencilPoints, double* wa, double* wb, double* wc, double* wd);
    // Two-dimensional mesh.
    static void dcoef(int np, const double* x, const double* y, const int* neighbourCounts,
                      const int* neighbourOffsets, const int* neighbourList, const double* nx,
                      const double* ny, int* stencilCounts, int* stencilPoints, double* W1,
                      double* W2, double* W3, double* W4, double* W5);
    // Stencil of one point of a two-dimensional mesh (0-based point indices, point first).
    static void seljnt(const int* neighbourCounts, const int* neighbourOffsets,
                       const int* neighbourList, const double* x, const double* y, int np, int p,
                       int& count, int* points, const double* nx, const double* ny,
                       double& measure);
    // Weights from a stencil of 3, 5 or 6 points; other sizes give zero weights. Returns the
    // number of points used.
    static int caldif(const double* x, const double* y, int count, const int* stencil,
                      double* W1, double* W2, double* W3, double* W4, double* W5);
    // Contour-integral gradient over a closed ring polygon (stencil in ring order).
    static void caldif_bnd(const double* x, const double* y, int count, const int* stencil,
                           double* W1, double* W2);
    // Conditioning measure of five offsets: |det M| / (dx1^2 + dy1^2)^4.
    static double det(const double* dx, const double* dy);
    // Ring-graph distance of every point from p, up to `levels` rings; others get np + 1.
    static void getdis(const int* neighbourCounts, const int* neighbourOffsets,
                       const int* neighbourList, int np, int p, int levels, int* level);
    // Upwind sector of a ring (1-based point numbers as in neighbourList, the point first);
    // 1 found (the sector is ring[sector], ring[sector + 1]), 0 not found.
    static int getupw(int ringCount, const int* ring, const double* x, const double* y,
                      double vx, double vy, int& sector);
    // Upwind gradient of variable k (1-based) at point p for the velocity (vx, vy), over p's
    // ring (1-based point numbers, p first).
    static void upwind(const double* values, int n, int ringCount, const int* ring,
                       const double* x, const double* y, int unused, int k, double vx, double vy,
                       int p, double nx, double ny, double& dudx, double& dudy);
};
