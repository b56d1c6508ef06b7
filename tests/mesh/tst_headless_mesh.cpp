// morv_headless mesh on small documents: a meshed square, a refused figure, one-dimensional
// grids and the emptied integral lists.
#include "MeshFixtures.h"
#include "document/RMORVDocument.h"
#include "mesh/RMeshQuality.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
struct HeadlessRun {
    int exitCode;
    QString err;
};

HeadlessRun runMesh(const QString& in, const QString& out)
{
    QProcess p;
    p.start(QStringLiteral(MORV_HEADLESS), {"mesh", in, out});
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

void saveDocument(RMORVDocument& doc, const QString& path, int dimension)
{
    SControlData& c = *doc.compiler->control;
    c.PARMX = 1;
    c.PARMY = dimension == 2 ? 1 : 0;
    c.spaceDimension = dimension;
    ASSERT_EQ(doc.savefile(path), 0);
}
} // namespace

TEST(HeadlessMesh, SquareIsMeshedAndIntegralListsEmptied)
{
    QTemporaryDir dir;
    RMORVDocument doc;
    addPolygon(*doc.mesh, {0, 0, 1, 0, 1, 1, 0, 1}, 6, 0, "plate");
    doc.meshType = 4;
    doc.compiler->INTEGRAL2.append(SIntegral{"plate", {4, 5, 6}});
    const QString in = dir.filePath("square.MV3"), out = dir.filePath("meshed.MV3");
    saveDocument(doc, in, 2);
    const HeadlessRun r = runMesh(in, out);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    RMORVDocument back;
    ASSERT_EQ(back.loadfile(out), 0);
    EXPECT_EQ(back.mesh->meshState, 2);
    EXPECT_GT(back.mesh->triangles.size(), 30u);
    EXPECT_TRUE(back.compiler->INTEGRAL2.isEmpty());
    double area = 0;
    for (const RCellTriangle& t : back.mesh->triangles) {
        const RGridPoint& a = back.mesh->gridPoints[t.vertices[0]];
        const RGridPoint& b = back.mesh->gridPoints[t.vertices[1]];
        const RGridPoint& c = back.mesh->gridPoints[t.vertices[2]];
        area += 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    }
    EXPECT_NEAR(area, 1.0, 1e-12);
}

TEST(HeadlessMesh, RefusedFiguresReportWhy)
{
    QTemporaryDir dir;
    {
        RMORVDocument doc;
        RTriangleMesh& m = *doc.mesh;
        const int a = addPoint(m, 0, 0), b = addPoint(m, 1, 0), c = addPoint(m, 1, 1);
        addSegment(m, a, b);
        addSegment(m, b, c);
        const QString in = dir.filePath("open.MV3");
        saveDocument(doc, in, 2);
        const HeadlessRun r = runMesh(in, dir.filePath("x.MV3"));
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.err.contains("1 problem(s)")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("points: 0 2")) << r.err.toStdString();
    }
    {
        // Fault guarded: crossing inner borders were meshed without a word, one of them no
        // longer an edge of the mesh.
        RMORVDocument doc;
        RTriangleMesh& m = *doc.mesh;
        addPolygon(m, {0, 0, 1, 0, 1, 1, 0, 1}, 8);
        SegmentSpec inner;
        inner.type = 0;
        inner.division = 3;
        addSegment(m, addPoint(m, 0.2, 0.2), addPoint(m, 0.8, 0.8), inner);
        addSegment(m, addPoint(m, 0.2, 0.8), addPoint(m, 0.8, 0.2), inner);
        const QString in = dir.filePath("crossing.MV3");
        saveDocument(doc, in, 2);
        const HeadlessRun r = runMesh(in, dir.filePath("z.MV3"));
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.err.contains("1 problem(s)")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("segments: 4 5")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("segments 4 and 5 cross")) << r.err.toStdString();
    }
    {
        RMORVDocument doc;
        RTriangleMesh& m = *doc.mesh;
        SegmentSpec one;
        addSegment(m, addPoint(m, 0, 0), addPoint(m, 1, 0), one);
        const QString in = dir.filePath("short.MV3");
        saveDocument(doc, in, 1);
        const HeadlessRun r = runMesh(in, dir.filePath("y.MV3"));
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.err.contains("Invalid 1D mesh (code:3)")) << r.err.toStdString();
    }
}

