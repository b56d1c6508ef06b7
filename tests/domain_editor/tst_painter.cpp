// The division marks of selected segments: one per division while they lie a pixel or more
// apart, thinned to the pixels the segment covers beyond that, for straight segments, arcs, the
// line of a one-dimensional problem and the finite-volume layout.
#include "document/RMORVCompile.h"
#include "document/RMORVDocument.h"
#include "domain_editor/RDomainEditor.h"
#include "domain_editor/RFigurePainter.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

const QColor Red(255, 0, 0);
const QColor Green(0, 128, 0);

// One segment from (0, 0) to (10, 0), and a third point that gives a plane figure height.
struct OneSegment {
    RMORVDocument doc;
    RDomainEditor editor{doc, 500, 400};
    RTriangleMesh& f = *doc.mesh;

    OneSegment(double radius, int division, double bias, bool plane)
    {
        SControlData& c = *doc.compiler->control;
        c.PARMX = 1;
        c.PARMY = plane ? 1 : 0;
        c.spaceDimension = plane ? 2 : 1;
        for (double x : {0.0, 10.0}) {
            RPoint p;
            p.x = x;
            f.points.push_back(p);
        }
        if (plane) {
            RPoint p;
            p.x = 5;
            p.y = -4;
            f.points.push_back(p);
        }
        RSegment s;
        s.startPoint = 0;
        s.endPoint = 1;
        s.radius = radius;
        s.division = division;
        s.bias = bias;
        s.type = 1;
        s.selected = true;
        RTriangleMesh::segmentHandle(0, 0, 10, 0, radius, s.handleX, s.handleY);
        f.segments.push_back(s);
        f.points[0].connections = {0};
        f.points[1].connections = {0};
        editor.updateScaleData();
    }

    QImage paint(const std::function<void(QPainter&, RFigurePainter&)>& draw) const
    {
        QImage image(500, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        RFigurePainter painter(p, editor.view, f);
        draw(p, painter);
        return image;
    }
    QPointF pixel(double x, double y) const
    {
        return {editor.view.pixelX(x), editor.view.pixelY(y)};
    }
    QPointF divisionPixel(int k) const
    {
        double x = 0, y = 0;
        f.divisionPoint(0, k, x, y);
        return pixel(x, y);
    }
    // The direction mark, drawn again over what the reference drew after it.
    void handle(RFigurePainter& painter) const
    {
        double mx = 0, my = 0;
        segmentMiddle(f, f.segments[0], mx, my);
        painter.drawSegmentHandle(1, 0, editor.view.pixelX(mx), editor.view.pixelY(my));
    }
};

struct Case {
    const char* name;
    double radius;
    double bias;
    bool plane;
    bool fvm;
};

const Case kCases[] = {
    {"straight", 0.0, 0.0, true, false},
    {"straight, graded", 0.0, 0.3, true, false},
    {"arc", 6.0, 0.0, true, false},
    {"arc, graded the other way", -6.0, -0.2, true, false},
    {"line of a one-dimensional problem", 0.0, 0.0, false, false},
    {"finite-volume layout", 0.0, 0.0, true, true},
};

TEST(DivisionMarks, APixelApartTheyAreDrawnOnePerDivision)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        OneSegment t(c.radius, 150, c.bias, c.plane);
        const int n = t.f.segments[0].division;
        double closest = 1e300;
        for (int k = 1; k < n - 1; ++k) {
            const QPointF d = t.divisionPixel(k + 1) - t.divisionPixel(k);
            closest = std::min(closest, std::hypot(d.x(), d.y()));
        }
        ASSERT_GT(closest, 1.0);
        // The reference marks every division, as the segment was always drawn.
        const QImage drawn = t.paint([&](QPainter&, RFigurePainter& d) {
            if (c.fvm)
                d.drawSegmentFVM(0, 1, Green, true);
            else
                d.drawSegment(0, 2, Red, true);
        });
        const QImage reference = t.paint([&](QPainter& p, RFigurePainter& d) {
            if (c.fvm)
                d.drawSegmentFVM(0, 1, Green, false);
            else
                d.drawSegment(0, 2, Red, false);
            QPen pen(c.fvm ? Green : QColor(Qt::black));
            pen.setWidthF(1);
            p.setPen(pen);
            p.setBrush(c.fvm ? QBrush() : QBrush(Qt::black));
            for (int k = 1; k < n; ++k) {
                const QPointF q = t.divisionPixel(k);
                if (c.fvm)
                    p.drawLine(QPointF(q.x(), q.y() - 2), QPointF(q.x(), q.y() + 2));
                else
                    p.drawEllipse(q, 2, 2);
            }
            p.setBrush(Qt::NoBrush);
            t.handle(d);
        });
        EXPECT_TRUE(drawn == reference);
    }
}

