#include "mesh/RMeshCoarseSides.h"

#include "document/RTriangleMesh.h"

#include <algorithm>
#include <cmath>

namespace {
// Nodes 0 to 2 are the corners of the enclosing triangle.
constexpr int kCorners = 3;
} // namespace

RMeshRings meshRings(const RTriangleMesh& mesh)
{
    RMeshRings r;
    const int nodes = static_cast<int>(mesh.gridPoints.size());
    if (nodes <= kCorners)
        return r;
    const int np = r.np = nodes - kCorners;
    const auto n = static_cast<std::size_t>(np);
    r.x.resize(n);
    r.y.resize(n);
    r.inner.resize(n);
    r.counts.resize(n);
    r.offsets.resize(n);
    for (std::size_t p = 0; p < n; ++p) {
        const RGridPoint& g = mesh.gridPoints[p + kCorners];
        r.x[p] = g.x;
        r.y[p] = g.y;
        // As the engine tells them: a node with a boundary normal is on the boundary.
        r.inner[p] = g.normalX * g.normalX + g.normalY * g.normalY <= 0.5;
        r.offsets[p] = static_cast<int>(r.rings.size());
        r.rings.push_back(static_cast<int>(p) + 1);
        for (int q : g.neighbours)
            r.rings.push_back(q - kCorners + 1);
        r.counts[p] = static_cast<int>(r.rings.size()) - r.offsets[p];
    }
    return r;
}

std::vector<RCoarseSide> coarseSidesOfMesh(const RTriangleMesh& mesh)
{
    if (mesh.triangles.empty())
        return {};
    const RMeshRings r = meshRings(mesh);
    const int np = r.np;
    if (np < 1)
        return {};
    // A boundary piece is a triangle edge with no triangle across it.
    std::vector<RBoundaryPiece> pieces;
    for (const RCellTriangle& t : mesh.triangles) {
        for (int i = 0; i < 3; ++i) {
            if (t.neighbours[static_cast<std::size_t>(i)] >= 0)
                continue;
            const int a = t.vertices[static_cast<std::size_t>((i + 1) % 3)] - kCorners;
            const int b = t.vertices[static_cast<std::size_t>((i + 2) % 3)] - kCorners;
            const int s = t.boundarySegments[static_cast<std::size_t>(i)];
            if (a < 0 || b < 0 || a >= np || b >= np || s < 0
                || s >= static_cast<int>(mesh.segments.size()))
                continue;
            pieces.push_back({a, b, s});
        }
    }
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const RBoundaryPiece& l, const RBoundaryPiece& r) { return l.side < r.side; });
    std::vector<RCoarseSide> sides =
        findCoarseSides(np, r.x.data(), r.y.data(), r.inner.data(), r.counts.data(),
                        r.offsets.data(), r.rings.data(), pieces);
    for (RCoarseSide& side : sides) {
        const RSegment& s = mesh.segments[static_cast<std::size_t>(side.side)];
        const int ends[2] = {s.startPoint, s.endPoint};
        if (ends[0] < 0 || ends[1] < 0 || ends[0] >= static_cast<int>(mesh.points.size())
            || ends[1] >= static_cast<int>(mesh.points.size()))
            continue;
        const RPoint& a = mesh.points[static_cast<std::size_t>(ends[0])];
        const RPoint& b = mesh.points[static_cast<std::size_t>(ends[1])];
        // The figure's own points, in the order a run names them.
        side.x0 = a.x;
        side.y0 = a.y;
        side.x1 = b.x;
        side.y1 = b.y;
        orderCoarseSideEnds(side);
        // An arc's length, not its chords'; but an arc of one piece is a chord between two
        // corners to a run, which knows the mesh alone, and is measured as it sees it.
        double length = 0;
        RTriangleMesh::segmentLength(a.x, a.y, b.x, b.y, s.division == 1 ? 0.0 : s.radius, length);
        if (length > 0 && std::isfinite(length)) {
            side.length = length;
            setPiecesNeeded(side);
        }
    }
    return sides;
}
