// The moment check of plane stencil rows: sound rows measure at rounding level whatever the
// length unit, the origin or the stretch of the mesh, and a row that misses a moment is found,
// also where only one of its two second-derivative sets misses and their sum does not. A run
// that asks for a derivative whose row misses fails with a line naming the point.
#include "StructuredMesh.h"
#include "TimeLoopSupport.h"
#include "solver/RRazava.h"
#include "solver/stencils/RStencilCheck.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The six-point rows of every inner point of a mesh, as the engine computes them.
struct SixPointRows {
    StructuredMesh m;
    std::vector<int> counts, points;
    std::vector<double> w[5];

    SixPointRows(int cols, int rows, double jitter, double sx, double sy, double offset)
        : m(cols, rows, jitter), counts(m.np), points(6 * m.np)
    {
        for (int p = 0; p < m.np; ++p) {
            m.x[p] = m.x[p] * sx + offset;
            m.y[p] = m.y[p] * sy + offset;
        }
        for (auto& v : w)
            v.assign(6 * m.np, 0.0);
        RRazava::dcoef(m.np, m.x.data(), m.y.data(), m.counts.data(), m.offsets.data(),
                       m.list.data(), m.nx.data(), m.ny.data(), counts.data(), points.data(),
                       w[0].data(), w[1].data(), w[2].data(), w[3].data(), w[4].data());
    }
    double error(int p, RWeightSet set) const
    {
        const std::size_t s = 6 * static_cast<std::size_t>(p);
        if (set == weightSetLaplacian)
            return stencilRowError(m.x.data(), m.y.data(), counts[p], &points[s], set, &w[2][s],
                                   &w[3][s]);
        return stencilRowError(m.x.data(), m.y.data(), counts[p], &points[s], set, &w[set][s]);
    }
};

} // namespace

TEST(StencilRowError, SoundSixPointRowsMeasureAtRoundingLevel)
{
    const struct {
        const char* what;
        double jitter, sx, sy, offset;
    } cases[] = {{"lattice", 0, 1, 1, 0},
                 {"jittered", 0.3, 1, 1, 0},
                 {"small and far from the origin", 0.3, 1e-4, 1e-4, 1e4},
                 {"stretched a hundredfold", 0.3, 1, 0.01, 0}};
    for (const auto& c : cases) {
        const SixPointRows rows(9, 8, c.jitter, c.sx, c.sy, c.offset);
        int checked = 0;
        for (int p = 0; p < rows.m.np; ++p) {
            if (rows.counts[p] != 6)
                continue;
            ++checked;
            for (int set = weightSetDx; set <= weightSetLaplacian; ++set)
                EXPECT_LT(rows.error(p, static_cast<RWeightSet>(set)), 1e-11)
                    << c.what << ", point " << p << ", set " << set;
        }
        EXPECT_GT(checked, 20) << c.what;
    }
}

// A central difference along a mesh row: the weights off the row are rounding (3e-15 against
// 30), so the xy moment's own terms are all of rounding size. Measured against them alone the
// row missed that moment by 100 %; against the row's size it is exact.
TEST(StencilRowError, RowAlongOneLineIsExact)
{
    const double x[] = {0, 0.0083333333333329984, -0.0083333333333340254, 0.016666666666665997,
                        -0.016666666666667024, 0.017969150594981997};
    const double y[] = {0, 0.014433756729733016, 0.014433756729733016, 0, 0,
                        -0.024199898917472984};
    const int points[] = {0, 1, 2, 3, 4, 5};
    const double dx[] = {-3.70193e-12, -3.1352e-15, 3.1352e-15, 30, -30, -3.48077e-31};
    EXPECT_LT(stencilRowError(x, y, 6, points, weightSetDx, dx), 1e-11);
}

