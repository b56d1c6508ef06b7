// One rule for every plane operator, whatever way its equations are written. The check of the
// growing modes once ran only where the script read u[x,2] + u[y,2] as a sum: the same Laplacian
// written k*u[x,2] + k*u[y,2] grew to 4.8e14 with status 0, a nearly isotropic one to 8.9e19,
// central convection on an evenly divided disc to 1e26, and a steady run on a singular matrix
// ended with status 0 and values of 8.7e14 as drawn but with status 7 scaled by 1e-3. Each
// case here runs beside its evenly divided control, which the check must leave as it was.
#include "ExampleRun.h"
#include "PlaneFigures.h"

#include "compiler/RCompileRun.h"
#include "document/RMORVCompile.h"
#include "document/RTriangleMesh.h"
#include "solver/RRazava.h"

#include <QFileInfo>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

QByteArray fixture(const char* name)
{
    QFile source(QStringLiteral(MORV_TEST_DATA "/e2e/data/") + QString::fromLatin1(name)
                 + QStringLiteral(".MV3"));
    EXPECT_TRUE(source.open(QIODevice::ReadOnly)) << name;
    return source.readAll();
}

// The copy of a fixture, edited before it is meshed.
void editAndMesh(ExampleRun& run, const std::function<void(RMORVDocument&)>& edit)
{
    RMORVDocument doc;
    ASSERT_EQ(doc.loadfile(run.path(QStringLiteral(".MV3"))), 0);
    edit(doc);
    ASSERT_EQ(doc.savefile(run.path(QStringLiteral(".MV3"))), 0);
    ASSERT_EQ(run.mesh(), 0) << run.output.toStdString();
}

QString logOf(const ExampleRun& run)
{
    for (const char* extension : {".MVL3", ".MVL3$"}) {
        QFile file(run.path(QString::fromLatin1(extension)));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            return QString::fromUtf8(file.readAll());
    }
    return {};
}

// Replaces the line of the EQUATION section that holds the equation inside the figure.
void setInnerEquation(RMORVDocument& doc, const QStringList& lines)
{
    QStringList& script = doc.scripts[RMORVDocument::Equation];
    const qsizetype at = script.indexOf(QStringLiteral("%ELSE"));
    ASSERT_GE(at, 0);
    script.removeAt(at + 1);
    for (qsizetype i = lines.size(); i-- > 0;)
        script.insert(at + 1, QStringLiteral("  ") + lines[i]);
}

// The largest error over every point and output against the answer in the polygon's frame,
// relative to the answer's largest value.
double polygonError(ExampleRun& run, int variable = 0)
{
    double worst = 0, size = 0;
    for (int level = 0; level < run.levels(); ++level)
        for (int p = 0; p < run.points(); ++p) {
            const double xq = (run.x(p) - 6) / 25, yq = (run.y(p) + 4.5) / 25;
            const double exact = 4 * run.time(level) + xq * xq + yq * yq;
            worst = std::max(worst, std::abs(run.value(level, p, variable) - exact));
            size = std::max(size, std::abs(exact));
        }
    return worst / size;
}

// The log's lines that say which rows the check replaced.
QStringList replacements(const QString& log)
{
    QStringList lines;
    for (const QString& line : log.split(u'\n'))
        if (line.startsWith(QStringLiteral(" ! ")) && line.contains(QStringLiteral(" at point")))
            lines << line;
    return lines;
}

bool checkLeftTheRows(const QString& log)
{
    return !log.contains(QStringLiteral("rows replaced")) && !log.contains(QStringLiteral("W0015"))
           && !log.contains(QStringLiteral("which no row exact for quadratics"));
}

// The polygon of 7 points whose sides have 4, 1, 1, 1, 1, 3 and 1 pieces (type 2), or its
// control with every side divided into pieces of about one unit of length.
void divideEvenly(RMORVDocument& doc)
{
    const int divisions[] = {1, 1, 4, 46, 52, 6, 6};
    ASSERT_EQ(doc.mesh->segments.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i)
        doc.mesh->segments[i].division = divisions[i];
}

} // namespace

