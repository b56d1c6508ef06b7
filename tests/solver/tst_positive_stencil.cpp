// The Laplacian stencils that keep the operator's sign, and the small linear programs that find
// them: exact for every quadratic, non-negative off the centre, and, where no such stencil can
// exist, the exact one whose negative weights the centre dominates.
#include "solver/stencils/RPositiveStencil.h"
#include "solver/stencils/RSmallLinearProgram.h"
#include "solver/stencils/RStencilCheck.h"
#include "solver/stencils/RStencilFit.h"
#include "StructuredMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// The six monomials up to degree 2 with their Laplacians.
struct Monomial {
    double (*f)(double, double);
    double laplacian;
};
const Monomial kMonomials[] = {
    {[](double, double) { return 1.0; }, 0},  {[](double x, double) { return x; }, 0},
    {[](double, double y) { return y; }, 0},  {[](double x, double) { return x * x; }, 2},
    {[](double, double y) { return y * y; }, 2}, {[](double x, double y) { return x * y; }, 0},
};

// Exact for every quadratic, relative to the size of the weights.
void expectExact(const double* x, const double* y, int p, int count, const int* points,
                 const double* weights)
{
    double scale = 0;
    for (int k = 0; k < count; ++k)
        scale += std::fabs(weights[k]);
    for (const Monomial& m : kMonomials) {
        // The monomials about the point itself keep the check free of cancellation.
        const double cx = x[p], cy = y[p];
        double sum = 0;
        for (int k = 0; k < count; ++k)
            sum += weights[k] * (m.f(x[points[k]] - cx, y[points[k]] - cy) - m.f(0, 0));
        double r2 = 0;
        for (int k = 0; k < count; ++k)
            r2 = std::max(r2, std::pow(x[points[k]] - cx, 2) + std::pow(y[points[k]] - cy, 2));
        EXPECT_NEAR(sum, m.laplacian, 1e-12 * scale * std::max(r2, 1.0) + 1e-12);
    }
}

// Every program is solved alike in both arithmetics.
const RSmallLinearProgram::Precision kPrecisions[] = {RSmallLinearProgram::Precision::Double,
                                                     RSmallLinearProgram::Precision::Quadruple};

} // namespace

TEST(SmallLinearProgram, FindsTheOptimalVertexOrSaysThereIsNone)
{
    for (const auto precision : kPrecisions) {
        SCOPED_TRACE(precision == RSmallLinearProgram::Precision::Double ? "double" : "quadruple");
        RSmallLinearProgram lp;
        std::vector<double> x;
        std::vector<int> basic;
        // min x0 + 2 x1 + 3 x2 with x0 + x1 + x2 = 1 and x0 - x2 = 0: x0 = x2 = 1/2 costs 2, x1 = 1
        // costs 2 as well; with x2 dearer the mixture loses.
        {
            const double A[] = {1, 1, 1, 1, 0, -1};
            const double b[] = {1, 0};
            const double cost[] = {1, 2, 3.5};
            ASSERT_TRUE(lp.solve(2, 3, A, b, cost, x, basic, precision));
            EXPECT_NEAR(x[1], 1, 1e-15);
            EXPECT_NEAR(x[0] + x[2], 0, 1e-15);
        }
        // A negative right-hand side, and a constraint that repeats another.
        {
            const double A[] = {-1, -2, 1, 2};
            const double b[] = {-4, 4};
            const double cost[] = {1, 1};
            ASSERT_TRUE(lp.solve(2, 2, A, b, cost, x, basic, precision));
            EXPECT_NEAR(x[0], 0, 1e-15);
            EXPECT_NEAR(x[1], 2, 1e-15);
            EXPECT_EQ(basic.size(), 1u);
        }
        // x0 + x1 = -1 has no non-negative solution.
        {
            const double A[] = {1, 1};
            const double b[] = {-1};
            const double cost[] = {1, 1};
            EXPECT_FALSE(lp.solve(1, 2, A, b, cost, x, basic, precision));
        }
        // A number that is not finite anywhere in the program leaves it without a solution; a NaN
        // right-hand side passed every comparison of the feasibility test.
        const double nan = std::nan(""), inf = HUGE_VAL;
        for (const double bad : {nan, inf, -inf}) {
            const double A[] = {1, 1}, b[] = {1}, cost[] = {1, 2};
            const double badA[] = {bad, 1}, badB[] = {bad}, badCost[] = {1, bad};
            EXPECT_FALSE(lp.solve(1, 2, A, badB, cost, x, basic, precision)) << bad;
            EXPECT_FALSE(lp.solve(1, 2, badA, b, cost, x, basic, precision)) << bad;
            EXPECT_FALSE(lp.solve(1, 2, A, b, badCost, x, basic, precision)) << bad;
        }
    }
}

