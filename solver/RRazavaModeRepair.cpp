// The check of a plane mesh's Laplacian for growing modes, and their repair, at set-up.
//
// Points beside a side without division points have no positive Laplacian: their widened
// stencils take an exact one with negative weights (solver/RRazavaStencilFit.cpp). Each such
// row is dominated by its centre, but together the rows can give the operator on the inner
// points (boundary values fixed) an eigenvalue with a positive real part, and then every
// transient run on the mesh grows without bound (3.8-fold a step on a turned 100/1/100/1
// square) while it ends with status 0. Only such meshes are checked; every other row keeps the
// sign of the operator, and a mesh without those points costs nothing here.
//
// The check is a shift-and-invert Arnoldi search with the sparse LU (solver/RGrowingModes.h).
// When it finds a mode, the rows of the points without a positive Laplacian are replaced by
// rows whose negative weights lie on boundary points only (solver/RRazavaDominantLaplacian.cpp):
// still exact for every quadratic, and unable to make the operator grow. The search is then
// made again; a mode still there is followed to the points that carry it (where its vector is
// largest among the rows that could make it grow) and their rows are replaced in turn, by a
// positive row exact for linear functions where no exact one can be made, in a run with time only.
// The log names every point whose row changed. Where no row can be replaced any more and a mode
// stays, its points are marked: a transient run that asks for a second derivative there fails
// with a line naming the point, and a run without time, which cannot grow, keeps it.
#include "solver/RRazava.h"

#include "document/RMemoryRoom.h"
#include "solver/RGrowingModes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Rounds of search and repair before the points that carry a mode are marked instead.
constexpr int kRepairRounds = 8;
// A point carries a mode where the mode's amplitude is at least this fraction of its largest
// over the rows that could make it grow.
constexpr double kCarrierShare = 0.5;
// A row the mode reaches at all: its amplitude there is at least this fraction of the largest.
constexpr double kReachedShare = 0.05;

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

} // namespace

bool RRazava::laplacianRowCannotGrow(int p, const std::vector<int>& innerOf) const
{
    const std::size_t s = stencilStart[static_cast<std::size_t>(p)];
    const int count = stencilCounts[static_cast<std::size_t>(p)];
    double centre = 0, radius = 0;
    for (int j = 0; j < count; ++j) {
        const double L = weightDxx[s + j] + weightDyy[s + j];
        const int q = stencilPoints[s + j];
        if (q == p)
            centre += L;
        else if (innerOf[static_cast<std::size_t>(q)] >= 0)
            radius += std::fabs(L);
    }
    // The row's Gershgorin disc over the inner points lies in the left half-plane.
    return centre < 0 && centre + radius <= 1e-10 * -centre;
}

void RRazava::replaceLaplacian(int p, int count, const int* points, const double* weights)
{
    const std::size_t s = stencilStart[static_cast<std::size_t>(p)];
    const int old = stencilCounts[static_cast<std::size_t>(p)];
    std::vector<int> union_(stencilPoints.begin() + static_cast<std::ptrdiff_t>(s),
                            stencilPoints.begin() + static_cast<std::ptrdiff_t>(s) + old);
    std::vector<double> sets[5];
    std::vector<double>* arrays[5] = {&weightDx, &weightDy, &weightDxx, &weightDyy, &weightDxy};
    for (int d = 0; d < 5; ++d)
        sets[d].assign(arrays[d]->begin() + static_cast<std::ptrdiff_t>(s),
                       arrays[d]->begin() + static_cast<std::ptrdiff_t>(s) + old);
    std::vector<double> laplacian(union_.size(), 0.0);
    for (int k = 0; k < count; ++k) {
        const int q = points[k];
        std::size_t j = static_cast<std::size_t>(
            std::find(union_.begin(), union_.end(), q) - union_.begin());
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
        const double D = sets[2][j] - sets[3][j];
        sets[2][j] = (laplacian[j] + D) / 2;
        sets[3][j] = (laplacian[j] - D) / 2;
    }
    const std::size_t at = stencilPoints.size();
    stencilPoints.insert(stencilPoints.end(), union_.begin(), union_.end());
    for (int d = 0; d < 5; ++d)
        arrays[d]->insert(arrays[d]->end(), sets[d].begin(), sets[d].end());
    stencilStart[static_cast<std::size_t>(p)] = at;
    stencilCounts[static_cast<std::size_t>(p)] = static_cast<int>(union_.size());
}

