// The editor's commands on the figure: property edits, delete, zoom, undo and redo, move,
// mirror, rotate and copy, and the one-dimensional grid built on close.
#include "EditorFixture.h"

#include "domain_editor/RMoveCopy.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <string>

namespace {

TEST(EditorPropertyEdit, ValueTables)
{
    struct Case {
        const char* key;
        const char* typed;
        double bias;
        int division;
        int region;
    };
    // Start values: bias 0.25, division 3, region 1.
    const Case cases[] = {
        {"bias", "2", 0.999, 3, 1},
        {"bias", "-1", -0.999, 3, 1},
        {"bias", "0.5", 0.5, 3, 1},
        {"bias", "abc", 0.0, 3, 1},
        {"number of mesh", "0", 0.25, 1, 1},
        {"number of mesh", "7", 0.25, 7, 1},
        {"number of mesh", "2.5", 0.25, 1, 1},
        {"region", "-5", 0.25, 3, 0},
        {"region", "4", 0.25, 3, 4},
    };
    for (const Case& c : cases) {
        EditorFixture t;
        const int a = addPoint(t.f, 0, 0, 1);
        const int b = addPoint(t.f, 1, 0, 1);
        const int s = addSegment(t.f, a, b, 0, 0.0, 3, 1);
        t.f.segments[s].bias = 0.25;
        t.select({a}, {s});
        EXPECT_TRUE(t.editor.validateProperty(QString::fromLatin1(c.key), QString::fromLatin1(c.typed)));
        EXPECT_DOUBLE_EQ(t.f.segments[s].bias, c.bias) << c.key << " " << c.typed;
        EXPECT_EQ(t.f.segments[s].division, c.division) << c.key << " " << c.typed;
        EXPECT_EQ(t.f.segments[s].region, c.region) << c.key << " " << c.typed;
        EXPECT_EQ(t.f.points[a].region, c.region) << c.key << " " << c.typed;
        EXPECT_TRUE(t.doc.modified);
        EXPECT_EQ(t.doc.compileState, 1);
        EXPECT_TRUE(t.f.canUndo());
    }
}

// "inf" and "1e999" became 0 without a word, where a number that is not finite is no value a
// document could hold: the edit is refused with the key named, and nothing changes.
TEST(EditorPropertyEdit, NumbersThatAreNotFiniteAreRefusedByName)
{
    for (const char* key : {"x", "y", "radius", "bias"}) {
        for (const char* typed : {"inf", "-inf", "nan", "1e999", "-1E400"}) {
            SCOPED_TRACE(std::string(key) + " = " + typed);
            EditorFixture t;
            const int a = addPoint(t.f, 0, 0);
            const int b = addPoint(t.f, 2, 0);
            const int s = addSegment(t.f, a, b, 0, 1.5);
            t.f.segments[s].bias = 0.25;
            t.editor.updateScaleData();
            t.select({a}, {s});
            const int snapshots = t.f.undoCount;
            EXPECT_FALSE(t.editor.validateProperty(QString::fromLatin1(key), QString::fromLatin1(typed)));
            EXPECT_EQ(t.log.texts,
                      QStringList{QStringLiteral("The value of %1 is not a finite number.").arg(key)});
            EXPECT_EQ(t.f.points[a].x, 0.0);
            EXPECT_EQ(t.f.points[a].y, 0.0);
            EXPECT_EQ(t.f.segments[s].radius, 1.5);
            EXPECT_EQ(t.f.segments[s].bias, 0.25);
            EXPECT_EQ(t.f.undoCount, snapshots);
            EXPECT_FALSE(t.doc.modified);
        }
    }
}

// Fault guarded: "number of mesh" took any count up to 2147483647, which no mesh could be made
// of and whose dots hung every repaint. A count above the limit is refused by name before
// anything changes (no remake question, no undo snapshot, the document unmodified).
TEST(EditorPropertyEdit, NumberOfMeshAboveTheLimitIsRefused)
{
    struct Case {
        const char* typed;
        int division; // after the edit
    };
    const Case cases[] = {{"100000", 100000}, {"100001", 3}, {"2147483647", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EditorFixture t;
        const int a = addPoint(t.f, 0, 0);
        const int b = addPoint(t.f, 1, 0);
        const int s = addSegment(t.f, a, b, 1, 0.0, 3);
        t.editor.updateScaleData();
        t.f.meshState = 2;
        t.select({}, {s});
        const int snapshots = t.f.undoCount;
        const bool refused = c.division == 3;
        EXPECT_EQ(t.editor.validateProperty(QStringLiteral("number of mesh"),
                                            QString::fromLatin1(c.typed)),
                  !refused);
        EXPECT_EQ(t.f.segments[s].division, c.division);
        if (refused) {
            EXPECT_EQ(t.log.texts,
                      QStringList{QStringLiteral("The value of number of mesh may be at most 100000.")});
            EXPECT_TRUE(t.questions.isEmpty());
            EXPECT_EQ(t.f.undoCount, snapshots);
            EXPECT_FALSE(t.doc.modified);
            EXPECT_EQ(t.f.meshState, 2);
        } else {
            EXPECT_TRUE(t.log.texts.isEmpty());
            EXPECT_TRUE(t.doc.modified);
        }
    }
}

// A radius that overflows the arc's handle point (its square passes the largest double), or a
// point moved where a segment's handle would, is refused by the figure's checks by name.
TEST(EditorPropertyEdit, ResultsThatAreNotFiniteAreRefused)
{
    EditorFixture t;
    const int a = addPoint(t.f, 0, 0);
    const int b = addPoint(t.f, 2, 0);
    const int s = addSegment(t.f, a, b, 0, 1.5);
    t.editor.updateScaleData();
    t.select({}, {s});
    EXPECT_TRUE(t.editor.validateProperty(QStringLiteral("radius"), QStringLiteral("1e200")));
    EXPECT_EQ(t.f.segments[s].radius, 1.5);
    EXPECT_TRUE(std::isfinite(t.f.segments[s].handleX) && std::isfinite(t.f.segments[s].handleY));
    EXPECT_EQ(t.log.texts,
              QStringList{QStringLiteral("The value of the segment's handle point is not a finite number.")});

    // Such a radius read from a file leaves the handle point where it was stored until an end
    // point moves.
    t.log.texts.clear();
    t.f.segments[s].radius = 1e200;
    t.select({a});
    EXPECT_TRUE(t.editor.validateProperty(QStringLiteral("y"), QStringLiteral("0.5")));
    EXPECT_EQ(t.f.points[a].y, 0.0);
    EXPECT_TRUE(std::isfinite(t.f.segments[s].handleX) && std::isfinite(t.f.segments[s].handleY));
    EXPECT_EQ(t.log.texts,
              QStringList{QStringLiteral("The value of the segment's handle point is not a finite number.")});
    // A straight segment between points near the largest double has its handle between them.
    EditorFixture u;
    const int c = addPoint(u.f, 1.5e308, 0);
    const int d = addPoint(u.f, 1.7e308, 0);
    const int g = addSegment(u.f, c, d, 0);
    EXPECT_EQ(u.f.segments[g].handleX, 1.6e308);
}

TEST(EditorPropertyEdit, EmptyValuesAndLabels)
{
    EditorFixture t;
    const int a = addPoint(t.f, 0, 0);
    const int b = addPoint(t.f, 1, 0);
    const int s = addSegment(t.f, a, b, 0);
    t.f.segments[s].label = QStringLiteral("inlet");
    t.select({}, {s});
    EXPECT_FALSE(t.editor.validateProperty(QStringLiteral("region"), QStringLiteral("  ")));
    EXPECT_FALSE(t.editor.validateProperty(QString(), QStringLiteral("1")));
    EXPECT_FALSE(t.doc.modified);
    EXPECT_TRUE(t.editor.validateProperty(QStringLiteral("label"), QString()));
    EXPECT_TRUE(t.f.segments[s].label.isEmpty());
}

TEST(EditorPropertyEdit, CoordinatesMoveTogetherAndUndoRestoresHandles)
{
    EditorFixture t;
    const int a = addPoint(t.f, 1, 0);
    const int b = addPoint(t.f, 1, 2);
    const int s = addSegment(t.f, a, b, 0);
    t.editor.updateScaleData();
    t.select({a, b});
    // Letters convert to 0: both points move to x = 0 and the segment's handle follows.
    EXPECT_TRUE(t.editor.validateProperty(QStringLiteral("x"), QStringLiteral("abc")));
    EXPECT_EQ(t.f.points[a].x, 0.0);
    EXPECT_EQ(t.f.points[b].x, 0.0);
    EXPECT_EQ(t.f.segments[s].handleX, 0.0);
    t.editor.undo();
    EXPECT_EQ(t.f.points[a].x, 1.0);
    EXPECT_EQ(t.f.points[b].x, 1.0);
    EXPECT_EQ(t.f.segments[s].handleX, 1.0);
}

TEST(EditorPropertyEdit, RefusedCoordinateChangesNothingButMarksTheDocument)
{
    EditorFixture t;
    addPoint(t.f, 0, 0);
    const int b = addPoint(t.f, 5, 0);
    t.editor.updateScaleData();
    t.f.meshState = 2;
    setDimensions(t.doc, 1, 0);  // one dimension: no remake question
    t.select({b});
    EXPECT_TRUE(t.editor.validateProperty(QStringLiteral("x"), QStringLiteral("0")));
    EXPECT_EQ(t.f.points[b].x, 5.0);
    EXPECT_EQ(t.log.texts, QStringList{QStringLiteral("There is a POINT at the coordinates.")});
    EXPECT_FALSE(t.f.canUndo());
    EXPECT_TRUE(t.doc.modified);
    EXPECT_EQ(t.f.meshState, 1);
    EXPECT_TRUE(t.questions.isEmpty());
}

TEST(EditorPropertyEdit, SegmentsThatRefuseStillCostOneSnapshot)
{
    EditorFixture t;
    const int a = addPoint(t.f, 0, 0);
    const int b = addPoint(t.f, 2, 0);
    addPoint(t.f, 1, 1);
    const int c = addPoint(t.f, 5, 0);
    const int d = addPoint(t.f, 7, 0);
    // Two pieces each, so that a half circle's apex is one of its chord points.
    const int s = addSegment(t.f, a, b, 0, 0.0, 2);
    const int u = addSegment(t.f, c, d, 0, 0.0, 2);
    t.editor.updateScaleData();
    t.select({}, {s, u});
    const int snapshots = t.f.undoCount;
    // The arc of s would pass through the point at (1, 1): s keeps its radius, u changes.
    EXPECT_TRUE(t.editor.validateProperty(QStringLiteral("radius"), QStringLiteral("1")));
    EXPECT_EQ(t.f.segments[s].radius, 0.0);
    EXPECT_EQ(t.f.segments[u].radius, 1.0);
    EXPECT_NEAR(t.f.segments[u].handleY, 1.0, 1e-12);
    EXPECT_EQ(t.log.texts, QStringList{QStringLiteral("There is a POINT on the Segment.")});
    EXPECT_EQ(t.f.undoCount, snapshots + 1);
    // Every selected segment refusing still takes its one snapshot.
    t.select({}, {s});
    t.editor.validateProperty(QStringLiteral("radius"), QStringLiteral("1"));
    EXPECT_EQ(t.f.undoCount, snapshots + 2);
}

TEST(EditorPropertyEdit, TypeOutlineRefusedAtAPointWithTwoOutlineSegments)
{
    EditorFixture t;
    const int c = addPoint(t.f, 0, 0);
    const int p1 = addPoint(t.f, 1, 0);
    const int p2 = addPoint(t.f, 0, 1);
    const int p3 = addPoint(t.f, -1, 0);
    addSegment(t.f, c, p1, 1);
    addSegment(t.f, c, p2, 1);
    const int inner = addSegment(t.f, c, p3, 0);
    t.select({}, {inner});
    t.editor.validateProperty(QStringLiteral("type"), QStringLiteral("Outline"));
    EXPECT_EQ(t.f.segments[inner].type, 0);
    t.select({}, {0});
    t.editor.validateProperty(QStringLiteral("type"), QStringLiteral("InnerBorder"));
    EXPECT_EQ(t.f.segments[0].type, 0);
    t.select({}, {inner});
    t.editor.validateProperty(QStringLiteral("type"), QStringLiteral("Outline"));
    EXPECT_EQ(t.f.segments[inner].type, 1);
}

TEST(EditorPropertyEdit, RemakeQuestionNoKeepsTheMesh)
{
    EditorFixture t;
    const int a = addPoint(t.f, 0, 0);
    t.f.meshState = 2;
    t.answerYes = false;
    t.select({a});
    EXPECT_FALSE(t.editor.validateProperty(QStringLiteral("region"), QStringLiteral("3")));
    EXPECT_EQ(t.questions.size(), 1);
    EXPECT_EQ(t.f.meshState, 2);
    EXPECT_EQ(t.f.points[a].region, 0);
    EXPECT_FALSE(t.doc.modified);
}

TEST(EditorCommands, DeleteRemovesAttachedSegmentsFirst)
{
    EditorFixture t;
    const int a = addPoint(t.f, 0, 0);
    const int b = addPoint(t.f, 1, 0);
    const int c = addPoint(t.f, 1, 1);
    addSegment(t.f, a, b, 0);
    addSegment(t.f, b, c, 0);
    t.editor.updateScaleData();
    // Two segments that share a point leave the point.
    t.select({}, {0, 1});
    EXPECT_TRUE(t.editor.deleteSelection());
    EXPECT_EQ(t.f.points.size(), 3u);
    EXPECT_TRUE(t.f.segments.empty());
    t.editor.undo();
    ASSERT_EQ(t.f.segments.size(), 2u);
    // A point takes its segments with it.
    t.select({b});
    EXPECT_TRUE(t.editor.deleteSelection());
    EXPECT_EQ(t.f.points.size(), 2u);
    EXPECT_TRUE(t.f.segments.empty());
    EXPECT_TRUE(t.doc.modified);
    // Nothing selected: nothing happens.
    t.select({});
    const int snapshots = t.f.undoCount;
    EXPECT_FALSE(t.editor.deleteSelection());
    EXPECT_EQ(t.f.undoCount, snapshots);
}

TEST(EditorCommands, DeleteSelectedPointsFromTheEnd)
{
    EditorFixture t;
    addLoop(t.f, {0, 0, 2, 0, 2, 2, 0, 2});
    const int extra = addPoint(t.f, 5, 5);
    t.editor.updateScaleData();
    t.select({0, 2, extra});
    t.editor.deleteSelection();
    // Every segment touched point 0 or 2; points 1 and 3 stay, unjoined.
    EXPECT_EQ(t.f.points.size(), 2u);
    EXPECT_TRUE(t.f.segments.empty());
    EXPECT_TRUE(t.f.outlines.empty());
    for (const RPoint& p : t.f.points)
        EXPECT_TRUE(p.connections.empty());
}

TEST(EditorCommands, ZoomToSelectionNeedsTwoObjects)
{
    EditorFixture t;
    addPoint(t.f, 0, 0);
    addPoint(t.f, 1, 0);
    addPoint(t.f, 100, 100);
    t.editor.updateScaleData();
    t.select({0});
    EXPECT_FALSE(t.editor.zoomToSelection());
    EXPECT_FALSE(t.f.points[2].hidden);
    t.select({0, 1});
    EXPECT_TRUE(t.editor.zoomToSelection());
    EXPECT_TRUE(t.f.points[2].hidden);
    EXPECT_DOUBLE_EQ(t.editor.view.xmax, 1.0);
    EXPECT_DOUBLE_EQ(t.f.tolerance, 1e-8);
    t.editor.zoomToAll();
    EXPECT_FALSE(t.f.points[2].hidden);
    EXPECT_DOUBLE_EQ(t.editor.view.xmax, 100.0);
}

// Undo and Redo with nothing in the ring must not restore an empty or stale slot.
TEST(EditorCommands, UndoRedoWithNothingAvailableDoNothing)
{
    EditorFixture t;
    addPoint(t.f, 0, 0);
    t.f.resetUndoPositions();
    EXPECT_FALSE(t.editor.undo());
    EXPECT_FALSE(t.editor.redo());
    EXPECT_EQ(t.f.points.size(), 1u);
}

TEST(EditorCommands, UndoOfAMeshAsksInTwoDimensions)
{
    EditorFixture t;
    const int a = addPoint(t.f, 0, 0);
    t.select({a});
    t.editor.validateProperty(QStringLiteral("region"), QStringLiteral("2"));
    t.f.meshState = 2;
    t.answerYes = false;
    EXPECT_FALSE(t.editor.undo());
    EXPECT_EQ(t.f.points[a].region, 2);
    t.answerYes = true;
    EXPECT_TRUE(t.editor.undo());
    EXPECT_EQ(t.f.points[a].region, 0);
    EXPECT_EQ(t.f.meshState, 1);
    // A new mesh, then Redo: asked again.
    t.f.meshState = 2;
    EXPECT_TRUE(t.editor.redo());
    EXPECT_EQ(t.questions.size(), 3);
    EXPECT_EQ(t.f.meshState, 1);
    EXPECT_EQ(t.f.points[a].region, 2);
}

// The images were rounded to ten significant digits of their own: far from the origin that cut
// digits the user had typed (5000000.2004 became 5000000.2) and rounded distinct points onto
// one, and a coordinate the transformation leaves alone was rounded too. The rounding now only
// cleans floating noise, at the scale of the inputs and within a tenth of the tolerance.
TEST(EditorTransform, ImagesCleanNoiseAndKeepTypedDigits)
{
    struct Case {
        const char* name;
        RTransform t;
        int k;
        double tolerance;
        double x, y, ex, ey;
    };
    const double pi = 3.14159265358979;
    RTransform rot90;
    rot90.mode = 2;
    rot90.angle = 90 / 180.0 * pi;
    RTransform rotMinus90 = rot90;
    rotMinus90.angle = -rotMinus90.angle;
    RTransform rot30 = rot90;
    rot30.angle = 30 / 180.0 * pi;
    RTransform rot0 = rot90;  // about (0.3, 0.1), where x - xc + xc is not x
    rot0.angle = 0;
    rot0.xc = 0.3;
    rot0.yc = 0.1;
    RTransform rot30AboutFar = rot30;  // about a centre far from the origin
    rot30AboutFar.xc = 500000;
    rot30AboutFar.yc = 5000000;
    RTransform mirrorY;  // the line x = 0
    mirrorY.mode = 1;
    mirrorY.ux = 0;
    mirrorY.uy = 1;
    RTransform mirrorFar = mirrorY;  // the line x = 500000.1
    mirrorFar.xs = 500000.1;
    RTransform up;
    up.dy = 1;
    RTransform by2;
    by2.dx = 2;
    RTransform by02;
    by02.dx = 0.2;
    RTransform byOne;
    byOne.dx = 1;
    RTransform back;
    back.dx = -1;
    RTransform east;
    east.dx = 0.05;
    const double nan = std::numeric_limits<double>::quiet_NaN(); // not compared
    const Case cases[] = {
        // Floating noise is cleaned.
        {"rotate 90", rot90, 1, 1e-8, 1, 0, 0, -1},
        {"rotate -90", rotMinus90, 1, 1e-8, 1, 0, 0, 1},
        {"rotate 180 as the second copy", rot90, 2, 1e-8, 1, 0, -1, 0},
        {"rotate 30", rot30, 1, 1e-8, 1, 0, 0.866025404, -0.5},
        {"mirror", mirrorY, 1, 1e-8, 2, 3, -2, 3},
        {"third copy", by2, 3, 1e-8, 1, 0, 7, 0},
        {"0.1 + 0.2", by02, 1, 1e-8, 0.1, 0, 0.3, 0},
        {"ten digits", byOne, 1, 1e-8, 0.23456789012, 0, 1.23456789, 0},
        {"a residue below the tenth digit", back, 1, 1e-7, 0.9999999995, 0, 0, 0},
        // What the transformation leaves alone is kept to the bit.
        {"x of a shift in y", up, 1, 1e-8, 1.2345678912e-5, 0, 1.2345678912e-5, 1},
        {"x of a shift in y, many digits", up, 1, 1e-8, 123.456789012345, 0, 123.456789012345, 1},
        {"y of a mirror at x = 0", mirrorY, 1, 1e-8, 0.1, 0.30000000000000004, -0.1,
         0.30000000000000004},
        {"a turn by 0", rot0, 1, 1e-8, 0.12345678901234, 0.7654321098765, 0.12345678901234,
         0.7654321098765},
        // Far from the origin the tolerance of a small figure keeps the digits typed there.
        {"y of a shift in x", east, 1, 2e-9, 500000.1234, 5000000.2004, nan, 5000000.2004},
        {"x of a mirror at x = 500000.1", mirrorFar, 1, 2e-9, 500000.3, 5000000.2004, nan,
         5000000.2004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double x = 0, y = 0;
        c.t.apply(c.k, c.x, c.y, c.tolerance, x, y);
        if (!std::isnan(c.ex)) {
            EXPECT_EQ(x, c.ex);
        }
        if (!std::isnan(c.ey)) {
            EXPECT_EQ(y, c.ey);
        }
    }
    // The digits typed far from the origin come out as typed, to the last place the double
    // holds there.
    double x = 0, y = 0;
    east.apply(1, 500000.1234, 5000000.2004, 2e-9, x, y);
    EXPECT_DOUBLE_EQ(x, 500000.1734);
    mirrorFar.apply(1, 500000.3, 5000000.2004, 2e-9, x, y);
    EXPECT_DOUBLE_EQ(x, 499999.9);
    // A third of a full turn about (500000, 5000000) takes (0.2, 0.2004) off the centre to
    // (0.2, 0.2004) turned by 90 degrees: (0.2004, -0.2) off it, within the double's reach.
    rot30AboutFar.apply(3, 500000.2, 5000000.2004, 2e-9, x, y);
    EXPECT_NEAR(x, 500000.2004, 4e-9);
    EXPECT_NEAR(y, 4999999.8, 4e-9);
}

// The transformations as the dialog makes them from what was typed.
RTransform mirrorThrough(double xs, double ys, double xe, double ye)
{
    RTransform t;
    t.mode = 1;
    t.xs = xs;
    t.ys = ys;
    const double length = std::hypot(xe - xs, ye - ys);
    t.ux = (xe - xs) / length;
    t.uy = (ye - ys) / length;
    return t;
}

RTransform turnAbout(double xc, double yc, double degrees)
{
    RTransform t;
    t.mode = 2;
    t.xc = xc;
    t.yc = yc;
    t.angle = degrees / 180 * kAnglePi;
    return t;
}

RTransform shiftBy(double dx, double dy)
{
    RTransform t;
    t.dx = dx;
    t.dy = dy;
    return t;
}

// In a figure 0.2 wide the tolerance is 2E-9, and a tenth of it is less than the noise a mirror
// or a turn leaves in coordinates of 5,000,000 (a unit in their last place is 9.3E-10): Mirror
// gave 5000000.399999999 for 5000000.4, which the next turn carried on. Each image is now the
// double nearest to the decimal it stands for, wherever the figure lies.
TEST(EditorTransform, ImagesOfASmallFigureAreCleanedAtAnyDistanceFromTheOrigin)
{
    struct Case {
        const char* name;
        int k;
        // The transformation for a figure whose coordinates start with the whole numbers X, Y.
        std::function<RTransform(const std::function<double(const char*)>& x,
                                 const std::function<double(const char*)>& y)>
            make;
        const char *px, *py, *ex, *ey;  // the fractional parts of the point and its image
    };
    using At = std::function<double(const char*)>;
    const Case cases[] = {
        {"mirror across y = Y.3", 1,
         [](const At& x, const At& y) { return mirrorThrough(x(".1"), y(".3"), x(".2"), y(".3")); },
         ".1", ".2", ".1", ".4"},
        {"mirror across x = X.2", 1,
         [](const At& x, const At& y) { return mirrorThrough(x(".2"), y(".1"), x(".2"), y(".3")); },
         ".35", ".2", ".05", ".2"},
        {"mirror across the diagonal", 1,
         [](const At& x, const At& y) { return mirrorThrough(x(".2"), y(".2"), x(".3"), y(".3")); },
         ".3", ".2", ".2", ".3"},
        {"mirror across a line of slope 1/2", 1,
         [](const At& x, const At& y) { return mirrorThrough(x(".1"), y(".1"), x(".3"), y(".2")); },
         ".3", ".1", ".22", ".26"},
        {"turn by 90 degrees", 1, [](const At& x, const At& y) { return turnAbout(x(".5"), y(".5"), 90); },
         ".3", ".2", ".2", ".7"},
        {"turn by -90 degrees", 1, [](const At& x, const At& y) { return turnAbout(x(".5"), y(".5"), -90); },
         ".3", ".2", ".8", ".3"},
        {"second turn by 90 degrees", 2,
         [](const At& x, const At& y) { return turnAbout(x(".5"), y(".5"), 90); }, ".3", ".2", ".7", ".8"},
        {"shift", 1, [](const At&, const At&) { return shiftBy(0, 0.05); }, ".1", ".2", ".1", ".25"},
        {"third shift", 3, [](const At&, const At&) { return shiftBy(0.15, 0); }, ".1", ".2", ".55", ".2"},
    };
    const char* const wholes[][2] = {
        {"0", "0"}, {"500000", "5000000"}, {"500000000", "5000000000"}, {"50000000000", "500000000000"}};
    for (const auto& whole : wholes) {
        const At x = [&](const char* fraction) { return std::stod(std::string(whole[0]) + fraction); };
        const At y = [&](const char* fraction) { return std::stod(std::string(whole[1]) + fraction); };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + whole[0] + ", " + whole[1]);
            double ox = 0, oy = 0;
            c.make(x, y).apply(c.k, x(c.px), y(c.py), 2e-9, ox, oy);
            EXPECT_EQ(ox, x(c.ex)) << std::setprecision(17) << ox;
            EXPECT_EQ(oy, y(c.ey)) << std::setprecision(17) << oy;
        }
    }
    // About the origin, what pi to 15 digits leaves grows with the distance: 8E-9 for a quarter
    // turn at 5,000,000, 3E-8 for a full one.
    double ox = 0, oy = 0;
    turnAbout(0, 0, 90).apply(1, 500000.1, 5000000.2, 2e-9, ox, oy);
    EXPECT_EQ(ox, 5000000.2);
    EXPECT_EQ(oy, -500000.1);
    turnAbout(0, 0, 30).apply(12, 500000.1, 5000000.2, 2e-9, ox, oy);
    EXPECT_EQ(ox, 500000.1);
    EXPECT_EQ(oy, 5000000.2);
}

// A mirrored copy of a figure at map coordinates, then a turned copy of a point of the mirror
// image, saved: the document held 5.00000399999999E+05 for 500000.4.
TEST(EditorCopy, MirroredAndTurnedCopiesFarFromTheOriginSaveTheirDecimals)
{
    EditorFixture t;
    addLoop(t.f, {500000.1, 5000000.1, 500000.3, 5000000.1, 500000.3, 5000000.3, 500000.1, 5000000.3});
    const int inside = addPoint(t.f, 500000.25, 5000000.2);
    t.editor.updateScaleData();
    ASSERT_NEAR(t.f.tolerance, 2e-9, 1e-15);
    t.select({inside}, {}, {0});
    ASSERT_EQ(copySelection(t.editor, mirrorThrough(500000, 5000000.35, 500001, 5000000.35), 1), 0)
        << t.log.texts.join('\n').toStdString();
    std::vector<std::pair<double, double>> made;
    for (std::size_t i = 5; i < t.f.points.size(); ++i)
        made.emplace_back(t.f.points[i].x, t.f.points[i].y);
    std::sort(made.begin(), made.end());
    const std::vector<std::pair<double, double>> mirrored = {{500000.1, 5000000.4}, {500000.1, 5000000.6},
        {500000.25, 5000000.5}, {500000.3, 5000000.4}, {500000.3, 5000000.6}};
    EXPECT_EQ(made, mirrored);

    int image = -1;
    for (std::size_t i = 5; i < t.f.points.size(); ++i)
        if (t.f.points[i].x == 500000.1 && t.f.points[i].y == 5000000.4)
            image = int(i);
    ASSERT_GE(image, 0);
    t.select({image});
    ASSERT_EQ(copySelection(t.editor, turnAbout(500000, 5000000, 90), 1), 0)
        << t.log.texts.join('\n').toStdString();
    EXPECT_EQ(t.f.points.back().x, 500000.4);
    EXPECT_EQ(t.f.points.back().y, 4999999.9);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("utm.MV3"));
    ASSERT_EQ(t.doc.savefile(path), 0);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_TRUE(text.contains("  5.00000400000000E+05  4.99999990000000E+06")) << text.toStdString();
    EXPECT_TRUE(text.contains("  5.00000250000000E+05  5.00000050000000E+06")) << text.toStdString();
}

