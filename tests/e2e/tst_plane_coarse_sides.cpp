// Plane runs beside sides of one or two pieces next to finely divided ones. Their answers were
// exact for quadratics, so every quadratic check passed, while smooth answers came out hundreds
// of times as far off as on an evenly divided mesh of as many points, a Laplace answer nine times
// outside the range of its boundary values, all with status 0 and no warning. Now such a run is
// warned (W0014, naming the side and the pieces it needs), refused with the side named, or
// within ten times its even control; the controls are not warned and keep the maximum
// principle; and dividing the warned sides as advised brings the answer within ten times its
// control.
#include "ExampleRun.h"

#include "document/RMORVCompile.h"
#include "document/RTriangleMesh.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr double kPi = 3.14159265358979;

QByteArray fixture(const char* name)
{
    QFile source(QStringLiteral(MORV_TEST_DATA "/e2e/data/") + QString::fromLatin1(name)
                 + QStringLiteral(".MV3"));
    EXPECT_TRUE(source.open(QIODevice::ReadOnly)) << name;
    return source.readAll();
}

// What a steady run gave against the answer: the largest error relative to the largest exact
// value, and how far the answer leaves the range of its values on the boundary points, relative
// to that range (0 inside it).
struct Outcome {
    int status = -1;
    int warnings = -1;
    double error = 0;
    double outside = 0;
    QString meshOutput, output;
};

Outcome runSteady(ExampleRun& run, const std::function<double(double, double)>& exact)
{
    Outcome o;
    EXPECT_EQ(run.mesh(), 0) << run.output.toStdString();
    o.meshOutput = run.output;
    o.status = run.run();
    o.output = run.output;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Finished: status \\d+, \\d+ error\\(s\\), (\\d+) warning"))
            .match(run.output);
    o.warnings = m.hasMatch() ? m.captured(1).toInt() : -1;
    if (o.status != 0 || run.load() != ResultLoaded)
        return o;
    RMORVDocument doc;
    EXPECT_EQ(doc.loadfile(run.path(QStringLiteral(".MV3"))), 0);
    const std::vector<RGridPoint>& nodes = doc.mesh->gridPoints;
    double worst = 0, size = 0, low = INFINITY, high = -INFINITY, lowest = INFINITY,
           highest = -INFINITY;
    for (int p = 0; p < run.points(); ++p) {
        const double u = run.value(0, p, 0), e = exact(run.x(p), run.y(p));
        worst = std::max(worst, std::abs(u - e));
        size = std::max(size, std::abs(e));
        lowest = std::min(lowest, u);
        highest = std::max(highest, u);
        const RGridPoint& g = nodes[static_cast<std::size_t>(p) + 3];
        if (g.normalX * g.normalX + g.normalY * g.normalY > 0.5) {
            low = std::min(low, e);
            high = std::max(high, e);
        }
    }
    o.error = worst / size;
    o.outside = std::max({0.0, low - lowest, highest - high}) / (high - low);
    return o;
}

struct Pair {
    const char* mixed;
    const char* control;
    int coarseSides;
    std::function<double(double, double)> exact;
};

const Pair kPairs[] = {
    // The trapezoid (0,0), (3,0), (2.2,1), (0.6,1), sides of 1, 60, 2 and 60 pieces, type 0:
    // a harmonic answer that is 0 along both coarse sides.
    {"trap_1-60-2-60_harmlin", "trap_92-39-49-36_harmlin", 2,
     [](double x, double y) {
         return std::sin(kPi * y) * std::cosh(kPi * (x - 1.5)) / std::cosh(1.5 * kPi);
     }},
    // The unit square of 100, 1, 100 and 1 pieces turned by 90 degrees, type 0: exp(X) cos(Y).
    {"sq90_100-1-100-1_harm", "sq90_23-23-23-23_harm", 2,
     [](double x, double y) { return std::exp((x + 1) / 0.5) * std::cos(y / 0.5); }},
};

