// Predicates that keep the figure a valid planar drawing, and the two checks that validate a
// new segment or a new point position and tell the user what is wrong.
#include "document/RMessages.h"
#include "document/RNumberText.h"
#include "document/RTriangleMesh.h"
#include "mesh/RSegmentCrossings.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {
// Side of Q relative to the directed line A -> B.
inline double side(double qx, double qy, double ax, double ay, double bx, double by)
{
    return (qx - ax) * (by - ay) - (qy - ay) * (bx - ax);
}

// A point that is selected and still waits to be placed by the move command.
inline bool isPending(const RPoint& p)
{
    return p.selected && p.mark == -2;
}

// A box around every chord point of a segment: its end points for a straight one, the whole
// circle for an arc. The checks compare every new point and segment with the whole figure, so
// they first skip what lies clear of this box instead of walking chords there. A box of a
// segment whose geometry is not finite compares false both ways and skips nothing.
struct Box {
    double xmin, xmax, ymin, ymax;
    bool outside(double x, double y) const { return x < xmin || x > xmax || y < ymin || y > ymax; }
    bool clearOf(const Box& b) const
    {
        return xmax < b.xmin || b.xmax < xmin || ymax < b.ymin || b.ymax < ymin;
    }
};

// widen: the distance within which the checks count a point as on the segment. The box grows
// by twice that and by far more than the rounding of the chord points and of the tests.
Box segmentBox(const RTriangleMesh& m, const RSegment& s, double widen)
{
    const RPoint& a = m.points[s.startPoint];
    const RPoint& b = m.points[s.endPoint];
    Box box{std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
    if (s.radius != 0.0) {
        double cx = 0, cy = 0;
        RTriangleMesh::segmentCenter(a.x, a.y, b.x, b.y, s.radius, cx, cy);
        const double r = std::max(std::hypot(a.x - cx, a.y - cy), std::hypot(b.x - cx, b.y - cy));
        box = {cx - r, cx + r, cy - r, cy + r};
    }
    const double slack = 2 * std::max(widen, 0.0)
                         + 1e-9 * (std::fabs(box.xmin) + std::fabs(box.xmax) + std::fabs(box.ymin)
                                   + std::fabs(box.ymax));
    return {box.xmin - slack, box.xmax + slack, box.ymin - slack, box.ymax + slack};
}

// Whether (x, y) lies on the chain of chords through the points xs, ys.
bool onChords(const RTriangleMesh& m, const std::vector<double>& xs, const std::vector<double>& ys,
              double x, double y)
{
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        if (m.isSamePt(x, y, xs[i], ys[i]) || m.isSamePt(x, y, xs[i + 1], ys[i + 1])
            || m.isOnSimpleLine(x, y, xs[i], ys[i], xs[i + 1], ys[i + 1]))
            return true;
    }
    return false;
}

// Whether a chord of the chain a crosses a chord of the chain b (chord i joins points i - 1
// and i), leaving out the pairs excuse(i, j) names. Two long arcs have too many pairs to try
// each: chords are compared only where their boxes meet, found by a sweep along x. The boxes
// are widened far beyond the rounding of the crossing test, so the answer is the one trying
// every pair gives.
template <class Excuse>
bool chainsCross(const std::vector<double>& ax, const std::vector<double>& ay,
                 const std::vector<double>& bx, const std::vector<double>& by, Excuse excuse)
{
    struct ChordBox {
        double xmin, xmax, ymin, ymax;
        int chord; // 1.. in a, or -1.. in b
    };
    thread_local std::vector<ChordBox> boxes;
    boxes.clear();
    auto add = [&](const std::vector<double>& xs, const std::vector<double>& ys, int sign) {
        for (size_t i = 1; i < xs.size(); ++i) {
            ChordBox c{std::min(xs[i - 1], xs[i]), std::max(xs[i - 1], xs[i]),
                       std::min(ys[i - 1], ys[i]), std::max(ys[i - 1], ys[i]), sign * int(i)};
            const double slack = 1e-9 * (std::fabs(c.xmin) + std::fabs(c.xmax)
                                         + std::fabs(c.ymin) + std::fabs(c.ymax));
            c.xmin -= slack;
            c.xmax += slack;
            c.ymin -= slack;
            c.ymax += slack;
            boxes.push_back(c);
        }
    };
    add(ax, ay, 1);
    add(bx, by, -1);
    std::sort(boxes.begin(), boxes.end(),
              [](const ChordBox& p, const ChordBox& q) { return p.xmin < q.xmin; });
    for (size_t p = 0; p < boxes.size(); ++p) {
        const ChordBox& c = boxes[p];
        for (size_t q = p + 1; q < boxes.size() && boxes[q].xmin <= c.xmax; ++q) {
            const ChordBox& d = boxes[q];
            if ((c.chord > 0) == (d.chord > 0) || d.ymin > c.ymax || d.ymax < c.ymin)
                continue;
            const int i = c.chord > 0 ? c.chord : d.chord;
            const int j = c.chord > 0 ? -d.chord : -c.chord;
            if (!excuse(i, j)
                && chordsCross(ax[i - 1], ay[i - 1], ax[i], ay[i], bx[j - 1], by[j - 1], bx[j],
                               by[j]))
                return true;
        }
    }
    return false;
}

