// Moment check of plane stencil rows, and the engine's check of every row it built.
#include "solver/stencils/RStencilCheck.h"


#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A stencil point's offset from the stencil's first point, and its distance.
struct Offset {
    double dx, dy, r;
};

void offsetsOf(const double* x, const double* y, int count, const int* points,
               std::vector<Offset>& offsets)
{
    offsets.resize(static_cast<std::size_t>(count));
    const int p = points[0];
    for (int k = 0; k < count; ++k) {
        const double dx = x[points[k]] - x[p], dy = y[points[k]] - y[p];
        offsets[static_cast<std::size_t>(k)] = {dx, dy, std::sqrt(dx * dx + dy * dy)};
    }
}

// The moments of one row about its point, and their sizes by degree.
struct Moments {
    double sum[6] = {}, size[3] = {};
};

// What each set gives for the monomials 1, x, y, x^2, xy, y^2 about the point, and their degrees.
constexpr double kExpected[6][6] = {
    {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 2, 0, 0},
    {0, 0, 0, 0, 0, 2}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 2, 0, 2},
};
constexpr int kDegree[6] = {0, 1, 1, 2, 2, 2};

Moments momentsOf(const std::vector<Offset>& offsets, RWeightSet set, const double* w,
                  const double* w2)
{
    // A moment's size is the sum of |w| r^degree over the stencil (r the distance from the
    // point): the size of the row's terms of that degree, whatever their direction. A condition
    // whose own terms are all small (the xy moment of a row along one line) is then measured
    // against the row, not against its own rounding.
    Moments m;
    for (std::size_t k = 0; k < offsets.size(); ++k) {
        const double weight = set == weightSetLaplacian ? w[k] + w2[k] : w[k];
        const auto [dx, dy, r] = offsets[k];
        const double term[6] = {weight,           weight * dx,      weight * dy,
                                weight * dx * dx, weight * dx * dy, weight * dy * dy};
        for (int j = 0; j < 6; ++j)
            m.sum[j] += term[j];
        m.size[0] += std::fabs(weight);
        m.size[1] += std::fabs(weight) * r;
        m.size[2] += std::fabs(weight) * r * r;
    }
    return m;
}

// Two numbers operated on together; each operation is the one on each of them alone.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));

// The moments of the six rows of one stencil (the five weight sets and the Laplacian), taken
// in one pass over its points two rows at a time: rows 2s and 2s + 1 in pair s.
struct StencilMoments {
    Pair sum[3][6] = {}, size[3][3] = {};

    // Each row's sums take momentsOf's terms in momentsOf's order, so they are the same to the
    // bit (weights at w[set][k]).
    StencilMoments(const std::vector<Offset>& offsets, const double* const w[5])
    {
        for (std::size_t k = 0; k < offsets.size(); ++k) {
            const auto [dx, dy, r] = offsets[k];
            const Pair pairs[3] = {
                {w[weightSetDx][k], w[weightSetDy][k]},
                {w[weightSetDxx][k], w[weightSetDyy][k]},
                {w[weightSetDxy][k], w[weightSetDxx][k] + w[weightSetDyy][k]},
            };
#pragma GCC unroll 3
            for (int s = 0; s < 3; ++s) {
                const Pair weight = pairs[s];
                const Pair wx = weight * dx, wy = weight * dy;
                sum[s][0] += weight;
                sum[s][1] += wx;
                sum[s][2] += wy;
                sum[s][3] += wx * dx;
                sum[s][4] += wx * dy;
                sum[s][5] += wy * dy;
                const Pair magnitude = {std::fabs(weight[0]), std::fabs(weight[1])};
                const Pair magnitudeR = magnitude * r;
                size[s][0] += magnitude;
                size[s][1] += magnitudeR;
                size[s][2] += magnitudeR * r;
            }
        }
    }