// A figure at map coordinates (x about 500,000, y about 5,000,000) with two points 0.0004 apart:
// ten digits rounded them onto one, so that Move refused the whole figure.
TEST(EditorMove, AFigureFarFromTheOriginKeepsItsPoints)
{
    EditorFixture t;
    const int a = addPoint(t.f, 500000.1, 5000000.2);
    const int b = addPoint(t.f, 500000.1, 5000000.2004);
    const int c = addPoint(t.f, 500000.3, 5000000.2);
    addSegment(t.f, a, c, 0);
    t.editor.updateScaleData();
    ASSERT_NEAR(t.f.tolerance, 2e-9, 1e-15);
    t.select({a, b, c});
    const auto distance = [&](int p, int q) {
        return std::hypot(t.f.points[p].x - t.f.points[q].x, t.f.points[p].y - t.f.points[q].y);
    };

    RTransform east;
    east.dx = 0.05;
    ASSERT_TRUE(moveSelection(t.editor, east)) << t.log.texts.join('\n').toStdString();
    EXPECT_EQ(t.f.points[a].y, 5000000.2);
    EXPECT_EQ(t.f.points[b].y, 5000000.2004);
    EXPECT_EQ(t.f.points[c].y, 5000000.2);
    EXPECT_DOUBLE_EQ(t.f.points[a].x, 500000.15);
    EXPECT_DOUBLE_EQ(t.f.points[c].x, 500000.35);

    RTransform turn;
    turn.mode = 2;
    turn.xc = 500000.2;
    turn.yc = 5000000.2;
    turn.angle = 30 / 180.0 * 3.14159265358979;
    ASSERT_TRUE(moveSelection(t.editor, turn)) << t.log.texts.join('\n').toStdString();
    EXPECT_NEAR(distance(a, b), 0.0004, 4e-9);
    EXPECT_NEAR(distance(a, c), 0.2, 4e-9);

    RTransform mirror;  // the line through the centre at 45 degrees
    mirror.mode = 1;
    mirror.xs = 500000.2;
    mirror.ys = 5000000.2;
    mirror.ux = mirror.uy = std::sqrt(0.5);
    ASSERT_TRUE(moveSelection(t.editor, mirror)) << t.log.texts.join('\n').toStdString();
    EXPECT_NEAR(distance(a, b), 0.0004, 4e-9);

    RTransform north;
    north.dy = 1;
    EXPECT_EQ(copySelection(t.editor, north, 3), 0) << t.log.texts.join('\n').toStdString();
    ASSERT_EQ(t.f.points.size(), 12u);
    EXPECT_NEAR(distance(9, 10), 0.0004, 4e-9);
    EXPECT_TRUE(t.log.texts.isEmpty());
}