bool allFinite(const std::vector<double>& v)
{
    return std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); });
}
} // namespace

bool RTriangleMesh::isSamePt(double x1, double y1, double x2, double y2) const
{
    const double dx = x2 - x1, dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy) < tolerance;
}

bool RTriangleMesh::isOnSimpleLine(double px, double py, double x1, double y1, double x2,
                                   double y2) const
{
    const double L = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    const double ux = (x2 - x1) / L, uy = (y2 - y1) / L;
    const double t = (px - x1) * ux + (py - y1) * uy;
    const double e = std::fabs((px - x1) * uy - (py - y1) * ux);
    return 0 < t && t < L && e < tolerance;
}

bool RTriangleMesh::existingPt(double x, double y, int except) const
{
    for (int i = 0; i < int(points.size()); ++i)
        if (i != except && isSamePt(x, y, points[i].x, points[i].y))
            return true;
    return false;
}

bool RTriangleMesh::isOnSegment(const RSegment& seg, double x, double y) const
{
    if (segmentBox(*this, seg, tolerance).outside(x, y))
        return false;
    thread_local std::vector<double> xs, ys;
    segmentChordPoints(*this, seg, xs, ys);
    return onChords(*this, xs, ys, x, y);
}

bool RTriangleMesh::isOnlineBySeg(int s, double x, double y) const
{
    return isOnSegment(segments[s], x, y);
}

bool RTriangleMesh::isOnline(double x, double y) const
{
    for (int s = 0; s < int(segments.size()); ++s)
        if (isOnlineBySeg(s, x, y))
            return true;
    return false;
}

bool RTriangleMesh::crossCheck(double x1, double y1, double x2, double y2, double x3, double y3,
                               double x4, double y4)
{
    return side(x4, y4, x1, y1, x2, y2) * side(x3, y3, x1, y1, x2, y2) < 0
           && side(x2, y2, x3, y3, x4, y4) * side(x1, y1, x3, y3, x4, y4) < 0;
}

bool RTriangleMesh::isCrossingSegment(const RSegment& A, const RSegment& B) const
{
    if (A.radius != 0.0 && A.division < 1)
        return false;
    if (segmentBox(*this, A, 0).clearOf(segmentBox(*this, B, 0)))
        return false;
    thread_local std::vector<double> ax, ay, bx, by;
    segmentChordPoints(*this, A, ax, ay);
    segmentChordPoints(*this, B, bx, by);
    const int m = int(ax.size()) - 1, k = int(bx.size()) - 1;
    // Chords that end at a figure point both segments share meet there by design.
    auto excuse = [&](int i, int j) {
        return (i == 1 && j == 1 && A.startPoint == B.startPoint)
               || (i == 1 && j == k && A.startPoint == B.endPoint)
               || (i == m && j == 1 && A.endPoint == B.startPoint)
               || (i == m && j == k && A.endPoint == B.endPoint);
    };
    if (m > 0 && k > 0 && double(m) * k > 4096 && allFinite(ax) && allFinite(ay)
        && allFinite(bx) && allFinite(by))
        return chainsCross(ax, ay, bx, by, excuse);
    for (int i = 1; i <= m; ++i) {
        for (int j = 1; j <= k; ++j) {
            if (excuse(i, j))
                continue;
            if (chordsCross(ax[i - 1], ay[i - 1], ax[i], ay[i], bx[j - 1], by[j - 1], bx[j],
                            by[j]))
                return true;
        }
    }
    return false;
}

// A figure value that is not finite (a move or copy beyond the largest double, a handle point
// of an arc between points near it) could be held by no document file: it is refused here, with
// its name, before any check computes with it.
namespace {
bool refuseNotFinite(const char* field, std::initializer_list<double> values)
{
    if (std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); }))
        return false;
    postMessage(MessageKind::Warning, notFiniteMessage(QLatin1String(field)));
    return true;
}
} // namespace

int RTriangleMesh::SegmentTotalCheck(const RSegment& seg, int skip)
{
    if (refuseNotFinite("the segment's radius", {seg.radius})
        || refuseNotFinite("the segment's bias", {seg.bias})
        || refuseNotFinite("the segment's handle point", {seg.handleX, seg.handleY}))
        return 0;
    // The segment's chords are walked once, for the first point near it, not for each point.
    const Box near = segmentBox(*this, seg, tolerance);
    std::vector<double> xs, ys;
    bool walked = false;
    for (int i = 0; i < int(points.size()); ++i) {
        if (i == seg.startPoint || i == seg.endPoint || isPending(points[i])
            || near.outside(points[i].x, points[i].y))
            continue;
        if (!walked) {
            segmentChordPoints(*this, seg, xs, ys);
            walked = true;
        }
        if (onChords(*this, xs, ys, points[i].x, points[i].y)) {
            postMessage(MessageKind::Warning, QStringLiteral("There is a POINT on the Segment."));
            return 0;
        }
    }
    for (int s = 0; s < int(segments.size()); ++s) {
        if (s == skip)
            continue;
        const RSegment& other = segments[s];
        if (isPending(points[other.startPoint]) || isPending(points[other.endPoint]))
            continue;
        if (isCrossingSegment(seg, other)) {
            postMessage(MessageKind::Warning, QStringLiteral("Crossing!"));
            return 0;
        }
    }
    return 1;
}

