// The point, segment and move/copy dialogs on their own, and the drawing of the figure.
#include "tests/widgets/ScriptedUserInterface.h"

#include "document/RMORVCompile.h"
#include "document/RMORVDocument.h"
#include "document/RMessages.h"
#include "domain_editor/RDomainEditor.h"
#include "domain_editor/RFigurePainter.h"
#include "domain_editor/TForm4.h"
#include "domain_editor/TMoveCopy.h"
#include "domain_editor/TPointForm.h"
#include "domain_editor/TSegmentForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>
#include <tuple>
#include <utility>

namespace {

struct Dialogs {
    ScriptedUserInterface ui;
    RMORVDocument doc;
    RDomainEditor editor{doc, 500, 400};
    RTriangleMesh& f = *doc.mesh;

    explicit Dialogs(int parmx = 1, int parmy = 1)
    {
        installMessageBoxSink();
        doc.compiler->control->PARMX = parmx;
        doc.compiler->control->PARMY = parmy;
        doc.compiler->control->spaceDimension = parmx + parmy;
        editor.askRemake = [] {
            return askQuestion(nullptr, QStringLiteral("You should remake grid again, OK?"),
                       QStringLiteral("Warning"), QMessageBox::Yes | QMessageBox::No)
                == QMessageBox::Yes;
        };
    }
    ~Dialogs() { setMessageSink(nullptr); }

    int point(double x, double y)
    {
        TPointForm d(editor, nullptr);
        d.LabeledEdit1->setText(QString::number(x));
        d.LabeledEdit2->setText(QString::number(y));
        d.LabeledEdit3->setText(QStringLiteral("1"));
        d.show();
        d.Button1->click();
        editor.updateScaleData();
        return int(f.points.size()) - 1;
    }

    // A segment dialog between two points, filled as the editor fills it, then shown.
    std::unique_ptr<TSegmentForm> segmentDialog(int a, int b)
    {
        editor.firstPicked = a;
        editor.secondPicked = b;
        auto d = std::make_unique<TSegmentForm>(editor, nullptr);
        d->inputTracking = false;
        d->LabeledEdit1->setText(QStringLiteral("0"));
        d->LabeledEdit2->setText(QStringLiteral("0"));
        d->LabeledEdit3->setText(QString::number(editor.proposedDivision()));
        d->ComboBox1->setCurrentIndex(1);
        d->LabeledEdit4->setText(QStringLiteral("1"));
        d->show();
        return d;
    }

    // The Move dialog over the point p alone, shown as the editor shows it.
    std::unique_ptr<TMoveCopy> moveOf(int p)
    {
        f.deselect(7);
        f.points[p].selected = true;
        editor.rebuildSelection();
        auto d = std::make_unique<TMoveCopy>(editor, nullptr);
        d->setWindowTitle(QStringLiteral("Move"));
        d->show();
        return d;
    }