// Beale's program cycles for ever under the textbook rule (the most negative reduced cost, ties
// of the ratio test to the lowest row); the iteration must still reach its optimum of -5/4.
TEST(SmallLinearProgram, BealesCyclingProgramReachesItsOptimum)
{
    for (const auto precision : kPrecisions) {
        SCOPED_TRACE(precision == RSmallLinearProgram::Precision::Double ? "double" : "quadruple");
        // min -3/4 x3 + 20 x4 - 1/2 x5 + 6 x6 subject to
        //   x0 + 1/4 x3 -  8 x4 -     x5 + 9 x6 = 0
        //   x1 + 1/2 x3 - 12 x4 - 1/2 x5 + 3 x6 = 0
        //   x2                  +     x5        = 1
        const double A[] = {1, 0, 0, 0.25, -8, -1, 9,
                            0, 1, 0, 0.5, -12, -0.5, 3,
                            0, 0, 1, 0, 0, 1, 0};
        const double b[] = {0, 0, 1};
        const double cost[] = {0, 0, 0, -0.75, 20, -0.5, 6};
        RSmallLinearProgram lp;
        std::vector<double> x;
        std::vector<int> basic;
        ASSERT_TRUE(lp.solve(3, 7, A, b, cost, x, basic, precision));
        double objective = 0;
        for (int c = 0; c < 7; ++c) {
            EXPECT_GE(x[std::size_t(c)], 0) << c;
            objective += cost[c] * x[std::size_t(c)];
        }
        EXPECT_NEAR(objective, -1.25, 1e-14);
        EXPECT_NEAR(x[0], 0.75, 1e-14);
        EXPECT_NEAR(x[3], 1, 1e-14);
        EXPECT_NEAR(x[5], 1, 1e-14);
    }
}

