// The search for eigenvalues with a positive real part, against LAPACK's dense eigenvalues:
// Laplacian-like matrices with and without a growing mode, a growing complex pair, and a
// singular matrix.
#include "solver/stencils/RGrowingModes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

extern "C" void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a,
                       const int* lda, double* wr, double* wi, double* vl, const int* ldvl,
                       double* vr, const int* ldvr, double* work, const int* lwork, int* info);

namespace {

// A dense matrix built entry by entry, handed to the search by rows.
struct Dense {
    int n;
    std::vector<double> a; // row-major
    explicit Dense(int size) : n(size), a(static_cast<std::size_t>(size) * size, 0.0) {}
    double& operator()(int i, int j) { return a[static_cast<std::size_t>(i) * n + j]; }

    RSparseRows rows() const
    {
        RSparseRows s;
        s.n = n;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                if (a[static_cast<std::size_t>(i) * n + j] != 0) {
                    s.column.push_back(j);
                    s.value.push_back(a[static_cast<std::size_t>(i) * n + j]);
                }
            s.start.push_back(static_cast<std::int64_t>(s.column.size()));
        }
        return s;
    }

    // The eigenvalues with a positive real part, by LAPACK.
    std::vector<std::pair<double, double>> growing() const
    {
        std::vector<double> t(a.size()), wr(static_cast<std::size_t>(n)),
            wi(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                t[static_cast<std::size_t>(j) * n + i] = a[static_cast<std::size_t>(i) * n + j];
        int lwork = -1, info = 0;
        const int one = 1;
        double query = 0;
        dgeev_("N", "N", &n, t.data(), &n, wr.data(), wi.data(), nullptr, &one, nullptr, &one,
               &query, &lwork, &info);
        lwork = static_cast<int>(query);
        std::vector<double> work(static_cast<std::size_t>(lwork));
        dgeev_("N", "N", &n, t.data(), &n, wr.data(), wi.data(), nullptr, &one, nullptr, &one,
               work.data(), &lwork, &info);
        EXPECT_EQ(info, 0);
        std::vector<std::pair<double, double>> out;
        for (int i = 0; i < n; ++i)
            if (wr[static_cast<std::size_t>(i)] > 1e-9 && wi[static_cast<std::size_t>(i)] >= 0)
                out.push_back({wr[static_cast<std::size_t>(i)], wi[static_cast<std::size_t>(i)]});
        return out;
    }
};

// The five-point Laplacian of a k x k grid of inner points of the unit square (spacing
// 1 / (k + 1)), boundary values fixed: eigenvalues from about -2 pi^2 to -8 / h^2.
Dense gridLaplacian(int k)
{
    Dense L(k * k);
    const double h = 1.0 / (k + 1), w = 1 / (h * h);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
            const int p = i * k + j;
            L(p, p) = -4 * w;
            if (i > 0)
                L(p, p - k) = w;
            if (i + 1 < k)
                L(p, p + k) = w;
            if (j > 0)
                L(p, p - 1) = w;
            if (j + 1 < k)
                L(p, p + 1) = w;
        }
    return L;
}

} // namespace

