// What bounds the decay of a problem's own operator, from the coefficients its equations take:
// the threshold above which a mode of the discrete operator is one of the difference formulas.
// A threshold too low refuses sound runs (a growth the equations have, an anisotropic operator);
// one too high lets the modes of the stencils grow with status 0.
#include "solver/stencils/ROperatorModes.h"

#include "StructuredMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// The 5 x 5 grid (area 16) with one variable: the boundary points' rows fix their own values,
// the inner points' rows take the coefficients given, per unit of the mass given.
struct Operator {
    StructuredMesh grid{5, 5};
    RLinearisedOperator op;

    Operator(double mass, std::array<double, RLinearisedOperator::termCount> c)
    {
        op.np = grid.np;
        op.n = 1;
        op.mass.assign(static_cast<std::size_t>(grid.np), 0.0);
        for (auto& k : op.coefficient)
            k.assign(static_cast<std::size_t>(grid.np), 0.0);
        op.irregular.assign(static_cast<std::size_t>(grid.np), 0);
        for (int p = 0; p < grid.np; ++p) {
            op.count.push_back(1);
            op.first.push_back(op.stencil.size());
            op.rowFirst.push_back(op.rows.size());
            op.stencil.push_back(p);
            op.rows.push_back(1);
            if (boundary(p))
                continue;
            op.mass[static_cast<std::size_t>(p)] = mass;
            for (int t = 0; t < RLinearisedOperator::termCount; ++t)
                op.coefficient[static_cast<std::size_t>(t)][static_cast<std::size_t>(p)] =
                    c[static_cast<std::size_t>(t)];
        }
    }
    bool boundary(int p) const
    {
        return hasBoundaryNormal(grid.nx[static_cast<std::size_t>(p)],
                                 grid.ny[static_cast<std::size_t>(p)]);
    }
    RPlaneMesh mesh() const
    {
        return {grid.np, grid.x.data(), grid.y.data(), grid.counts.data(), grid.offsets.data(),
                grid.list.data(), grid.nx.data(), grid.ny.data()};
    }
};

constexpr double kDisc = 2.404825557695773 * 2.404825557695773 * 3.14159265358979 / 16;

} // namespace

TEST(OperatorBound, ThresholdFollowsEllipticityReactionAndBoundary)
{
    // Coefficients of u[x,2], u[y,2], u[x,y], u[x], u[y] and u in F = m u[t] + ...
    struct Case {
        const char* what;
        double mass;
        std::array<double, RLinearisedOperator::termCount> c;
        std::function<void(Operator&)> edit;
        bool checked;
        double ellipticity, reaction, threshold;
        bool firstDerivatives;
    } cases[] = {
        {"heat", 1, {-1, -1, 0, 0, 0, 0}, {}, true, 1, 0, -0.1 * kDisc, false},
        {"heat with a mass of 2", 2, {-2, -2, 0, 0, 0, 0}, {}, true, 1, 0, -0.1 * kDisc, false},
        {"anisotropic, 1 and 0.2", 1, {-1, -0.2, 0, 0, 0, 0}, {}, true, 0.2, 0,
         -0.02 * kDisc, false},
        {"a mixed derivative", 1, {-1, -1, -1, 0, 0, 0}, {}, true, 0.5, 0, -0.05 * kDisc, false},
        {"a growth of its own", 1, {-1, -1, 0, 0, 0, -10}, {}, true, 1, 10,
         10 - 0.1 * kDisc, false},
        {"convection", 1, {-1, -1, 0, 40, 25, 0}, {}, true, 1, 0, -0.1 * kDisc, true},
        {"a boundary row that reads its neighbour", 1, {-1, -1, 0, 0, 0, 0},
         [](Operator& o) {
             // Point 0's row reads point 1 (a normal derivative).
             o.op.count[0] = 2;
             o.op.first[0] = o.op.stencil.size();
             o.op.rowFirst[0] = o.op.rows.size();
             o.op.stencil.insert(o.op.stencil.end(), {0, 1});
             o.op.rows.insert(o.op.rows.end(), {1, -1});
         },
         true, 1, 0, 1e-6 * kDisc, false},
        {"steady, the sign of the row of no account", 0, {3, 3, 0, 0, 0, 0},
         [](Operator& o) { o.op.steady = true; }, true, 1, 0, -0.1 * kDisc, false},
        {"backward heat", 1, {1, 1, 0, 0, 0, 0}, {}, false, 0, 0, 0, false},
        {"an indefinite form", 1, {-1, 1, 0, 0, 0, 0}, {}, false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Operator o(c.mass, c.c);
        if (c.edit)
            c.edit(o);
        const ROperatorBound b = operatorBound(o.op, o.mesh());
        ASSERT_EQ(b.checked, c.checked);
        if (!c.checked)
            continue;
        EXPECT_NEAR(b.discEigenvalue, kDisc, 1e-12 * kDisc);
        EXPECT_NEAR(b.ellipticity, c.ellipticity, 1e-12);
        EXPECT_NEAR(b.reaction, c.reaction, 1e-12);
        EXPECT_NEAR(b.threshold, c.threshold, 1e-12 * kDisc);
        EXPECT_EQ(b.firstDerivatives, c.firstDerivatives);
    }
}
