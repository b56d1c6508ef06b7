// The difference operators of plane meshes, end to end: Laplace's equation on meshes of every
// kind the generator makes, meshed and run through morv_headless. With the harmonic quadratic
// x^2 - y^2 + x y on the boundary every point must carry it exactly (every stencil reproduces
// quadratics); with exp(0.3 x) sin(0.3 y) the run must come close to it. The ellipse of mesh type
// 2 is one where the six-point formulas alone give a singular system (two inner rows that agree
// wherever the boundary values do not fix them): its run must widen those stencils, mark them
// in the log's stencil listing, and move every inner point of a heat run.
#include "ExampleRun.h"
#include "PlaneFigures.h"

#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

// An ellipse x = a cos t, y = b sin t drawn as `sides` straight sides of `divisions` pieces,
// turned by `degrees` about the origin, with an optional circular hole of radius `hole` about
// the origin (`holeSides` sides of one piece); the steady problem u = 0 start, EPS 1e-10.
QByteArray ellipseDocument(double a, double b, int sides, int divisions, double degrees,
                           int meshType, double hole = 0, int holeSides = 0)
{
    struct Loop {
        double rx, ry;
        int sides, divisions, region, outlineRegion;
    };
    std::vector<Loop> loops{{a, b, sides, divisions, 1, 1}};
    if (hole > 0)
        loops.push_back({hole, hole, holeSides, 1, 4, 0});
    PlaneFigure figure;
    const double turn = degrees * kPi / 180;
    for (const Loop& loop : loops) {
        std::vector<PlaneFigure::Side> outline;
        for (int i = 0; i < loop.sides; ++i) {
            const double t = 2 * kPi * i / loop.sides;
            const double px = loop.rx * std::cos(t), py = loop.ry * std::sin(t);
            outline.push_back({px * std::cos(turn) - py * std::sin(turn),
                               px * std::sin(turn) + py * std::cos(turn), loop.divisions});
        }
        figure.loop(outline, loop.region, loop.outlineRegion, 0, 0);
    }
    return figure.document(meshType);
}

// The boundary values `boundary` held on the boundary, Laplace's equation inside.
QStringList laplace(const QString& boundary)
{
    return {QStringLiteral("%IF: ATTRIBUTE(3)^2 + ATTRIBUTE(4)^2 > 0.5"),
            QStringLiteral("  r = u - (%1)").arg(boundary), QStringLiteral("%ELSE"),
            QStringLiteral("  r = u[x,2] + u[y,2]"), QStringLiteral("%ENDIF"),
            QStringLiteral("%EQU: r")};
}

const QString kQuadratic = QStringLiteral("x*x - y*y + x*y");
const QString kExponential = QStringLiteral("EXP(0.3*x)*SIN(0.3*y)");

double quadratic(double x, double y) { return x * x - y * y + x * y; }
double exponential(double x, double y) { return std::exp(0.3 * x) * std::sin(0.3 * y); }