    // Whether both rows of pair s meet every moment within kStencilRowTolerance, compared as
    // withinTolerance compares one row.
    bool pairWithinTolerance(int s) const
    {
        const Pair total = size[s][0] + size[s][1] + size[s][2];
        bool within = std::isfinite(total[0]) && std::isfinite(total[1]);
        for (int j = 0; j < 6; ++j) {
            const Pair expected = {kExpected[2 * s][j], kExpected[2 * s + 1][j]};
            const Pair miss = sum[s][j] - expected;
            const Pair bound = kStencilRowTolerance
                               * (size[s][kDegree[j]]
                                  + Pair{std::fabs(expected[0]), std::fabs(expected[1])});
            within &= std::fabs(miss[0]) <= bound[0] && std::fabs(miss[1]) <= bound[1];
        }
        return within;
    }

    // Row `set`'s moments.
    Moments row(int set) const
    {
        Moments m;
        for (int j = 0; j < 6; ++j)
            m.sum[j] = sum[set / 2][j][set % 2];
        for (int j = 0; j < 3; ++j)
            m.size[j] = size[set / 2][j][set % 2];
        return m;
    }
};

// Whether every moment is met within kStencilRowTolerance (false for a weight or coordinate
// that is not finite); without a division, since nearly every row of a run is checked only for
// this.
bool withinTolerance(const Moments& m, RWeightSet set)
{
    bool within = std::isfinite(m.size[0] + m.size[1] + m.size[2]);
    for (int j = 0; j < 6; ++j)
        within &= std::fabs(m.sum[j] - kExpected[set][j])
                  <= kStencilRowTolerance * (m.size[kDegree[j]] + std::fabs(kExpected[set][j]));
    return within;
}

double errorOf(const Moments& m, RWeightSet set)
{
    double worst = 0;
    for (int j = 0; j < 6; ++j) {
        const double miss = std::fabs(m.sum[j] - kExpected[set][j]);
        const double scale = m.size[kDegree[j]] + std::fabs(kExpected[set][j]);
        if (!std::isfinite(miss) || !std::isfinite(scale))
            return std::numeric_limits<double>::infinity();
        if (miss > 0)
            worst = std::max(worst, miss / scale);
    }
    return worst;
}

} // namespace

double stencilRowError(const double* x, const double* y, int count, const int* points,
                       RWeightSet set, const double* w, const double* w2)
{
    if (count < 1)
        return std::numeric_limits<double>::infinity();
    std::vector<Offset> offsets;
    offsetsOf(x, y, count, points, offsets);
    return errorOf(momentsOf(offsets, set, w, w2), set);
}

std::vector<RInexactRow>
inexactStencilRowsOf(const RPlaneMesh& mesh, const int* stencilCounts,
                     const std::size_t* stencilStart, const int* stencilPoints,
                     const std::array<const double*, 5>& weights,
                     const std::vector<unsigned char>& secondDerivativeMissing)
{
    std::vector<RInexactRow> rows;
    const int np = mesh.np;
    const double* x = mesh.x;
    const double* y = mesh.y;
    std::vector<Offset> offsets;
    for (int p = 0; p < np; ++p) {
        // Boundary points carry first derivatives exact for linear functions only, and an
        // inner point left with three points has no second derivatives (the run fails where
        // it asks for one): neither has rows meant to be exact for quadratics.
        const int count = stencilCounts[static_cast<std::size_t>(p)];
        if (hasBoundaryNormal(mesh.nx[p], mesh.ny[p]) || count < 6)
            continue;
        if (!secondDerivativeMissing.empty()
            && secondDerivativeMissing[static_cast<std::size_t>(p)] != 0)
            continue;
        const std::size_t s = stencilStart[static_cast<std::size_t>(p)];
        offsetsOf(x, y, count, &stencilPoints[s], offsets);
        const double* const w[5] = {weights[0] + s, weights[1] + s, weights[2] + s,
                                    weights[3] + s, weights[4] + s};
        const StencilMoments moments(offsets, w);
        for (int s = 0; s < 3; ++s) {
            if (moments.pairWithinTolerance(s))
                continue; // nearly every row of a run
            for (int d = 2 * s; d < 2 * s + 2; ++d) {
                const RWeightSet set = static_cast<RWeightSet>(d);
                const Moments m = moments.row(d);
                if (!withinTolerance(m, set))
                    rows.push_back({p, set, errorOf(m, set)});
            }
        }
    }
    return rows;
}