// Fault guarded: a figure 1e-13 wide at (1, 1) meshed correctly in memory, but the document's 15
// significant digits could not hold its nodes apart, and the saved mesh held triangles without
// area. The generation now fails and says why, and morv_headless prints the generation's
// message, not only that it failed. At 3e-13 wide the mesh survives the round trip.
TEST(HeadlessMesh, NodesTheDocumentCannotHoldApartFailTheGeneration)
{
    QTemporaryDir dir;
    for (double width : {1e-13, 3e-13}) {
        SCOPED_TRACE(width);
        RMORVDocument doc;
        std::vector<double> xy;
        for (double v : {0.0, 0.0, 1.0, 0.0, 1.0, 0.7, 0.3, 1.2, 0.0, 1.0})
            xy.push_back(1 + width * v);
        addPolygon(*doc.mesh, xy, 4);
        doc.meshType = 2;
        const QString in = dir.filePath("tiny.MV3"), out = dir.filePath("tiny_meshed.MV3");
        saveDocument(doc, in, 2);
        QFile::remove(out);
        const HeadlessRun r = runMesh(in, out);
        if (width < 2e-13) {
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_TRUE(r.err.contains("error: The mesh cannot be generated: its nodes near ("))
                << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("15 significant digits of the document cannot tell them "
                                       "apart"))
                << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("mesh generation failed")) << r.err.toStdString();
            EXPECT_FALSE(QFile::exists(out));
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        RMORVDocument back;
        ASSERT_EQ(back.loadfile(out), 0);
        const RMeshQuality q = measureMesh(*back.mesh, false);
        EXPECT_GT(q.triangles, 20);
        EXPECT_EQ(q.folded, 0) << q.firstFault;
        EXPECT_EQ(q.circleFailures, 0) << q.firstFault;
    }
}

TEST(HeadlessMesh, OneDimensionalGrid)
{
    QTemporaryDir dir;
    RMORVDocument doc;
    RTriangleMesh& m = *doc.mesh;
    SegmentSpec spec;
    spec.division = 4;
    addSegment(m, addPoint(m, 0, 0), addPoint(m, 2, 0), spec);
    const QString in = dir.filePath("line.MV3"), out = dir.filePath("grid.MV3");
    saveDocument(doc, in, 1);
    const HeadlessRun r = runMesh(in, out);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    RMORVDocument back;
    ASSERT_EQ(back.loadfile(out), 0);
    EXPECT_EQ(back.mesh->meshState, 2);
    ASSERT_EQ(back.mesh->gridPoints.size(), 8u);
    EXPECT_DOUBLE_EQ(back.mesh->gridPoints[5].x, 1.0);
    EXPECT_EQ(back.mesh->gridPoints[7].neighbours, std::vector<int>({5, 6}));
}

// Fault guarded: free points 2e-8 and 1e-12 beside another were left out of the mesh, which
// morv_headless saved with exit 0.
TEST(HeadlessMesh, FreePointsTheMeshCannotKeepApartAreNamed)
{
    QTemporaryDir dir;
    RMORVDocument doc;
    RTriangleMesh& m = *doc.mesh;
    addPolygon(m, {0, 0, 1, 0, 1, 1, 0, 1}, 8);
    for (double x : {0.5, 0.50000002, 0.500000000001})
        addPoint(m, x, 0.5);
    const QString in = dir.filePath("close.MV3"), out = dir.filePath("close_meshed.MV3");
    saveDocument(doc, in, 2);
    const HeadlessRun r = runMesh(in, out);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(
        "error: The mesh cannot be generated: free point 5, at (0.50000002, 0.5), lies too close "
        "to the node of point 4, at (0.5, 0.5); free point 6, at (0.500000000001, 0.5), lies too "
        "close to the node of point 4, at (0.5, 0.5)."))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("mesh generation failed")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}
