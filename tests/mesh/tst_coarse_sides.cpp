// Sides divided far more coarsely than the mesh beside them are named with the pieces that make
// them fit, evenly divided figures are not, a side divided as advised is no longer named, and a
// run, which knows the mesh by its rings alone, finds the same sides as the mesh command.
#include "MeshFixtures.h"
#include "mesh/RCoarseSides.h"
#include "mesh/RMeshCoarseSides.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <set>

namespace {

constexpr double kPi = 3.14159265358979;

// A closed polygon whose side i runs from corner i to corner i + 1 with division[i] pieces,
// graded by bias[i] where given.
void polygon(RTriangleMesh& m, const std::vector<double>& xy, const std::vector<int>& division,
             const std::vector<double>& bias = {})
{
    std::vector<int> pts;
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2)
        pts.push_back(addPoint(m, xy[i], xy[i + 1]));
    for (std::size_t i = 0; i < pts.size(); ++i) {
        SegmentSpec spec;
        spec.division = division[i];
        spec.bias = i < bias.size() ? bias[i] : 0.0;
        addSegment(m, pts[i], pts[(i + 1) % pts.size()], spec);
    }
}

// The corners turned by `degrees` about the origin.
std::vector<double> turned(std::vector<double> xy, double degrees)
{
    const double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
        const double x = xy[i], y = xy[i + 1];
        xy[i] = c * x - s * y;
        xy[i + 1] = s * x + c * y;
    }
    return xy;
}

struct Figure {
    const char* name;
    std::function<void(RTriangleMesh&, const std::vector<int>&)> build;
    std::vector<int> mixed;   // the sides' divisions, some of one or two pieces
    std::set<int> coarse;     // the segments of `mixed` that must be named
    std::vector<int> control; // an evenly divided control of about as many nodes
};

const std::vector<double> kTrapezoid = {0, 0, 3, 0, 2.2, 1, 0.6, 1};
const std::vector<double> kObtuse = {0, 0, 4, 0, 3.2, 0.5};
const std::vector<double> kSquare = {0, 0, 1, 0, 1, 1, 0, 1};

const Figure kFigures[] = {
    {"trapezoid", [](RTriangleMesh& m, const std::vector<int>& d) { polygon(m, kTrapezoid, d); },
     {1, 60, 2, 60}, {0, 2}, {92, 39, 49, 36}},
    {"obtuse triangle", [](RTriangleMesh& m, const std::vector<int>& d) { polygon(m, kObtuse, d); },
     {1, 2, 60}, {0, 1}, {40, 7, 35}},
    {"square turned by 17 degrees",
     [](RTriangleMesh& m, const std::vector<int>& d) { polygon(m, turned(kSquare, 17), d); },
     {100, 1, 100, 2}, {1, 3}, {25, 25, 25, 25}},
    {"plate with a hole",
     [](RTriangleMesh& m, const std::vector<int>& d) {
         polygon(m, {0, 0, 2, 0, 2, 1, 0, 1}, d);
         addCircle(m, 1, 0.5, 0.25, 4, d[4], -1.0);
     },
     {1, 40, 80, 40, 12}, {0}, {40, 20, 40, 20, 8}},
    // Graded sides: the coarse one of 3 pieces is named whole by the run too, and the graded
    // sides of the control are not named.
    {"trapezoid with graded sides",
     [](RTriangleMesh& m, const std::vector<int>& d) {
         polygon(m, kTrapezoid, d, {0.2, 0.0, 0.0, -0.3});
     },
     {3, 60, 2, 60}, {0, 2}, {92, 39, 49, 36}},
};

std::vector<RCoarseSide> meshAndFind(RTriangleMesh& m, int type)
{
    m.setToleranceFromFigure();
    RDelaunay d(&m);
    d.meshType = type;
    EXPECT_EQ(d.CheckPath(), 0);
    EXPECT_TRUE(d.generate());
    return coarseSidesOfMesh(m);
}

// The sides a run finds from the rings of the mesh as the solver data file lists them.
std::vector<RCoarseSide> fromRings(const RTriangleMesh& m)
{
    const RMeshRings r = meshRings(m);
    const std::vector<RBoundaryPiece> pieces =
        boundaryPiecesFromRings(r.np, r.x.data(), r.y.data(), r.inner.data(), r.counts.data(),
                                r.offsets.data(), r.rings.data());
    return findCoarseSides(r.np, r.x.data(), r.y.data(), r.inner.data(), r.counts.data(),
                           r.offsets.data(), r.rings.data(), pieces);
}

