#include "mesh/RMeshSizeEstimate.h"

#include "document/RTriangleMesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace {

std::atomic<std::uint64_t> reserve{std::uint64_t(256) << 20};

// Chords per arc for the area: a half circle in eight pieces loses under 3 % of its bulge.
constexpr int kArcChords = 8;

struct Polygon {
    std::vector<double> x, y;
};

// The closed path as a polygon, walked from the start point of its first segment.
Polygon pathPolygon(const RTriangleMesh& m, const RPath& path)
{
    Polygon poly;
    if (path.segments.empty())
        return poly;
    int at = m.segments[path.segments.front()].startPoint;
    for (int s : path.segments) {
        const RSegment& seg = m.segments[s];
        const bool forward = seg.startPoint == at;
        const RPoint& a = m.points[seg.startPoint];
        const RPoint& b = m.points[seg.endPoint];
        const int chords = seg.radius == 0.0 ? 1 : kArcChords;
        for (int k = 0; k < chords; ++k) {
            const double u = double(forward ? k : chords - k) / chords;
            double x = forward ? a.x : b.x, y = forward ? a.y : b.y;
            if (k > 0)
                RTriangleMesh::segmentPoint(a.x, a.y, b.x, b.y, seg.radius, u, x, y);
            poly.x.push_back(x);
            poly.y.push_back(y);
        }
        at = forward ? seg.endPoint : seg.startPoint;
    }
    return poly;
}

double polygonArea(const Polygon& p)
{
    double twice = 0;
    const std::size_t n = p.x.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
        twice += (p.x[j] - p.x[i]) * (p.y[j] + p.y[i]);
    return std::fabs(twice) / 2;
}

bool inside(const Polygon& p, double x, double y)
{
    bool in = false;
    const std::size_t n = p.x.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
        if ((p.y[i] > y) != (p.y[j] > y)
            && x < p.x[j] + (y - p.y[j]) * (p.x[i] - p.x[j]) / (p.y[i] - p.y[j]))
            in = !in;
    return in;
}

} // namespace

double domainArea(const RTriangleMesh& figure)
{
    std::vector<Polygon> polygons;
    for (const RPath& path : figure.paths) {
        Polygon p = pathPolygon(figure, path);
        if (p.x.size() >= 3)
            polygons.push_back(std::move(p));
    }
    // Paths do not cross (the domain check refuses crossings), so one vertex tells how deep a
    // path lies: inside an even number of others it bounds the domain from outside and adds
    // its area, inside an odd number it bounds a hole and takes its area away.
    double area = 0;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        int depth = 0;
        for (std::size_t j = 0; j < polygons.size(); ++j)
            if (j != i && inside(polygons[j], polygons[i].x[0], polygons[i].y[0]))
                ++depth;
        area += (depth % 2 == 0 ? 1 : -1) * polygonArea(polygons[i]);
    }
    return std::max(area, 0.0);
}

RMeshSizeEstimate estimateMeshSize(const RTriangleMesh& figure, int meshType)
{
    RMeshSizeEstimate e;
    double longestPiece = 0;
    for (int s = 0; s < int(figure.segments.size()); ++s) {
        const int n = figure.segments[s].division;
        e.boundaryNodes += std::max(1, n);
        if (n < 1)
            continue;
        // The pieces grow or shrink along a biased segment, so the longest is at one end.
        for (double piece : {figure.calcDeltaLength(1, s), figure.calcDeltaLength(n, s)})
            if (std::isfinite(piece))
                longestPiece = std::max(longestPiece, std::fabs(piece));
    }
    e.points = e.boundaryNodes;
    if (meshType != 2 && meshType != 3 && longestPiece > 0) {
        // The lattice's density at the longest piece (an equilateral lattice of side h holds
        // 2 / (sqrt(3) h^2) nodes per unit area); a mesh graded by the spacings is nowhere
        // coarser than that.
        const double lattice = 2 / std::sqrt(3.0) / (longestPiece * longestPiece);
        e.points += kInteriorShareAtLeast * domainArea(figure) * lattice;
    }
    const double bytes = e.points * kMeshBytesPerPointAtLeast;
    e.bytes = bytes < 1.8e19 ? std::uint64_t(bytes) : UINT64_MAX;
    return e;
}

std::uint64_t meshMemoryReserve() { return reserve.load(std::memory_order_relaxed); }

void setMeshMemoryReserve(std::uint64_t bytes) { reserve.store(bytes, std::memory_order_relaxed); }
