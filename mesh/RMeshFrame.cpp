#include "mesh/RMeshFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
long double powerOfTen(int k)
{
    return std::pow(10.0L, static_cast<long double>(k));
}

// The decimal exponent of v as the document writes it ("%.14E").
int writtenExponent(double v)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.14e", v);
    const char* e = std::strchr(text, 'e');
    return e ? std::atoi(e + 1) : 0;
}

// The origin on a grid of 100 frame units, so that moving a figure by a round amount moves its
// origin by as much, and a figure near the point 0 keeps it.
long double gridOrigin(long double middle, long double unit)
{
    const long double step = 100 * unit;
    return std::round(middle / step) * step;
}
} // namespace

RMeshFrame RMeshFrame::ofFigure(const RTriangleMesh& figure)
{
    double xMin = HUGE_VAL, xMax = -HUGE_VAL, yMin = HUGE_VAL, yMax = -HUGE_VAL;
    bool finite = true;
    auto take = [&](double x, double y) {
        finite = finite && std::isfinite(x) && std::isfinite(y);
        xMin = std::min(xMin, x);
        xMax = std::max(xMax, x);
        yMin = std::min(yMin, y);
        yMax = std::max(yMax, y);
    };
    const int points = int(figure.points.size());
    for (const RSegment& seg : figure.segments) {
        if (seg.startPoint < 0 || seg.startPoint >= points || seg.endPoint < 0
            || seg.endPoint >= points)
            return {};
        take(figure.points[seg.startPoint].x, figure.points[seg.startPoint].y);
        if (seg.radius == 0.0) {
            take(figure.points[seg.endPoint].x, figure.points[seg.endPoint].y);
        } else {
            // The arc's extreme lies between its division points; the box of its end points
            // and the middle is enough to tell its size within a factor of two.
            double x, y;
            figure.segmentPoint(figure.points[seg.startPoint].x, figure.points[seg.startPoint].y,
                                figure.points[seg.endPoint].x, figure.points[seg.endPoint].y,
                                seg.radius, 0.5, x, y);
            take(x, y);
            take(figure.points[seg.endPoint].x, figure.points[seg.endPoint].y);
        }
    }
    const double size = std::max(xMax - xMin, yMax - yMin);
    if (!finite || !(size > 0) || !std::isfinite(size))
        return {};
    RMeshFrame frame;
    // The power of a thousand that brings the size between kFrameLow and a thousand times it.
    int k = 3 * static_cast<int>(std::floor(std::log10(size / kFrameLow) / 3));
    // log10 may round across the edge; the unit is that of kFrameLow * 10^k <= size.
    while (k > -300 && kFrameLow * powerOfTen(k) > size)
        k -= 3;
    while (k < 300 && kFrameLow * powerOfTen(k + 3) <= size)
        k += 3;
    frame.decade = k;
    const long double unit = powerOfTen(k);
    const long double middleX = (static_cast<long double>(xMin) + xMax) / 2;
    const long double middleY = (static_cast<long double>(yMin) + yMax) / 2;
    frame.originX = static_cast<double>(gridOrigin(middleX, unit));
    frame.originY = static_cast<double>(gridOrigin(middleY, unit));
    return frame;
}

double RMeshFrame::toFrame(double v, double origin, int power) const
{
    const long double unit = powerOfTen(decade * power);
    const long double value = (static_cast<long double>(v) - origin) / unit;
    if (v == 0 || !std::isfinite(v))
        return static_cast<double>(value);
    // The document holds 15 significant digits of v: in the frame, the value keeps as many
    // decimals as that leaves it, and rounds away what moving and scaling added.
    const int decimals = 14 + decade * power - writtenExponent(v);
    if (decimals < 0 || decimals > 40)
        return static_cast<double>(value);
    char text[96];
    std::snprintf(text, sizeof text, "%.*Lf", decimals, value);
    return std::strtod(text, nullptr);
}

double RMeshFrame::globalX(double x) const
{
    return static_cast<double>(static_cast<long double>(x) * powerOfTen(decade) + originX);
}

double RMeshFrame::globalY(double y) const
{
    return static_cast<double>(static_cast<long double>(y) * powerOfTen(decade) + originY);
}

double RMeshFrame::frameX(double x) const
{
    return static_cast<double>((static_cast<long double>(x) - originX) / powerOfTen(decade));
}

double RMeshFrame::frameY(double y) const
{
    return static_cast<double>((static_cast<long double>(y) - originY) / powerOfTen(decade));
}

void copyFigureInFrame(const RTriangleMesh& figure, const RMeshFrame& frame,
                       RTriangleMesh& local)
{
    local.points = figure.points;
    for (RPoint& p : local.points) {
        p.x = frame.figureX(p.x);
        p.y = frame.figureY(p.y);
    }
    local.segments = figure.segments;
    for (RSegment& s : local.segments) {
        s.radius = frame.figureLength(s.radius);
        s.handleX = frame.figureX(s.handleX);
        s.handleY = frame.figureY(s.handleY);
    }
    local.outlines = figure.outlines;
    for (ROutline& o : local.outlines) {
        o.area = frame.figureArea(o.area);
        o.labelX = frame.figureX(o.labelX);
        o.labelY = frame.figureY(o.labelY);
    }
    local.paths = figure.paths;
    local.groupCount = figure.groupCount;
    local.meshState = figure.meshState;
    local.tolerance = frame.figureLength(figure.tolerance);
    local.gridPoints.clear();
    local.triangles.clear();
}