bool sameEnds(const RCoarseSide& a, const RCoarseSide& b)
{
    auto near = [](double u, double v) { return std::fabs(u - v) <= 1e-9 * (1 + std::fabs(u)); };
    const bool forward = near(a.x0, b.x0) && near(a.y0, b.y0) && near(a.x1, b.x1) && near(a.y1, b.y1);
    const bool backward = near(a.x0, b.x1) && near(a.y0, b.y1) && near(a.x1, b.x0) && near(a.y1, b.y0);
    return forward || backward;
}

} // namespace

TEST(CoarseSides, MixedFiguresAreNamedTheirControlsAreNotAndTheRunAgrees)
{
    for (const Figure& f : kFigures)
        for (int type : {0, 1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << f.name << ", mesh type " << type);
            RTriangleMesh m(30);
            f.build(m, f.mixed);
            const std::vector<RCoarseSide> sides = meshAndFind(m, type);
            std::set<int> named;
            for (const RCoarseSide& s : sides) {
                named.insert(s.side);
                EXPECT_EQ(s.pieces, f.mixed[static_cast<std::size_t>(s.side)]);
                EXPECT_TRUE(s.againstSpacing > kCoarseAgainstSpacing
                            || s.againstNeighbours > kCoarseAgainstNeighbours);
                EXPECT_GT(s.piecesNeeded, s.pieces);
                EXPECT_GT(s.spacing, 0);
                EXPECT_LT(s.spacing, s.pieceLength);
            }
            EXPECT_EQ(named, f.coarse);

            // The run finds the same straight sides from the rings (an arc's chords it tells
            // one by one, and the hole here is finely divided).
            const std::vector<RCoarseSide> run = fromRings(m);
            ASSERT_EQ(run.size(), sides.size());
            for (const RCoarseSide& s : sides)
                EXPECT_TRUE(std::any_of(run.begin(), run.end(), [&](const RCoarseSide& r) {
                    return sameEnds(r, s) && r.pieces == s.pieces && r.piecesNeeded == s.piecesNeeded;
                })) << coarseSideText(s);

            RTriangleMesh even(30);
            f.build(even, f.control);
            const std::vector<RCoarseSide> none = meshAndFind(even, type);
            EXPECT_TRUE(none.empty()) << (none.empty() ? "" : coarseSideText(none.front()));
            EXPECT_TRUE(fromRings(even).empty());
        }
}

TEST(CoarseSides, ASideDividedAsAdvisedFitsTheMeshBesideIt)
{
    for (const Figure& f : kFigures)
        for (int type : {0, 4}) {
            SCOPED_TRACE(testing::Message() << f.name << ", mesh type " << type);
            RTriangleMesh m(30);
            f.build(m, f.mixed);
            std::vector<int> advised = f.mixed;
            for (const RCoarseSide& s : meshAndFind(m, type))
                advised[static_cast<std::size_t>(s.side)] = s.piecesNeeded;
            RTriangleMesh again(30);
            f.build(again, advised);
            const std::vector<RCoarseSide> left = meshAndFind(again, type);
            EXPECT_TRUE(left.empty()) << (left.empty() ? "" : coarseSideText(left.front()));
        }
}

TEST(CoarseSides, TextNamesTheSideItsPiecesTheSpacingAndTheRemedy)
{
    RCoarseSide s;
    s.x0 = 0;
    s.y0 = 0;
    s.x1 = 3;
    s.y1 = 0;
    s.pieces = 1;
    s.pieceLength = 3;
    s.spacing = 0.0205;
    s.piecesNeeded = 147;
    EXPECT_EQ(coarseSideText(s), "the side from (0, 0) to (3, 0), 1 piece of 3 beside a mesh "
                                 "spacing of 0.0205: divide it into at least 147 pieces");
    s.adjoiningPiece = 0.0194;
    s.piecesNeeded = 155;
    EXPECT_EQ(coarseSideText(s), "the side from (0, 0) to (3, 0), 1 piece of 3 beside a mesh "
                                 "spacing of 0.0205 and pieces of 0.0194 at its ends: divide it "
                                 "into at least 155 pieces");
    EXPECT_EQ(coarseSideAdvice(s), "divide the side from (0, 0) to (3, 0) into at least 155 pieces");
    s.adjoiningPiece = 0;
    s.piecesNeeded = 147;
    s.x0 = 500000.25;
    s.y0 = 5000000.4;
    s.pieces = 2;
    s.pieceLength = 0.8;
    EXPECT_EQ(coarseSideText(s), "the side from (500000.25, 5000000.4) to (3, 0), 2 pieces of 0.8 "
                                 "beside a mesh spacing of 0.0205: divide it into at least 147 pieces");
    const std::vector<RCoarseSide> sides{s};
    EXPECT_EQ(nearestCoarseSide(sides, 1, 1), 0);
    EXPECT_EQ(nearestCoarseSide(sides, 1, -2e7), -1); // farther than the side is long
    EXPECT_EQ(nearestCoarseSide({}, 1, 1), -1);
}