    bool segment(int a, int b, int type = 1)
    {
        auto d = segmentDialog(a, b);
        d->ComboBox1->setCurrentIndex(type);
        d->Button1->click();
        editor.updateScaleData();
        return d->result() == QDialog::Accepted;
    }
};

TEST(PointDialog, ChecksAndTheRemakeQuestion)
{
    Dialogs t;
    const int a = t.point(0, 0);
    const int b = t.point(4, 0);
    t.segment(a, b, 0);
    // Already there comes before on a segment.
    TPointForm d(t.editor, nullptr);
    d.LabeledEdit1->setText(QStringLiteral("0"));
    d.LabeledEdit2->setText(QStringLiteral("0"));
    d.LabeledEdit3->setText(QStringLiteral("-3"));
    d.show();
    d.Button1->click();
    d.LabeledEdit1->setText(QStringLiteral("2"));
    d.Button1->click();
    // Not a number: no message, still open. A number that is not finite is named.
    d.LabeledEdit1->setText(QStringLiteral("x1"));
    d.Button1->click();
    d.LabeledEdit1->setText(QStringLiteral("nan"));
    d.Button1->click();
    d.LabeledEdit1->setText(QStringLiteral("1"));
    d.LabeledEdit2->setText(QStringLiteral("-1e999"));
    d.Button1->click();
    d.LabeledEdit2->setText(QStringLiteral("0"));
    EXPECT_EQ(t.ui.messages, (QStringList{QStringLiteral("wrong point! (already exists)"),
                                 QStringLiteral("wrong point! (on segment)"),
                                 QStringLiteral("The value of x is not a finite number."),
                                 QStringLiteral("The value of y is not a finite number.")}));
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(t.f.points.size(), 2u);
    d.LabeledEdit2->setText(QStringLiteral("1"));
    d.LabeledEdit1->setText(QStringLiteral("2"));
    d.Button1->click();
    ASSERT_EQ(t.f.points.size(), 3u);
    EXPECT_EQ(t.f.points[2].region, -3);
    EXPECT_TRUE(t.f.points[2].selected);
    EXPECT_EQ(t.f.points[2].group, t.f.groupCount - 1);
    const int groups = t.f.groupCount;
    t.f.UndoFU();
    EXPECT_EQ(t.f.points.size(), 2u);
    EXPECT_EQ(t.f.groupCount, groups - 1);

    // With a mesh every press asks; No closes the dialog as cancelled.
    t.f.meshState = 2;
    TPointForm e(t.editor, nullptr);
    e.LabeledEdit1->setText(QStringLiteral("0"));
    e.LabeledEdit2->setText(QStringLiteral("0"));
    e.LabeledEdit3->setText(QStringLiteral("1"));
    e.show();
    t.ui.answers = {QMessageBox::Yes, QMessageBox::No};
    e.Button1->click();
    EXPECT_TRUE(e.isVisible());
    e.Button1->click();
    EXPECT_EQ(e.result(), QDialog::Rejected);
    EXPECT_EQ(t.ui.questions.size(), 2);
    EXPECT_EQ(t.f.meshState, 2);
}

TEST(SegmentDialog, RangesOutlineDegreeAndStandardPitch)
{
    Dialogs t;
    const int c = t.point(0, 0);
    const int p1 = t.point(2.2, 0);
    const int p2 = t.point(0, 2);
    const int p3 = t.point(-2, 0);
    const int p4 = t.point(0, -2);

    auto d = t.segmentDialog(c, p1);
    for (const char* bias : {"1", "-1", "b"}) {
        d->LabeledEdit2->setText(QString::fromLatin1(bias));
        d->Button1->click();
        EXPECT_TRUE(d->isVisible()) << bias;
    }
    EXPECT_TRUE(t.ui.messages.isEmpty());
    d->LabeledEdit2->setText(QStringLiteral("0.999"));
    d->LabeledEdit3->setText(QStringLiteral("0"));
    d->Button1->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(t.ui.messages,
              QStringList{QStringLiteral("The value of division must be a whole number of at least 1.")});
    t.ui.messages.clear();
    // A number that is not finite is named, and the dialog stays open.
    for (const auto& [edit, typed, named] :
         {std::tuple{d->LabeledEdit2, "inf", "bias"}, std::tuple{d->LabeledEdit1, "1e400", "radius"}}) {
        const QString kept = edit->text();
        edit->setText(QString::fromLatin1(typed));
        d->Button1->click();
        EXPECT_TRUE(d->isVisible()) << typed;
        EXPECT_EQ(t.ui.messages,
                  QStringList{QStringLiteral("The value of %1 is not a finite number.").arg(named)});
        t.ui.messages.clear();
        edit->setText(kept);
    }
    // A typed division count offers "standard"; ticked, it sets the pitch.
    EXPECT_TRUE(d->CheckBox1->isVisibleTo(d.get()));
    d->LabeledEdit3->setText(QStringLiteral("4"));
    d->CheckBox1->setChecked(true);
    d->Button1->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_DOUBLE_EQ(t.doc.divisionPitch, 2.2 / 4);
    EXPECT_EQ(t.f.segments[0].bias, 0.999);

    // The proposal follows the pitch; a radius typed in proposes from the arc length.
    auto e = t.segmentDialog(c, p2);
    EXPECT_EQ(e->LabeledEdit3->text(), QStringLiteral("4"));
    EXPECT_FALSE(e->CheckBox1->isVisibleTo(e.get()));
    e->LabeledEdit1->setText(QStringLiteral("1"));
    EXPECT_EQ(e->LabeledEdit3->text(), QString::number(int(3.14159265358979 / 0.55 + 0.5)));
    EXPECT_FALSE(e->CheckBox1->isVisibleTo(e.get()));
    e->LabeledEdit1->setText(QStringLiteral("0"));
    e->Button1->click();

    // The third outline segment at a point is refused; an inner border is not.
    EXPECT_TRUE(t.segment(c, p3, 1) == false);
    EXPECT_EQ(t.ui.messages, QStringList{QStringLiteral("Invalid Outline!")});
    EXPECT_TRUE(t.segment(c, p4, 0));
    EXPECT_EQ(t.f.segments.size(), 3u);
}

// Fault guarded: the segment dialog took any division up to 2147483647. Above the limit it
// names it and stays open; nothing is added.
TEST(SegmentDialog, DivisionAboveTheLimitIsRefusedByName)
{
    Dialogs t;
    const int a = t.point(0, 0);
    const int b = t.point(1, 0);
    auto d = t.segmentDialog(a, b);
    for (const char* typed : {"100001", "2147483647"}) {
        d->LabeledEdit3->setText(QString::fromLatin1(typed));
        d->Button1->click();
        EXPECT_TRUE(d->isVisible()) << typed;
    }
    EXPECT_EQ(t.ui.messages,
              QStringList(2, QStringLiteral("The value of division may be at most 100000.")));
    EXPECT_TRUE(t.f.segments.empty());
    d->LabeledEdit3->setText(QStringLiteral("100000"));
    d->Button1->click();
    EXPECT_FALSE(d->isVisible());
    ASSERT_EQ(t.f.segments.size(), 1u);
    EXPECT_EQ(t.f.segments[0].division, 100000);
}

// Fault guarded: a division count the dialog cannot take (2.7) was refused without a word, and
// only after the dialog had asked whether to drop the mesh. It is named before anything is
// asked, and nothing changes.
TEST(SegmentDialog, UnusableDivisionIsNamedBeforeTheRemakeQuestion)
{
    Dialogs t;
    const int a = t.point(0, 0);
    const int b = t.point(1, 0);
    t.f.meshState = 2;
    auto d = t.segmentDialog(a, b);
    const QString notWhole = QStringLiteral("The value of division must be a whole number of at least 1.");
    const QString above = QStringLiteral("The value of division may be at most 100000.");
    const std::pair<const char*, QString> cases[] = {
        {"2.7", notWhole}, {"1e3", notWhole}, {"1e999", notWhole}, {"0", notWhole},
        {"-4", notWhole},  {"abc", notWhole}, {"", notWhole},      {"100001", above},
        {"99999999999999999999", above},
    };
    for (const auto& [typed, message] : cases) {
        d->LabeledEdit3->setText(QString::fromLatin1(typed));
        d->Button1->click();
        EXPECT_TRUE(d->isVisible()) << typed;
        EXPECT_EQ(t.ui.messages, QStringList{message}) << typed;
        t.ui.messages.clear();
    }
    EXPECT_TRUE(t.ui.questions.isEmpty());
    EXPECT_TRUE(t.f.segments.empty());
    EXPECT_EQ(t.f.meshState, 2);
    // A usable count asks, and Yes takes the segment.
    t.ui.answers = {QMessageBox::Yes};
    d->LabeledEdit3->setText(QStringLiteral(" 7 "));
    d->Button1->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(t.ui.questions.size(), 1);
    ASSERT_EQ(t.f.segments.size(), 1u);
    EXPECT_EQ(t.f.segments[0].division, 7);
}

// Fault guarded: Copy with a repeat of 2147483647 checked copy after copy against the growing
// figure for hours. The dialog refuses it with the bound and stays open; nothing changes.
TEST(MoveCopyDialog, ARepeatBeyondWhatACopyMakesIsRefused)
{
    Dialogs t;
    const int a = t.point(0, 0);
    const int b = t.point(1, 0);
    t.segment(a, b);
    t.editor.selectAll();
    t.editor.rebuildSelection();
    t.f.meshState = 2;
    TMoveCopy d(t.editor, nullptr);
    d.setWindowTitle(QStringLiteral("Copy"));
    d.show();
    d.LabeledEdit[2]->setText(QStringLiteral("1"));
    for (const auto& [radio, repeat] : {std::pair{d.RadioButton1, 3}, std::pair{d.RadioButton3, 11}}) {
        radio->click();
        d.LabeledEdit[repeat]->setText(QStringLiteral("2147483647"));
        d.Button1->click();
        EXPECT_TRUE(d.isVisible());
    }
    EXPECT_EQ(t.ui.messages,
              QStringList(2, QStringLiteral("Invalid Value: a Copy makes at most 20000 points and "
                                            "segments, so the repeat may be at most 6666 for this "
                                            "selection.")));
    EXPECT_TRUE(t.ui.questions.isEmpty());
    EXPECT_EQ(t.f.points.size(), 2u);
    EXPECT_EQ(t.f.segments.size(), 1u);
    EXPECT_EQ(t.f.meshState, 2);
    // Within the bound the copy is made.
    t.ui.answers = {QMessageBox::Yes};
    d.RadioButton1->click();
    d.LabeledEdit[3]->setText(QStringLiteral("6666"));
    d.Button1->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(t.f.segments.size(), 6667u);
}

TEST(MoveCopyDialog, InvalidValuesLayoutAndMirrorInXAlone)
{
    {
        Dialogs t;
        t.point(1, 1);
        TMoveCopy d(t.editor, nullptr);
        d.setWindowTitle(QStringLiteral("Copy"));
        d.show();
        EXPECT_TRUE(d.RadioButton3->isVisibleTo(&d));
        EXPECT_TRUE(d.LabeledEdit[3]->isVisibleTo(&d));
        d.LabeledEdit[3]->setText(QStringLiteral("0"));
        d.Button1->click();
        // A mirror line of no length, as the card opens in two dimensions.
        d.RadioButton2->click();
        d.Button1->click();
        EXPECT_EQ(t.ui.messages, (QStringList{QStringLiteral("Invalid Value"), QStringLiteral("Invalid Value")}));
        EXPECT_TRUE(d.isVisible());
        // A number that is not finite is named by its field's caption.
        t.ui.messages.clear();
        d.RadioButton3->click();
        d.LabeledEdit[10]->setText(QStringLiteral("nan"));
        d.Button1->click();
        d.RadioButton1->click();
        d.LabeledEdit[3]->setText(QStringLiteral("1"));
        d.LabeledEdit[2]->setText(QStringLiteral("-1e999"));
        d.Button1->click();
        EXPECT_EQ(t.ui.messages,
                  (QStringList{QStringLiteral("The value of angle (degree) is not a finite number."),
                               QStringLiteral("The value of delta y is not a finite number.")}));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(t.f.points.size(), 1u);
    }
    {
        Dialogs t(1, 0);
        const int p = t.point(3, 0);
        t.point(5, 0);
        const auto d = t.moveOf(p);
        EXPECT_FALSE(d->RadioButton3->isVisibleTo(d.get()));
        EXPECT_FALSE(d->LabeledEdit[3]->isVisibleTo(d.get()));
        EXPECT_FALSE(d->LabeledEdit[2]->isEnabled());
        EXPECT_FALSE(d->LabeledEdit[6]->isEnabled());
        d->RadioButton2->click();
        d->LabeledEdit[4]->setText(QStringLiteral("2"));
        EXPECT_EQ(d->LabeledEdit[6]->text(), QStringLiteral("2"));
        d->Button1->click();
        EXPECT_EQ(d->result(), QDialog::Accepted);
        EXPECT_EQ(t.f.points[p].x, 1.0);
        EXPECT_EQ(t.f.points[p].y, 0.0);
    }
}

// The manual says which way a positive angle turns: clockwise as the figure is drawn. A point
// right of the centre, turned by 90 degrees through the dialog, comes to lie below it on the
// screen, and by -90 degrees above it.
TEST(MoveCopyDialog, APositiveAngleTurnsClockwiseOnTheScreen)
{
    for (const auto& [angle, below] : {std::pair{"90", true}, std::pair{"-90", false}}) {
        SCOPED_TRACE(angle);
        Dialogs t;
        const int centre = t.point(0, 0);
        const int p = t.point(1, 0);
        t.point(-2, -2);
        t.point(2, 2);
        const auto d = t.moveOf(p);
        d->RadioButton3->click();
        d->LabeledEdit[8]->setText(QStringLiteral("0"));
        d->LabeledEdit[9]->setText(QStringLiteral("0"));
        d->LabeledEdit[10]->setText(QString::fromLatin1(angle));
        d->Button1->click();
        EXPECT_EQ(d->result(), QDialog::Accepted);
        EXPECT_EQ(t.f.points[p].x, 0.0);
        EXPECT_EQ(t.f.points[p].y, below ? -1.0 : 1.0);
        const RCoord& v = t.editor.view;
        EXPECT_EQ(v.pixelX(t.f.points[p].x), v.pixelX(t.f.points[centre].x));
        EXPECT_EQ(v.pixelY(t.f.points[p].y) > v.pixelY(t.f.points[centre].y), below);
    }
}

// The pixel colour at a world position of a figure drawn into an image.
struct Drawn {
    QImage image{500, 400, QImage::Format_RGB32};
    QColor at(const RCoord& v, double x, double y) const
    {
        return image.pixelColor(int(v.pixelX(x)), int(v.pixelY(y)));
    }
};

TEST(FigureDrawing, ArcsBulgeToTheirSideAndSelectedSegmentsShowDivisions)
{
    Dialogs t;
    const int a = t.point(0, 0);
    const int b = t.point(2, 0);
    const int c = t.point(0, 3);
    const int d = t.point(2, 3);
    t.point(3, -2);  // keeps the space below the arc in view
    RSegment arc;
    arc.startPoint = a;
    arc.endPoint = b;
    arc.radius = 1.0;  // bulges left of (0,0) -> (2,0): upwards
    arc.division = 1;
    RTriangleMesh::segmentHandle(0, 0, 2, 0, 1.0, arc.handleX, arc.handleY);
    t.f.segments.push_back(arc);
    RSegment line;
    line.startPoint = c;
    line.endPoint = d;
    line.division = 4;
    line.type = 1;
    line.selected = true;
    line.handleX = 1;
    line.handleY = 3;
    t.f.segments.push_back(line);
    t.editor.updateScaleData();

    Drawn img;
    img.image.fill(Qt::white);
    {
        QPainter p(&img.image);
        RFigurePainter(p, t.editor.view, t.f).drawDomain(false);
    }
    // The apex of the arc is drawn, its mirror image below the chord is not.
    EXPECT_NE(img.at(t.editor.view, 1, 1), QColor(Qt::white));
    EXPECT_EQ(img.at(t.editor.view, 1, -1), QColor(Qt::white));
    // The selected straight segment is red with black division dots at its quarters.
    EXPECT_EQ(img.at(t.editor.view, 0.25, 3), QColor(255, 0, 0));
    for (double x : {0.5, 1.5})
        EXPECT_EQ(img.at(t.editor.view, x, 3), QColor(Qt::black)) << x;
}

TEST(EditorWindow, OpeningAgainStartsWithoutUndo)
{
    Dialogs t;
    t.point(0, 0);
    t.point(1, 0);
    {
        TForm4 form(t.doc, nullptr);
        form.Edit1Click();
        EXPECT_FALSE(form.Undo1->isEnabled());
        EXPECT_FALSE(form.Redo1->isEnabled());
        // The shortcut finds nothing to undo either.
        form.Undo1->setEnabled(true);
        form.Undo1->trigger();
        EXPECT_EQ(t.f.points.size(), 2u);
    }
}

} // namespace