// The divisions the warnings advise, applied to the figure's segments by their end points.
void divideAsAdvised(RMORVDocument& doc, const QString& advice)
{
    static const QRegularExpression pattern(QStringLiteral(
        "the side from \\(([^,]+), ([^)]+)\\) to \\(([^,]+), ([^)]+)\\)[^\\n]*divide it into at least (\\d+) pieces"));
    RTriangleMesh& mesh = *doc.mesh;
    int applied = 0;
    for (auto it = pattern.globalMatch(advice); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const double ax = m.captured(1).toDouble(), ay = m.captured(2).toDouble();
        const double bx = m.captured(3).toDouble(), by = m.captured(4).toDouble();
        auto at = [&](int point, double x, double y) {
            return std::hypot(mesh.points[point].x - x, mesh.points[point].y - y) < 1e-8;
        };
        for (RSegment& s : mesh.segments)
            if ((at(s.startPoint, ax, ay) && at(s.endPoint, bx, by))
                || (at(s.startPoint, bx, by) && at(s.endPoint, ax, ay))) {
                s.division = m.captured(5).toInt();
                ++applied;
            }
    }
    EXPECT_GT(applied, 0) << advice.toStdString();
    mesh.meshState = 1;
}

} // namespace

TEST(PlaneCoarseSides, SmoothAnswersBesideCoarseSidesAreWarnedAndTheirControlsAreNot)
{
    for (const Pair& pair : kPairs) {
        SCOPED_TRACE(pair.mixed);
        ExampleRun control(QString::fromLatin1(pair.control),
                           ExampleRun::DocumentText{fixture(pair.control)});
        const Outcome even = runSteady(control, pair.exact);
        ASSERT_EQ(even.status, 0) << even.output.toStdString();
        EXPECT_EQ(even.warnings, 0) << even.output.toStdString();
        EXPECT_FALSE(even.meshOutput.contains(QStringLiteral("warning:")));
        // The discrete maximum principle of a sound mesh, to rounding.
        EXPECT_LE(even.outside, 1e-9);
        EXPECT_LT(even.error, 1e-2);

        ExampleRun mixed(QString::fromLatin1(pair.mixed), ExampleRun::DocumentText{fixture(pair.mixed)});
        const Outcome coarse = runSteady(mixed, pair.exact);
        ASSERT_EQ(coarse.status, 0) << coarse.output.toStdString();
        // The mesh command and the run name each coarse side; the run's finished line names the
        // first.
        EXPECT_EQ(coarse.warnings, pair.coarseSides) << coarse.output.toStdString();
        EXPECT_EQ(coarse.meshOutput.count(QStringLiteral("warning: the side from (")), pair.coarseSides);
        EXPECT_EQ(coarse.output.count(QStringLiteral("divide it into at least")), 1);
        QFile log(mixed.path(QStringLiteral(".MVL3")));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(log.readAll()).count(QStringLiteral(" ?  W0014  ? the side from (")),
                  pair.coarseSides);
        // What the warning is for: far off, or outside the boundary values' range.
        EXPECT_TRUE(coarse.error > 10 * even.error || coarse.outside > 1e-6)
            << coarse.error << " against " << even.error;

        // Divided as advised, the figure is no longer warned and its answer comes within ten
        // times that of the control.
        ExampleRun advised(QString::fromLatin1(pair.mixed), ExampleRun::DocumentText{fixture(pair.mixed)});
        RMORVDocument doc;
        ASSERT_EQ(doc.loadfile(advised.path(QStringLiteral(".MV3"))), 0);
        divideAsAdvised(doc, coarse.meshOutput);
        ASSERT_EQ(doc.savefile(advised.path(QStringLiteral(".MV3"))), 0);
        const Outcome divided = runSteady(advised, pair.exact);
        ASSERT_EQ(divided.status, 0) << divided.output.toStdString();
        EXPECT_EQ(divided.warnings, 0) << divided.output.toStdString();
        EXPECT_LE(divided.error, 10 * even.error);
        EXPECT_LE(divided.outside, 1e-6);
    }
}