TEST(PositiveLaplacian, ExactForQuadraticsWithNonNegativeWeightsOffTheCentre)
{
    // Inner points of fair, jittered and stretched meshes, in a unit far from 1 and far from the
    // origin: each has a positive stencil over its rings, of at most five neighbours. A mesh
    // stretched twentyfold and jittered has points where none exists (a neighbour that supplies
    // the y^2 moment brings twenty times as much of x^2): there the stencil is exact with
    // negative weights that its weight at the point dominates.
    struct Case {
        const char* what;
        int cols, rows;
        double jitter, sx, sy, offset;
        bool alwaysPositive;
    } cases[] = {{"lattice", 7, 7, 0, 1, 1, 0, true},
                 {"jittered", 9, 8, 0.35, 1, 1, 0, true},
                 {"small and far", 8, 8, 0.3, 1e-4, 1e-4, 1e4, true},
                 {"stretched", 10, 9, 0, 1, 0.05, 0, true},
                 {"stretched and jittered", 10, 9, 0.3, 1, 0.05, 0, false}};
    for (const Case& c : cases) {
        StructuredMesh m(c.cols, c.rows, c.jitter);
        for (int p = 0; p < m.np; ++p) {
            m.x[p] = m.x[p] * c.sx + c.offset;
            m.y[p] = m.y[p] * c.sy + c.offset;
        }
        int inner = 0, dominated = 0;
        for (int p = 0; p < m.np; ++p) {
            if (m.nx[p] * m.nx[p] + m.ny[p] * m.ny[p] > 0.5)
                continue;
            SCOPED_TRACE(testing::Message() << c.what << " point " << p);
            ++inner;
            int points[6];
            double weights[6];
            auto overRings = [&](bool allowNegative) {
                return positiveLaplacianOverRings(
                    m.np, m.x.data(), m.y.data(), m.counts.data(), m.offsets.data(),
                    m.list.data(), p, points, weights, allowNegative);
            };
            int count = overRings(false);
            if (count == 0) {
                ASSERT_FALSE(c.alwaysPositive);
                ++dominated;
                count = overRings(true);
                ASSERT_GT(count, 0);
                ASSERT_LE(count, 6);
                double positive = 0, negative = 0;
                for (int k = 0; k < count; ++k)
                    (weights[k] > 0 ? positive : negative) += std::fabs(weights[k]);
                EXPECT_GT(positive - negative, 0.25 * negative);
            } else {
                ASSERT_GE(count, 3);
                ASSERT_LE(count, 5);
                for (int k = 0; k < count; ++k)
                    EXPECT_GT(weights[k], 0);
            }
            for (int k = 0; k < count; ++k)
                EXPECT_NE(points[k], p);
            expectExact(m.x.data(), m.y.data(), p, count, points, weights);
        }
        EXPECT_GT(inner, 20) << c.what;
        EXPECT_EQ(dominated > 0, !c.alwaysPositive) << c.what;
    }
}

TEST(PositiveLaplacian, WithoutNeighboursOnOneSideOnlyTheDominatedStencilIsLeft)
{
    // The point lies beside a side without division points: to its right there are only two
    // far corners, as beside a side of one piece. No positive stencil reproduces x^2 there.
    // With negative weights allowed the stencil is exact, and its weight at the point is negative
    // and larger than the negative weights together.
    std::vector<double> x{0.1}, y{0.0};
    for (int i = -3; i <= 0; ++i)
        for (int j = -3; j <= 3; ++j) {
            x.push_back(0.2 * i + 0.02 * (j % 2));
            y.push_back(0.2 * j);
        }
    x.insert(x.end(), {0.2, 0.2});
    y.insert(y.end(), {-2.0, 2.0});
    std::vector<int> candidates(x.size() - 1);
    std::iota(candidates.begin(), candidates.end(), 1);
    const int m = static_cast<int>(candidates.size());
    int points[6];
    double weights[6];
    EXPECT_EQ(positiveLaplacian(x.data(), y.data(), 0, candidates.data(), m, points,
                                         weights),
              0);
    const int count = positiveLaplacian(x.data(), y.data(), 0, candidates.data(), m,
                                                 points, weights, true);
    ASSERT_GT(count, 0);
    ASSERT_LE(count, 6);
    expectExact(x.data(), y.data(), 0, count, points, weights);
    double positive = 0, negative = 0;
    for (int k = 0; k < count; ++k)
        (weights[k] > 0 ? positive : negative) += std::fabs(weights[k]);
    EXPECT_GT(negative, 0);
    EXPECT_GT(positive - negative, 0.25 * negative);
}

TEST(PositiveLaplacian, TooFewOrCollinearCandidatesGiveNone)
{
    const double x[] = {0, 1, 2, 3, 4, 5, -1}, y[] = {0, 0, 0, 0, 0, 0, 0};
    const int line[] = {1, 2, 3, 4, 5, 6};
    int points[6];
    double weights[6];
    EXPECT_EQ(positiveLaplacian(x, y, 0, line, 6, points, weights), 0);
    EXPECT_EQ(positiveLaplacian(x, y, 0, line, 6, points, weights, true), 0);
    EXPECT_EQ(positiveLaplacian(x, y, 0, line, 4, points, weights), 0);
}

