// The sides of a plane run's mesh that are too coarse for the mesh beside them: each is a
// warning of the run, and a refusal at a point beside one says which side to divide.
#include "solver/RRazava.h"

#include <new>

void RRazava::findCoarseSidesOfRun()
{
    MORVGlobalData& g = *gd;
    coarseSides_.clear();
    const int np = g.pointCount;
    if (g.dimension != 2 || np < 1 || g.pointX.size() < static_cast<std::size_t>(np)
        || g.neighbourCounts.size() < static_cast<std::size_t>(np))
        return;
    try {
        std::vector<unsigned char> inner(static_cast<std::size_t>(np));
        for (int p = 0; p < np; ++p)
            inner[static_cast<std::size_t>(p)] = !hasBoundaryNormal(g.normalX[p], g.normalY[p]);
        const std::vector<RBoundaryPiece> pieces = boundaryPiecesFromRings(
            np, g.pointX.data(), g.pointY.data(), inner.data(), g.neighbourCounts.data(),
            g.neighbourOffsets.data(), g.neighbourList.data());
        coarseSides_ = findCoarseSides(np, g.pointX.data(), g.pointY.data(), inner.data(),
                                       g.neighbourCounts.data(), g.neighbourOffsets.data(),
                                       g.neighbourList.data(), pieces);
    } catch (const std::bad_alloc&) {
        // The work arrays that follow need far more: their refusal says so.
        coarseSides_.clear();
        return;
    }
    for (const RCoarseSide& side : coarseSides_) {
        logLine(" ?  W0014  ? " + coarseSideText(side));
        g.runWarningCount.fetch_add(1, std::memory_order_relaxed);
    }
}

std::string RRazava::coarseSideHint(int p) const
{
    const MORVGlobalData& g = *gd;
    if (coarseSides_.empty() || p < 0 || p >= g.pointCount)
        return {};
    const int s = nearestCoarseSide(coarseSides_, g.pointX[p], g.pointY[p]);
    return s < 0 ? std::string() : "; " + coarseSideAdvice(coarseSides_[static_cast<std::size_t>(s)]);
}
