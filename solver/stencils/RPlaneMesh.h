#pragma once
// A plane mesh as the stencil construction reads it: the run's point arrays, not a copy.

// A point of a plane grid lies on the boundary when it carries an outward unit normal; inner
// points carry a zero one.
inline bool hasBoundaryNormal(double nx, double ny) { return nx * nx + ny * ny > 0.5; }

struct RPlaneMesh {
    int np = 0;
    const double* x = nullptr;
    const double* y = nullptr;
    // Ring of every point: counts[p] entries from list[offsets[p]], 1-based point numbers, the
    // point itself first.
    const int* counts = nullptr;
    const int* offsets = nullptr;
    const int* list = nullptr;
    // Outward unit normal of a boundary point, zero at an inner point.
    const double* nx = nullptr;
    const double* ny = nullptr;
};