TEST(GrowingModes, FindsEveryGrowingModeThatLapackFinds)
{
    const int k = 12, n = k * k;
    struct Case {
        const char* what;
        bool grows;
        std::function<void(Dense&)> edit;
    } cases[] = {
        {"the grid Laplacian", false, [](Dense&) {}},
        // A row whose centre still dominates every weight but whose neighbour weights are
        // negative, beside a row that takes a large positive weight from it: the pair grows.
        {"a dominated row with negative weights", true,
         [&](Dense& L) {
             const int p = 5 * k + 5;
             const double c = L(p, p);
             L(p, p + 1) = -0.9 * c;  // positive, nearly the centre's magnitude
             L(p, p - 1) = 0.45 * c;  // negative
             L(p + 1, p) = -0.95 * L(p + 1, p + 1);
         }},
        // A growing mode far above the smoothest mode's rate, at one point.
        {"one row with a positive centre", true, [&](Dense& L) { L(3 * k + 7, 3 * k + 7) = 3000; }},
        // A rotation block whose real part is positive: a growing complex pair.
        {"a growing complex pair", true,
         [&](Dense& L) {
             const int p = 8 * k + 2, q = p + 1;
             L(p, p) = L(q, q) = 40;
             L(p, q) = 500;
             L(q, p) = -500;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dense L = gridLaplacian(k);
        c.edit(L);
        const auto expected = L.growing();
        ASSERT_EQ(!expected.empty(), c.grows) << "the fixture";
        RGrowingModeSearch search;
        std::vector<RGrowingMode> modes;
        const RModeSearchResult result = search.search(L.rows(), {}, modes);
        if (expected.empty()) {
            EXPECT_EQ(result, RModeSearchResult::none);
            EXPECT_TRUE(modes.empty());
            continue;
        }
        ASSERT_EQ(result, RModeSearchResult::found);
        ASSERT_FALSE(modes.empty());
        // The search reports the modes it has converged to; the largest real part LAPACK gives
        // must be among them, with its imaginary part.
        const auto top = *std::max_element(expected.begin(), expected.end());
        bool matched = false;
        for (const RGrowingMode& m : modes) {
            EXPECT_GT(m.real, 0);
            ASSERT_EQ(m.amplitude.size(), static_cast<std::size_t>(n));
            EXPECT_EQ(*std::max_element(m.amplitude.begin(), m.amplitude.end()), 1.0);
            if (std::fabs(m.real - top.first) <= 1e-6 * std::hypot(top.first, top.second)
                && std::fabs(m.imaginary - top.second) <= 1e-6 * std::hypot(top.first, top.second))
                matched = true;
        }
        EXPECT_TRUE(matched) << "largest real part " << top.first << " + " << top.second << "i";
        EXPECT_LE(search.solveCount(), (search.restarts + 1) * search.krylovDimension);
    }
}

// The mode's vector points at the rows that carry it: the row with the positive centre.
TEST(GrowingModes, AmplitudePeaksWhereTheModeLives)
{
    const int k = 10;
    Dense L = gridLaplacian(k);
    const int p = 4 * k + 6;
    L(p, p) = 2000;
    RGrowingModeSearch search;
    std::vector<RGrowingMode> modes;
    ASSERT_EQ(search.search(L.rows(), {}, modes), RModeSearchResult::found);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].amplitude[static_cast<std::size_t>(p)], 1.0);
}

// A singular operator (a row of zeros: a point that no stencil reaches) is factorised with a
// small shift instead, and its zero eigenvalue is not taken for a growing one.
TEST(GrowingModes, SingularMatrixIsSearchedWithAShift)
{
    const int k = 6;
    Dense L = gridLaplacian(k);
    const int p = 2 * k + 3;
    for (int j = 0; j < k * k; ++j)
        L(p, j) = 0;
    RGrowingModeSearch search;
    std::vector<RGrowingMode> modes;
    EXPECT_EQ(search.search(L.rows(), {}, modes), RModeSearchResult::none);
    EXPECT_TRUE(modes.empty());
}

namespace {

// The finite eigenvalues of the pencil A x = l M x with a real part above `threshold`, by
// LAPACK's generalised eigenvalue routine.
extern "C" void dggev_(const char* jobvl, const char* jobvr, const int* n, double* a,
                       const int* lda, double* b, const int* ldb, double* alphar, double* alphai,
                       double* beta, double* vl, const int* ldvl, double* vr, const int* ldvr,
                       double* work, const int* lwork, int* info);

std::vector<std::pair<double, double>> pencilModesAbove(const Dense& A, const Dense& M,
                                                        double threshold)
{
    const int n = A.n;
    std::vector<double> a(A.a.size()), b(M.a.size());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            a[static_cast<std::size_t>(j) * n + i] = A.a[static_cast<std::size_t>(i) * n + j];
            b[static_cast<std::size_t>(j) * n + i] = M.a[static_cast<std::size_t>(i) * n + j];
        }
    std::vector<double> ar(static_cast<std::size_t>(n)), ai(ar), beta(ar);
    int lwork = -1, info = 0;
    const int one = 1;
    double query = 0;
    dggev_("N", "N", &n, a.data(), &n, b.data(), &n, ar.data(), ai.data(), beta.data(), nullptr,
           &one, nullptr, &one, &query, &lwork, &info);
    lwork = static_cast<int>(query);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dggev_("N", "N", &n, a.data(), &n, b.data(), &n, ar.data(), ai.data(), beta.data(), nullptr,
           &one, nullptr, &one, work.data(), &lwork, &info);
    EXPECT_EQ(info, 0);
    std::vector<std::pair<double, double>> out;
    for (std::size_t i = 0; i < ar.size(); ++i)
        if (std::fabs(beta[i]) > 1e-12 && ar[i] / beta[i] > threshold && ai[i] >= 0)
            out.push_back({ar[i] / beta[i], ai[i] / beta[i]});
    return out;
}