int RRazava::repairGrowingModes(int np, const double* x, const double* y, const int* counts,
                                const int* offsets, const int* list, const double* nx,
                                const double* ny)
{
    if (noPositiveStencil.empty())
        return 0;
    std::vector<int> innerOf(static_cast<std::size_t>(np), -1), inner;
    for (int p = 0; p < np; ++p)
        if (!hasBoundaryNormal(nx[p], ny[p])) {
            innerOf[static_cast<std::size_t>(p)] = static_cast<int>(inner.size());
            inner.push_back(p);
        }
    const int n = static_cast<int>(inner.size());
    std::vector<double> emphasis(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i)
        if (noPositiveStencil[static_cast<std::size_t>(inner[static_cast<std::size_t>(i)])])
            emphasis[static_cast<std::size_t>(i)] = 1;

    std::vector<unsigned char> replaced(static_cast<std::size_t>(np), 0);
    int widest = 0;
    std::vector<int> candidates, near;
    std::vector<int> level(static_cast<std::size_t>(np), -1);
    std::vector<int> points;
    std::vector<double> weights;

    // The point's neighbours within kWideLevels rings, nearest ring first and by distance, at
    // most kMaxLaplacianCandidates of them.
    auto gatherCandidates = [&](int p) {
        near.assign(1, p);
        level[static_cast<std::size_t>(p)] = 0;
        for (std::size_t i = 0; i < near.size(); ++i) {
            const int q = near[i];
            const int lq = level[static_cast<std::size_t>(q)];
            if (lq >= kWideLevels)
                continue;
            for (int e = 0; e < counts[q]; ++e) {
                const int r = list[offsets[q] + e] - 1;
                if (r < 0 || r >= np || level[static_cast<std::size_t>(r)] >= 0)
                    continue;
                level[static_cast<std::size_t>(r)] = lq + 1;
                near.push_back(r);
            }
        }
        candidates.assign(near.begin() + 1, near.end());
        auto d2 = [&](int q) {
            const double dx = x[q] - x[p], dy = y[q] - y[p];
            return dx * dx + dy * dy;
        };
        std::sort(candidates.begin(), candidates.end(), [&](int a, int b) {
            const int la = level[static_cast<std::size_t>(a)], lb = level[static_cast<std::size_t>(b)];
            if (la != lb)
                return la < lb;
            const double da = d2(a), db = d2(b);
            return da != db ? da < db : a < b;
        });
        for (int q : near)
            level[static_cast<std::size_t>(q)] = -1;
        if (static_cast<int>(candidates.size()) > kMaxLaplacianCandidates)
            candidates.resize(static_cast<std::size_t>(kMaxLaplacianCandidates));
    };

    // Replaces p's Laplacian by an exact row that cannot grow, or (allowFirstOrder) by a
    // positive row exact for linear functions; 0 when neither can be made, 1 exact, 2 first
    // order.
    auto repair = [&](int p, bool allowFirstOrder) {
        gatherCandidates(p);
        const std::size_t room = std::max<std::size_t>(candidates.size(), counts[p]) + 8;
        points.resize(room);
        weights.resize(room);
        int count = dominantLaplacian(x, y, nx, ny, p, candidates.data(),
                                      static_cast<int>(candidates.size()), points.data(),
                                      weights.data());
        int kind = 1;
        if (count == 0 && allowFirstOrder) {
            count = positiveFirstOrderLaplacian(x, y, p, counts[p], list + offsets[p],
                                                points.data(), weights.data());
            kind = 2;
        }
        if (count == 0)
            return 0;
        replaceLaplacian(p, count, points.data(), weights.data());
        replaced[static_cast<std::size_t>(p)] = 1;
        widest = std::max(widest, stencilCounts[static_cast<std::size_t>(p)]);
        return kind;
    };

    // A run without time never steps the Laplacian, so a mode left in it cannot grow there,
    // while a row exact for linear functions only costs that run its exactness everywhere (a
    // steady Laplace run on the square of 150, 1, 150 and 2 pieces turned by 17 degrees went
    // 36 % off from seven such rows beside its one-piece side): such a run takes exact rows
    // only and keeps a mode they do not remove.
    const bool transient = gd->PARMT != 0;

    RGrowingModeSearch search;
    RSparseRows A;
    std::vector<RGrowingMode> modes;
    for (int round = 0;; ++round) {
        // The operator on the inner points as the stencils now stand.
        A.n = n;
        A.start.assign(1, 0);
        A.column.clear();
        A.value.clear();
        for (int p : inner) {
            const std::size_t s = stencilStart[static_cast<std::size_t>(p)];
            for (int j = 0; j < stencilCounts[static_cast<std::size_t>(p)]; ++j) {
                const int q = innerOf[static_cast<std::size_t>(stencilPoints[s + j])];
                if (q >= 0) {
                    A.column.push_back(q);
                    A.value.push_back(weightDxx[s + j] + weightDyy[s + j]);
                }
            }
            A.start.push_back(static_cast<std::int64_t>(A.column.size()));
        }
        const RModeSearchResult result = search.search(A, emphasis, modes);
        if (result == RModeSearchResult::noMemory) {
            memoryReason_ = notEnoughMemoryText("the check of the Laplacian for growing modes needs",
                                                MemoryFigure::about, search.memoryNeeded(),
                                                memoryRoom());
            return widest;
        }
        if (result == RModeSearchResult::none)
            return widest;
        if (result != RModeSearchResult::found) {
            logLine(" ! the Laplacian of this mesh could not be checked for growing modes: its "
                    "factorisation failed");
            return widest;
        }
        const RGrowingMode& worst = *std::max_element(
            modes.begin(), modes.end(),
            [](const RGrowingMode& a, const RGrowingMode& b) { return a.real < b.real; });

        // The rows that could make the operator grow and have not been replaced yet; the
        // mode's carriers among them.
        double top = 0;
        for (int i = 0; i < n; ++i) {
            const int p = inner[static_cast<std::size_t>(i)];
            if (!replaced[static_cast<std::size_t>(p)] && !laplacianRowCannotGrow(p, innerOf))
                for (const RGrowingMode& m : modes)
                    top = std::max(top, m.amplitude[static_cast<std::size_t>(i)]);
        }
        std::vector<int> exact, firstOrder, carriers;
        const bool markInstead = round >= kRepairRounds;
        auto share = [&](int i) {
            double a = 0;
            for (const RGrowingMode& m : modes)
                a = std::max(a, m.amplitude[static_cast<std::size_t>(i)]);
            return top > 0 ? a / top : 0.0;
        };
        for (int i = 0; i < n && top > 0; ++i) {
            const int p = inner[static_cast<std::size_t>(i)];
            if (!replaced[static_cast<std::size_t>(p)] && !laplacianRowCannotGrow(p, innerOf)
                && share(i) >= kCarrierShare)
                carriers.push_back(p);
        }
        // Exact rows first: at the points without a positive Laplacian (first round) and the
        // mode's carriers, then at every row the mode reaches at all; a row exact for linear
        // functions only, which costs the answer's exactness there, comes last and only at a
        // carrier.
        const int passes = transient ? 3 : 2;
        for (int pass = 0; pass < passes && !markInstead && exact.empty() && firstOrder.empty();
             ++pass) {
            for (int i = 0; i < n && top > 0; ++i) {
                const int p = inner[static_cast<std::size_t>(i)];
                if (replaced[static_cast<std::size_t>(p)] || laplacianRowCannotGrow(p, innerOf))
                    continue;
                const double a = share(i);
                const bool first = round == 0 && noPositiveStencil[static_cast<std::size_t>(p)];
                const bool chosen = pass == 0   ? first || a >= kCarrierShare
                                    : pass == 1 ? a >= kReachedShare
                                                : a >= kCarrierShare;
                if (!chosen)
                    continue;
                const int kind = repair(p, pass == 2);
                if (kind == 1)
                    exact.push_back(p);
                else if (kind == 2)
                    firstOrder.push_back(p);
            }
        }

        char eigen[96];
        std::snprintf(eigen, sizeof eigen, "%.5E%s", worst.real,
                      worst.imaginary != 0 ? " (complex)" : "");
        if (!exact.empty() || !firstOrder.empty()) {
            logLine(" ! the Laplacian of this mesh has a growing mode (eigenvalue " + std::string(eigen)
                    + "): rows replaced at " + std::to_string(exact.size() + firstOrder.size())
                    + " points");
            if (!exact.empty())
                logLine(" ! Laplacian exact for quadratics, its negative weights on boundary "
                        "points only, at points "
                        + pointList(exact));
            if (!firstOrder.empty())
                logLine(" ! Laplacian exact for linear functions only (no exact one that cannot "
                        "grow) at points "
                        + pointList(firstOrder));
            continue;
        }
        // Nothing more to replace: the points that carry the mode are marked, and a transient
        // run that asks for a second derivative at one of them fails there.
        if (carriers.empty())
            for (int i = 0; i < n; ++i)
                if (worst.amplitude[static_cast<std::size_t>(i)] == 1.0)
                    carriers.push_back(inner[static_cast<std::size_t>(i)]);
        if (!transient) {
            logLine(" ! the Laplacian of this mesh has a growing mode (eigenvalue " + std::string(eigen)
                    + ") that no row exact for quadratics could be replaced to remove, at points "
                    + pointList(carriers) + "; kept, since a run without time does not grow");
            return widest;
        }
        secondDerivativeMissing.resize(static_cast<std::size_t>(np), 0);
        for (int p : carriers)
            secondDerivativeMissing[static_cast<std::size_t>(p)] = kGrowingModePoint;
        logLine(" ! the Laplacian of this mesh has a growing mode (eigenvalue " + std::string(eigen)
                + ") that no row could be replaced to remove, at points " + pointList(carriers));
        return widest;
    }
}