// Where a run cannot be right beside a coarse side, it is refused, and the refusal names the
// side and the pieces it needs: a heat run whose Laplacian has a mode that neither grows nor
// decays (the steady run of the same mesh is singular: 79 % off from t = 4 to 20 before), a run
// whose INITIAL section solves Laplace's equation on a mesh whose mode no exact row removes (2
// to 38 % off before, with rows exact for linear functions only), the steady run whose matrix
// that mode leaves nearly singular, refused before it is solved, and a point that no
// neighbourhood gives second derivatives.
TEST(PlaneCoarseSides, RefusalsNameTheSideToDivide)
{
    struct Case {
        const char* file;
        std::function<void(RMORVDocument&)> edit;
        int status;
        const char* says;
        const char* side;
    } cases[] = {
        {"tri_1-2-60_t2_heat_T20", {}, 11, "Error on startup [11]: the Laplacian of this mesh has a ",
         "divide the side from (0, 0) to (4, 0) into at least 75 pieces"},
        {"obtuse_1-2-60_init", {}, 11,
         "which no row exact for quadratics could be replaced to remove, at point",
         "divide the side from (0, 0) to (4, 0) into at least 75 pieces"},
        {"tri_1-2-60_t2_heat_T20",
         [](RMORVDocument& doc) {
             doc.compiler->control->PARMT = 0;
             doc.scripts[RMORVDocument::Equation] = {};
             doc.scripts[RMORVDocument::Initial] = {
                 QStringLiteral("%IF: ATTRIBUTE(3)^2 + ATTRIBUTE(4)^2 > 0.5"),
                 QStringLiteral("  r = u - 1"), QStringLiteral("%ELSE"),
                 QStringLiteral("  r = u[x,2] + u[y,2]"), QStringLiteral("%ENDIF"),
                 QStringLiteral("%EQU: r")};
         },
         7, "linear solve failed: matrix nearly singular (the operator of the equations has a ",
         "divide the side from (0, 0) to (4, 0) into at least 75 pieces"},
        {"halfdisc_60-2_poisson", {}, 11, "no second derivative at point 64 (",
         "too few mesh points around it to fit a quadratic; divide the side from ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ExampleRun run(QString::fromLatin1(c.file), ExampleRun::DocumentText{fixture(c.file)});
        ASSERT_EQ(run.mesh(), 0) << run.output.toStdString();
        if (c.edit) {
            RMORVDocument doc;
            ASSERT_EQ(doc.loadfile(run.path(QStringLiteral(".MV3"))), 0);
            c.edit(doc);
            ASSERT_EQ(doc.savefile(run.path(QStringLiteral(".MV3"))), 0);
        }
        EXPECT_EQ(run.run(), c.status) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QString::fromLatin1(c.says))) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QString::fromLatin1(c.side))) << run.output.toStdString();
        EXPECT_FALSE(QFile::exists(run.path(QStringLiteral(".MVO3"))));
        QFile log(run.path(QStringLiteral(".MVL3$")));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.side)));
        EXPECT_FALSE(text.contains(QStringLiteral("exact for linear functions only")));
    }
}