// The heat equation with the quadratic answer 4t + xq^2 + yq^2 on the polygon whose Laplacian
// has a growing mode, its coefficient written four ways, and the nearly isotropic operator:
// every writing of the Laplacian gets the rows the sum gets, replaced at the same points, and is
// exact at every output; the nearly isotropic operator is repaired too and exact; the even
// controls stay exact with their rows as built. A growth the equation itself has (+ 10 u) runs.
TEST(PlaneOperatorRule, TheCoefficientWrittenAnyWayIsSearchedAsTheSum)
{
    struct Case {
        const char* what;
        QStringList inner;
        bool sameAsTheSum;
    } cases[] = {
        {"the sum", {QStringLiteral("r = u[t] - s2*(u[x,2] + u[y,2])")}, true},
        {"an input", {QStringLiteral("r = u[t] - k*u[x,2] - k*u[y,2]")}, true},
        {"a function", {QStringLiteral("r = u[t] - s2*EXP(0*t)*u[x,2] - s2*EXP(0*t)*u[y,2]")},
         true},
        {"an expression of the unknown",
         {QStringLiteral("c = s2*(1 + 0*u)"), QStringLiteral("r = u[t] - c*u[x,2] - c*u[y,2]")},
         true},
        {"nearly isotropic",
         {QStringLiteral("r = u[t] - s2*(u[x,2] + 1.0000001*u[y,2]) + 0.0000002")}, false},
        {"a growth of its own",
         {QStringLiteral("r = u[t] - s2*(u[x,2] + u[y,2]) - 10*u + 10*(4*t + xq*xq + yq*yq)")},
         false},
    };
    QStringList sum;
    for (const bool control : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (control ? ", control" : ""));
            ExampleRun run(QStringLiteral("polygon7_k_heat"),
                           ExampleRun::DocumentText{fixture("polygon7_k_heat")});
            editAndMesh(run, [&](RMORVDocument& doc) {
                setInnerEquation(doc, c.inner);
                if (control)
                    divideEvenly(doc);
            });
            ASSERT_EQ(run.run(), 0) << run.output.toStdString();
            ASSERT_EQ(run.load(), ResultLoaded);
            ASSERT_EQ(run.levels(), 61);
            EXPECT_LE(polygonError(run), 1e-8);
            const QString log = logOf(run);
            if (control) {
                EXPECT_TRUE(checkLeftTheRows(log)) << log.toStdString();
                continue;
            }
            EXPECT_TRUE(log.contains(QStringLiteral("rows replaced"))) << log.toStdString();
            if (!c.sameAsTheSum)
                continue;
            if (sum.isEmpty())
                sum = replacements(log);
            else
                EXPECT_EQ(replacements(log), sum);
        }
}