TEST(EditorMove, ShiftKeepsArcAndRecomputesHandle)
{
    EditorFixture t;
    const int a = addPoint(t.f, 0, 0);
    const int b = addPoint(t.f, 2, 0);
    const int s = addSegment(t.f, a, b, 0, 1.0);
    t.editor.updateScaleData();
    t.select({b});
    RTransform shift;
    shift.dx = 1;
    EXPECT_TRUE(moveSelection(t.editor, shift));
    EXPECT_EQ(t.f.points[b].x, 3.0);
    EXPECT_EQ(t.f.segments[s].radius, 1.0);
    double hx = 0, hy = 0;
    RTriangleMesh::segmentHandle(0, 0, 3, 0, 1.0, hx, hy);
    EXPECT_DOUBLE_EQ(t.f.segments[s].handleX, hx);
    EXPECT_DOUBLE_EQ(t.f.segments[s].handleY, hy);
    t.editor.undo();
    EXPECT_EQ(t.f.points[b].x, 2.0);
}

TEST(EditorMove, MirrorFlipsArcsBetweenMovedPoints)
{
    EditorFixture t;
    const int a = addPoint(t.f, 1, 0);
    const int b = addPoint(t.f, 3, 0);
    const int s = addSegment(t.f, a, b, 0, 1.5);
    t.editor.updateScaleData();
    t.select({a, b}, {s});
    RTransform mirror;
    mirror.mode = 1;
    mirror.uy = 1;
    EXPECT_TRUE(moveSelection(t.editor, mirror));
    EXPECT_EQ(t.f.points[a].x, -1.0);
    EXPECT_EQ(t.f.points[b].x, -3.0);
    EXPECT_EQ(t.f.segments[s].radius, -1.5);
}

