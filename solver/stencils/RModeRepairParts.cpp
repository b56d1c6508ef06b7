/*
 * Holds what the mode repairs share: a disc eigenvalue bound taken from the mesh area, log texts
 * for a mode and for a point list, the candidate points for a new row, the handling of search
 * results that end a round, and the replacement of a point's Laplacian. `RRowCandidates::gather`
 * reuses its member buffers from call to call. `replaceLaplacian` never writes over a stencil in
 * place; it appends the new one and repoints that point's start and count.
 */
#include "solver/stencils/RModeRepairParts.h"

#include "solver/stencils/RStencilFit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// The area is the sum of the mesh's triangles, each met once at each of its corners in the
// rings.
double smallestDiscEigenvalue(const RPlaneMesh& mesh)
{
    // Each cross product is twice a triangle's area, and each triangle is met at all three of its
    // corners, so the sum is divided by 6. For example, one triangle of area 0.5 adds 1 three
    // times, giving 3 / 6 = 0.5.
    double twiceArea = 0;
    for (int p = 0; p < mesh.np; ++p) {
        const int* ring = mesh.list + mesh.offsets[p];
        const int m = mesh.counts[p];
        const bool closed = !hasBoundaryNormal(mesh.nx[p], mesh.ny[p]);
        // Ring entries from index 1 on are consecutive neighbours, numbered from 1. A closed ring
        // wraps its last pair back to entry 1; a boundary ring stops before that pair, so no
        // triangle spans the gap.
        for (int e = 1; e < m; ++e) {
            if (e + 1 == m && !closed)
                break;
            const int a = ring[e] - 1, b = ring[e + 1 == m ? 1 : e + 1] - 1;
            if (a < 0 || b < 0 || a >= mesh.np || b >= mesh.np)
                continue;
            const double cross = (mesh.x[a] - mesh.x[p]) * (mesh.y[b] - mesh.y[p])
                                 - (mesh.y[a] - mesh.y[p]) * (mesh.x[b] - mesh.x[p]);
            if (std::isfinite(cross))
                twiceArea += std::fabs(cross);
        }
    }
    const double area = twiceArea / 6;
    constexpr double kJ0 = 2.404825557695773;
    // For an area of 1 this gives about 18.17; a mesh with no area gives 0 instead of dividing by
    // zero.
    return area > 0 ? kJ0 * kJ0 * 3.14159265358979 / area : 0.0;
}

std::string modeText(const RGrowingMode& mode, double discEigenvalue)
{
    char eigen[96];
    std::snprintf(eigen, sizeof eigen, "%.5E%s", mode.real, mode.imaginary != 0 ? " (complex)" : "");
    // The millionth is relative to the disc bound, so with a bound of 18.17 only a real part above
    // about 1.8e-5 counts as growing.
    return std::string(mode.real > 1e-6 * discEigenvalue ? "a growing mode" : "a mode that does not decay")
           + " (eigenvalue " + eigen + ")";
}

std::string pointList(const std::vector<int>& points)
{
    std::string text;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i)
            text += ", ";
        text += std::to_string(points[i] + 1);
    }
    return text;
}

const std::vector<int>& RRowCandidates::gather(const RPlaneMesh& mesh, int p)
{
    const int np = mesh.np;
    const double *x = mesh.x, *y = mesh.y;
    const int *counts = mesh.counts, *offsets = mesh.offsets, *list = mesh.list;
    // Between calls every entry of `level_` is -1, because the loop at the end resets exactly the
    // points visited; it is rebuilt only when the point count changes.
    if (level_.size() != static_cast<std::size_t>(np))
        level_.assign(static_cast<std::size_t>(np), -1);
    std::vector<int>& level = level_;
    near_.assign(1, p);
    level[static_cast<std::size_t>(p)] = 0;
    for (std::size_t i = 0; i < near_.size(); ++i) {
        const int q = near_[i];
        const int lq = level[static_cast<std::size_t>(q)];
        // Points on the last ring are kept as candidates but their neighbours are not added.
        if (lq >= kWideLevels)
            continue;
        for (int e = 0; e < counts[q]; ++e) {
            const int r = list[offsets[q] + e] - 1;
            if (r < 0 || r >= np || level[static_cast<std::size_t>(r)] >= 0)
                continue;
            level[static_cast<std::size_t>(r)] = lq + 1;
            near_.push_back(r);
        }
    }
    // The first entry is p itself, so it is left out.
    candidates_.assign(near_.begin() + 1, near_.end());
    auto d2 = [&](int q) {
        const double dx = x[q] - x[p], dy = y[q] - y[p];
        return dx * dx + dy * dy;
    };
    // Sorting by ring, then squared distance, then index gives a fixed order, so ties always keep
    // the same candidates when the list is cut.
    std::sort(candidates_.begin(), candidates_.end(), [&](int a, int b) {
        const int la = level[static_cast<std::size_t>(a)], lb = level[static_cast<std::size_t>(b)];
        if (la != lb)
            return la < lb;
        const double da = d2(a), db = d2(b);
        return da != db ? da < db : a < b;
    });
    for (int q : near_)
        level[static_cast<std::size_t>(q)] = -1;
    if (static_cast<int>(candidates_.size()) > kMaxLaplacianCandidates)
        candidates_.resize(static_cast<std::size_t>(kMaxLaplacianCandidates));
    return candidates_;
}

