// One figure drawn in other units or elsewhere meshes to the same nodes up to the scale and the
// move. The generator once took every decision on the coordinates as drawn: a square of 6, 60,
// 60 and 60 pieces meshed to 2,405 nodes as drawn, 2,226 in units a thousand times larger and
// 2,437 moved by 1e4, and a run's accuracy changed with the unit of length.
#include "MeshFixtures.h"
#include "mesh/RMeshFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// A coordinate as a document holds it: fifteen significant digits.
double asDocument(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.14E", v);
    return std::strtod(text, nullptr);
}

// Scales by `scale` about the origin, then moves by (dx, dy), as a user redraws a figure.
struct Placing {
    const char* name;
    double scale, dx, dy;
    double x(double v) const { return asDocument(v * scale + dx); }
    double y(double v) const { return asDocument(v * scale + dy); }
    double length(double v) const { return asDocument(v * scale); }
};

// Figures of the kinds whose meshes moved: a square whose sides of 6 and 60 pieces grade the
// mesh, a plate with a round hole, graded sides, a concave dart with a side of one piece.
struct Figure {
    const char* name;
    std::function<void(RTriangleMesh&, const Placing&)> build;
};

void polygonAt(RTriangleMesh& m, const Placing& at, const std::vector<double>& xy,
               const std::vector<int>& division, const std::vector<double>& bias = {})
{
    std::vector<int> pts;
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2)
        pts.push_back(addPoint(m, at.x(xy[i]), at.y(xy[i + 1])));
    for (std::size_t i = 0; i < pts.size(); ++i) {
        SegmentSpec spec;
        spec.division = division[i];
        spec.bias = i < bias.size() ? bias[i] : 0.0;
        addSegment(m, pts[i], pts[(i + 1) % pts.size()], spec);
    }
}

const Figure kFigures[] = {
    {"square of 6, 60, 60 and 60 pieces",
     [](RTriangleMesh& m, const Placing& at) {
         polygonAt(m, at, {0, 0, 1, 0, 1, 1, 0, 1}, {6, 60, 60, 60});
     }},
    {"plate with a round hole",
     [](RTriangleMesh& m, const Placing& at) {
         polygonAt(m, at, {0, 0, 2, 0, 2, 1, 0, 1}, {20, 10, 20, 10});
         // Four arcs of a circle of radius 0.3 about (0.7, 0.5), walked the other way.
         const double px[4] = {1.0, 0.7, 0.4, 0.7}, py[4] = {0.5, 0.8, 0.5, 0.2};
         int pts[4];
         for (int k = 0; k < 4; ++k)
             pts[k] = addPoint(m, at.x(px[k]), at.y(py[k]));
         for (int k = 0; k < 4; ++k) {
             SegmentSpec arc;
             arc.radius = at.length(-0.3);
             arc.division = 5;
             addSegment(m, pts[k], pts[(k + 1) % 4], arc);
         }
     }},
    {"trapezoid with graded sides",
     [](RTriangleMesh& m, const Placing& at) {
         polygonAt(m, at, {0, 0, 3, 0, 2.2, 1, 0.6, 1}, {30, 12, 20, 12}, {0.3, 0.0, -0.2, 0.0});
     }},
    {"dart with a side of one piece",
     [](RTriangleMesh& m, const Placing& at) {
         polygonAt(m, at, {0, 0, 2, 1, 0, 2, 0.7, 1}, {45, 45, 1, 24});
     }},
};

const Placing kAsDrawn{"as drawn", 1, 0, 0};
const Placing kPlacings[] = {
    {"in units a thousand times larger", 1e-3, 0, 0},
    {"moved by (1e4, 1e4)", 1, 1e4, 1e4},
    {"in units a million times larger", 1e-6, 0, 0},
    {"in units a thousand times smaller", 1e3, 0, 0},
    {"in units a million times smaller", 1e6, 0, 0},
    {"moved by (-1e5, -1e5)", 1, -1e5, -1e5},
    {"moved by (5e5, 5e6)", 1, 5e5, 5e6},
};

struct Meshed {
    RTriangleMesh m{30};
    bool done = false;
    RTriangleMesh figureBefore{1};
};

void meshFigure(Meshed& out, const Figure& f, const Placing& at, int type)
{
    f.build(out.m, at);
    out.m.setToleranceFromFigure();
    out.figureBefore.points = out.m.points;
    out.figureBefore.segments = out.m.segments;
    RDelaunay d(&out.m);
    d.meshType = type;
    ASSERT_EQ(d.CheckPath(), 0);
    out.done = d.generate();
}

} // namespace