TEST(EditorMove, RefusedMoveRestoresEveryPoint)
{
    EditorFixture t;
    const int a = addPoint(t.f, 0, 0);
    const int b = addPoint(t.f, 1, 0);
    addPoint(t.f, 11, 0);
    t.editor.updateScaleData();
    t.select({a, b});
    RTransform shift;
    shift.dx = 10;
    const int snapshots = t.f.undoCount;
    EXPECT_FALSE(moveSelection(t.editor, shift));
    EXPECT_EQ(t.f.points[a].x, 0.0);
    EXPECT_EQ(t.f.points[b].x, 1.0);
    EXPECT_EQ(t.f.undoCount, snapshots);
    EXPECT_EQ(t.log.texts, QStringList{QStringLiteral("There is a POINT at the coordinates.")});
}

// A move or copy past the largest double made points at infinity, which the document then
// wrote as "INF": the move is refused with the coordinate named, the copy is counted as failed.
TEST(EditorMove, MoveOrCopyBeyondTheLargestDoubleIsRefused)
{
    EditorFixture t;
    const int a = addPoint(t.f, 0, 1.5e308);
    addPoint(t.f, 0, 0);
    t.editor.updateScaleData();
    t.select({a});
    RTransform shift;
    shift.dy = 1e308;
    const int snapshots = t.f.undoCount;
    EXPECT_FALSE(moveSelection(t.editor, shift));
    EXPECT_EQ(t.f.points[a].y, 1.5e308);
    EXPECT_EQ(t.f.undoCount, snapshots);
    EXPECT_EQ(t.log.texts,
              QStringList{QStringLiteral("The value of the point's y is not a finite number.")});
    EXPECT_EQ(copySelection(t.editor, shift, 2), 2);
    EXPECT_EQ(t.f.points.size(), 2u);
    // Rounding never takes a coordinate past the largest double: one the move leaves alone is
    // kept, one it changes by less than the double resolves there is cleaned only within a
    // tenth of the tolerance.
    const double top = std::numeric_limits<double>::max();
    t.f.points[a].y = top;
    t.log.texts.clear();
    for (double dy : {0.0, 1.0}) {
        RTransform east;
        east.dx = 1;
        east.dy = dy;
        EXPECT_TRUE(moveSelection(t.editor, east)) << t.log.texts.join('\n').toStdString();
        if (dy == 0.0) {
            EXPECT_EQ(t.f.points[a].y, top);
        }
        EXPECT_LE(t.f.points[a].y, top);
        EXPECT_GE(t.f.points[a].y, top - t.f.tolerance / 10);
    }
}

