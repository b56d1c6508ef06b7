#include "domain_editor/RMoveCopy.h"

#include "document/RMessages.h"
#include "domain_editor/RDomainEditor.h"

#include <QSet>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>

namespace {

// v rounded half away from zero to a multiple of 10^e, or v itself when such multiples are
// finer than the double resolves at v.
double roundToPowerOfTen(double v, int e)
{
    const double a = std::fabs(v);
    double r;
    // A negative power is applied as a division by an exact power of ten, which rounds better
    // than multiplying by 1e-k.
    if (e <= 0) {
        const double m = std::pow(10.0, -e);
        const double scaled = a * m;
        if (scaled >= 9007199254740992.0)
            return v;
        r = std::floor(scaled + 0.5) / m;
    } else {
        const double d = std::pow(10.0, e);
        const double scaled = a / d;
        if (scaled >= 9007199254740992.0)
            return v;
        r = std::floor(scaled + 0.5) * d;
    }
    return v < 0 ? -r : r;
}

// Cleans the floating noise off a computed coordinate: rounded to ten significant digits of
// `scale`, the largest magnitude that went into it, with what lies below the tenth digit taken
// as 0. A rounding that would move the value by more than `limit` is not made, and the next
// finer one is tried, down to fifteen digits; when none stays within the limit the value is
// kept as computed. So typed digits survive at any distance from the origin, and no point moves
// far enough to meet another.
double cleanCoordinate(double v, double scale, double limit)
{
    if (!std::isfinite(v) || !(scale > 0) || !std::isfinite(scale))
        return v;
    const int top = static_cast<int>(std::floor(std::log10(scale)));
    for (int digits = 10; digits <= 15; ++digits) {
        const int e = top - (digits - 1);
        const double c = std::fabs(v) < std::pow(10.0, e) ? 0.0 : roundToPowerOfTen(v, e);
        if (std::fabs(c - v) <= limit)
            return c;
    }
    return v;
}

// How far a coordinate of a shift, mirror or turn of magnitude up to `scale` may be off from
// the same transformation done exactly on the decimals that were typed: the inputs are the
// doubles nearest to them, each off by half a unit in its last place, and every operation adds
// about as much. Tried on figures 1 wide at 0 to 1E11 from the origin, with one to three
// decimals typed, shifts, mirrors (across lines parallel to an axis, diagonal, of slope 1/2)
// and quarter turns, this allowance gave the double nearest to the exact decimal every time;
// 6 DBL_EPSILON missed some at the top of a decade, and 16 began to round onto a neighbouring
// decimal. A mirror line much shorter than its distance to the points has a direction less
// precise than that, and its images are cleaned only within the other limits.
double arithmeticNoise(double scale)
{
    return 8 * DBL_EPSILON * scale;
}

// What the dialog's pi, short of pi by about 1E-15 of itself, adds to a turn by `angle`
// radians of a point `radius` from the centre: the angle is short by the same part.
double turnResidue(double angle, double radius)
{
    const double piShortBy = (M_PI - kAnglePi) / M_PI;
    return std::fabs(angle) * piShortBy * radius;
}

double largestMagnitude(std::initializer_list<double> values)
{
    double m = 0.0;
    for (double v : values)
        m = std::max(m, std::fabs(v));
    return m;
}

} // namespace