// Lines of the copy's committed log that end with `end`.
int logLinesEndingWith(const ExampleRun& run, const QString& end)
{
    QFile file(run.path(QStringLiteral(".MVL3")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    int count = 0;
    QTextStream in(&file);
    while (!in.atEnd())
        if (in.readLine().endsWith(end))
            ++count;
    return count;
}

struct MeshCase {
    const char* name;
    std::function<ExampleRun()> make; // the document, not yet meshed unless `meshed`
    bool meshed;
    double exponentialTolerance; // largest error allowed against exp(0.3 x) sin(0.3 y)
    int widened;                 // stencils widened: 1 some, 0 none, -1 either
};

// The example's copy with its figure only (or its shipped mesh), the boundary of the example
// recognised by the normal as with the generated figures.
ExampleRun example(const char* name, int divisor)
{
    return ExampleRun(QString::fromLatin1(name), [divisor](RMORVDocument& doc) {
        if (divisor == 1)
            return;
        for (RSegment& s : doc.mesh->segments)
            s.division = std::max(1, s.division / divisor);
        doc.mesh->gridPoints.clear();
        doc.mesh->triangles.clear();
        doc.mesh->meshState = 1;
    });
}

ExampleRun generated(const char* name, const QByteArray& text)
{
    return ExampleRun(QString::fromLatin1(name), ExampleRun::DocumentText{text});
}

const MeshCase kCases[] = {
    {"ellipse_type2_singular_six_point",
     [] { return generated("e2", ellipseDocument(3, 2.1, 120, 4, 17, 2)); }, false, 1e-2, 1},
    {"ellipse_type0", [] { return generated("e0", ellipseDocument(3, 2.1, 40, 3, 17, 0)); },
     false, 1e-3, -1},
    {"ellipse_type1", [] { return generated("e1", ellipseDocument(3, 2.1, 40, 3, 17, 1)); },
     false, 1e-3, -1},
    {"ellipse_type4", [] { return generated("e4", ellipseDocument(3, 2.1, 40, 3, 17, 4)); },
     false, 1e-3, -1},
    {"ellipse_with_hole_type4",
     [] { return generated("h4", ellipseDocument(3, 2.1, 80, 2, 17, 4, 0.8, 40)); }, false, 5e-4,
     -1},
    // Its mesh has a node with seven neighbours (angles 45 to 78 degrees) whose six-point
    // stencil the rule widens.
    {"disc_type4", [] { return generated("d4", ellipseDocument(1, 1, 60, 2, 0, 4)); }, false,
     1e-4, -1},
    {"square", [] { return example("laplace_2d", 1); }, true, 5e-4, 0},
    {"plate_with_a_hole", [] { return example("laplace_plate", 6); }, false, 2e-5, 0},
};

class PlaneOperator : public testing::TestWithParam<MeshCase> {};

INSTANTIATE_TEST_SUITE_P(, PlaneOperator, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MeshCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

// The quadratic to rounding at every point, the exponential within the mesh's accuracy.
TEST_P(PlaneOperator, QuadraticExactExponentialClose)
{
    const MeshCase& c = GetParam();
    ExampleRun run = c.make();
    if (!c.meshed) {
        ASSERT_EQ(run.mesh(), 0) << run.output.toStdString();
    }
    const struct {
        const QString& boundary;
        double (*exact)(double, double);
        double tolerance;
    } functions[] = {{kQuadratic, quadratic, 1e-8}, {kExponential, exponential, c.exponentialTolerance}};
    for (const auto& f : functions) {
        SCOPED_TRACE(f.boundary.toStdString());
        {
            RMORVDocument doc;
            ASSERT_EQ(doc.loadfile(run.path(QStringLiteral(".MV3"))), 0);
            doc.scripts[RMORVDocument::Initial] = laplace(f.boundary);
            ASSERT_EQ(doc.savefile(run.path(QStringLiteral(".MV3"))), 0);
        }
        ASSERT_EQ(run.run(), 0) << run.output.toStdString();
        ASSERT_EQ(run.load(), ResultLoaded);
        double worst = 0;
        int at = 0;
        for (int p = 0; p < run.points(); ++p) {
            const double error = std::abs(run.value(-1, p, 0) - f.exact(run.x(p), run.y(p)));
            if (error > worst) {
                worst = error;
                at = p;
            }
        }
        EXPECT_LE(worst, f.tolerance) << "at point " << at + 1 << " (" << run.x(at) << ", "
                                      << run.y(at) << ") of " << run.points();
    }
    // The stencil listing marks the widened stencils; sound meshes keep the six-point ones.
    const int widened = logLinesEndingWith(run, QStringLiteral("  widened"));
    if (c.widened == 1) {
        EXPECT_GT(widened, 0);
    } else if (c.widened == 0) {
        EXPECT_EQ(widened, 0);
    }
}

// A heat run from 0 inside with 2 + x^2 held on the boundary: every inner point moves in the
// first step; a point whose stencil had no second derivatives would stay at 0.
TEST(PlaneOperatorHeat, EveryInnerPointMoves)
{
    ExampleRun run = generated("heat", ellipseDocument(3, 2.1, 120, 4, 17, 2));
    ASSERT_EQ(run.mesh(), 0) << run.output.toStdString();
    {
        RMORVDocument doc;
        ASSERT_EQ(doc.loadfile(run.path(QStringLiteral(".MV3"))), 0);
        SControlData& control = *doc.compiler->control;
        control.PARMT = 1;
        control.DELT = 0.01;
        control.TEND = 0.01;
        doc.scripts[RMORVDocument::Initial] = {
            QStringLiteral("%IF: ATTRIBUTE(3)^2 + ATTRIBUTE(4)^2 > 0.5"),
            QStringLiteral("  r = u - (2 + x*x)"), QStringLiteral("%ELSE"),
            QStringLiteral("  r = u"), QStringLiteral("%ENDIF"), QStringLiteral("%EQU: r")};
        doc.scripts[RMORVDocument::Equation] = {
            QStringLiteral("%IF: ATTRIBUTE(3)^2 + ATTRIBUTE(4)^2 > 0.5"),
            QStringLiteral("  r = u - (2 + x*x)"), QStringLiteral("%ELSE"),
            QStringLiteral("  r = u[t] - (u[x,2] + u[y,2])"), QStringLiteral("%ENDIF"),
            QStringLiteral("%EQU: r")};
        ASSERT_EQ(doc.savefile(run.path(QStringLiteral(".MV3"))), 0);
    }
    ASSERT_EQ(run.run(), 0) << run.output.toStdString();
    ASSERT_EQ(run.load(), ResultLoaded);
    ASSERT_EQ(run.levels(), 2);
    int inner = 0, still = 0;
    for (int p = 0; p < run.points(); ++p) {
        if (run.value(0, p, 0) != 0.0)
            continue; // a boundary point, held at 2 + x^2 from the start
        ++inner;
        if (run.value(-1, p, 0) == 0.0)
            ++still;
    }
    EXPECT_GT(inner, 1000);
    EXPECT_EQ(still, 0);
}

// A square drawn as four sides of one piece each meshes to its corners and its centre: the
// centre's neighbourhood (five points) determines no quadratic, so no stencil gives it second
// derivatives. An equation that asks for one there fails the run with a line naming the point,
// steady or transient (a heat run would otherwise keep the centre at its start value); one that
// needs first derivatives only still runs.
TEST(PlaneOperatorTooFewPoints, SecondDerivativeAtAPointWithoutOneFailsTheRun)
{
    const QString boundary = QStringLiteral("%IF: ATTRIBUTE(3)^2 + ATTRIBUTE(4)^2 > 0.5");
    const struct {
        const char* what;
        int PARMT;
        QStringList initial, equation;
        int status;
    } cases[] = {
        {"steady Laplace", 0, laplace(kQuadratic), {}, 11},
        {"heat", 1,
         {boundary, QStringLiteral("  r = u - (2 + x*x)"), QStringLiteral("%ELSE"),
          QStringLiteral("  r = u"), QStringLiteral("%ENDIF"), QStringLiteral("%EQU: r")},
         {boundary, QStringLiteral("  r = u - (2 + x*x)"), QStringLiteral("%ELSE"),
          QStringLiteral("  r = u[t] - (u[x,2] + u[y,2])"), QStringLiteral("%ENDIF"),
          QStringLiteral("%EQU: r")},
         11},
        {"first derivatives only", 1,
         {boundary, QStringLiteral("  r = u - (2 + x)"), QStringLiteral("%ELSE"),
          QStringLiteral("  r = u"), QStringLiteral("%ENDIF"), QStringLiteral("%EQU: r")},
         {boundary, QStringLiteral("  r = u - (2 + x)"), QStringLiteral("%ELSE"),
          QStringLiteral("  r = u[t] - u[x]"), QStringLiteral("%ENDIF"),
          QStringLiteral("%EQU: r")},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExampleRun run = generated("diamond", ellipseDocument(1, 1, 4, 1, 0, 0));
        ASSERT_EQ(run.mesh(), 0) << run.output.toStdString();
        {
            RMORVDocument doc;
            ASSERT_EQ(doc.loadfile(run.path(QStringLiteral(".MV3"))), 0);
            SControlData& control = *doc.compiler->control;
            control.PARMT = c.PARMT;
            control.DELT = 0.05;
            control.TEND = 0.15;
            doc.scripts[RMORVDocument::Initial] = c.initial;
            doc.scripts[RMORVDocument::Equation] = c.equation;
            ASSERT_EQ(doc.savefile(run.path(QStringLiteral(".MV3"))), 0);
        }
        EXPECT_EQ(run.run(), c.status) << run.output.toStdString();
        QFile file(run.path(c.status == 0 ? QStringLiteral(".MVL3") : QStringLiteral(".MVL3$")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString log = QString::fromUtf8(file.readAll());
        // The centre is the one point off the unit circle.
        static const QRegularExpression listed(
            QStringLiteral("\\n\\s*(\\d)\\(\\s*(\\S+),\\s*(\\S+)\\)[\\s\\d]*no second derivatives\\n"));
        const QRegularExpressionMatch m = listed.match(log);
        ASSERT_TRUE(m.hasMatch()) << log.toStdString();
        EXPECT_LT(std::hypot(m.captured(2).toDouble(), m.captured(3).toDouble()), 1e-9);
        const QString line = QStringLiteral(" ! no second derivative at point %1 (").arg(m.captured(1));
        EXPECT_EQ(log.count(line), c.status == 0 ? 0 : 1) << log.toStdString();
        if (c.status == 0) {
            ASSERT_EQ(run.load(), ResultLoaded);
            EXPECT_NE(run.value(-1, m.captured(1).toInt() - 1, 0), 0.0);
        }
    }
}

// Squares and a strip whose sides have one or two pieces beside sides of 100 or 200: a few of
// their Laplacian rows came from linear programs that drifted from their basis, and their steady
// answers were 10 % to 52 % off with status 0. u = xq^2 - yq^2 + 0.5 xq yq + xq (xq, yq the
// figure's frame) on the boundary is the answer everywhere.
TEST(PlaneOperatorExactness, FiguresWithSidesOfOneOrTwoPiecesGiveExactSteadyAnswers)
{
    const struct {
        const char* document;
        double cx, cy, h;
    } cases[] = {
        {"square_1-100-1-100_t0_lap", 0.5, 0.5, 0.5},
        {"square_200-1-200-1_t0_lap", 0.5, 0.5, 0.5},
        {"strip5x1_2-100_t1_lap", -4.9999999999999983E-01, 2.5, 2.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        QFile source(QStringLiteral(MORV_TEST_DATA "/e2e/data/") + QString::fromLatin1(c.document)
                     + QStringLiteral(".MV3"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        ExampleRun run(QStringLiteral("figure"), ExampleRun::DocumentText{source.readAll()});
        ASSERT_EQ(run.mesh(), 0) << run.output.toStdString();
        ASSERT_EQ(run.run(), 0) << run.output.toStdString();
        ASSERT_EQ(run.load(), ResultLoaded);
        double worst = 0, size = 0;
        for (int p = 0; p < run.points(); ++p) {
            const double xq = (run.x(p) - c.cx) / c.h, yq = (run.y(p) - c.cy) / c.h;
            const double exact = xq * xq - yq * yq + 0.5 * xq * yq + xq;
            worst = std::max(worst, std::abs(run.value(-1, p, 0) - exact));
            size = std::max(size, std::abs(exact));
        }
        EXPECT_LE(worst, 1e-10 * size) << run.points() << " points";
        EXPECT_GT(logLinesEndingWith(run, QStringLiteral("widened, no positive stencil"))
                      + logLinesEndingWith(run, QStringLiteral("  widened")),
                  0);
    }
}