int RTriangleMesh::PointTotalCheck(double x, double y, int n, int flip)
{
    if (refuseNotFinite(std::isfinite(x) ? "the point's y" : "the point's x", {x, y}))
        return 0;
    if (existingPt(x, y, n)) {
        postMessage(MessageKind::Warning, QStringLiteral("There is a POINT at the coordinates."));
        return 0;
    }
    for (int s = 0; s < int(segments.size()); ++s) {
        const RSegment& seg = segments[s];
        if (points[seg.startPoint].selected || points[seg.endPoint].selected)
            continue;
        if (isOnSegment(seg, x, y)) {
            postMessage(MessageKind::Warning, QStringLiteral("The Point is on the Segment."));
            return 0;
        }
    }
    const double oldX = points[n].x, oldY = points[n].y;
    points[n].x = x;
    points[n].y = y;
    points[n].mark = -1;
    const std::vector<int> conns = points[n].connections;
    for (int e : conns) {
        RSegment& seg = segments[e];
        const int other = seg.startPoint + seg.endPoint - n;
        if (isPending(points[other]))
            continue;
        if (flip != 0 && seg.selected)
            seg.radius = -seg.radius;
        // The handle point the segment takes once the point has moved.
        RSegment moved = seg;
        segmentHandle(points[seg.startPoint].x, points[seg.startPoint].y, points[seg.endPoint].x,
                      points[seg.endPoint].y, seg.radius, moved.handleX, moved.handleY);
        if (!SegmentTotalCheck(moved, e)) {
            points[n].x = oldX;
            points[n].y = oldY;
            return 0;
        }
    }
    return 1;
}

void RTriangleMesh::outlineWalk(int k, std::vector<double>& xs, std::vector<double>& ys) const
{
    xs.clear();
    ys.clear();
    const ROutline& o = outlines[k];
    if (o.segments.size() < 2)
        return;
    const RSegment& s0 = segments[o.segments[0]];
    const RSegment& s1 = segments[o.segments[1]];
    const int S = (s0.startPoint == s1.startPoint || s0.startPoint == s1.endPoint) ? s0.endPoint
                                                                                     : s0.startPoint;
    xs.push_back(points[S].x);
    ys.push_back(points[S].y);
    int c = S;
    // A closed chain returns to S after its last segment; the bound keeps a broken one finite.
    for (int idx = 0; idx < int(o.segments.size()); ++idx) {
        const RSegment& seg = segments[o.segments[idx]];
        if (c != seg.startPoint && c != seg.endPoint)
            break; // not a chain: the walk stops where it breaks
        const int e = seg.startPoint + seg.endPoint - c;
        if (seg.radius == 0.0) {
            xs.push_back(points[e].x);
            ys.push_back(points[e].y);
        } else if (seg.division >= 1) {
            const bool fromEnd = c != seg.startPoint;
            const RSegment walked = walkedSegment(seg); // as segmentChordPoints walks it
            for (int k2 = 1; k2 <= walked.division; ++k2) {
                double nx, ny;
                walkPoint(walked, fromEnd, k2, nx, ny);
                xs.push_back(nx);
                ys.push_back(ny);
            }
        }
        c = e;
        if (c == S)
            break;
    }
}

double RTriangleMesh::windingSum(double x, double y, const std::vector<double>& xs,
                                 const std::vector<double>& ys)
{
    double sum = 0.0;
    for (size_t i = 1; i < xs.size(); ++i)
        sum += getAngle(x, y, xs[i - 1], ys[i - 1], x, y, xs[i], ys[i]);
    return sum;
}

bool RTriangleMesh::isInbound(double x, double y, int k) const
{
    std::vector<double> xs, ys;
    outlineWalk(k, xs, ys);
    if (xs.empty())
        return false;
    return std::fabs(windingSum(x, y, xs, ys)) > 3.14159265358979;
}

void RTriangleMesh::deselect(int flags)
{
    if (flags & 1)
        for (auto& p : points)
            p.selected = false;
    if (flags & 2)
        for (auto& s : segments)
            s.selected = false;
    if (flags & 4)
        for (auto& o : outlines)
            o.selected = false;
}

void RTriangleMesh::setToleranceFromFigure()
{
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    bool any = false;
    for (const auto& p : points) {
        if (p.hidden)
            continue;
        any = true;
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    const double t = any ? 1e-8 * std::max(xmax - xmin, ymax - ymin) : 0.0;
    if (t > 0)
        tolerance = t;
    else if (!(tolerance > 0))
        tolerance = 1e-10;
}
