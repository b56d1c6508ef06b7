// Meshes whose Laplacian had a growing mode although every row was exact and dominated by its
// centre: the unit square with sides of 100, 1, 100 and 1 pieces turned by 90 degrees (type 0),
// the polygon of 7 points and 12 pieces (type 2) and the 2 x 1 rectangle with sides of 50, 1,
// 50 and 1 pieces drawn counterclockwise from (2, 1) (type 0). Heat runs on them grew 3.8-fold,
// 2.9-fold and 1.05-fold a step and reached 1e21 by t = 3 with status 0. The set-up now finds
// the mode and replaces the rows that carry it: the operator on the inner points must have no
// eigenvalue with a positive real part, the log must name the points, a heat run must stay
// exact to t = 3 for a general quadratic answer, and a steady run on the same mesh, which is not
// searched, must stay exact for a quadratic.
#include "ExampleRun.h"

#include "compiler/RCompileRun.h"
#include "document/RMORVCompile.h"
#include "solver/RRazava.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

extern "C" void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a,
                       const int* lda, double* wr, double* wi, double* vl, const int* ldvl,
                       double* vr, const int* ldvr, double* work, const int* lwork, int* info);

namespace {

struct Fixture {
    const char* file;  // under tests/e2e/data, unmeshed, u[t] = s2 (u[x,2] + u[y,2])
    double cx, cy, h;  // the frame of its answer: xq = (x - cx) / h, yq = (y - cy) / h
};

const Fixture kFixtures[] = {
    {"turned_square_heat", -0.49999999999999994, 0.5, 0.5},
    {"polygon7_heat", 6, -4.5, 25},
    {"rectangle_50_1_heat", 1, 0.5, 0.5},
};

QByteArray fixtureText(const Fixture& f)
{
    QFile source(QStringLiteral(MORV_TEST_DATA "/e2e/data/") + QString::fromLatin1(f.file)
                 + QStringLiteral(".MV3"));
    EXPECT_TRUE(source.open(QIODevice::ReadOnly));
    return source.readAll();
}

double largestRealPart(std::vector<double> a, int n)
{
    std::vector<double> wr(static_cast<std::size_t>(n)), wi(static_cast<std::size_t>(n));
    int lwork = -1, info = 0;
    const int one = 1;
    double query = 0;
    dgeev_("N", "N", &n, a.data(), &n, wr.data(), wi.data(), nullptr, &one, nullptr, &one,
           &query, &lwork, &info);
    lwork = static_cast<int>(query);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dgeev_("N", "N", &n, a.data(), &n, wr.data(), wi.data(), nullptr, &one, nullptr, &one,
           work.data(), &lwork, &info);
    EXPECT_EQ(info, 0);
    return *std::max_element(wr.begin(), wr.end());
}

void meshAndEdit(ExampleRun& run, const std::function<void(RMORVDocument&)>& edit)
{
    ASSERT_EQ(run.mesh(), 0) << run.output.toStdString();
    RMORVDocument doc;
    ASSERT_EQ(doc.loadfile(run.path(QStringLiteral(".MV3"))), 0);
    edit(doc);
    ASSERT_EQ(doc.savefile(run.path(QStringLiteral(".MV3"))), 0);
}

QString committedLog(const ExampleRun& run)
{
    QFile file(run.path(QStringLiteral(".MVL3")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

// The engine's stencils after set-up: the Laplacian on the inner points has no eigenvalue with
// a positive real part, and every inner row is still exact for quadratics.
TEST(PlaneModes, RepairedLaplacianHasNoGrowingModeAndStaysExact)
{
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.file);
        ExampleRun run(QString::fromLatin1(f.file), ExampleRun::DocumentText{fixtureText(f)});
        meshAndEdit(run, [](RMORVDocument&) {});
        RMORVDocument doc;
        ASSERT_EQ(doc.loadfile(run.path(QStringLiteral(".MV3"))), 0);
        doc.documentFolder = QFileInfo(run.path(QStringLiteral(".MV3"))).absolutePath() + '/';
        doc.documentFileName = QString::fromLatin1(f.file) + QStringLiteral(".MV3");
        doc.named = true;
        QStringList log;
        ASSERT_EQ(runCompile(doc, doc.scripts, log), 0) << log.join('\n').toStdString();
        RRazava engine("MORV", run.path(QStringLiteral(".MVAT$")).toStdString());
        const MORVGlobalData& g = *engine.globalData();
        ASSERT_EQ(g.runStatus, 0) << engine.startupReason();
        const int np = g.pointCount;
        std::vector<int> inner, index(static_cast<std::size_t>(np), -1);
        for (int p = 0; p < np; ++p)
            if (!hasBoundaryNormal(g.normalX[p], g.normalY[p])) {
                index[static_cast<std::size_t>(p)] = static_cast<int>(inner.size());
                inner.push_back(p);
            }
        const int n = static_cast<int>(inner.size());
        std::vector<double> laplacian(static_cast<std::size_t>(n) * n, 0.0);
        for (int p : inner) {
            const std::size_t s = engine.stencilStart[static_cast<std::size_t>(p)];
            const int count = engine.stencilCounts[static_cast<std::size_t>(p)];
            double sum = 0, scale = 0;
            for (int j = 0; j < count; ++j) {
                const int q = engine.stencilPoints[s + j];
                const double L = engine.weightDxx[s + j] + engine.weightDyy[s + j];
                const double dx = g.pointX[q] - g.pointX[p], dy = g.pointY[q] - g.pointY[p];
                // 1 + 2x - 3y + 0.5x^2 - 0.25xy + 0.75y^2 about the point: Laplacian 2.5.
                sum += L * (1 + 2 * dx - 3 * dy + 0.5 * dx * dx - 0.25 * dx * dy + 0.75 * dy * dy);
                scale += std::fabs(L);
                const int c = index[static_cast<std::size_t>(q)];
                if (c >= 0)
                    laplacian[static_cast<std::size_t>(c) * n + index[static_cast<std::size_t>(p)]] += L;
            }
            EXPECT_NEAR(sum, 2.5, 1e-9 * (1 + scale)) << "point " << p + 1;
        }
        EXPECT_LT(largestRealPart(laplacian, n), 0.0);
        QFile logFile(run.path(QStringLiteral(".MVL3$")));
        ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(logFile.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral(" ! the Laplacian of this mesh has a growing mode")));
        EXPECT_TRUE(text.contains(QStringLiteral("negative weights on boundary points only, at points ")));
    }
}

// Heat runs to t = 3 (ALPHA 1 and 0.5) exact for 4t + xq^2 - yq^2 + 0.3 xq yq + xq at every
// output, the INITIAL section's solve included, and the steady Laplace problem with a harmonic
// quadratic exact, on the same meshes; the runs with time have the Laplacian's rows replaced,
// the steady runs where a mode lies near 0.
TEST(PlaneModes, HeatAndSteadyRunsStayExact)
{
    for (const Fixture& f : kFixtures) {
        for (const double alpha : {1.0, 0.5, -1.0}) {
            const bool steady = alpha < 0;
            SCOPED_TRACE(testing::Message() << f.file << (steady ? ", steady" : ", ALPHA ") << alpha);
            ExampleRun run(QString::fromLatin1(f.file), ExampleRun::DocumentText{fixtureText(f)});
            meshAndEdit(run, [&](RMORVDocument& doc) {
                SControlData& control = *doc.compiler->control;
                control.TEND = 3;
                const QStringList frame = {
                    QStringLiteral("xq = (x - (%1))/%2").arg(f.cx, 0, 'g', 17).arg(f.h, 0, 'g', 17),
                    QStringLiteral("yq = (y - (%1))/%2").arg(f.cy, 0, 'g', 17).arg(f.h, 0, 'g', 17)};
                const QString answer = QStringLiteral("xq*xq - yq*yq + 0.3*xq*yq + xq");
                if (steady) {
                    control.PARMT = 0;
                    doc.scripts[RMORVDocument::Equation] = {};
                    doc.scripts[RMORVDocument::Initial] = frame + QStringList{
                        QStringLiteral("%IF: ATTRIBUTE(3)^2 + ATTRIBUTE(4)^2 > 0.5"),
                        QStringLiteral("  r = u - (") + answer + QStringLiteral(")"),
                        QStringLiteral("%ELSE"), QStringLiteral("  r = u[x,2] + u[y,2]"),
                        QStringLiteral("%ENDIF"), QStringLiteral("%EQU: r")};
                } else {
                    control.ALPHA = alpha;
                    // The INITIAL section solves Laplace's equation for the answer at t = 0.
                    doc.scripts[RMORVDocument::Initial] = frame + QStringList{
                        QStringLiteral("%IF: ATTRIBUTE(3)^2 + ATTRIBUTE(4)^2 > 0.5"),
                        QStringLiteral("  r = u - (") + answer + QStringLiteral(")"),
                        QStringLiteral("%ELSE"), QStringLiteral("  r = u[x,2] + u[y,2]"),
                        QStringLiteral("%ENDIF"), QStringLiteral("%EQU: r")};
                    doc.scripts[RMORVDocument::Equation] = frame + QStringList{
                        QStringLiteral("s2 = %1").arg(1 / (f.h * f.h), 0, 'g', 17),
                        QStringLiteral("%IF: ATTRIBUTE(3)^2 + ATTRIBUTE(4)^2 > 0.5"),
                        QStringLiteral("  r = u - (4*t + ") + answer + QStringLiteral(")"),
                        QStringLiteral("%ELSE"),
                        QStringLiteral("  r = u[t] - 4 - s2*(u[x,2] + u[y,2])"),
                        QStringLiteral("%ENDIF"), QStringLiteral("%EQU: r")};
                }
            });
            ASSERT_EQ(run.run(), 0) << run.output.toStdString();
            ASSERT_EQ(run.load(), ResultLoaded);
            if (!steady) {
                ASSERT_GE(run.levels(), 13);
                EXPECT_NEAR(run.time(run.levels() - 1), 3.0, 1e-9);
            }
            for (int level = 0; level < run.levels(); ++level) {
                const double t = steady ? 0.0 : run.time(level);
                double worst = 0, size = 0;
                for (int p = 0; p < run.points(); ++p) {
                    const double xq = (run.x(p) - f.cx) / f.h, yq = (run.y(p) - f.cy) / f.h;
                    const double exact = 4 * t + xq * xq - yq * yq + 0.3 * xq * yq + xq;
                    worst = std::max(worst, std::abs(run.value(level, p, 0) - exact));
                    size = std::max(size, std::abs(exact));
                }
                EXPECT_LE(worst, 1e-8 * size) << "at t = " << t;
            }
            if (!steady) {
                EXPECT_TRUE(committedLog(run).contains(QStringLiteral("growing mode")));
            }
        }
    }
}

// The unit square with sides of 150, 1, 150 and 2 pieces drawn clockwise from (0, 1) and turned
// by 17 degrees (type 0, 6,321 points): after the rounds of exact rows a mode is left beside the
// one-piece side that only rows exact for linear functions would remove, and those put every
// run with time 2 to 38 % off a general quadratic. The heat run is refused at set-up, naming the
// points and the side to divide; the steady run, whose matrix the mode (far from 0) leaves as
// well determined as the Laplacian's own modes do, keeps its rows and stays exact.
TEST(PlaneModes, ARunWithTimeIsRefusedWhereNoExactRowRemovesTheMode)
{
    const double cx = 0.33196652562014933, cy = 0.62433823034288616;
    const double c = 0.95630475596303544, s = 0.29237170472273677, h = 0.5;
    for (const bool steady : {false, true}) {
        const char* file = steady ? "square_150_2_turned17_lap" : "square_150_2_turned17_heat";
        SCOPED_TRACE(file);
        ExampleRun run(QString::fromLatin1(file),
                       ExampleRun::DocumentText{fixtureText({file, 0, 0, 1})});
        ASSERT_EQ(run.mesh(), 0) << run.output.toStdString();
        if (!steady) {
            EXPECT_EQ(run.run(), 11) << run.output.toStdString();
            EXPECT_TRUE(run.output.contains(QStringLiteral("Error on startup [11]: the Laplacian of this mesh has ")))
                << run.output.toStdString();
            EXPECT_FALSE(QFile::exists(run.path(QStringLiteral(".MVO3"))));
            QFile pending(run.path(QStringLiteral(".MVL3$")));
            ASSERT_TRUE(pending.open(QIODevice::ReadOnly));
            const QString log = QString::fromUtf8(pending.readAll());
            EXPECT_TRUE(log.contains(QStringLiteral(
                "which no row exact for quadratics could be replaced to remove, at points ")));
            // The one-piece side from (0.664, 1.249) to (0.956, 0.292), as the warning names it.
            EXPECT_TRUE(log.contains(QStringLiteral("; divide the side from (0.6639330512, 1.248676461) "
                                                    "to (0.956304756, 0.2923717047) into at least ")));
            EXPECT_TRUE(log.contains(QStringLiteral(" ?  W0014  ? the side from (0.6639330512, 1.248676461)")));
            EXPECT_FALSE(log.contains(QStringLiteral("exact for linear functions only")));
            continue;
        }
        ASSERT_EQ(run.run(), 0) << run.output.toStdString();
        ASSERT_EQ(run.load(), ResultLoaded);
        ASSERT_EQ(run.levels(), 1);
        double worst = 0, size = 0;
        for (int p = 0; p < run.points(); ++p) {
            const double xq = ((run.x(p) - cx) * c + (run.y(p) - cy) * s) / h;
            const double yq = ((run.y(p) - cy) * c - (run.x(p) - cx) * s) / h;
            const double exact = xq * xq - yq * yq + 0.5 * xq * yq + xq;
            worst = std::max(worst, std::abs(run.value(0, p, 0) - exact));
            size = std::max(size, std::abs(exact));
        }
        EXPECT_LE(worst, 1e-9 * size);
        const QString log = committedLog(run);
        EXPECT_FALSE(log.contains(QStringLiteral("mode")));
        EXPECT_FALSE(log.contains(QStringLiteral("no exact derivative")));
    }
}