// The search for the nodes nearest to a piece on grids whose inner nodes span no area: one inner
// node (a mesh of nine points, whose search cells came out of zero size and whose reach
// overflowed an int), a row of them, and coordinates far from the origin. Each finds its sides
// or none, without undefined arithmetic (the sanitizer build checks that).
TEST(CoarseSides, GridsWhoseInnerNodesSpanNoArea)
{
    struct Grid {
        const char* name;
        std::vector<double> x, y;
        std::vector<unsigned char> inner;
    };
    // 3 x 3 points, the middle one inner; then 3 x 5 with a row of three inner points.
    Grid grids[] = {{"one inner point", {}, {}, {}}, {"a row of inner points", {}, {}, {}},
                    {"far from the origin", {}, {}, {}}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            grids[0].x.push_back(j);
            grids[0].y.push_back(i);
            grids[0].inner.push_back(i == 1 && j == 1);
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 5; ++j) {
            grids[1].x.push_back(j);
            grids[1].y.push_back(i);
            grids[1].inner.push_back(i == 1 && j > 0 && j < 4);
            grids[2].x.push_back(1e15 + j * 1e3);
            grids[2].y.push_back(-1e15 + i * 1e3);
            grids[2].inner.push_back(i == 1 && j > 0 && j < 4);
        }
    for (const Grid& g : grids) {
        SCOPED_TRACE(g.name);
        const int np = static_cast<int>(g.x.size());
        const int columns = np == 9 ? 3 : 5;
        // Rings of the grid's eight neighbours (ring order does not matter for the measure), and
        // the boundary pieces around it, the bottom row one side.
        std::vector<int> counts, offsets, rings;
        for (int p = 0; p < np; ++p) {
            offsets.push_back(static_cast<int>(rings.size()));
            rings.push_back(p + 1);
            const int r = p / columns, c = p % columns;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = r + dr, cc = c + dc;
                    if ((dr || dc) && rr >= 0 && rr < 3 && cc >= 0 && cc < columns)
                        rings.push_back(rr * columns + cc + 1);
                }
            counts.push_back(static_cast<int>(rings.size()) - offsets.back());
        }
        std::vector<RBoundaryPiece> pieces;
        for (int c = 0; c + 1 < columns; ++c)
            pieces.push_back({c, c + 1, 0});
        pieces.push_back({columns - 1, 2 * columns - 1, 1});
        // The top side one piece from corner to corner: longer than the bottom's pieces.
        pieces.push_back({3 * columns - 1, 2 * columns, 2});
        const std::vector<RCoarseSide> sides =
            findCoarseSides(np, g.x.data(), g.y.data(), g.inner.data(), counts.data(),
                            offsets.data(), rings.data(), pieces);
        for (const RCoarseSide& s : sides) {
            EXPECT_TRUE(std::isfinite(s.spacing));
            EXPECT_GT(s.piecesNeeded, s.pieces);
        }
    }
}