TEST(EditorCopy, OutlineCopiedIntoANewOutline)
{
    EditorFixture t;
    addLoop(t.f, {0, 0, 1, 0, 1, 1, 0, 1});
    t.f.outlines[0].region = 5;
    t.f.segments[0].label = QStringLiteral("bottom");
    t.editor.updateScaleData();
    t.select({}, {}, {0});
    RTransform shift;
    shift.dx = 2;
    EXPECT_EQ(copySelection(t.editor, shift, 3), 0);
    EXPECT_EQ(t.f.points.size(), 16u);
    EXPECT_EQ(t.f.segments.size(), 16u);
    ASSERT_EQ(t.f.outlines.size(), 4u);
    EXPECT_EQ(t.f.outlines[3].region, 5);
    for (int i = 4; i < 16; ++i)
        EXPECT_TRUE(t.f.segments[i].label.isEmpty());
    EXPECT_EQ(t.f.points[12].x, 6.0);
    // One undo removes every copy.
    t.editor.undo();
    EXPECT_EQ(t.f.points.size(), 4u);
    EXPECT_EQ(t.f.outlines.size(), 1u);
}

TEST(EditorCopy, SegmentCopiesItsEndPointsAndMirrorFlipsTheArc)
{
    EditorFixture t;
    const int a = addPoint(t.f, 1, 0);
    const int b = addPoint(t.f, 3, 0);
    const int s = addSegment(t.f, a, b, 0, 1.5);
    t.editor.updateScaleData();
    t.select({}, {s});
    RTransform mirror;
    mirror.mode = 1;
    mirror.uy = 1;
    EXPECT_EQ(copySelection(t.editor, mirror, 1), 0);
    ASSERT_EQ(t.f.segments.size(), 2u);
    EXPECT_EQ(t.f.segments[1].radius, -1.5);
    EXPECT_EQ(t.f.points[t.f.segments[1].startPoint].x, -1.0);
    EXPECT_FALSE(t.f.segments[1].selected);
}

