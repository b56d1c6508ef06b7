// The stencils of a run, built once at set-up by the stencil construction
// (solver/stencils/): the engine hands it the grid and its stencil arrays, and writes what it
// reports into the run log and the per-point flags.
#include "solver/RRazava.h"

#include "document/ByteCode.h"
#include "document/RMemoryRoom.h"
#include "solver/RLaplacianUse.h"
#include "solver/stencils/RModeRepair.h"
#include "solver/stencils/RStencilFit.h"

#include <algorithm>

RPlaneMesh RRazava::planeMesh() const
{
    const MORVGlobalData& g = *gd;
    return {g.pointCount,          g.pointX.data(),       g.pointY.data(),
            g.neighbourCounts.data(), g.neighbourOffsets.data(), g.neighbourList.data(),
            g.normalX.data(),      g.normalY.data()};
}

RStencilArrays RRazava::stencilArrays()
{
    return {stencilCounts, stencilStart, stencilPoints,
            {&weightDx, &weightDy, &weightDxx, &weightDyy, &weightDxy}};
}

void RRazava::ComputeStencils()
{
    MORVGlobalData& g = *gd;
    const int np = g.pointCount;
    // An engine whose set-up failed has no stencil arrays: nothing to compute.
    if (np < 1 || stencilCounts.size() < static_cast<std::size_t>(np))
        return;
    // Six slots per point; widened stencils are appended behind them.
    const std::size_t slots = static_cast<std::size_t>(np) * 6;
    stencilPoints.resize(slots);
    for (auto* w : {&weightDx, &weightDy, &weightDxx, &weightDyy, &weightDxy})
        w->resize(slots);
    stencilStart.resize(static_cast<std::size_t>(np));
    for (int p = 0; p < np; ++p)
        stencilStart[static_cast<std::size_t>(p)] = static_cast<std::size_t>(p) * 6;
    if (g.dimension == 0) {
        dcoef0(stencilCounts.data(), stencilPoints.data(), weightDx.data(), weightDy.data(),
               weightDxx.data(), weightDyy.data(), weightDxy.data());
    } else if (g.dimension == 1) {
        if (g.PARMX >= 1)
            dcoef1(np, g.pointX.data(), g.neighbourCounts.data(), g.neighbourOffsets.data(),
                   g.neighbourList.data(), stencilCounts.data(), stencilPoints.data(),
                   weightDx.data(), weightDxx.data(), weightDyy.data(), weightDxy.data());
        else
            dcoef1(np, g.pointY.data(), g.neighbourCounts.data(), g.neighbourOffsets.data(),
                   g.neighbourList.data(), stencilCounts.data(), stencilPoints.data(),
                   weightDy.data(), weightDyy.data(), weightDxx.data(), weightDxy.data());
    } else {
        const RPlaneMesh mesh = planeMesh();
        RStencilArrays stencils = stencilArrays();
        dcoef(np, mesh.x, mesh.y, mesh.counts, mesh.offsets, mesh.list, mesh.nx, mesh.ny,
              stencilCounts.data(), stencilPoints.data(), weightDx.data(), weightDy.data(),
              weightDxx.data(), weightDyy.data(), weightDxy.data());
        RWideningOutcome widened = widenStencils(mesh, stencils);
        secondDerivativeMissing = std::move(widened.secondDerivativeMissing);
        noPositiveStencil = std::move(widened.noPositiveStencil);
        int widest = widened.widest;
        markInexactStencilRows();
        // The repair changes the Laplacian rows of a few points. A run with time whose
        // equations read u[x,2] + u[y,2] as their sum has it here, before anything is written, as
        // it always had; every other plane operator (and this one again, where more than the
        // Laplacian reads the neighbours) is checked by the preparation once the start values
        // are known (solver/RRazavaOperatorCheck.cpp).
        if (laplacianIsSearched()) {
            laplacianSearched_ = true;
            RModeRepairOutcome repaired = repairGrowingModes(mesh, stencils, noPositiveStencil);
            widest = std::max(widest, repaired.widest);
            for (const std::string& line : repaired.logLines)
                logLine(line);
            if (repaired.modeKept)
                setupRefusal_ = keptModeText(repaired);
            if (repaired.noMemory)
                memoryReason_ =
                    notEnoughMemoryText("the check of the Laplacian for growing modes needs",
                                        MemoryFigure::about, repaired.memoryNeeded, memoryRoom());
        }
        // The iterative method's rows hold the off-diagonal entries of a point's stencil
        // columns.
        SSolverMatrix* M = matrix.get();
        const SolverIndex width = static_cast<SolverIndex>(widest) * g.variableCount;
        if (M && M->method == kMethodIterative && width > M->rowWidth)
            M->allocate(M->size(), M->method, M->halfBandwidth, width);
    }
}

std::vector<RInexactRow> RRazava::inexactStencilRows() const
{
    const MORVGlobalData& g = *gd;
    const int np = g.pointCount;
    if (g.dimension != 2 || np < 1 || stencilCounts.size() < static_cast<std::size_t>(np))
        return {};
    return inexactStencilRowsOf(planeMesh(), stencilCounts.data(), stencilStart.data(),
                                stencilPoints.data(),
                                {weightDx.data(), weightDy.data(), weightDxx.data(),
                                 weightDyy.data(), weightDxy.data()},
                                secondDerivativeMissing);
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

bool RRazava::laplacianIsSearched() const
{
    const MORVGlobalData& g = *gd;
    if (g.PARMT == 0 || noPositiveStencil.empty())
        return false;
    const RLaplacianUse use = laplacianUse(decoded, g.literals);
    return use.equationReadsSum && !use.readApart;
}

std::string RRazava::keptModeText(const RModeRepairOutcome& repaired) const
{
    const MORVGlobalData& g = *gd;
    constexpr std::size_t kNamed = 10;
    std::string points;
    for (std::size_t i = 0; i < repaired.modePoints.size() && i < kNamed; ++i)
        points += (i ? ", " : "") + std::to_string(repaired.modePoints[i] + 1);
    if (repaired.modePoints.size() > kNamed)
        points += " and " + std::to_string(repaired.modePoints.size() - kNamed) + " more";
    const std::string mode = repaired.modeText.empty()
                                 ? std::string("a mode that does not decay (its matrix is singular)")
                                 : repaired.modeText;
    // The side nearest to the point the mode is largest at (the first named).
    std::string remedy = "divide the boundary near them into more pieces";
    if (!repaired.modePoints.empty() && !coarseSides_.empty()) {
        const int p = repaired.modePoints.front();
        const int side = nearestCoarseSide(coarseSides_, g.pointX[p], g.pointY[p]);
        if (side >= 0)
            remedy = coarseSideAdvice(coarseSides_[static_cast<std::size_t>(side)]);
    }
    return "the Laplacian of this mesh has " + mode
           + ", which no row exact for quadratics could be replaced to remove, at "
           + (repaired.modePoints.size() == 1 ? "point " : "points ") + points + "; " + remedy;
}
