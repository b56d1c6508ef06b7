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
         "the node of point 4, at (0.5, 0.5); free point 6, at (0.500000000001, 0.5), lies on "
         "the node of point 4, at (0.5, 0.5)."},
        {"on a division node", {{0.5, 1e-12}},
         "The mesh cannot be generated: free point 4, at (0.5, 1e-12), lies on the node at "
         "(0.5, 0)."},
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