bool searchEndsRepair(RModeSearchResult result, const RGrowingModeSearch& search,
                      const std::vector<unsigned char>& standIns, const std::string& subject,
                      RModeRepairOutcome& outcome)
{
    switch (result) {
    case RModeSearchResult::found:
        return false;
    case RModeSearchResult::none:
        return true;
    case RModeSearchResult::noMemory:
        outcome.noMemory = true;
        outcome.memoryNeeded = search.memoryNeeded();
        return true;
    case RModeSearchResult::singular:
        // Singular even with a shift: the mode is at 0 and the search cannot follow it to its
        // points; the marked ones stand for them.
        outcome.modeKept = true;
        outcome.eigenvalue = 0;
        // Each marked point becomes a point of the kept mode, and the eigenvalue is reported as
        // exactly 0.
        for (std::size_t p = 0; p < standIns.size(); ++p)
            if (standIns[p])
                outcome.modePoints.push_back(static_cast<int>(p));
        return true;
    default:
        outcome.logLines.push_back(" ! " + subject
                                   + " could not be checked for growing modes: its factorisation "
                                     "failed");
        return true;
    }
}

void replaceLaplacian(RStencilArrays& stencils, int p, int count, const int* points,
                      const double* weights)
{
    std::vector<int>& stencilPoints = stencils.points;
    const std::size_t s = stencils.start[static_cast<std::size_t>(p)];
    const int old = stencils.counts[static_cast<std::size_t>(p)];
    // Slot 0 receives the centre weight, so the old stencil's first point must be p.
    std::vector<int> union_(stencilPoints.begin() + static_cast<std::ptrdiff_t>(s),
                            stencilPoints.begin() + static_cast<std::ptrdiff_t>(s) + old);
    std::vector<double> sets[5];
    const auto& arrays = stencils.weights;
    for (int d = 0; d < 5; ++d)
        sets[d].assign(arrays[d]->begin() + static_cast<std::ptrdiff_t>(s),
                       arrays[d]->begin() + static_cast<std::ptrdiff_t>(s) + old);
    std::vector<double> laplacian(union_.size(), 0.0);
    for (int k = 0; k < count; ++k) {
        const int q = points[k];
        std::size_t j = static_cast<std::size_t>(
            std::find(union_.begin(), union_.end(), q) - union_.begin());
        // A point not yet in the stencil gets zero weight in all five arrays before its Laplacian
        // weight is added.
        if (j == union_.size()) {
            union_.push_back(q);
            for (auto& set : sets)
                set.push_back(0.0);
            laplacian.push_back(0.0);
        }
        laplacian[j] += weights[k];
        laplacian[0] -= weights[k];
    }
    // The stencil's difference xx - yy stays; its sum becomes the new Laplacian.
    for (std::size_t j = 0; j < union_.size(); ++j) {
        // Arrays 0, 1 and 4 are left as they were. For example, xx = 3 and yy = 1 with a new
        // Laplacian of 2 give D = 2, then xx = 2 and yy = 0: the sum is 2 and the difference is
        // still 2.
        const double D = sets[2][j] - sets[3][j];
        sets[2][j] = (laplacian[j] + D) / 2;
        sets[3][j] = (laplacian[j] - D) / 2;
    }
    // The old weights stay in the arrays but are no longer referenced, so the offsets of other
    // points stay valid.
    const std::size_t at = stencilPoints.size();
    stencilPoints.insert(stencilPoints.end(), union_.begin(), union_.end());
    for (int d = 0; d < 5; ++d)
        arrays[d]->insert(arrays[d]->end(), sets[d].begin(), sets[d].end());
    stencils.start[static_cast<std::size_t>(p)] = at;
    stencils.counts[static_cast<std::size_t>(p)] = static_cast<int>(union_.size());
}

