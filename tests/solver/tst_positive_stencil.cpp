// The Laplacian stencils that keep the operator's sign, and the small linear programs that find
// them: exact for every quadratic, non-negative off the centre, and, where no such stencil can
// exist, the exact one whose negative weights the centre dominates.
#include "solver/RRazava.h"
#include "solver/RSmallLinearProgram.h"
#include "StructuredMesh.h"

#include <gtest/gtest.h>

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

} // namespace

TEST(SmallLinearProgram, FindsTheOptimalVertexOrSaysThereIsNone)
{
    RSmallLinearProgram lp;
    std::vector<double> x;
    std::vector<int> basic;
    // min x0 + 2 x1 + 3 x2 with x0 + x1 + x2 = 1 and x0 - x2 = 0: x0 = x2 = 1/2 costs 2, x1 = 1
    // costs 2 as well; with x2 dearer the mixture loses.
    {
        const double A[] = {1, 1, 1, 1, 0, -1};
        const double b[] = {1, 0};
        const double cost[] = {1, 2, 3.5};
        ASSERT_TRUE(lp.solve(2, 3, A, b, cost, x, basic));
        EXPECT_NEAR(x[1], 1, 1e-15);
        EXPECT_NEAR(x[0] + x[2], 0, 1e-15);
    }
    // A negative right-hand side, and a constraint that repeats another.
    {
        const double A[] = {-1, -2, 1, 2};
        const double b[] = {-4, 4};
        const double cost[] = {1, 1};
        ASSERT_TRUE(lp.solve(2, 2, A, b, cost, x, basic));
        EXPECT_NEAR(x[0], 0, 1e-15);
        EXPECT_NEAR(x[1], 2, 1e-15);
        EXPECT_EQ(basic.size(), 1u);
    }
    // x0 + x1 = -1 has no non-negative solution.
    {
        const double A[] = {1, 1};
        const double b[] = {-1};
        const double cost[] = {1, 1};
        EXPECT_FALSE(lp.solve(1, 2, A, b, cost, x, basic));
    }
    // A number that is not finite anywhere in the program leaves it without a solution; a NaN
    // right-hand side passed every comparison of the feasibility test.
    const double nan = std::nan(""), inf = HUGE_VAL;
    for (const double bad : {nan, inf, -inf}) {
        const double A[] = {1, 1}, b[] = {1}, cost[] = {1, 2};
        const double badA[] = {bad, 1}, badB[] = {bad}, badCost[] = {1, bad};
        EXPECT_FALSE(lp.solve(1, 2, A, badB, cost, x, basic)) << bad;
        EXPECT_FALSE(lp.solve(1, 2, badA, b, cost, x, basic)) << bad;
        EXPECT_FALSE(lp.solve(1, 2, A, b, badCost, x, basic)) << bad;
    }
}

// Beale's program cycles for ever under the textbook rule (the most negative reduced cost, ties
// of the ratio test to the lowest row); the iteration must still reach its optimum of -5/4.
TEST(SmallLinearProgram, BealesCyclingProgramReachesItsOptimum)
{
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
    ASSERT_TRUE(lp.solve(3, 7, A, b, cost, x, basic));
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
                return RRazava::positiveLaplacianOverRings(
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
    EXPECT_EQ(RRazava::positiveLaplacian(x.data(), y.data(), 0, candidates.data(), m, points,
                                         weights),
              0);
    const int count = RRazava::positiveLaplacian(x.data(), y.data(), 0, candidates.data(), m,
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
    EXPECT_EQ(RRazava::positiveLaplacian(x, y, 0, line, 6, points, weights), 0);
    EXPECT_EQ(RRazava::positiveLaplacian(x, y, 0, line, 6, points, weights, true), 0);
    EXPECT_EQ(RRazava::positiveLaplacian(x, y, 0, line, 4, points, weights), 0);
}