// Fault guarded: Copy took any repeat count and checked each copy against the whole figure, so
// 100,000 copies of a square kept the window from answering for minutes. What one Copy may make
// is bounded, and the reason names the bound and the largest repeat for the selection.
TEST(EditorCopy, WhatACopyMakesIsBounded)
{
    EditorFixture t;
    const std::vector<int> corners = addLoop(t.f, {0, 0, 1, 0, 1, 1, 0, 1});
    const int lone = addPoint(t.f, 3, 3);
    t.editor.updateScaleData();
    struct Case {
        const char* name;
        std::vector<int> points, segments, outlines;
        long long perRound;
    };
    const Case cases[] = {
        {"the outline alone", {}, {}, {0}, 8},
        {"everything, each once", {corners[0], corners[1], corners[2], corners[3], lone}, {0, 1, 2, 3}, {0}, 9},
        {"one side", {}, {2}, {}, 3},
        {"a point", {lone}, {}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.f.deselect(7);
        for (int p : c.points)
            t.f.points[p].selected = true;
        for (int s : c.segments)
            t.f.segments[s].selected = true;
        for (int o : c.outlines)
            t.f.outlines[o].selected = true;
        t.editor.rebuildSelection();
        EXPECT_EQ(copyObjectsPerRound(t.f), c.perRound);
        const long long most = kMaxCopyObjects / c.perRound;
        EXPECT_TRUE(copyLimitReason(t.f, most).isEmpty());
        for (long long n : {most + 1, 2147483647LL})
            EXPECT_EQ(copyLimitReason(t.f, n),
                      QStringLiteral("a Copy makes at most 20000 points and segments, so the repeat "
                                     "may be at most %1 for this selection.")
                          .arg(most));
    }
    // A selection too large for a single copy, as a mirror image makes one.
    t.f.deselect(7);
    for (int i = 0; i < kMaxCopyObjects; ++i)
        t.f.points[addPoint(t.f, 10 + i, 0)].selected = true;
    t.editor.rebuildSelection();
    EXPECT_TRUE(copyLimitReason(t.f, 1).isEmpty());
    t.f.points[lone].selected = true;
    t.editor.rebuildSelection();
    EXPECT_EQ(copyLimitReason(t.f, 1),
              QStringLiteral("a Copy makes at most 20000 points and segments, and one copy of "
                             "this selection makes 20001."));
}

// Every copy that crosses the figure showed "Crossing!" in a box of its own: a long repeat
// left the user thousands of boxes to close. Each message now shows once per Copy.
TEST(EditorCopy, EachCheckMessageShowsOncePerCopy)
{
    EditorFixture t;
    addSegment(t.f, addPoint(t.f, 0, 0), addPoint(t.f, 10, 0));
    const int s = addSegment(t.f, addPoint(t.f, 1, -1), addPoint(t.f, 1, 1));
    t.editor.updateScaleData();
    t.select({}, {s});
    RTransform shift;
    shift.dx = 1;
    EXPECT_EQ(copySelection(t.editor, shift, 5), 5);
    EXPECT_EQ(t.log.texts, QStringList{QStringLiteral("Crossing!")});
    // The message sink in place before the copy is in place after it.
    postMessage(MessageKind::Warning, QStringLiteral("Crossing!"));
    EXPECT_EQ(t.log.texts.size(), 2);
}

TEST(EditorCopy, FailedCopiesAreCounted)
{
    EditorFixture t;
    addPoint(t.f, 0, 0);
    const int p = addPoint(t.f, 1, 0);
    t.editor.updateScaleData();
    t.select({p});
    RTransform rot;
    rot.mode = 2;
    rot.angle = 90 / 180.0 * 3.14159265358979;
    // The fourth turn lands on the point itself.
    EXPECT_EQ(copySelection(t.editor, rot, 4), 1);
    ASSERT_EQ(t.f.points.size(), 5u);
    EXPECT_EQ(t.f.points[2].x, 0.0);
    EXPECT_EQ(t.f.points[2].y, -1.0);
    EXPECT_EQ(t.f.points[4].y, 1.0);
    // A shift of nothing copies nothing.
    RTransform none;
    EXPECT_EQ(copySelection(t.editor, none, 1), 1);
    EXPECT_EQ(t.f.points.size(), 5u);
}

TEST(EditorClose, OneDimensionalGridCodes)
{
    struct Case {
        const char* name;
        std::vector<double> xs;
        bool join;
        int code;
    };
    const Case cases[] = {
        {"no segment", {0, 1}, false, 1},
        {"two pieces", {0, 1, 2, 3}, false, 2},
        {"one line", {0, 1}, true, 0},
    };
    for (const Case& c : cases) {
        EditorFixture t;
        setDimensions(t.doc, 1, 0);
        for (double x : c.xs)
            addPoint(t.f, x, 0);
        if (c.join || c.xs.size() == 4)
            addSegment(t.f, 0, 1, 1, 0.0, 4);
        if (c.xs.size() == 4)
            addSegment(t.f, 2, 3, 1, 0.0, 4);
        t.doc.modified = true;
        t.f.redoCount = 1;
        EXPECT_EQ(t.editor.closeFor1D(), c.code) << c.name;
        EXPECT_EQ(t.doc.meshCheck1D, c.code) << c.name;
        EXPECT_EQ(t.f.redoCount, 0) << c.name;
        EXPECT_GE(t.doc.compileState, 1) << c.name;
        EXPECT_EQ(t.f.meshState, c.code == 0 ? 2 : 1) << c.name;
    }
}

TEST(EditorClose, UnchangedValidGridIsLeftAlone)
{
    EditorFixture t;
    setDimensions(t.doc, 1, 0);
    t.f.meshState = 2;
    t.doc.meshCheck1D = 0;
    EXPECT_EQ(t.editor.closeFor1D(), 0);
    EXPECT_EQ(t.doc.compileState, 0);
    // Two dimensions never build a grid on close.
    EditorFixture two;
    EXPECT_EQ(two.editor.closeFor1D(), 0);
    EXPECT_EQ(two.doc.meshCheck1D, -1);
}

TEST(EditorClose, NewGridEmptiesTheIntegralLists)
{
    EditorFixture t;
    setDimensions(t.doc, 1, 0);
    addPoint(t.f, 0, 0);
    addPoint(t.f, 1, 0);
    addSegment(t.f, 0, 1, 1, 0.0, 4);
    SIntegral old;
    t.doc.compiler->INTEGRAL1.append(old);
    t.doc.modified = true;
    EXPECT_EQ(t.editor.closeFor1D(), 0);
    EXPECT_TRUE(t.doc.compiler->INTEGRAL1.isEmpty());
    EXPECT_EQ(t.doc.compileState, 2);
}

} // namespace
