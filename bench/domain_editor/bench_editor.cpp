// What the grid window costs on the user-interface thread for large counts.
//
// BM_CopySquare: Copy of the whole unit square (four points, four segments, its outline) by a
// shift of 2 along x, repeated n times, as the move/copy dialog runs it: every copied point and
// segment is checked against the figure as it grows. Counter: objects made. 2500 repeats make
// the 20,000 points and segments one Copy may make. BM_CopySquareIntoGrownFigure does the same
// into a figure that already holds 20,000 (an earlier such copy).
//
// BM_RoughMeshSquare and BM_LineGrid: what a division count costs the mesher, for the limit on
// "number of mesh": the rough mesh (type 3, no refinement) of the unit square of n pieces a
// side, and the grid of a one-dimensional problem of one segment of n pieces. Counter: nodes.
//
// BM_PaintSelectedSquare: one paint of the unit square with all four sides selected (their
// division dots drawn) into a 460 x 365 image, for division counts from 8 to 2147483647, with
// straight sides and with arcs.
//
// BM_CheckArcBesideArc: see below.
#include "document/RMessages.h"
#include "document/RMORVCompile.h"
#include "document/RMORVDocument.h"
#include "domain_editor/RDomainEditor.h"
#include "domain_editor/RFigurePainter.h"
#include "domain_editor/RMoveCopy.h"
#include "mesh/RDelaunay.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {
class Quiet : public RMessageSink {
public:
    void message(MessageKind, const QString&) override {}
};

int addPoint(RTriangleMesh& f, double x, double y)
{
    RPoint p;
    p.x = x;
    p.y = y;
    p.group = f.groupCount++;
    f.points.push_back(p);
    return int(f.points.size()) - 1;
}