// Operators that grew without bound with status 0: anisotropic and mixed second derivatives
// on the polygon, two unknowns whose equations read them in two forms, and convection written
// with central first derivatives on an evenly divided disc (1e26 by t = 0.2). The first three
// are exact with their rows replaced in the forms they read; the last is refused, saying what
// to change; the disc written with the upwind functions runs as it did.
TEST(PlaneOperatorRule, OperatorsThatGrewAreRepairedOrRefused)
{
    struct Form {
        const char* what;
        const char* file;
        QStringList inner;
        int variables;
    } forms[] = {
        {"anisotropic", "polygon7_k_heat", {QStringLiteral("r = u[t] - s2*(u[x,2] + 0.2*u[y,2]) - 1.6")}, 1},
        {"mixed", "polygon7_k_heat",
         {QStringLiteral("r = u[t] - s2*(2*u[x,2] + u[y,2] - 0.8*u[x,y]) + 2")}, 1},
        {"two unknowns, two forms", "polygon7_two_forms_heat", {}, 2},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.what);
        ExampleRun run(QStringLiteral("polygon"), ExampleRun::DocumentText{fixture(f.file)});
        editAndMesh(run, [&](RMORVDocument& doc) {
            if (!f.inner.isEmpty())
                setInnerEquation(doc, f.inner);
        });
        ASSERT_EQ(run.run(), 0) << run.output.toStdString();
        ASSERT_EQ(run.load(), ResultLoaded);
        for (int k = 0; k < f.variables; ++k)
            EXPECT_LE(polygonError(run, k), 1e-8) << "variable " << k + 1;
        const QString log = logOf(run);
        EXPECT_TRUE(log.contains(QStringLiteral(
            " ! second derivatives exact for quadratics, their negative weights on boundary "
            "points only, at points ")))
            << log.toStdString();
    }
    for (const bool upwind : {false, true}) {
        SCOPED_TRACE(upwind ? "upwind convection on the disc" : "central convection on the disc");
        ExampleRun run(QStringLiteral("disc_convection_heat"),
                       ExampleRun::DocumentText{fixture("disc_convection_heat")});
        editAndMesh(run, [&](RMORVDocument& doc) {
            if (upwind)
                setInnerEquation(doc, {QStringLiteral(
                    "r = u[t] + 40*UPWINDX(u,40,25) + 25*UPWINDY(u,40,25) - 0.01*(u[x,2] + "
                    "u[y,2]) - (4 + 40*(2*xq + yq) + 25*(2*yq + xq) - 4*0.01)")});
        });
        const int status = run.run();
        const QString log = logOf(run);
        if (upwind) {
            ASSERT_EQ(status, 0) << run.output.toStdString();
            EXPECT_TRUE(checkLeftTheRows(log)) << log.toStdString();
            ASSERT_EQ(run.load(), ResultLoaded);
            double largest = 0;
            for (int p = 0; p < run.points(); ++p)
                largest = std::max(largest, std::abs(run.value(-1, p, 0)));
            EXPECT_LT(largest, 10.0);
            continue;
        }
        EXPECT_EQ(status, 11) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(
            QStringLiteral("write the first derivatives with UPWINDX and UPWINDY")))
            << run.output.toStdString();
        EXPECT_FALSE(QFile::exists(run.path(QStringLiteral(".MVO3"))));
    }
}

struct Place {
    double scale, offset;
};
const Place kPlaces[] = {{1, 0}, {1e-3, 0}, {1, 1e4}};