// An equation that weights u[x,2] and u[y,2] apart keeps the rows the widening made where the
// run's steps damp the one mode its operator has that its problem cannot: the repair of the
// Laplacian once changed them apart and put this heat run 0.14 off at t = 1.5 and 3E10 at t = 3
// with status 0; it is exact at every output, as it was before that repair.
TEST(PlaneCoarseSides, AnEquationThatWeightsTheSecondDerivativesApartKeepsItsRows)
{
    ExampleRun run(QStringLiteral("square_150_2_turned17_aniso_heat"),
                   ExampleRun::DocumentText{fixture("square_150_2_turned17_aniso_heat")});
    ASSERT_EQ(run.mesh(), 0) << run.output.toStdString();
    ASSERT_EQ(run.run(), 0) << run.output.toStdString();
    ASSERT_EQ(run.load(), ResultLoaded);
    ASSERT_EQ(run.levels(), 61);
    const double cx = 0.33196652562014933, cy = 0.62433823034288616, h = 0.5;
    for (int level = 0; level < run.levels(); ++level) {
        const double t = run.time(level);
        double worst = 0, size = 0;
        for (int p = 0; p < run.points(); ++p) {
            const double xq = (run.x(p) - cx) / h, yq = (run.y(p) - cy) / h;
            const double exact = 4 * t + xq * xq + yq * yq;
            worst = std::max(worst, std::abs(run.value(level, p, 0) - exact));
            size = std::max(size, std::abs(exact));
        }
        EXPECT_LE(worst, 1e-9 * size) << "at t = " << t;
    }
    QFile log(run.path(QStringLiteral(".MVL3")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_FALSE(text.contains(QStringLiteral("mode")));
    EXPECT_TRUE(text.contains(QStringLiteral(" ?  W0014  ? the side from (")));
}

// An evenly divided rectangle with a round and a triangular hole divided more finely: the inner
// nodes crowd its long sides from the holes, and more pieces on them would not change that, so
// neither the mesh command nor the run warns (the run once told the top side to take one piece
// more).
TEST(PlaneCoarseSides, SidesCrowdedOnlyFromFinerHolesAreNotWarned)
{
    ExampleRun run(QStringLiteral("rect_12-6-12-6_two_finer_holes_t2_heat"),
                   ExampleRun::DocumentText{fixture("rect_12-6-12-6_two_finer_holes_t2_heat")});
    ASSERT_EQ(run.mesh(), 0) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("warning:"))) << run.output.toStdString();
    ASSERT_EQ(run.run(), 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("Finished: status 0, 0 error(s), 0 warning(s)")))
        << run.output.toStdString();
}

// A run once named two of the three pieces of an arc one by one ("the side from (0.866, 0.5)
// to (1, 0), 1 piece ...: at least 21 pieces"), which no one can divide, where the mesh command
// named the whole arc with 63; and with a one-piece arc the run said 57, the mesh command 63.
// The dart moved by (1e4, 1e4) was also warned for an evenly divided side of 45 pieces ("at
// least 46 pieces"). The run's log and the mesh command now name the same sides, alike.
TEST(PlaneCoarseSides, ARunAndTheMeshCommandNameASideAlike)
{
    struct Case {
        const char* file;
        int arcPieces; // the quarter disc's arc divided so; 0 keeps the document's divisions
        const char* side;
    } cases[] = {
        {"pie_arc3_t0_arc_advice", 0,
         "the side from (0, 1) to (1, 0), 3 pieces of 0.518 beside a mesh spacing of "},
        {"pie_arc3_t0_arc_advice", 1,
         "the side from (0, 1) to (1, 0), 1 piece of 1.41 beside a mesh spacing of "},
        {"dart_notch1_t2_shifted", 0,
         "the side from (10000, 10002) to (10000.7, 10001), 1 piece of 1.22 beside a mesh "
         "spacing of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << ", " << c.arcPieces);
        ExampleRun run(QString::fromLatin1(c.file), ExampleRun::DocumentText{fixture(c.file)});
        if (c.arcPieces > 0) {
            RMORVDocument doc;
            ASSERT_EQ(doc.loadfile(run.path(QStringLiteral(".MV3"))), 0);
            for (RSegment& s : doc.mesh->segments)
                if (s.radius != 0)
                    s.division = c.arcPieces;
            ASSERT_EQ(doc.savefile(run.path(QStringLiteral(".MV3"))), 0);
        }
        ASSERT_EQ(run.mesh(), 0) << run.output.toStdString();
        const QStringList warned =
            run.output.split(QLatin1Char('\n')).filter(QStringLiteral("warning: "));
        ASSERT_EQ(warned.size(), 1) << run.output.toStdString();
        const QString text = warned[0].mid(warned[0].indexOf(QStringLiteral("the side")));
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(c.side))) << text.toStdString();
        // The run may be refused (the one-piece arc leaves the steady run singular, status
        // 7): its log names the side all the same.
        const int status = run.run();
        QFile log(run.path(status == 0 ? QStringLiteral(".MVL3") : QStringLiteral(".MVL3$")));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << run.output.toStdString();
        const QStringList logged =
            QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')).filter(QStringLiteral("W0014"));
        ASSERT_EQ(logged.size(), 1);
        EXPECT_EQ(logged[0].trimmed(), (QStringLiteral("?  W0014  ? ") + text).trimmed());
    }
}
