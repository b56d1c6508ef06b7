// Moment check of plane stencil rows, and the engine's check of every row it built.
#include "solver/RStencilCheck.h"

#include "solver/RRazava.h"

#include <algorithm>
#include <cmath>
#include <limits>

double stencilRowError(const double* x, const double* y, int count, const int* points,
                       RWeightSet set, const double* w, const double* w2)
{
    // What each set gives for the monomials 1, x, y, x^2, xy, y^2 about the point.
    static constexpr double kExpected[6][6] = {
        {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 2, 0, 0},
        {0, 0, 0, 0, 0, 2}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 2, 0, 2},
    };
    const double* expected = kExpected[set];
    if (count < 1)
        return std::numeric_limits<double>::infinity();
    const int p = points[0];
    // A moment's size is the sum of |w| r^degree over the stencil (r the distance from the
    // point): the size of the row's terms of that degree, whatever their direction. A condition
    // whose own terms are all small (the xy moment of a row along one line) is then measured
    // against the row, not against its own rounding.
    double sum[6] = {}, size[3] = {};
    for (int k = 0; k < count; ++k) {
        const double weight = set == weightSetLaplacian ? w[k] + w2[k] : w[k];
        const double dx = x[points[k]] - x[p], dy = y[points[k]] - y[p];
        const double r = std::sqrt(dx * dx + dy * dy);
        const double term[6] = {weight,           weight * dx,      weight * dy,
                                weight * dx * dx, weight * dx * dy, weight * dy * dy};
        for (int j = 0; j < 6; ++j)
            sum[j] += term[j];
        size[0] += std::fabs(weight);
        size[1] += std::fabs(weight) * r;
        size[2] += std::fabs(weight) * r * r;
    }
    static constexpr int kDegree[6] = {0, 1, 1, 2, 2, 2};
    double worst = 0;
    for (int j = 0; j < 6; ++j) {
        const double miss = std::fabs(sum[j] - expected[j]);
        const double scale = size[kDegree[j]] + std::fabs(expected[j]);
        if (!std::isfinite(miss) || !std::isfinite(scale))
            return std::numeric_limits<double>::infinity();
        if (miss > 0)
            worst = std::max(worst, miss / scale);
    }
    return worst;
}

std::vector<RInexactRow> RRazava::inexactStencilRows() const
{
    std::vector<RInexactRow> rows;
    const MORVGlobalData& g = *gd;
    const int np = g.pointCount;
    if (g.dimension != 2 || np < 1 || stencilCounts.size() < static_cast<std::size_t>(np))
        return rows;
    const double* x = g.pointX.data();
    const double* y = g.pointY.data();
    const std::vector<double>* sets[5] = {&weightDx, &weightDy, &weightDxx, &weightDyy,
                                          &weightDxy};
    for (int p = 0; p < np; ++p) {
        // Boundary points carry first derivatives exact for linear functions only, and an
        // inner point left with three points has no second derivatives (the run fails where
        // it asks for one): neither has rows meant to be exact for quadratics.
        const int count = stencilCounts[static_cast<std::size_t>(p)];
        if (hasBoundaryNormal(g.normalX[p], g.normalY[p]) || count < 6)
            continue;
        if (!secondDerivativeMissing.empty()
            && secondDerivativeMissing[static_cast<std::size_t>(p)] != 0)
            continue;
        const std::size_t s = stencilStart[static_cast<std::size_t>(p)];
        const int* points = &stencilPoints[s];
        for (int d = 0; d < 5; ++d) {
            const double error = stencilRowError(x, y, count, points, static_cast<RWeightSet>(d),
                                                 &(*sets[d])[s]);
            if (!(error <= kStencilRowTolerance))
                rows.push_back({p, static_cast<RWeightSet>(d), error});
        }
        const double error = stencilRowError(x, y, count, points, weightSetLaplacian,
                                             &weightDxx[s], &weightDyy[s]);
        if (!(error <= kStencilRowTolerance))
            rows.push_back({p, weightSetLaplacian, error});
    }
    return rows;
}

void RRazava::markInexactStencilRows()
{
    inexactRows.clear();
    for (const RInexactRow& row : inexactStencilRows()) {
        inexactRows.resize(static_cast<std::size_t>(gd->pointCount), 0);
        const unsigned bits = row.weightSet == weightSetLaplacian
                                  ? (1u << weightSetDxx) | (1u << weightSetDyy)
                                  : 1u << row.weightSet;
        inexactRows[static_cast<std::size_t>(row.point)] |= static_cast<unsigned char>(bits);
    }
}