void addSquare(RTriangleMesh& f, int division, double radius)
{
    const double xy[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    int pts[4];
    for (int i = 0; i < 4; ++i)
        pts[i] = addPoint(f, xy[2 * i], xy[2 * i + 1]);
    for (int i = 0; i < 4; ++i) {
        RSegment s;
        s.startPoint = pts[i];
        s.endPoint = pts[(i + 1) % 4];
        s.type = 1;
        s.division = division;
        s.radius = radius;
        const RPoint& a = f.points[s.startPoint];
        const RPoint& b = f.points[s.endPoint];
        RTriangleMesh::segmentHandle(a.x, a.y, b.x, b.y, radius, s.handleX, s.handleY);
        f.segments.push_back(s);
        f.points[s.startPoint].connections.push_back(i);
        f.points[s.endPoint].connections.push_back(i);
        f.NewConnection(s.startPoint, s.endPoint, 0);
    }
}

struct Editor {
    RMORVDocument doc;
    RDomainEditor editor{doc, 460, 365};
    Editor()
    {
        doc.compiler->control->PARMX = 1;
        doc.compiler->control->PARMY = 1;
        doc.compiler->control->spaceDimension = 2;
    }
};

void BM_CopySquare(benchmark::State& state)
{
    Quiet quiet;
    setMessageSink(&quiet);
    const int n = int(state.range(0));
    long made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Editor e;
        addSquare(*e.doc.mesh, 8, 0.0);
        e.editor.selectAll();
        e.editor.rebuildSelection();
        RTransform shift;
        shift.dx = 2;
        state.ResumeTiming();
        copySelection(e.editor, shift, n);
        made = long(e.doc.mesh->points.size() + e.doc.mesh->segments.size());
    }
    state.counters["objects"] = double(made);
    setMessageSink(nullptr);
}
BENCHMARK(BM_CopySquare)->Arg(100)->Arg(1000)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_CopySquareIntoGrownFigure(benchmark::State& state)
{
    Quiet quiet;
    setMessageSink(&quiet);
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Editor e;
        addSquare(*e.doc.mesh, 8, 0.0);
        e.editor.selectAll();
        e.editor.rebuildSelection();
        RTransform up;
        up.dy = 2;
        copySelection(e.editor, up, 2499);
        e.doc.mesh->deselect(7);
        for (int i = 0; i < 4; ++i)
            e.doc.mesh->segments[size_t(i)].selected = true;
        e.editor.rebuildSelection();
        RTransform shift;
        shift.dx = 2;
        state.ResumeTiming();
        copySelection(e.editor, shift, n);
    }
    setMessageSink(nullptr);
}
BENCHMARK(BM_CopySquareIntoGrownFigure)->Arg(2500)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RoughMeshSquare(benchmark::State& state)
{
    const int n = int(state.range(0));
    long nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RTriangleMesh m(30);
        addSquare(m, n, 0.0);
        m.setToleranceFromFigure();
        RDelaunay d(&m);
        d.meshType = 3;
        if (d.CheckPath() != 0) {
            state.SkipWithError("figure refused");
            return;
        }
        state.ResumeTiming();
        if (!d.generate()) {
            state.SkipWithError("generation failed");
            return;
        }
        nodes = long(m.gridPoints.size()) - 3;
    }
    state.counters["nodes"] = double(nodes);
}
BENCHMARK(BM_RoughMeshSquare)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LineGrid(benchmark::State& state)
{
    const int n = int(state.range(0));
    long nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RTriangleMesh m(30);
        const int a = addPoint(m, 0, 0), b = addPoint(m, 1, 0);
        m.points[size_t(a)].region = 1;
        m.points[size_t(b)].region = 2;
        RSegment s;
        s.startPoint = a;
        s.endPoint = b;
        s.type = 1;
        s.division = n;
        m.segments.push_back(s);
        m.points[size_t(a)].connections.push_back(0);
        m.points[size_t(b)].connections.push_back(0);
        RDelaunay d(&m);
        state.ResumeTiming();
        d.GridFor1D(1, 0, 0);
        nodes = long(m.gridPoints.size()) - 3;
    }
    state.counters["nodes"] = double(nodes);
}
BENCHMARK(BM_LineGrid)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PaintSelectedSquare(benchmark::State& state)
{
    const int division = int(state.range(0));
    const double radius = state.range(1) ? 0.6 : 0.0;
    Editor e;
    addSquare(*e.doc.mesh, division, radius);
    e.editor.updateScaleData();
    e.editor.selectAll();
    e.editor.rebuildSelection();
    QImage image(460, 365, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        RFigurePainter(p, e.editor.view, *e.doc.mesh).drawDomain(false);
    }
}
BENCHMARK(BM_PaintSelectedSquare)
    ->ArgsProduct({{8, 100, 1000, 100000, 10000000, 2147483647}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
// The figure's check of an arc (a half circle of radius 1) against a concentric one of radius
// 1.001 and 100 free points inside its circle, both arcs of n divisions: what a "number of mesh"
// edit of the arc costs.
void BM_CheckArcBesideArc(benchmark::State& state)
{
    Quiet quiet;
    setMessageSink(&quiet);
    const int n = int(state.range(0));
    Editor e;
    RTriangleMesh& f = *e.doc.mesh;
    auto arc = [&](double r) {
        RSegment s;
        s.startPoint = addPoint(f, -r, 0);
        s.endPoint = addPoint(f, r, 0);
        s.radius = r;
        s.division = n;
        s.type = 0;
        const RPoint& a = f.points[s.startPoint];
        const RPoint& b = f.points[s.endPoint];
        RTriangleMesh::segmentHandle(a.x, a.y, b.x, b.y, r, s.handleX, s.handleY);
        f.segments.push_back(s);
        return s;
    };
    arc(1.001);
    const RSegment candidate = arc(1.0);
    f.segments.pop_back();
    for (int i = 0; i < 100; ++i)
        addPoint(f, -0.5 + 0.01 * i, 0.3);
    f.setToleranceFromFigure();
    int result = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(result = f.SegmentTotalCheck(candidate, -1));
    state.counters["passed"] = result;
    setMessageSink(nullptr);
}
BENCHMARK(BM_CheckArcBesideArc)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