// The grid Laplacian of k x k inner points ringed by a row of boundary unknowns whose rows fix
// them (u_b = 0: no mass) and whose values the inner rows read, as a plane run's equations
// read their boundary points; the inner rows carry a mass that varies from point to point.
struct Pencil {
    Dense A, M;
    int k, inner;
    explicit Pencil(int k_) : A((k_ + 2) * (k_ + 2)), M((k_ + 2) * (k_ + 2)), k(k_), inner(0)
    {
        const int m = k + 2;
        const double w = (k + 1.0) * (k + 1.0);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j) {
                const int p = i * m + j;
                if (i == 0 || j == 0 || i == m - 1 || j == m - 1) {
                    A(p, p) = -1; // -(u_b) = 0
                    continue;
                }
                ++inner;
                A(p, p) = -4 * w;
                for (int q : {p - m, p + m, p - 1, p + 1})
                    A(p, q) = w;
                M(p, p) = 1 + 0.5 * std::sin(0.7 * p);
            }
    }
    int at(int i, int j) const { return (i + 1) * (k + 2) + j + 1; }
};

} // namespace

// The modes of M u' = A u with rows that have no mass: the pencil's search finds what LAPACK's
// generalised eigenvalues find above the threshold, never an infinite eigenvalue of the rows
// without mass, and nothing on the sound pencil.
TEST(GrowingModes, PencilModesAreThoseOfTheGeneralisedProblem)
{
    struct Case {
        const char* what;
        std::function<void(Pencil&)> edit;
        double threshold;
    } cases[] = {
        {"the sound pencil, searched down to a tenth of its slowest decay", [](Pencil&) {}, -2.0},
        {"a row that takes a large positive weight from a neighbour",
         [](Pencil& P) {
             const int p = P.at(4, 4), q = P.at(4, 5);
             P.A(p, q) = -0.9 * P.A(p, p);
             P.A(q, p) = -0.95 * P.A(q, q);
         },
         -2.0},
        {"a growing pair beside a boundary row",
         [](Pencil& P) {
             const int p = P.at(0, 3), q = P.at(0, 4);
             P.A(p, p) = P.A(q, q) = 30 * P.M(p, p);
             P.A(p, q) = 400;
             P.A(q, p) = -400;
         },
         -2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pencil P(10);
        c.edit(P);
        const auto expected = pencilModesAbove(P.A, P.M, c.threshold);
        RGrowingModeSearch search;
        search.collectAll = true;
        std::vector<RGrowingMode> modes;
        const RModeSearchResult result =
            search.searchPencil(P.A.rows(), P.M.rows(), {}, modes, c.threshold);
        if (expected.empty()) {
            EXPECT_EQ(result, RModeSearchResult::none);
            continue;
        }
        ASSERT_EQ(result, RModeSearchResult::found);
        const auto top = *std::max_element(expected.begin(), expected.end());
        bool matched = false;
        for (const RGrowingMode& m : modes) {
            EXPECT_GT(m.real, c.threshold);
            EXPECT_TRUE(std::isfinite(m.real));
            matched = matched || std::hypot(m.real - top.first, m.imaginary - top.second)
                                     <= 1e-6 * std::hypot(top.first, top.second);
        }
        EXPECT_TRUE(matched) << "largest real part " << top.first << " + " << top.second << "i";
    }
}

// A search at a shift other than 0 reports eigenvalues, not their images: a pencil with one mode
// just above 0 and one at 400 among decaying ones, searched at 0 and at 400 (the shift of a time
// step of 1/400), finds each at its own value.
TEST(GrowingModes, AShiftedSearchReportsTheModesAtTheirOwnValues)
{
    Pencil P(12);
    const int near = P.at(2, 2), far = P.at(9, 9);
    // Decoupled rows: their own eigenvalues.
    for (int q = 0; q < P.A.n; ++q) {
        P.A(near, q) = P.A(q, near) = 0;
        P.A(far, q) = P.A(q, far) = 0;
    }
    P.A(near, near) = 3 * P.M(near, near);
    P.A(far, far) = 400 * P.M(far, far);
    auto found = [&](double shift) {
        RGrowingModeSearch search;
        search.collectAll = true;
        search.shift = shift;
        std::vector<RGrowingMode> modes;
        search.searchPencil(P.A.rows(), P.M.rows(), {}, modes, 0.0);
        std::vector<double> reals;
        for (const RGrowingMode& m : modes)
            reals.push_back(m.real);
        return reals;
    };
    auto has = [](const std::vector<double>& reals, double l) {
        return std::any_of(reals.begin(), reals.end(),
                           [&](double r) { return std::fabs(r - l) <= 1e-6 * l; });
    };
    EXPECT_TRUE(has(found(0), 3));
    const std::vector<double> atFar = found(400);
    ASSERT_FALSE(atFar.empty());
    EXPECT_DOUBLE_EQ(*std::max_element(atFar.begin(), atFar.end()), 400);
}