TEST(UnitsAndPosition, AFigureMeshesToTheSameNodesInOtherUnitsAndElsewhere)
{
    for (const Figure& f : kFigures)
        for (int type : {0, 1, 2, 3, 4}) {
            Meshed drawn;
            meshFigure(drawn, f, kAsDrawn, type);
            ASSERT_TRUE(drawn.done) << f.name << ", type " << type;
            const std::vector<RGridPoint>& a = drawn.m.gridPoints;
            double extent = 0;
            for (std::size_t i = 3; i < a.size(); ++i)
                extent = std::max({extent, std::fabs(a[i].x), std::fabs(a[i].y)});
            for (const Placing& at : kPlacings) {
                SCOPED_TRACE(testing::Message() << f.name << ", type " << type << ", " << at.name);
                Meshed moved;
                meshFigure(moved, f, at, type);
                ASSERT_TRUE(moved.done);
                const std::vector<RGridPoint>& b = moved.m.gridPoints;
                ASSERT_EQ(b.size(), a.size());
                ASSERT_EQ(moved.m.triangles.size(), drawn.m.triangles.size());
                // Positions within the rounding of the document's fifteen digits where the
                // figure lies.
                const double away = std::max(std::fabs(at.dx), std::fabs(at.dy));
                const double near = 1e-13 * extent + 1e-14 * away / at.scale;
                double worst = 0, worstNormal = 0;
                int differing = 0;
                for (std::size_t i = 0; i < a.size(); ++i) {
                    worst = std::max({worst, std::fabs((b[i].x - at.dx) / at.scale - a[i].x),
                                      std::fabs((b[i].y - at.dy) / at.scale - a[i].y)});
                    worstNormal = std::max({worstNormal, std::fabs(b[i].normalX - a[i].normalX),
                                            std::fabs(b[i].normalY - a[i].normalY)});
                    differing += b[i].nodeKind != a[i].nodeKind
                                 || b[i].regionCode != a[i].regionCode
                                 || b[i].sourcePoint != a[i].sourcePoint
                                 || b[i].neighbours != a[i].neighbours;
                }
                EXPECT_LE(worst, near);
                EXPECT_LE(worstNormal, 1e-9);
                EXPECT_EQ(differing, 0);
                for (std::size_t t = 0; t < drawn.m.triangles.size(); ++t) {
                    const RCellTriangle& p = drawn.m.triangles[t];
                    const RCellTriangle& q = moved.m.triangles[t];
                    if (p.vertices != q.vertices || p.neighbours != q.neighbours
                        || p.boundarySegments != q.boundarySegments) {
                        ADD_FAILURE() << "triangle " << t << " differs";
                        break;
                    }
                }
                // The figure itself is never moved or rounded by the generation.
                ASSERT_EQ(moved.m.points.size(), moved.figureBefore.points.size());
                for (std::size_t i = 0; i < moved.m.points.size(); ++i) {
                    EXPECT_EQ(moved.m.points[i].x, moved.figureBefore.points[i].x);
                    EXPECT_EQ(moved.m.points[i].y, moved.figureBefore.points[i].y);
                }
                for (std::size_t s = 0; s < moved.m.segments.size(); ++s)
                    EXPECT_EQ(moved.m.segments[s].radius, moved.figureBefore.segments[s].radius);
            }
        }
}

// A figure of a usual size near the origin is its own frame, so it meshes as it always did;
// one elsewhere or in other units is measured from a round point in a power of a thousand.
TEST(UnitsAndPosition, TheFrameOfAFigure)
{
    struct Case {
        Placing at;
        bool own;
        int decade;
        double originX, originY;
    } cases[] = {
        {kAsDrawn, true, 0, 0, 0},
        {{"a tenth", 0.1, 0, 0}, true, 0, 0, 0},
        {{"forty times", 40, 0, 0}, true, 0, 0, 0},
        {{"moved by 30", 1, 30, -30}, true, 0, 0, 0},
        {{"moved by (1e4, -1e4)", 1, 1e4, -1e4}, false, 0, 1e4, -1e4},
        {{"in millimetres", 1e3, 0, 0}, false, 3, 0, 0},
        {{"in kilometres", 1e-3, 0, 0}, false, -3, 0, 0},
        {{"in kilometres and far", 1e-3, 123.4, 0}, false, -3, 123.4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.name);
        RTriangleMesh m(1);
        polygonAt(m, c.at, {0, 0, 1, 0, 1, 1, 0, 1}, {4, 4, 4, 4});
        const RMeshFrame frame = RMeshFrame::ofFigure(m);
        EXPECT_EQ(frame.identity(), c.own);
        EXPECT_EQ(frame.decade, c.decade);
        EXPECT_NEAR(frame.originX, c.originX, 1e-9);
        EXPECT_NEAR(frame.originY, c.originY, 1e-9);
        // Where the frame undoes the placing, the corners come back exactly as first drawn.
        if (!c.own) {
            EXPECT_EQ(frame.figureX(m.points[2].x), 1.0);
            EXPECT_EQ(frame.figureY(m.points[2].y), 1.0);
            EXPECT_EQ(frame.figureX(m.points[0].x), 0.0);
        }
    }
}

// What a failed generation says names the figure's own coordinates, not the frame's.
TEST(UnitsAndPosition, AFailureFarFromTheOriginNamesTheFiguresCoordinates)
{
    RTriangleMesh m(30);
    const Placing at{"moved by 1000", 1, 1000, 1000};
    polygonAt(m, at, {0, 0, 1, 0, 1, 1, 0, 1}, {8, 8, 8, 8});
    addPoint(m, at.x(0.5), asDocument(1000.000000001));
    m.setToleranceFromFigure();
    RDelaunay d(&m);
    ASSERT_EQ(d.CheckPath(), 0);
    MessageRecorder messages;
    EXPECT_FALSE(d.generate());
    EXPECT_EQ(messages.texts,
              QStringList{"The mesh cannot be generated: free point 4, at (1000.5, "
                          "1000.000000001), lies too close to the node at (1000.5, 1000)."});
    EXPECT_TRUE(m.gridPoints.empty());
}