namespace {
// A coordinate as a document holds it: fifteen significant digits.
double asDocument(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.14E", v);
    return std::strtod(text, nullptr);
}

struct Placing {
    const char* name;
    double scale, dx, dy;
};
const Placing kPlacings[] = {
    {"as drawn", 1, 0, 0},
    {"moved by (1e4, 1e4)", 1, 1e4, 1e4},
    {"in units a thousand times larger", 1e-3, 0, 0},
    {"moved by (5e5, 5e6)", 1, 5e5, 5e6},
};

// A quarter disc of radius 1 about the origin: radii of 40 pieces and an arc of `arc` pieces.
void quarterDisc(RTriangleMesh& m, const Placing& at, int arc)
{
    auto point = [&](double x, double y) {
        return addPoint(m, asDocument(x * at.scale + at.dx), asDocument(y * at.scale + at.dy));
    };
    const int o = point(0, 0), a = point(1, 0), b = point(0, 1);
    SegmentSpec radius;
    radius.division = 40;
    addSegment(m, o, a, radius);
    SegmentSpec curve;
    curve.radius = asDocument(-at.scale);
    curve.division = arc;
    addSegment(m, a, b, curve);
    addSegment(m, b, o, radius);
}
} // namespace

// A run once named single pieces of an arc ("the side from (0.866, 0.5) to (1, 0), 1 piece:
// at least 21 pieces", for two of its three pieces), which no one can divide, where the mesh
// command named the whole arc with 63. The run tells an arc of three pieces or more from its
// nodes on one circle and names it whole with the mesh command's count; an arc of one piece is
// a chord to both. A trapezoid whose corners lie on one circle, its sides of one piece but
// unequal, stays three sides.
TEST(CoarseSides, ARunNamesAnArcWholeWithTheMeshCommandsCount)
{
    struct Case {
        int arc;
        int needed; // the count as drawn
    } cases[] = {{3, 63}, {5, 63}, {1, 57}};
    for (const Case& c : cases)
        for (const Placing& at : kPlacings) {
            SCOPED_TRACE(testing::Message() << "an arc of " << c.arc << " pieces, " << at.name);
            RTriangleMesh m(30);
            quarterDisc(m, at, c.arc);
            const std::vector<RCoarseSide> sides = meshAndFind(m, 0);
            ASSERT_EQ(sides.size(), 1u);
            EXPECT_EQ(sides[0].side, 1);
            EXPECT_EQ(sides[0].pieces, c.arc);
            EXPECT_EQ(sides[0].piecesNeeded, c.needed);
            const std::vector<RCoarseSide> run = fromRings(m);
            ASSERT_EQ(run.size(), 1u);
            EXPECT_EQ(coarseSideText(run[0]), coarseSideText(sides[0]));
        }

    RTriangleMesh trapezoid(30);
    polygon(trapezoid, {0, 0, 4, 0, 3, 1, 1, 1}, {80, 1, 1, 1});
    const std::vector<RCoarseSide> sides = meshAndFind(trapezoid, 0);
    const std::vector<RCoarseSide> run = fromRings(trapezoid);
    ASSERT_FALSE(sides.empty());
    ASSERT_EQ(run.size(), sides.size());
    for (const RCoarseSide& s : sides)
        EXPECT_TRUE(std::any_of(run.begin(), run.end(), [&](const RCoarseSide& r) {
            return coarseSideText(r) == coarseSideText(s);
        })) << coarseSideText(s);
}

// The dart (0, 0), (2, 1), (0, 2), (0.7, 1), sides of 45, 45, 1 and 24 pieces, moved by (1e4,
// 1e4) was meshed otherwise, and its evenly divided side of 45 pieces was named as well ("at
// least 46 pieces": the last digits the coordinates keep there made its length a little more
// than 45 of the pieces it meets). Wherever it lies, the mesh command and a run name its side of
// one piece alone, with the same count.
TEST(CoarseSides, AFigureFarFromTheOriginIsMeasuredAsAtTheOrigin)
{
    for (const Placing& at : kPlacings) {
        SCOPED_TRACE(at.name);
        std::vector<double> xy = {0, 0, 2, 1, 0, 2, 0.7, 1};
        for (std::size_t i = 0; i < xy.size(); ++i)
            xy[i] = asDocument(xy[i] * at.scale + (i % 2 ? at.dy : at.dx));
        RTriangleMesh m(30);
        polygon(m, xy, {45, 45, 1, 24});
        const std::vector<RCoarseSide> sides = meshAndFind(m, 2);
        ASSERT_EQ(sides.size(), 1u);
        EXPECT_EQ(sides[0].side, 2);
        EXPECT_EQ(sides[0].piecesNeeded, 25);
        const std::vector<RCoarseSide> run = fromRings(m);
        ASSERT_EQ(run.size(), 1u);
        EXPECT_EQ(coarseSideText(run[0]), coarseSideText(sides[0]));
    }
}