// Fault guarded: every repaint placed one mark per division, so a selected segment of
// 2147483647 divisions kept the window from answering for minutes.
TEST(DivisionMarks, AnyCountCostsThePixelsAndLeavesNoGap)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        OneSegment t(c.radius, 2147483647, c.bias, c.plane);
        const QImage drawn = t.paint([&](QPainter&, RFigurePainter& d) {
            d.drawDomain(c.fvm);
        });
        // Marks at most a pixel apart cover the segment from end to end.
        const QColor mark = c.fvm ? Green : QColor(Qt::black);
        for (int i = 1; i < 200; ++i) {
            double x = 0, y = 0;
            RTriangleMesh::segmentPoint(0, 0, 10, 0, c.radius, i / 200.0, x, y);
            const QPointF q = t.pixel(x, y);
            const QColor seen = drawn.pixelColor(int(q.x()), int(q.y()));
            EXPECT_TRUE(seen == mark || seen == QColor(Qt::black)) << i << " " << seen.name().toStdString();
        }
    }
    // The finite-volume layout draws an arc as drawSegment does, marks included.
    OneSegment arc(6.0, 2147483647, 0.0, true);
    const QImage drawn = arc.paint([&](QPainter&, RFigurePainter& d) { d.drawDomain(true); });
    double x = 0, y = 0;
    RTriangleMesh::segmentPoint(0, 0, 10, 0, 6.0, 0.3, x, y);
    const QPointF q = arc.pixel(x, y);
    EXPECT_EQ(drawn.pixelColor(int(q.x()), int(q.y())), QColor(Qt::black));
}

// Off the drawing area no mark is placed, however the segment runs there: a segment zoomed
// to a small part of it still paints at once, and what shows is marked without gaps.
TEST(DivisionMarks, SegmentsReachingFarBeyondTheAreaAreMarkedWhereTheyShow)
{
    for (double radius : {0.0, 6.0}) {
        SCOPED_TRACE(radius);
        OneSegment t(radius, 2147483647, 0.0, true);
        // A view one thousand times closer around the segment's middle.
        t.editor.view.scale *= 1000;
        double mx = 0, my = 0;
        segmentMiddle(t.f, t.f.segments[0], mx, my);
        t.editor.view.xOrigin = mx - 200 / t.editor.view.scale;
        t.editor.view.yOrigin = my - 160 / t.editor.view.scale;
        const QImage drawn = t.paint([&](QPainter&, RFigurePainter& d) { d.drawDomain(false); });
        int marked = 0;
        for (int px = 0; px < 500; px += 7) {
            // Where the segment crosses this column, if it does within the area.
            const double x = t.editor.view.calcX(px + 0.5);
            double y = 0;
            if (radius != 0.0) {
                double cx = 0, cy = 0;
                RTriangleMesh::segmentCenter(0, 0, 10, 0, radius, cx, cy);
                const double r = std::hypot(cx, cy);
                y = cy + std::sqrt(r * r - (x - cx) * (x - cx));
            }
            const double py = t.editor.view.pixelY(y);
            if (py < 3 || py > 396)
                continue;
            EXPECT_EQ(drawn.pixelColor(px, int(py)), QColor(Qt::black)) << px;
            ++marked;
        }
        EXPECT_GT(marked, 10);
    }
}

} // namespace