void RTransform::apply(int k, double x, double y, double tolerance, double& ox, double& oy) const
{
    // A coordinate the transformation does not change is kept as it is, not recomputed: the
    // arithmetic could move it by a unit in its last place, and the rounding cut digits off it.
    bool keepX = false, keepY = false;
    double scaleX = 0.0, scaleY = 0.0;
    double residue = 0.0;
    if (mode == 0) {
        const double sx = k * dx, sy = k * dy;
        keepX = sx == 0.0;
        keepY = sy == 0.0;
        ox = x + sx;
        oy = y + sy;
        scaleX = largestMagnitude({x, sx, ox});
        scaleY = largestMagnitude({y, sy, oy});
    } else if (mode == 1) {
        // A line parallel to an axis mirrors across it only.
        keepX = uy == 0.0;
        keepY = ux == 0.0;
        const double t = (x - xs) * ux + (y - ys) * uy;
        const double fx = xs + t * ux, fy = ys + t * uy;
        ox = 2 * fx - x;
        oy = 2 * fy - y;
        scaleX = scaleY = largestMagnitude({x, y, xs, ys, ox, oy});
    } else {
        const double a = k * angle;
        keepX = keepY = a == 0.0;
        const double c = std::cos(a), s = std::sin(a);
        ox = xc + (x - xc) * c + (y - yc) * s;
        oy = yc + (y - yc) * c - (x - xc) * s;
        scaleX = scaleY = largestMagnitude({x, y, xc, yc, ox, oy});
        residue = turnResidue(a, std::hypot(x - xc, y - yc));
    }
    // A tenth of the tolerance within which the figure's checks take two points for one, or
    // the arithmetic's own error where that is larger: in a figure small beside its distance
    // from the origin the tolerance is only a few units in the coordinates' last place, and
    // the noise left there would otherwise stay.
    const auto limit = [&](double scale) {
        return std::max(tolerance / 10, arithmeticNoise(scale) + residue);
    };
    ox = keepX ? x : cleanCoordinate(ox, scaleX, limit(scaleX));
    oy = keepY ? y : cleanCoordinate(oy, scaleY, limit(scaleY));
}

bool moveSelection(RDomainEditor& editor, const RTransform& t)
{
    RTriangleMesh& f = editor.figure();
    const bool mirror = t.mode == 1;
    editor.PushMW();
    for (RPoint& p : f.points)
        p.mark = -2;
    for (int i : f.selectedPoints) {
        double x = 0, y = 0;
        t.apply(1, f.points[i].x, f.points[i].y, f.tolerance, x, y);
        if (!f.PointTotalCheck(x, y, i, mirror ? 1 : 0)) {
            editor.PopMW();
            return false;
        }
    }
    editor.PopMW();
    f.PushFU();
    if (mirror) {
        for (int s : f.selectedSegments) {
            RSegment& seg = f.segments[s];
            if (f.points[seg.startPoint].selected || f.points[seg.endPoint].selected)
                seg.radius = -seg.radius;
        }
    }
    for (int i : f.selectedPoints) {
        RPoint& p = f.points[i];
        double x = 0, y = 0;
        t.apply(1, p.x, p.y, f.tolerance, x, y);
        p.x = x;
        p.y = y;
        for (int s : p.connections)
            f.updateHandle(s);
    }
    return true;
}

namespace {

struct RCopyRound {
    RTriangleMesh& f;
    const RTransform& t;
    int k;
    int failures = 0;

    bool copyPoint(int p)
    {
        f.points[p].mark = int(f.points.size());
        double x = 0, y = 0;
        t.apply(k, f.points[p].x, f.points[p].y, f.tolerance, x, y);
        // A copy beyond the largest double is one that cannot be made, like one onto a point.
        if (!std::isfinite(x) || !std::isfinite(y) || f.existingPt(x, y, -1) || f.isOnline(x, y)) {
            f.points[p].mark = -1;
            return false;
        }
        RPoint made;
        made.x = x;
        made.y = y;
        made.region = f.points[p].region;
        made.group = f.groupCount++;
        f.points.push_back(std::move(made));
        return true;
    }

