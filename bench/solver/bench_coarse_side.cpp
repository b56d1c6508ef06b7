// A heat run on a square whose sides have one or two pieces beside finely divided ones, against
// the same run on an evenly divided square of about as many points, both as whole processes
// (`morv_headless run`: compile, set-up, run, commit). The set-up of the first searches its
// Laplacian for modes that do not decay and repairs them, or refuses the run where no exact row
// removes one; the second has nothing to search. Reported: each run's wall and CPU time, its
// exit status, the points, and the ratio of the CPU times (at most 2 wanted).
//   figure 0: the unit square turned by 17 degrees with sides of 2, 600, 1 and 600 pieces
//             (24,410 points; its mode is left after four rounds of exact rows, and the run is
//             refused at set-up), against 145 pieces a side (24,875 points);
//   figure 1: the unit square turned by 90 degrees (its corners as the turn leaves them) with
//             sides of 600, 1, 600 and 1 pieces (4,139 points; one round of exact rows removes
//             its mode), against 60 a side (4,346 points).
// The heat equation u[t] = u[x,2] + u[y,2] + 4 with the answer x^2 - y^2 + 0.3xy + x + 4t on the
// boundary and as start values, 20 steps of 0.05.
#include "bench/HeadlessChild.h"
#include "bench/solver/QuadDocument.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct Figure {
    double corners[4][2];
    int mixed[4];
    int even;
};

const Figure kFigures[] = {
    {{{0, 0}, {-0.292371704722737, 0.956304755963035}, {0.663933051240299, 1.24867646068577},
      {0.956304755963035, 0.292371704722737}},
     {2, 600, 1, 600},
     145},
    {{{0, 0}, {6.12323399573677e-17, 1}, {-1, 1}, {-1, 6.12323399573677e-17}}, {600, 1, 600, 1}, 60},
};

std::string heatDocument(const Figure& f, const int divisions[4])
{
    QuadFigure quad;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 2; ++k)
            quad.corners[i][k] = f.corners[i][k];
    QuadRun run;
    run.domain = "%IF: ATTRIBUTE(3)^2 + ATTRIBUTE(4)^2 > 0.5\n"
                 "  r = u - (x*x - y*y + 0.3*x*y + x + 4*t)\n%ELSE\n"
                 "  r = u[t] - 4 - (u[x,2] + u[y,2])\n%ENDIF\n%EQU: r\n";
    run.initial = "%EQU: u - (x*x - y*y + 0.3*x*y + x)\n";
    return quadDocument(quad, divisions, run);
}

QString workFolder()
{
    static QTemporaryDir temporary;
    return temporary.path();
}

// The meshed document of the figure, mixed or evenly divided; "" when it could not be made.
std::string meshed(int figure, bool even)
{
    const Figure& f = kFigures[figure];
    const int evenly[4] = {f.even, f.even, f.even, f.even};
    const std::string base = (workFolder() + QStringLiteral("/figure%1%2").arg(figure).arg(even ? "even" : "mixed"))
                                 .toStdString();
    std::ofstream(base + ".MV3", std::ios::binary) << heatDocument(f, even ? evenly : f.mixed);
    const std::string result = base + "m.MV3";
    return runHeadless({"mesh", base + ".MV3", result}).status == 0 ? result : std::string();
}

int pointsOf(const std::string& document)
{
    std::ifstream in(document);
    std::string line;
    int points = 0;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind("$GRID_POINT", 0) == 0)
            inside = true;
        else if (inside && line.rfind("$END", 0) == 0)
            break;
        else if (inside)
            ++points;
    }
    return points - 3; // the enclosing triangle's corners
}

void BM_CoarseSideHeatRun(benchmark::State& state)
{
    const int figure = static_cast<int>(state.range(0));
    const std::string mixed = meshed(figure, false), even = meshed(figure, true);
    if (mixed.empty() || even.empty()) {
        state.SkipWithError("the documents could not be meshed");
        return;
    }
    HeadlessChildRun m, e;
    for (auto _ : state) {
        e = runHeadless({"run", even});
        m = runHeadless({"run", mixed});
        state.SetIterationTime(m.seconds);
    }
    if (e.status != 0) {
        state.SkipWithError("the evenly divided run failed");
        return;
    }
    state.counters["mixed_points"] = pointsOf(mixed);
    state.counters["even_points"] = pointsOf(even);
    state.counters["mixed_status"] = m.status;
    state.counters["mixed_cpu_s"] = m.cpuSeconds;
    state.counters["even_cpu_s"] = e.cpuSeconds;
    state.counters["mixed_wall_s"] = m.seconds;
    state.counters["even_wall_s"] = e.seconds;
    state.counters["cpu_ratio"] = e.cpuSeconds > 0 ? m.cpuSeconds / e.cpuSeconds : 0.0;
}

} // namespace

BENCHMARK(BM_CoarseSideHeatRun)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("figure")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