// One weight of a sound row moved by 1e-5 of the row's largest: every set notices. Moving weight
// from one second-derivative set to the other leaves the Laplacian exact and both sets wrong.
TEST(StencilRowError, RowThatMissesAMomentIsFound)
{
    const SixPointRows rows(9, 8, 0.3, 1, 1, 0);
    const int p = 4 * 9 + 4;
    ASSERT_EQ(rows.counts[p], 6);
    const std::size_t s = 6 * static_cast<std::size_t>(p);
    const int* points = &rows.points[s];
    for (int set = weightSetDx; set <= weightSetDxy; ++set) {
        std::vector<double> w(&rows.w[set][s], &rows.w[set][s] + 6);
        double largest = 0;
        for (double v : w)
            largest = std::max(largest, std::fabs(v));
        w[2] += 1e-5 * largest;
        const double error = stencilRowError(rows.m.x.data(), rows.m.y.data(), 6, points,
                                             static_cast<RWeightSet>(set), w.data());
        EXPECT_GT(error, 10 * kStencilRowTolerance) << "set " << set;
        EXPECT_LT(error, 1e-4) << "set " << set;
    }
    std::vector<double> xx(&rows.w[2][s], &rows.w[2][s] + 6), yy(&rows.w[3][s], &rows.w[3][s] + 6);
    xx[1] += 0.5;
    yy[1] -= 0.5;
    const double* x = rows.m.x.data();
    const double* y = rows.m.y.data();
    EXPECT_GT(stencilRowError(x, y, 6, points, weightSetDxx, xx.data()), kStencilRowTolerance);
    EXPECT_GT(stencilRowError(x, y, 6, points, weightSetDyy, yy.data()), kStencilRowTolerance);
    EXPECT_LT(stencilRowError(x, y, 6, points, weightSetLaplacian, xx.data(), yy.data()), 1e-11);
}

TEST(StencilRowError, WeightOrCoordinateThatIsNotFiniteIsInexact)
{
    const SixPointRows rows(9, 8, 0.3, 1, 1, 0);
    const int p = 4 * 9 + 4;
    const std::size_t s = 6 * static_cast<std::size_t>(p);
    for (const double bad : {std::nan(""), HUGE_VAL}) {
        std::vector<double> w(&rows.w[0][s], &rows.w[0][s] + 6);
        w[3] = bad;
        EXPECT_EQ(stencilRowError(rows.m.x.data(), rows.m.y.data(), 6, &rows.points[s],
                                  weightSetDx, w.data()),
                  HUGE_VAL);
        std::vector<double> x = rows.m.x;
        x[static_cast<std::size_t>(rows.points[s + 4])] = bad;
        EXPECT_EQ(stencilRowError(x.data(), rows.m.y.data(), 6, &rows.points[s], weightSetDx,
                                  &rows.w[0][s]),
                  HUGE_VAL);
    }
}

