/*
 * Drives RTextLinesView through real Qt key and mouse events and checks the results: scrolling a
 * long text, mouse selection and copying, the popup menu, and find. The fixture shows a 400×300
 * view before each test and keeps a scripted user interface that records the message boxes the
 * view raises. Mouse tests get their pixel positions from at(), which works them out from the
 * view's font metrics, a four-pixel inset and the scroll state.
 */
#include "results/RTextLines.h"
#include "results/RTextLinesView.h"
#include "widgets/RFindDialogs.h"
#include "tests/widgets/ScriptedUserInterface.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

RTextLines numbered(int count, const QString& pattern = QStringLiteral("line %1"))
{
    RTextLines lines;
    for (int i = 0; i < count; ++i)
        lines.append(pattern.arg(i));
    return lines;
}

class TextLinesView : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(400, 300);
        view.show();
        // Processing events lets the show and resize take effect before a test reads
        // visibleLineCount or firstVisibleLine.
        QApplication::processEvents();
    }
    // The middle of the character at `column` of a line in sight.
    QPoint at(std::int64_t line, int column)
    {
        const QFontMetricsF metrics(view.font());
        const QString text = view.lineText(line);
        // The added 1 puts the point just past the left edge of the character, and subtracting the
        // scroll value keeps it right when the view is scrolled sideways.
        const double x = 4 + metrics.horizontalAdvance(text.left(column)) + 1
            - view.horizontalScrollBar()->value();
        const int y = 4 + int((line - view.firstVisibleLine()) * metrics.lineSpacing())
            + int(metrics.lineSpacing() / 2);
        return QPoint(int(x), y);
    }

    // Because ui is declared before view, it is built first and destroyed last, so it outlives the
    // view.
    ScriptedUserInterface ui;
    RTextLinesView view{nullptr, QStringLiteral("Monospace"), 10};
};

// A long text shows at once; the keys scroll through it to the last line.
TEST_F(TextLinesView, KeysScrollThroughTheLinesToTheLast)
{
    view.setLines(numbered(100000));
    EXPECT_EQ(view.lineCount(), 100000);
    EXPECT_EQ(view.firstVisibleLine(), 0);
    const int rows = view.visibleLineCount();
    // More than two rows are needed so that page steps can be told apart from single-line steps.
    ASSERT_GT(rows, 2);
    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        // Each step's key applies to where the previous one left off: Down gives 1, PageDown gives
        // 1+rows, Up gives rows, End gives 100000-rows with the last line at the bottom, PageUp
        // gives 100000-2*rows, and Home gives 0.
        std::int64_t first;
    } steps[] = {
        {Qt::Key_Down, Qt::NoModifier, 1},
        {Qt::Key_PageDown, Qt::NoModifier, 1 + rows},
        {Qt::Key_Up, Qt::NoModifier, rows},
        {Qt::Key_End, Qt::NoModifier, 100000 - rows},
        {Qt::Key_PageUp, Qt::NoModifier, 100000 - 2 * rows},
        {Qt::Key_Home, Qt::NoModifier, 0},
    };
    for (const Step& s : steps) {
        QTest::keyClick(&view, Qt::Key(s.key), s.modifiers);
        EXPECT_EQ(view.firstVisibleLine(), s.first) << s.key;
    }
    view.scrollToLine(99999);
    QApplication::processEvents();
    // Scrolling to the last line leaves a full page showing, not the last line alone at the top.
    EXPECT_EQ(view.firstVisibleLine(), 100000 - rows);
    // An empty text is one empty line.
    view.setLines(RTextLines());
    EXPECT_EQ(view.lineCount(), 1);
    EXPECT_EQ(view.lineText(0), QString());
}

