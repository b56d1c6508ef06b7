// Engine set-up figures: stencil selection and weights per grid point at 1e3, 1e4 and 1e5 points
// on a square and on a strip three points wide (the cost per point must not grow with the grid),
// the cost of a widened stencil per point,
// the peak memory of building the engine for a two-dimensional problem of 1e5 points and 2
// variables, the moment check of the stencil rows against the whole set-up at 1e5 points, and the
// search of a mesh's Laplacian for growing modes at 1e4 and 1e5 points.
#include "solver/RRazava.h"
#include "solver/stencils/RGrowingModes.h"
#include "solver/stencils/RStencilFit.h"
#include "tests/solver/StructuredMesh.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Times complete stencil set-ups of the mesh and reports seconds per grid point.
void measureStencilSetup(benchmark::State& state, const StructuredMesh& m)
{
    std::vector<int> counts(m.np), points(6 * m.np);
    std::vector<double> w[5];
    for (auto& v : w)
        v.assign(6 * m.np, 0.0);
    for (auto _ : state) {
        RRazava::dcoef(m.np, m.x.data(), m.y.data(), m.counts.data(), m.offsets.data(),
                       m.list.data(), m.nx.data(), m.ny.data(), counts.data(), points.data(),
                       w[0].data(), w[1].data(), w[2].data(), w[3].data(), w[4].data());
        benchmark::DoNotOptimize(w[0].data());
    }
    state.counters["points"] = m.np;
    state.counters["per_point"] = benchmark::Counter(
        static_cast<double>(m.np), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_StencilSetup(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    measureStencilSetup(state, StructuredMesh(side, side, 0.3));
}
BENCHMARK(BM_StencilSetup)->Arg(32)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

// A strip three points wide: its inner row has fewer points within three rings than a stencil
// looks at, so every inner point searches for its nearest far points. The cost per point must
// stay that of the square.
void BM_StencilSetupStrip(benchmark::State& state)
{
    measureStencilSetup(state, StructuredMesh(static_cast<int>(state.range(0)), 3, 0.3));
}
BENCHMARK(BM_StencilSetupStrip)->Arg(333)->Arg(3333)->Arg(33333)->Unit(benchmark::kMillisecond);

// What a widened stencil costs per point: the positive Laplacian's linear programs over one ring
// more at a time (a fair jittered mesh, where one or two rings have one; a mesh stretched
// twentyfold and jittered, where many points have none within six rings and the program with
// negative weights follows), against the least-squares fit of the same point.
void BM_WidenedStencil(benchmark::State& state)
{
    const bool stretched = state.range(0) != 0;
    const int part = static_cast<int>(state.range(1)); // 0 Laplacian, 1 fit
    StructuredMesh m(30, 30, stretched ? 0.3 : 0.35);
    if (stretched)
        for (double& y : m.y)
            y *= 0.05;
    std::vector<int> inner;
    for (int p = 0; p < m.np; ++p)
        if (m.nx[p] * m.nx[p] + m.ny[p] * m.ny[p] < 0.5)
            inner.push_back(p);
    int points[kMaxWideStencil];
    double w[5][kMaxWideStencil];
    int none = 0;
    for (auto _ : state) {
        none = 0;
        for (int p : inner) {
            if (part == 1) {
                benchmark::DoNotOptimize(fitStencil(
                    m.np, m.x.data(), m.y.data(), m.counts.data(), m.offsets.data(),
                    m.list.data(), p, points, w[0], w[1], w[2], w[3], w[4]));
                continue;
            }
            int count = positiveLaplacianOverRings(m.np, m.x.data(), m.y.data(),
                                                            m.counts.data(), m.offsets.data(),
                                                            m.list.data(), p, points, w[0]);
            if (count == 0) {
                ++none;
                count = positiveLaplacianOverRings(m.np, m.x.data(), m.y.data(),
                                                            m.counts.data(), m.offsets.data(),
                                                            m.list.data(), p, points, w[0], true);
            }
            benchmark::DoNotOptimize(count);
        }
    }
    state.counters["points"] = static_cast<double>(inner.size());
    if (part == 0)
        state.counters["without_positive"] = none;
    state.counters["per_point"] = benchmark::Counter(
        static_cast<double>(inner.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WidenedStencil)
    ->ArgNames({"stretched", "fit"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// The search for growing modes that a mesh with points without a positive Laplacian pays at
// set-up (a mesh without such points skips it): the five-point Laplacian of a k x k grid of
// inner points, as it stands (no mode: the whole Krylov space is built and found stable) and
// with one row whose negative weights make a growing mode (found and converged).
void BM_GrowingModeSearch(benchmark::State& state)
{
    const int k = static_cast<int>(state.range(0));
    const bool growing = state.range(1) != 0;
    RSparseRows A;
    A.n = k * k;
    const double w = (k + 1.0) * (k + 1.0);
    const int bad = (k / 2) * k + k / 2;
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
            const int p = i * k + j;
            auto add = [&](int q, double v) {
                A.column.push_back(q);
                A.value.push_back(v);
            };
            if (i > 0)
                add(p - k, w);
            if (j > 0)
                add(p - 1, !growing ? w : p == bad ? -1.8 * w : p == bad + 1 ? 3.8 * w : w);
            add(p, -4 * w);
            if (j + 1 < k)
                add(p + 1, growing && p == bad ? 3.6 * w : w);
            if (i + 1 < k)
                add(p + k, w);
            A.start.push_back(static_cast<std::int64_t>(A.column.size()));
        }
    std::vector<double> emphasis(static_cast<std::size_t>(A.n), 0.0);
    emphasis[static_cast<std::size_t>(bad)] = 1;
    RGrowingModeSearch search;
    std::vector<RGrowingMode> modes;
    RModeSearchResult result = RModeSearchResult::none;
    for (auto _ : state) {
        result = search.search(A, emphasis, modes);
        benchmark::DoNotOptimize(modes.data());
    }
    if ((result == RModeSearchResult::found) != growing)
        state.SkipWithError("the search did not find what the matrix has");
    state.counters["points"] = A.n;
    state.counters["solves"] = search.solveCount();
}
BENCHMARK(BM_GrowingModeSearch)
    ->ArgNames({"side", "growing"})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({316, 0})
    ->Args({316, 1})
    ->Unit(benchmark::kMillisecond);

void field(std::FILE* f, double v) { std::fprintf(f, "%22.14E", v); }

// "%Nd", with one blank more for a number that would fill its whole field (so it never fuses
// with the number before it), as the solver data file writer does.
void intField(std::FILE* f, int v, int width)
{
    char buf[24];
    const int len = std::snprintf(buf, sizeof buf, "%*d", width, v);
    std::fprintf(f, len >= width && buf[0] != ' ' ? " %s" : "%s", buf);
}

void block(std::FILE* f, const std::vector<double>& v)
{
    for (std::size_t i = 0; i < v.size(); ++i) {
        field(f, v[i]);
        if (i % 10 == 9 || i + 1 == v.size())
            std::fputs("\r\n", f);
    }
}

// A two-dimensional solver data file of the mesh with two variables and empty code sections.
std::string writeDataFile(const StructuredMesh& m)
{
    const std::string path = (std::filesystem::temp_directory_path()
                              / ("morv-bench-" + std::to_string(::getpid()) + ".MVAT$")).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("0, 10, 0, 0, 0, 1\r\n", f);
    std::fputs("  0.00000000000000E+00,   1.00000000000000E-02,   1.00000000000000E-06\r\n", f);
    std::fputs("  1.00000000000000E+00,   1.00000000000000E+00,   1.00000000000000E-06,   1.00000000000000E-03\r\n", f);
    std::fputs("2, 0, 0, 0\r\n 0 0\r\n1, 0, 3, 0, 1, 0\r\n1, 1, 1\r\n", f);
    std::fputs("1 /timegrid\r\n  1.00000000000000E+00\r\n", f);
    std::fprintf(f, "%d /grid\r\n", m.np);
    block(f, m.x);
    block(f, m.y);
    block(f, m.nx);
    block(f, m.ny);
    std::fputs("0 /input\r\n0 /constant\r\n", f);
    for (int p = 0; p < m.np; ++p)
        std::fprintf(f, (p % 30 == 29 || p + 1 == m.np) ? "%10d\r\n" : "%10d", 0);
    for (int p = 0; p < m.np; ++p)
        std::fprintf(f, (p % 30 == 29 || p + 1 == m.np) ? "%6d\r\n" : "%6d", m.counts[p]);
    for (int p = 0; p < m.np; ++p) {
        for (int e = 0; e < m.counts[p]; ++e)
            intField(f, m.list[m.offsets[p] + e], 6);
        std::fputs("\r\n", f);
    }
    std::fputs("0 /Integral1\r\n0 /Integral2\r\n", f);
    for (const char* label : {"assume   ", "sub var. ", "initial  ", "equation ", "terminate"})
        std::fprintf(f, "0 /%s\r\n", label);
    const std::vector<int> t = m.triangles();
    std::fprintf(f, "%zu /Triangle information\r\n", t.size() / 3);
    for (std::size_t i = 0; i < t.size(); i += 3) {
        for (int k = 0; k < 3; ++k)
            intField(f, t[i + k], 6);
        std::fputs("     0     0     0\r\n", f);
    }
    std::fputs("0 0 /Chemical Property\r\n", f);
    std::fclose(f);
    return path;
}

long peakRssKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_SetupMemory2D(benchmark::State& state)
{
    const StructuredMesh m(316, 317, 0.3); // 100172 points
    const std::string path = writeDataFile(m);
    const long before = peakRssKiB();
    for (auto _ : state) {
        RRazava engine("MORV", path);
        if (engine.globalData()->runStatus != 0) {
            state.SkipWithError(engine.startupReason().c_str());
            break;
        }
        engine.ComputeStencils();
        benchmark::DoNotOptimize(engine.weightDx.data());
    }
    if (!std::getenv("MORV_KEEP_BENCH_FILE"))
        std::filesystem::remove(path);
    state.counters["points"] = m.np;
    state.counters["peak_rss_MiB"] = peakRssKiB() / 1024.0;
    state.counters["peak_rss_before_MiB"] = before / 1024.0;
}
BENCHMARK(BM_SetupMemory2D)->Iterations(1)->Unit(benchmark::kMillisecond);

// The moment check of every stencil row, once per run at set-up, at 1e5 points: on a jittered
// square whose stencils are all six-point ones, and on the same square with its bottom tenth
// squeezed twentyfold across, where one point in eleven gets a widened stencil (up to 65 points
// a row). `setup` 0 times the check alone, 1 the whole engine set-up that includes it (reading
// the data file, the arrays, the stencils and their widening, the check).
void BM_StencilCheck(benchmark::State& state)
{
    const bool widened = state.range(0) != 0;
    const bool setup = state.range(1) != 0;
    StructuredMesh m(316, 317, 0.3); // 100172 points
    if (widened) {
        const double band = 32, squeeze = 0.05;
        for (double& y : m.y)
            y = y < band ? y * squeeze : band * squeeze + (y - band);
    }
    const std::string path = writeDataFile(m);
    std::size_t inexact = 0;
    int wide = 0;
    {
        RRazava engine("MORV", path);
        if (engine.globalData()->runStatus != 0) {
            state.SkipWithError(engine.startupReason().c_str());
            std::filesystem::remove(path);
            return;
        }
        for (int p = 0; p < m.np; ++p)
            wide += engine.stencilStart[static_cast<std::size_t>(p)]
                    >= static_cast<std::size_t>(m.np) * 6;
        if (setup) {
            for (auto _ : state) {
                RRazava timed("MORV", path);
                benchmark::DoNotOptimize(timed.weightDx.data());
            }
        } else {
            for (auto _ : state) {
                const std::vector<RInexactRow> rows = engine.inexactStencilRows();
                inexact = rows.size();
                benchmark::DoNotOptimize(rows.data());
            }
        }
    }
    std::filesystem::remove(path);
    state.counters["points"] = m.np;
    state.counters["widened"] = wide;
    if (!setup)
        state.counters["inexact_rows"] = static_cast<double>(inexact);
}
BENCHMARK(BM_StencilCheck)
    ->ArgNames({"widened", "setup"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