namespace {

// The engine of examples/laplace_2d.MV3 (a triangle grid whose rows are all exact) with `inner`
// as the equation of its inner points and u = x^2 - y^2 + xy on the boundary, compiled into
// `folder`.
std::unique_ptr<RRazava> laplaceEngine(const QTemporaryDir& folder, const QString& inner)
{
    const QString path = folder.filePath(QStringLiteral("laplace.MV3"));
    EXPECT_TRUE(QFile::copy(QStringLiteral(MORV_TEST_DATA "/../examples/laplace_2d.MV3"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    RMORVDocument doc;
    EXPECT_EQ(doc.loadfile(path), 0);
    doc.documentFolder = folder.path() + '/';
    doc.documentFileName = QStringLiteral("laplace.MV3");
    doc.named = true;
    doc.scripts[RMORVDocument::Initial] = {
        QStringLiteral("%IF: ATTRIBUTE(1) = 1"), QStringLiteral("  r = u - (x*x - y*y + x*y)"),
        QStringLiteral("%ELSE"), inner, QStringLiteral("%ENDIF"), QStringLiteral("%EQU: r")};
    QStringList compileLog;
    EXPECT_EQ(runCompile(doc, doc.scripts, compileLog), 0)
        << compileLog.join('\n').toStdString();
    auto engine = std::make_unique<RRazava>(
        "MORV", folder.filePath(QStringLiteral("laplace.MVAT$")).toStdString());
    EXPECT_EQ(engine->globalData()->runStatus, 0) << engine->startupReason();
    return engine;
}

// The inner point nearest the middle of the square.
int middlePoint(const MORVGlobalData& g)
{
    int p = -1;
    for (int q = 0; q < g.pointCount; ++q)
        if (!hasBoundaryNormal(g.normalX[q], g.normalY[q])
            && (p < 0 || std::hypot(g.pointX[q] - 0.5, g.pointY[q] - 0.5)
                             < std::hypot(g.pointX[p] - 0.5, g.pointY[p] - 0.5)))
            p = q;
    return p;
}

std::vector<double>& weightSet(RRazava& engine, RWeightSet set)
{
    std::vector<double>* sets[5] = {&engine.weightDx, &engine.weightDy, &engine.weightDxx,
                                    &engine.weightDyy, &engine.weightDxy};
    return *sets[set];
}

} // namespace

// Laplace's equation on a sound triangle grid, with one weight of one inner row moved as a
// wrong linear program moved them: a run that asks for that derivative anywhere fails with
// status 11 and one line naming the point; one that does not ask for it runs as before.
TEST(InexactStencilRows, DerivativeAskedForWhereItsRowMissesFailsTheRun)
{
    const QString laplace = QStringLiteral("  r = u[x,2] + u[y,2]");
    // u[x] = 2x + y holds for the boundary's quadratic: adding it leaves the answer as it is.
    const QString withSlope = QStringLiteral("  r = u[x,2] + u[y,2] - (u[x] - (2*x + y))");
    const struct {
        const char* what;
        RWeightSet moved;
        QString inner;
        int status;
    } cases[] = {
        {"x derivative asked for", weightSetDx, withSlope, 11},
        {"x derivative not asked for", weightSetDx, laplace, 0},
        {"second derivative asked for", weightSetDxx, laplace, 11},
        {"the other second derivative's row missing", weightSetDyy, laplace, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const std::unique_ptr<RRazava> engine = laplaceEngine(folder, c.inner);
        MORVGlobalData& g = *engine->globalData();
        ASSERT_EQ(g.runStatus, 0);
        EXPECT_TRUE(engine->inexactStencilRows().empty());
        EXPECT_TRUE(engine->inexactRows.empty());

        const int p = middlePoint(g);
        ASSERT_GE(p, 0);
        const std::size_t s = engine->stencilStart[static_cast<std::size_t>(p)];
        weightSet(*engine, c.moved)[s + 1] *= 1.001;
        engine->markInexactStencilRows();
        const std::vector<RInexactRow> rows = engine->inexactStencilRows();
        ASSERT_FALSE(rows.empty());
        for (const RInexactRow& row : rows) {
            EXPECT_EQ(row.point, p);
            EXPECT_TRUE(row.weightSet == c.moved || row.weightSet == weightSetLaplacian);
            EXPECT_GT(row.error, kStencilRowTolerance);
            // The engine checks all rows of a stencil at once; each error is the row's own.
            const int* points = &engine->stencilPoints[s];
            const int count = engine->stencilCounts[static_cast<std::size_t>(p)];
            const double* w = &weightSet(*engine, row.weightSet == weightSetLaplacian
                                                      ? weightSetDxx
                                                      : row.weightSet)[s];
            EXPECT_EQ(row.error, stencilRowError(g.pointX.data(), g.pointY.data(), count, points,
                                                 row.weightSet, w, &engine->weightDyy[s]));
        }

        engine->SolveEquation();
        EXPECT_EQ(g.runStatus, c.status);
        const std::vector<std::string> log =
            readLog(folder.filePath(QStringLiteral("laplace.MVL3$")).toStdString());
        char line[64];
        std::snprintf(line, sizeof line, " ! no exact derivative at point %d (", p + 1);
        EXPECT_EQ(countLinesStartingWith(log, line), c.status == 0 ? 0 : 1);
        EXPECT_EQ(countLinesStartingWith(log, " ! no exact derivative"), c.status == 0 ? 0 : 1);
    }
}

// A weight that is not finite makes every moment of its row infinite: the row is inexact, not
// within a tolerance that infinity times 1e-8 would give it.
TEST(InexactStencilRows, WeightThatIsNotFiniteIsFound)
{
    for (const double bad : {HUGE_VAL, std::nan("")}) {
        QTemporaryDir folder;
        const std::unique_ptr<RRazava> engine =
            laplaceEngine(folder, QStringLiteral("  r = u[x,2] + u[y,2]"));
        const int p = middlePoint(*engine->globalData());
        ASSERT_GE(p, 0);
        weightSet(*engine, weightSetDy)[engine->stencilStart[static_cast<std::size_t>(p)] + 2] =
            bad;
        const std::vector<RInexactRow> rows = engine->inexactStencilRows();
        ASSERT_EQ(rows.size(), 1u) << bad;
        EXPECT_EQ(rows[0].point, p);
        EXPECT_EQ(rows[0].weightSet, weightSetDy);
        EXPECT_EQ(rows[0].error, HUGE_VAL);
    }
}