TEST_F(TextLinesView, SelectsWithTheMouseAndCopies)
{
    view.setLines(numbered(100, QStringLiteral("alpha_%1 beta gamma")));
    QApplication::clipboard()->clear();
    // A drag over lines 1 to 3.
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, at(1, 2));
    // The move is built by hand so that it carries the held left button that a drag needs.
    QMouseEvent move(QEvent::MouseMove, at(3, 4), view.viewport()->mapToGlobal(at(3, 4)),
        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, at(3, 4));
    EXPECT_EQ(view.selectedText(),
        QStringLiteral("pha_1 beta gamma\nalpha_2 beta gamma\nalph"));
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), view.selectedText());

    // Shift extends from the same anchor; a double click takes a word.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, at(2, 8));
    // The anchor stays at (1,2), and the selection now ends after the first eight characters of
    // "alpha_2 ".
    EXPECT_EQ(view.selectedText(), QStringLiteral("pha_1 beta gamma\nalpha_2 "));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at(5, 2));
    // The word includes the underscore and ends at the space.
    EXPECT_EQ(view.selectedText(), QStringLiteral("alpha_5"));

    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    const QString all = view.selectedText();
    EXPECT_TRUE(all.startsWith(QStringLiteral("alpha_0 beta gamma\nalpha_1")));
    EXPECT_TRUE(all.endsWith(QStringLiteral("\nalpha_99 beta gamma")));
    // All 100 lines are joined by 99 newlines, with none after the last line.
    EXPECT_EQ(all.count(u'\n'), 99);

    // The popup offers what a read-only text allows.
    QMenu* popup = view.popupMenu();
    // Emitting aboutToShow by hand makes the view update its items without opening the menu.
    emit popup->aboutToShow();
    const SMenuItem& items = view.popupItems();
    for (int i : {SMenuItem::Undo, SMenuItem::Redo, SMenuItem::Cut, SMenuItem::Paste,
             SMenuItem::Replace, SMenuItem::ReplaceSame})
        EXPECT_FALSE(items[i]->isVisible()) << i;
    EXPECT_TRUE(items[SMenuItem::Copy]->isEnabled());
    // An empty selection disables Copy.
    view.setSelection({0, 0}, {0, 0});
    emit popup->aboutToShow();
    EXPECT_FALSE(items[SMenuItem::Copy]->isEnabled());
}

// Find goes forward from the selection line by line and brings the match into sight.
TEST_F(TextLinesView, FindsForwardAndSaysWhenNothingIsLeft)
{
    RTextLines lines = numbered(20000, QStringLiteral("value %1 ok"));
    lines.append(QStringLiteral("! linear solve failed: singular matrix at variable 2"));
    lines.append(QStringLiteral("Job failed"));
    view.setLines(std::move(lines));
    struct Case {
        const char* what;
        QString find;
        bool matchCase, wholeWord, regex;
        QString selected; // empty: "No match strings"
        std::int64_t line;
    } cases[] = {
        {"plain, any case", "SINGULAR", false, false, false, "singular", 20000},
        {"case matters", "SINGULAR", true, false, false, "", 0},
        {"whole word", "fail", false, true, false, "", 0},
        {"regular expression", "var[a-z]+ [0-9]", false, false, true, "variable 2", 20000},
        {"after the selection", "failed", false, false, false, "failed", 20001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (QString(c.what) != "after the selection")
            view.setSelection({0, 0}, {0, 0});
        else
            view.setSelection({20000, 0}, {20000, 30});
        ui.messages.clear();
        view.setRegexMode(c.regex);
        // When nothing matches, findNext returns false and the scripted ui records "No match
        // strings".
        const bool found = view.findNext(c.find, c.matchCase, c.wholeWord);
        EXPECT_EQ(found, !c.selected.isEmpty());
        if (found) {
            EXPECT_EQ(view.selectedText(), c.selected);
            EXPECT_EQ(view.selectionStart().line, c.line);
            EXPECT_LE(view.firstVisibleLine(), c.line);
            EXPECT_GT(view.firstVisibleLine() + view.visibleLineCount(), c.line);
            EXPECT_TRUE(ui.messages.isEmpty());
        } else {
            EXPECT_EQ(ui.messages, QStringList{"No match strings"});
        }
    }
    ui.messages.clear();
    view.setRegexMode(true);
    // An unclosed parenthesis is not a valid regular expression, so this search reports an error
    // instead of a missing match.
    EXPECT_FALSE(view.findNext(QStringLiteral("(unclosed"), false, false));
    EXPECT_EQ(ui.messages, QStringList{"Error in regular expression."});

    // Ctrl+F opens the find dialog; its Find Next searches with what it holds, Ctrl+G again.
    view.setRegexMode(false);
    view.setSelection({0, 0}, {0, 0});
    QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(view.findDialog()->isVisible());
    view.findDialog()->setOptions(QStringLiteral("ok"), false, true);
    QTest::mouseClick(view.findDialog()->findNextButton(), Qt::LeftButton);
    EXPECT_FALSE(view.findDialog()->isVisible());
    // In "value 0 ok", "ok" starts at column 8.
    EXPECT_EQ(view.selectionStart(), (RTextLinesView::Position{0, 8}));
    QTest::keyClick(&view, Qt::Key_G, Qt::ControlModifier);
    // Ctrl+G repeats the dialog's search from the current selection and reaches the same column on
    // the next line.
    EXPECT_EQ(view.selectionStart(), (RTextLinesView::Position{1, 8}));
}

} // namespace