// The worst points of figures whose sides have one or two pieces: the point (first) and the
// candidates that its linear program is given (the fewest of its rings that still showed the
// fault). The double iteration pivoted on entries of rounding size there; its tableau drifted
// from its basis and returned weights that missed the moments by 10 % to 100 %, some with a
// candidate's positive and negative parts both in the basis (and only one of them stored). The
// stencil must be exact for quadratics, name each point once, and keep its sign: positive off
// the centre, or with negative weights (allowNegative) a centre that dominates them.
TEST(PositiveLaplacian, NearlyDegenerateProgramsGiveExactStencils)
{
    struct Case {
        const char* what;
        bool allowNegative;
        std::vector<std::array<double, 2>> points;
    };
    const Case cases[] = {
    {"unit square 1-100-1-100, type 0, point 204", true,
     {{0.292156360634725, 0.878984873091532}, {0.448343052940154, 0.879866841032582},
       {0.000792377000231787, 0.987910663150871}, {0.322898216495954, 0.0404103912115323},
       {0.0, 0.89}, {0.0, 0.74}, {0.0, 0.73}, {0.0, 0.61}, {0.945577320467745, 0.937942827625575},
       {0.0, 0.17}, {0.0, 0.13}}},
    {"unit square 1-100-1-100, type 0, point 233", true,
     {{0.710483256181483, 0.0514085205797347}, {0.751867049006446, 0.0879101905062538},
       {0.322898216495954, 0.0404103912115323}, {0.796914287947435, 0.0908701386828562},
       {0.903856757270544, 0.0548346683040476}, {0.938947282537602, 0.0380448755800911},
       {0.935500874538268, 0.297637050763961}, {0.0, 0.02}, {0.0, 0.0},
       {0.551536094309141, 0.890292649785638}, {0.448343052940154, 0.879866841032582},
       {0.827238435709147, 0.0966435549637893}, {0.904298598193458, 0.10689892149199},
       {1.0, 0.04}, {1.0, 0.02}, {1.0, 0.19}, {1.0, 0.2}, {1.0, 0.26}, {1.0, 0.27}, {1.0, 0.28},
       {1.0, 0.31}, {0.952615703378338, 0.672848821592264}, {0.0, 0.06}, {0.0, 0.03}, {0.0, 0.08},
       {0.0, 0.12}, {0.0, 0.16}, {0.0, 0.18}, {0.0, 0.21}, {0.362786625957123, 0.87685053476018},
       {1.0, 0.0600000000000001}, {1.0, 0.38}, {1.0, 0.42}, {1.0, 0.44}, {1.0, 0.5}}},
    {"unit square 1-100-1-100, type 0, point 267", true,
     {{0.362786625957123, 0.87685053476018}, {0.292156360634725, 0.878984873091532},
       {0.448343052940154, 0.879866841032582}, {0.148627244646876, 0.730221818894451},
       {0.186579517236207, 0.892278265498406}, {0.551536094309141, 0.890292649785638},
       {0.1164483451845, 0.910646042034443}, {0.120382124206264, 0.760451357197245},
       {0.0707106781186548, 0.929289321881345}, {0.675463520962247, 0.911073540436144},
       {0.0312420101072555, 0.953243027636228}, {0.0169449061367496, 0.965639129469136},
       {0.00839007539766186, 0.975283634897511}, {0.0452796011485864, 0.589021106298032},
       {1.0, 1.0}, {0.104814679492663, 0.175725568466615}, {0.0, 0.85}, {0.0, 0.91}, {0.0, 0.95},
       {0.0, 0.73}, {0.0, 0.68}, {0.0, 0.58}, {0.0105440404756738, 0.539139847463489},
       {0.908912527838122, 0.920118430840525}, {0.929289321881345, 0.929289321881345},
       {0.976792055831936, 0.959802661561691}, {0.98305509386325, 0.965639129469136},
       {0.00907805798344535, 0.357958815220524}, {0.999207622999768, 0.987910663150871},
       {0.031545959075227, 0.288911462905527}, {0.0, 0.21}, {0.0, 0.2}, {0.0, 0.19}, {0.0, 0.16},
       {0.710483256181483, 0.0514085205797347}}},
    {"unit square 200-1-200-1, type 0, point 407", true,
     {{0.893409635366581, 0.31400508860995}, {0.892973522669777, 0.399428251151509}, {1.0, 0.0},
       {0.941860069801291, 0.066295884384743}, {0.974677263575913, 0.0146200886910643},
       {0.978970227337832, 0.0103707361988265}, {0.82, 0.0},
       {0.916064599099949, 0.637552666589797}, {0.805, 0.0},
       {0.223466392488569, 0.134306586436859}, {0.94, 0.0}, {0.39, 0.0}, {0.385, 0.0},
       {0.37, 0.0}, {0.36, 0.0}}},
    {"unit square 200-1-200-1, type 0, point 458", true,
     {{0.106590364633419, 0.31400508860995}, {0.101761186408804, 0.245673236351311},
       {0.107026477330223, 0.399428251151509}, {0.0253227364240866, 0.0146200886910643},
       {0.175, 0.0}, {0.0116793529151036, 0.00312947318172007}, {0.005, 0.0}, {0.27, 0.0},
       {0.275, 0.0}, {0.76403177066189, 0.133260638178524}, {0.0, 1.0}, {0.075, 0.0},
       {0.365, 0.0}}},
    {"5 x 1 strip 2-100, type 1, point 205", false,
     {{-0.678724648382723, 0.432312211996225}, {-1.0, 0.5},
       {-0.321275240674103, 0.432312264659261}, {-1.0, 0.6}, {-1.0, 0.25}, {-1.0, 0.65},
       {-0.5, 3.06161699786838e-17}, {-1.0, 6.12323399573677e-17}, {3.06161699786838e-17, 0.5},
       {2.14313189850787e-17, 0.35}, {5.81707229594992e-17, 0.95}, {6.4293956955236e-17, 1.05}}},
    {"5 x 1 strip 2-100, type 1, point 206", false,
     {{-0.321275240674103, 0.432312264659261}, {2.4492935982947e-17, 0.4},
       {2.14313189850787e-17, 0.35}, {3.36777869765522e-17, 0.55}, {1.83697019872103e-17, 0.3},
       {-0.678724648382723, 0.432312211996225}, {1.53080849893419e-17, 0.25},
       {1.22464679914735e-17, 0.2}, {4.28626379701573e-17, 0.7}, {9.18485099360514e-18, 0.15},
       {-0.5, 3.06161699786838e-17}, {-0.500000218569741, 0.874490699857737}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> x, y;
        for (const auto& xy : c.points) {
            x.push_back(xy[0]);
            y.push_back(xy[1]);
        }
        std::vector<int> candidates(x.size() - 1);
        std::iota(candidates.begin(), candidates.end(), 1);
        int points[6];
        double weights[6];
        const int count = positiveLaplacian(x.data(), y.data(), 0, candidates.data(),
                                                     static_cast<int>(candidates.size()), points,
                                                     weights, c.allowNegative);
        ASSERT_GT(count, 0);
        // The row as the engine stores it: the point first with minus the sum of the others.
        std::vector<int> row{0};
        std::vector<double> laplacian{0};
        double negative = 0;
        for (int k = 0; k < count; ++k) {
            EXPECT_EQ(std::count(row.begin(), row.end(), points[k]), 0) << points[k];
            row.push_back(points[k]);
            laplacian.push_back(weights[k]);
            laplacian[0] -= weights[k];
            if (weights[k] < 0)
                negative -= weights[k];
        }
        const std::vector<double> zero(laplacian.size(), 0.0);
        EXPECT_LE(stencilRowError(x.data(), y.data(), static_cast<int>(row.size()), row.data(),
                                  weightSetLaplacian, laplacian.data(), zero.data()),
                  1e-12);
        if (c.allowNegative)
            EXPECT_GT(-laplacian[0], 0.25 * negative);
        else
            EXPECT_EQ(negative, 0.0);
    }
}