// Laplace's equation on a quarter disc of radius `scale` at (offset, offset) whose arc is
// `arcPieces` pieces (type 1), with the answer exp(3 xq) sin(3 yq) on the boundary, meshed.
void quarterDisc(ExampleRun& run, const Place& at, int arcPieces, int method = 0)
{
    const double s = at.scale, o = at.offset;
    PlaneFigure figure;
    figure.loop({{o, o, 40}, {o + s, o, arcPieces, -s}, {o, o + s, 40}}, false, o + s / 3,
                o + s / 3);
    QFile file(run.path(QStringLiteral(".MV3")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(figure.document(1));
    file.close();
    editAndMesh(run, [&](RMORVDocument& doc) {
        doc.compiler->control->METHOD = method;
        doc.scripts[RMORVDocument::Initial] = {
            QStringLiteral("xq = (x - (%1))/%2").arg(o, 0, 'g', 17).arg(s, 0, 'g', 17),
            QStringLiteral("yq = (y - (%1))/%2").arg(o, 0, 'g', 17).arg(s, 0, 'g', 17),
            QStringLiteral("%IF: ATTRIBUTE(3)^2 + ATTRIBUTE(4)^2 > 0.5"),
            QStringLiteral("  r = u - (EXP(3*xq)*SIN(3*yq))"), QStringLiteral("%ELSE"),
            QStringLiteral("  r = %1*(u[x,2] + u[y,2])").arg(s * s, 0, 'g', 17),
            QStringLiteral("%ENDIF"), QStringLiteral("%EQU: r")};
    });
}

// Laplace's equation on a quarter disc whose arc is one piece (type 1): a point whose widened
// stencil has a centre weight of 1e-14 makes the matrix singular. As drawn, scaled by 1e-3 and
// moved by (1e4, 1e4) the run is refused alike, naming the point and the side; with the arc
// divided evenly it runs, within its answer's accuracy.
TEST(PlaneOperatorRule, ASingularSteadyRunIsRefusedAtEveryScaleAndPlace)
{
    QString named;
    for (const bool control : {false, true})
        for (const Place& at : kPlaces) {
            SCOPED_TRACE(testing::Message() << "scale " << at.scale << ", offset " << at.offset
                                            << (control ? ", control" : ""));
            const double s = at.scale, o = at.offset;
            ExampleRun run(QStringLiteral("quarter"), ExampleRun::DocumentText{});
            quarterDisc(run, at, control ? 60 : 1);
            const int status = run.run();
            if (control) {
                ASSERT_EQ(status, 0) << run.output.toStdString();
                ASSERT_EQ(run.load(), ResultLoaded);
                double worst = 0;
                for (int p = 0; p < run.points(); ++p) {
                    const double xq = (run.x(p) - o) / s, yq = (run.y(p) - o) / s;
                    worst = std::max(worst, std::abs(run.value(0, p, 0)
                                                     - std::exp(3 * xq) * std::sin(3 * yq)));
                }
                EXPECT_LT(worst, 0.05);
                continue;
            }
            EXPECT_EQ(status, 7) << run.output.toStdString();
            // The set-up's check names the mode; where rounding leaves the point's column empty
            // to the Jacobian's accuracy, the solve itself refuses the matrix, naming the same
            // point and side.
            static const QRegularExpression refusal(QStringLiteral(
                "linear solve failed: singular matrix( \\(the operator of the equations has a "
                "mode that does not decay \\(eigenvalue [^)]*\\), which no row exact for "
                "quadratics could be replaced to remove\\))?, worst at point (\\d+) \\([^)]*\\); "
                "divide the side from \\([^)]*\\) to \\([^)]*\\) into at least (\\d+) pieces"));
            const QRegularExpressionMatch m = refusal.match(run.output);
            ASSERT_TRUE(m.hasMatch()) << run.output.toStdString();
            if (named.isEmpty())
                named = m.captured(2);
            EXPECT_EQ(m.captured(2), named);
            EXPECT_FALSE(QFile::exists(run.path(QStringLiteral(".MVO3"))));
        }
}

// The same singular matrix reached by the linear solve itself, as a run whose set-up did not see
// it would reach it: the solve once passed it as drawn (its pivots' spread 3.4e-15, just above
// the solver's 1e-15, and an error bound fooled by the wild value itself) and failed it scaled by
// 1e-3. The unknown that the equations read with a weight below the Jacobian's accuracy fails
// the solve alike at every scale and place, with the sparse direct and the iterative method.
TEST(PlaneOperatorRule, TheSolveTellsAnUnknownNoEquationReadsAtEveryScale)
{
    QString named;
    for (const int method : {0, 1})
        for (const Place& at : kPlaces) {
            SCOPED_TRACE(testing::Message() << "scale " << at.scale << ", offset " << at.offset
                                            << ", METHOD " << method);
            ExampleRun run(QStringLiteral("quarter"), ExampleRun::DocumentText{});
            quarterDisc(run, at, 1, method);
            RMORVDocument doc;
            ASSERT_EQ(doc.loadfile(run.path(QStringLiteral(".MV3"))), 0);
            doc.documentFolder = QFileInfo(run.path(QStringLiteral(".MV3"))).absolutePath() + '/';
            doc.documentFileName = QStringLiteral("quarter.MV3");
            doc.named = true;
            QStringList compiled;
            ASSERT_EQ(runCompile(doc, doc.scripts, compiled), 0) << compiled.join('\n').toStdString();
            RRazava engine("MORV", run.path(QStringLiteral(".MVAT$")).toStdString());
            ASSERT_EQ(engine.globalData()->runStatus, 0) << engine.startupReason();
            engine.checksOperator = false;
            engine.SolveEquation();
            EXPECT_EQ(engine.globalData()->runStatus, 7);
            // Where rounding leaves the pivot at or above the solver's own limit, the check of
            // the unknowns says it; below it, the solver does.
            static const QRegularExpression failure(QStringLiteral(
                "^linear solve failed: (singular matrix|matrix nearly singular \\(its equations "
                "read this unknown with a weight lost in the accuracy of the Jacobian\\)), worst "
                "at point (\\d+) \\([^)]*\\); divide the side from "));
            const QRegularExpressionMatch m =
                failure.match(QString::fromStdString(engine.statusReason()));
            ASSERT_TRUE(m.hasMatch()) << engine.statusReason();
            if (named.isEmpty())
                named = m.captured(2);
            EXPECT_EQ(m.captured(2), named);
        }
}
