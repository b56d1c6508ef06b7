// Free points of the figure in the mesh: each becomes a node and stays one, or the generation
// fails and names the point and what it lies on.
#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {
// The unit square of eight pieces a side with free points (points 4, 5, ...) at the positions.
struct SquareWithFreePoints {
    RTriangleMesh m{30};
    RDelaunay d{&m};

    explicit SquareWithFreePoints(const std::vector<std::pair<double, double>>& free, int type = 0)
    {
        addPolygon(m, {0, 0, 1, 0, 1, 1, 0, 1}, 8);
        for (const auto& [x, y] : free)
            addPoint(m, x, y);
        m.setToleranceFromFigure();
        d.meshType = type;
    }
    int nodesOn(int point) const
    {
        int n = 0;
        for (const RGridPoint& g : m.gridPoints)
            n += g.sourcePoint == point ? 1 : 0;
        return n;
    }
};
} // namespace

// Fault guarded: free points closer to another point than the mesh can keep apart were left
// out of the mesh without a word, and the mesh was handed out as finished.
TEST(FreePoints, ThoseTheMeshCannotKeepApartFailTheGenerationByName)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> free;
        QString message; // empty: meshed, every free point a node
    };
    const Case cases[] = {
        {"2e-8 and 1e-12 beside another",
         {{0.5, 0.5}, {0.50000002, 0.5}, {0.500000000001, 0.5}},
         "The mesh cannot be generated: free point 5, at (0.50000002, 0.5), lies too close to "
         "the node of point 4, at (0.5, 0.5); free point 6, at (0.500000000001, 0.5), lies too "
         "close to the node of point 4, at (0.5, 0.5)."},
        {"beside a division node", {{0.5, 1e-12}},
         "The mesh cannot be generated: free point 4, at (0.5, 1e-12), lies too close to the "
         "node at (0.5, 0)."},
        {"on a boundary piece", {{0.5625, 1e-12}},
         "The mesh cannot be generated: free point 4, at (0.5625, 1e-12), lies on segment 0."},
        {"a hundredth apart", {{0.5, 0.5}, {0.51, 0.5}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SquareWithFreePoints t(c.free);
        MessageRecorder messages;
        ASSERT_EQ(t.d.CheckPath(), 0);
        const bool meshed = t.d.generate();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(meshed);
            EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('\n').toStdString();
            for (int p = 4; p < int(t.m.points.size()); ++p)
                EXPECT_EQ(t.nodesOn(p), 1) << p;
            continue;
        }
        EXPECT_FALSE(meshed);
        EXPECT_EQ(messages.texts, QStringList{c.message});
        EXPECT_TRUE(t.m.gridPoints.empty());
        EXPECT_TRUE(t.m.triangles.empty());
    }
}

// Fault guarded: a free point standing exactly on a node already there - a division node of a
// side, or the node of another point - failed the generation, where the node serves it; the
// mesh is the one made without the free point.
TEST(FreePoints, OneOnANodeHasThatNode)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> free;
        int divisions;
    };
    const Case cases[] = {
        {"on a division node", {{0.5, 0.0}}, 8},
        // 1/3 as the document writes it, a unit in the fifteenth digit from the node.
        {"on a computed division node", {{0.333333333333333, 0.0}}, 3},
        {"on another free point", {{0.25, 0.75}, {0.25, 0.75}}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int type : {0, 2}) {
            RTriangleMesh plain{30};
            addPolygon(plain, {0, 0, 1, 0, 1, 1, 0, 1}, c.divisions);
            RTriangleMesh withFree{30};
            addPolygon(withFree, {0, 0, 1, 0, 1, 1, 0, 1}, c.divisions);
            const bool onOther = c.free.size() > 1;
            if (onOther)
                addPoint(plain, c.free[0].first, c.free[0].second);
            for (const auto& [x, y] : c.free)
                addPoint(withFree, x, y);
            MessageRecorder messages;
            for (RTriangleMesh* m : {&plain, &withFree}) {
                m->setToleranceFromFigure();
                RDelaunay d(m);
                d.meshType = type;
                ASSERT_EQ(d.CheckPath(), 0);
                ASSERT_TRUE(d.generate()) << messages.texts.join('\n').toStdString();
            }
            EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('\n').toStdString();
            ASSERT_EQ(withFree.gridPoints.size(), plain.gridPoints.size());
            for (size_t i = 0; i < plain.gridPoints.size(); ++i) {
                EXPECT_EQ(withFree.gridPoints[i].x, plain.gridPoints[i].x) << i;
                EXPECT_EQ(withFree.gridPoints[i].y, plain.gridPoints[i].y) << i;
            }
            EXPECT_EQ(withFree.triangles.size(), plain.triangles.size());
        }
    }
}

// Fault guarded: the three-triangle node removal took out the node of a user's free point, and
// the mesh was handed out without it.
TEST(FreePoints, AFreePointWithThreeTrianglesKeepsItsNode)
{
    {
        RTriangleMesh m(30);
        addPolygon(m, {0, 0, 4, 0, 2, 3});
        const int free = addPoint(m, 2, 1);
        RDelaunay d(&m);
        ASSERT_EQ(d.CheckPath(), 0);
        d.roughMesh();
        ASSERT_EQ(m.triangles.size(), 3u);
        EXPECT_TRUE(d.removeThreeTriangleNodes());
        EXPECT_EQ(m.triangles.size(), 3u);
        ASSERT_EQ(m.gridPoints.size(), 7u);
        EXPECT_EQ(m.gridPoints.back().sourcePoint, free);
    }
    // Beside the bottom row of boundary cells the free point ends with three triangles.
    SquareWithFreePoints t({{0.625, 0.073}}, 2);
    MessageRecorder messages;
    ASSERT_EQ(t.d.CheckPath(), 0);
    ASSERT_TRUE(t.d.generate()) << messages.texts.join('\n').toStdString();
    EXPECT_EQ(t.nodesOn(4), 1);
    EXPECT_EQ(checkMesh(t.d, false, 0, 1.0), "");
}
