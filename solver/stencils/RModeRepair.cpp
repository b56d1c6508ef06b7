// The check of a plane mesh's Laplacian for modes that do not decay, and their repair, at set-up.
//
// Points beside a side without division points have no positive Laplacian: their widened
// stencils take an exact one with negative weights (RStencilFit.cpp). Each such
// row is dominated by its centre, but together the rows can give the operator on the inner
// points (boundary values fixed) an eigenvalue with a positive real part, and then every
// transient run on the mesh grows without bound (3.8-fold a step on a turned 100/1/100/1
// square) while it ends with status 0; or one whose real part is so near 0 that the mode stays
// while every true one has died away (a heat run that never settles, 79 % off at t = 20). No
// mode of the Laplacian of any figure decays more slowly than the smoothest mode of the disc of
// the same area, so a mode decaying at a tenth of that rate or less is one of the stencils.
// Only such meshes are checked, and only for a run with time whose equations read the Laplacian
// (the engine decides); every other row keeps the sign of the operator, and a mesh without
// those points costs nothing here.
//
// The check is a shift-and-invert Arnoldi search with the sparse LU (RGrowingModes.h). When it
// finds a mode, the rows of the points without a positive Laplacian are replaced by rows whose
// negative weights lie on boundary points only (RDominantLaplacian.cpp): still exact for every
// quadratic, and unable to make the operator grow. The search is then made again; a mode still
// there is followed to the points that carry it (where its vector is largest among the rows that
// could make it grow) and their rows are replaced in turn, then every row the mode reaches at
// all. The log names every point whose row changed. Where no exact row can be made any more and
// a mode stays, its points are reported: no row exact for linear functions only stands in, since
// such rows put every run with time on the mesh off for quadratic answers, and the run is
// refused instead.
#include "solver/stencils/RModeRepair.h"

#include "solver/stencils/RDominantLaplacian.h"
#include "solver/stencils/RGrowingModes.h"
#include "solver/stencils/RModeRepairParts.h"
#include "solver/stencils/RStencilFit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// Rounds of search and repair before a mode still there is reported instead.
constexpr int kRepairRounds = 8;
// A point carries a mode where the mode's amplitude is at least this fraction of its largest
// over the rows that could make it grow.
constexpr double kCarrierShare = 0.5;
// A row the mode reaches at all: its amplitude there is at least this fraction of the largest.
constexpr double kReachedShare = 0.05;

// A mode that decays at this fraction of the smallest eigenvalue of the disc of the mesh's area,
// or more slowly, is one of the stencils (the file's head says why).
constexpr double kSlowestDecayShare = 0.1;

// Whether the Laplacian row of inner point p has its Gershgorin disc over the inner points
// (innerOf: inner index or -1) in the left half-plane.
bool laplacianRowCannotGrow(const RStencilArrays& stencils, int p,
                            const std::vector<int>& innerOf)
{
    const std::size_t s = stencils.start[static_cast<std::size_t>(p)];
    const int count = stencils.counts[static_cast<std::size_t>(p)];
    const std::vector<double>& weightDxx = *stencils.weights[2];
    const std::vector<double>& weightDyy = *stencils.weights[3];
    double centre = 0, radius = 0;
    for (int j = 0; j < count; ++j) {
        const double L = weightDxx[s + j] + weightDyy[s + j];
        const int q = stencils.points[s + j];
        if (q == p)
            centre += L;
        else if (innerOf[static_cast<std::size_t>(q)] >= 0)
            radius += std::fabs(L);
    }
    // The row's Gershgorin disc over the inner points lies in the left half-plane.
    return centre < 0 && centre + radius <= 1e-10 * -centre;
}

} // namespace