    void copySegment(int s, int region)
    {
        f.segments[s].visited = int(f.segments.size());
        for (int end : {f.segments[s].startPoint, f.segments[s].endPoint}) {
            if (f.points[end].mark == -1 && !copyPoint(end)) {
                f.segments[s].visited = -1;
                ++failures;
                return;
            }
        }
        const RSegment& src = f.segments[s];
        RSegment c;
        c.startPoint = f.points[src.startPoint].mark;
        c.endPoint = f.points[src.endPoint].mark;
        c.radius = t.mode == 1 ? -src.radius : src.radius;
        c.type = src.type;
        c.division = src.division;
        c.region = src.region;
        c.bias = src.bias;
        c.visited = -1;
        const RPoint& a = f.points[c.startPoint];
        const RPoint& b = f.points[c.endPoint];
        RTriangleMesh::segmentHandle(a.x, a.y, b.x, b.y, c.radius, c.handleX, c.handleY);
        if (!f.SegmentTotalCheck(c, -1)) {
            f.segments[s].visited = -1;
            ++failures;
            return;
        }
        const int index = int(f.segments.size());
        const int start = c.startPoint, end = c.endPoint;
        f.segments.push_back(std::move(c));
        f.points[start].connections.push_back(index);
        f.points[end].connections.push_back(index);
        f.NewConnection(start, end, region);
    }
};

} // namespace

long long copyObjectsPerRound(const RTriangleMesh& f)
{
    std::vector<char> segment(f.segments.size(), 0), point(f.points.size(), 0);
    auto take = [&](int s) {
        segment[size_t(s)] = 1;
        point[size_t(f.segments[s].startPoint)] = 1;
        point[size_t(f.segments[s].endPoint)] = 1;
    };
    for (int o : f.selectedOutlines)
        for (int s : f.outlines[o].segments)
            take(s);
    for (int s : f.selectedSegments)
        take(s);
    for (int p : f.selectedPoints)
        point[size_t(p)] = 1;
    return std::count(segment.begin(), segment.end(), 1) + std::count(point.begin(), point.end(), 1);
}

QString copyLimitReason(const RTriangleMesh& f, long long n)
{
    const long long perRound = copyObjectsPerRound(f);
    if (perRound <= 0 || n <= kMaxCopyObjects / perRound)
        return {};
    const long long most = kMaxCopyObjects / perRound;
    if (most < 1)
        return QStringLiteral("a Copy makes at most %1 points and segments, and one copy of this "
                              "selection makes %2.")
            .arg(kMaxCopyObjects)
            .arg(perRound);
    return QStringLiteral("a Copy makes at most %1 points and segments, so the repeat may be at "
                          "most %2 for this selection.")
        .arg(kMaxCopyObjects)
        .arg(most);
}

namespace {
// Hands each text on once. Every copy of every round is checked on its own, so a copy repeated
// many times would otherwise show the same message, each in its own box, for each copy that
// fails the same way.
class RMessagesOnce : public RMessageSink {
public:
    RMessagesOnce()
        : m_next(messageSink())
    {
        setMessageSink(this);
    }
    ~RMessagesOnce() override { setMessageSink(m_next); }
    void message(MessageKind kind, const QString& text) override
    {
        if (!m_shown.contains(text)) {
            m_shown.insert(text);
            m_next->message(kind, text);
        }
    }

private:
    RMessageSink* m_next;
    QSet<QString> m_shown;
};
} // namespace

int copySelection(RDomainEditor& editor, const RTransform& t, int n)
{
    RTriangleMesh& f = editor.figure();
    RMessagesOnce once;
    f.PushFU();
    int failures = 0;
    // The passes walk copies of the lists: building an outline clears the selected flags,
    // never these lists, but the copies keep the walk independent of that.
    const std::vector<int> outlines = f.selectedOutlines;
    const std::vector<int> segments = f.selectedSegments;
    const std::vector<int> points = f.selectedPoints;
    for (int k = 1; k <= n; ++k) {
        for (RPoint& p : f.points)
            p.mark = -1;
        for (RSegment& s : f.segments)
            s.visited = -1;
        RCopyRound round{f, t, k};
        for (int o : outlines) {
            const std::vector<int> loop = f.outlines[o].segments;
            const int region = f.outlines[o].region;
            for (int s : loop)
                if (f.segments[s].visited == -1)
                    round.copySegment(s, region);
        }
        for (int s : segments)
            if (f.segments[s].visited == -1)
                round.copySegment(s, f.segments[s].region);
        for (int p : points)
            if (f.points[p].mark == -1 && !round.copyPoint(p))
                ++round.failures;
        failures += round.failures;
    }
    return failures;
}
