// What the set-up's check of a plane run's operator costs: the same run with the check and
// without it (RRazava::checksOperator), in process, from the built engine to the end of
// SolveEquation, five pairs of them. Reported: the medians of both times, the points, the run
// status with the check and without it, and the ratio of the medians (at most 2 wanted). The figures:
//   mixed:  the unit square turned by 17 degrees with sides of 2, 600, 1 and 600 pieces
//           (24,410 points), beside sides of one and two pieces: its Laplacian has modes;
//   even:   the same square with 145 pieces a side (24,875 points): nothing to find.
// The operators (the answer x^2 - y^2 + 0.3xy + x (+ 4t) on the boundary):
//   0 anisotropic heat, u[t] = u[x,2] + 0.2 u[y,2] + 2.4, 20 steps of 0.05;
//   1 the same steady (the worst case: a plain run is one or two Newton iterations);
//   2 the heat equation with its coefficient written k u[x,2] + k u[y,2], k = 1;
//   3 central convection, u[t] + 40 u[x] + 25 u[y] = 0.01 (u[x,2] + u[y,2]) + f (on the mixed
//     square the Laplacian's own search of the sum refuses it when the engine is built, with
//     or without the check: both times 0).
#include "bench/HeadlessChild.h"
#include "bench/solver/QuadDocument.h"
#include "compiler/RCompileRun.h"
#include "document/RMORVDocument.h"
#include "solver/RRazava.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

const QuadFigure kSquare = {{{0, 0},
                             {-0.292371704722737, 0.956304755963035},
                             {0.663933051240299, 1.24867646068577},
                             {0.956304755963035, 0.292371704722737}}};

QuadRun operatorRun(int kind)
{
    QuadRun run;
    run.initial = "%EQU: u - (x*x - y*y + 0.3*x*y + x)\n";
    switch (kind) {
    case 0:
        run.domain = "%IF: ATTRIBUTE(3)^2 + ATTRIBUTE(4)^2 > 0.5\n"
                     "  r = u - (x*x - y*y + 0.3*x*y + x + 4*t)\n%ELSE\n"
                     "  r = u[t] - (u[x,2] + 0.2*u[y,2]) - 2.4\n%ENDIF\n%EQU: r\n";
        break;
    case 1:
        run.PARMT = 0;
        run.initial = "%IF: ATTRIBUTE(3)^2 + ATTRIBUTE(4)^2 > 0.5\n"
                      "  r = u - (x*x - y*y + 0.3*x*y + x)\n%ELSE\n"
                      "  r = u[x,2] + 0.2*u[y,2] - 1.6\n%ENDIF\n%EQU: r\n";
        break;
    case 2:
        run.domain = "k = 1 + 0*t\n%IF: ATTRIBUTE(3)^2 + ATTRIBUTE(4)^2 > 0.5\n"
                     "  r = u - (x*x - y*y + 0.3*x*y + x + 4*t)\n%ELSE\n"
                     "  r = u[t] - k*u[x,2] - k*u[y,2] - 4\n%ENDIF\n%EQU: r\n";
        break;
    default:
        run.DELT = 0.01;
        run.TEND = 0.2;
        run.TGRID = 0.1;
        run.domain = "%IF: ATTRIBUTE(3)^2 + ATTRIBUTE(4)^2 > 0.5\n"
                     "  r = u - (x*x - y*y + 0.3*x*y + x + 4*t)\n%ELSE\n"
                     "  r = u[t] + 40*u[x] + 25*u[y] - 0.01*(u[x,2] + u[y,2]) - (4 + "
                     "40*(2*x + 0.3*y + 1) + 25*(-2*y + 0.3*x))\n%ENDIF\n%EQU: r\n";
        break;
    }
    return run;
}

QString workFolder()
{
    static QTemporaryDir temporary;
    return temporary.path();
}

// The meshed, compiled document; its solver data file's path, or "".
std::string prepared(int kind, bool even)
{
    const int mixed[4] = {2, 600, 1, 600}, evenly[4] = {145, 145, 145, 145};
    const QString base = workFolder() + QStringLiteral("/k%1%2").arg(kind).arg(even ? "e" : "m");
    std::ofstream(base.toStdString() + ".MV3", std::ios::binary)
        << quadDocument(kSquare, even ? evenly : mixed, operatorRun(kind));
    const QString document = base + QStringLiteral("m.MV3");
    if (runHeadless({"mesh", base.toStdString() + ".MV3", document.toStdString()}).status != 0)
        return {};
    RMORVDocument doc;
    if (doc.loadfile(document) != 0)
        return {};
    doc.documentFolder = QFileInfo(document).absolutePath() + '/';
    doc.documentFileName = QFileInfo(document).fileName();
    doc.named = true;
    QStringList log;
    if (runCompile(doc, doc.scripts, log) != 0)
        return {};
    return (base + QStringLiteral("m.MVAT$")).toStdString();
}

constexpr int kPairs = 5;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// One run from the built engine to the end of SolveEquation: its seconds and status.
double timedRun(const std::string& data, bool check, int& status, int& points)
{
    RRazava engine("MORV", data);
    engine.checksOperator = check;
    points = engine.globalData()->pointCount;
    // Refused when it was built (the Laplacian's own search of an equation that reads the sum):
    // nothing runs.
    if (engine.globalData()->runStatus != 0) {
        status = engine.globalData()->runStatus;
        return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    engine.SolveEquation();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    status = engine.globalData()->runStatus;
    return seconds;
}

void BM_OperatorCheck(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const bool even = state.range(1) != 0;
    const std::string data = prepared(kind, even);
    if (data.empty()) {
        state.SkipWithError("the document could not be meshed or compiled");
        return;
    }
    // Pairs of runs, one without and one with the check, their medians: the runs of a second
    // and less vary with what else the machine does.
    std::vector<double> with, without;
    int status = -1, plainStatus = -1, points = 0;
    for (auto _ : state) {
        for (int pair = 0; pair < kPairs; ++pair) {
            without.push_back(timedRun(data, false, plainStatus, points));
            with.push_back(timedRun(data, true, status, points));
        }
        state.SetIterationTime(median(with));
    }
    state.counters["points"] = points;
    state.counters["status"] = status;
    state.counters["plain_status"] = plainStatus;
    state.counters["checked_s"] = median(with);
    state.counters["plain_s"] = median(without);
    state.counters["ratio"] = median(without) > 0 ? median(with) / median(without) : 0.0;
}

} // namespace

BENCHMARK(BM_OperatorCheck)
    ->ArgNames({"operator", "even"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