RModeRepairOutcome repairGrowingModes(const RPlaneMesh& mesh, RStencilArrays& stencils,
                                      const std::vector<unsigned char>& noPositiveStencil)
{
    RModeRepairOutcome outcome;
    if (noPositiveStencil.empty())
        return outcome;
    const int np = mesh.np;
    const double *x = mesh.x, *y = mesh.y, *nx = mesh.nx, *ny = mesh.ny;
    const int* counts = mesh.counts;
    const std::vector<int>& stencilCounts = stencils.counts;
    const std::vector<std::size_t>& stencilStart = stencils.start;
    const std::vector<int>& stencilPoints = stencils.points;
    const std::vector<double>& weightDxx = *stencils.weights[2];
    const std::vector<double>& weightDyy = *stencils.weights[3];
    auto logLine = [&](std::string line) { outcome.logLines.push_back(std::move(line)); };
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
    int& widest = outcome.widest;
    RRowCandidates rowCandidates;
    std::vector<int> points;
    std::vector<double> weights;

    // Replaces p's Laplacian by an exact row that cannot grow; false when none can be made.
    auto repair = [&](int p) {
        const std::vector<int>& candidates = rowCandidates.gather(mesh, p);
        const std::size_t room = std::max<std::size_t>(candidates.size(), counts[p]) + 8;
        points.resize(room);
        weights.resize(room);
        const int count = dominantLaplacian(x, y, nx, ny, p, candidates.data(),
                                            static_cast<int>(candidates.size()), points.data(),
                                            weights.data());
        if (count == 0)
            return false;
        replaceLaplacian(stencils, p, count, points.data(), weights.data());
        replaced[static_cast<std::size_t>(p)] = 1;
        outcome.changedPoints.push_back(p);
        widest = std::max(widest, stencilCounts[static_cast<std::size_t>(p)]);
        return true;
    };

    const double discEigenvalue = smallestDiscEigenvalue(mesh);
    const double slowestDecay = kSlowestDecayShare * discEigenvalue;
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
        // A singular Laplacian's points: those without a positive Laplacian stand for them.
        const RModeSearchResult result = search.search(A, emphasis, modes, slowestDecay);
        if (searchEndsRepair(result, search, noPositiveStencil, "the Laplacian of this mesh",
                             outcome))
            return outcome;
        const RGrowingMode& worst = *std::max_element(
            modes.begin(), modes.end(),
            [](const RGrowingMode& a, const RGrowingMode& b) { return a.real < b.real; });

        // The rows that could make the operator grow and have not been replaced yet; the
        // mode's carriers among them.
        double top = 0;
        for (int i = 0; i < n; ++i) {
            const int p = inner[static_cast<std::size_t>(i)];
            if (!replaced[static_cast<std::size_t>(p)] && !laplacianRowCannotGrow(stencils, p, innerOf))
                for (const RGrowingMode& m : modes)
                    top = std::max(top, m.amplitude[static_cast<std::size_t>(i)]);
        }
        std::vector<int> exact, carriers;
        const bool reportInstead = round >= kRepairRounds;
        auto share = [&](int i) {
            double a = 0;
            for (const RGrowingMode& m : modes)
                a = std::max(a, m.amplitude[static_cast<std::size_t>(i)]);
            return top > 0 ? a / top : 0.0;
        };
        for (int i = 0; i < n && top > 0; ++i) {
            const int p = inner[static_cast<std::size_t>(i)];
            if (!replaced[static_cast<std::size_t>(p)] && !laplacianRowCannotGrow(stencils, p, innerOf)
                && share(i) >= kCarrierShare)
                carriers.push_back(p);
        }
        // At the points without a positive Laplacian (first round) and the mode's carriers,
        // then at every row the mode reaches at all.
        for (int pass = 0; pass < 2 && !reportInstead && exact.empty(); ++pass) {
            for (int i = 0; i < n && top > 0; ++i) {
                const int p = inner[static_cast<std::size_t>(i)];
                if (replaced[static_cast<std::size_t>(p)] || laplacianRowCannotGrow(stencils, p, innerOf))
                    continue;
                const double a = share(i);
                const bool first = round == 0 && noPositiveStencil[static_cast<std::size_t>(p)];
                const bool chosen = pass == 0 ? first || a >= kCarrierShare : a >= kReachedShare;
                if (chosen && repair(p))
                    exact.push_back(p);
            }
        }

        const std::string eigen = modeText(worst, discEigenvalue);
        if (!exact.empty()) {
            logLine(" ! the Laplacian of this mesh has " + eigen + ": rows replaced at "
                    + std::to_string(exact.size()) + " points");
            logLine(" ! Laplacian exact for quadratics, its negative weights on boundary "
                    "points only, at points "
                    + pointList(exact));
            continue;
        }
        // Nothing more to replace: the points that carry the mode are reported.
        if (carriers.empty())
            for (int i = 0; i < n; ++i)
                if (worst.amplitude[static_cast<std::size_t>(i)] == 1.0)
                    carriers.push_back(inner[static_cast<std::size_t>(i)]);
        outcome.modeKept = true;
        outcome.modePoints = carriers;
        outcome.eigenvalue = worst.real;
        outcome.modeText = eigen;
        return outcome;
    }
}
