/*
 * Shows an RTextLines text read-only in a scroll area, laying out with QTextLayout only the lines
 * that are painted or hit-tested. The vertical scroll value is the index of the first visible
 * line. The horizontal range starts from an estimate of the longest line times the width of '0'
 * and widens as painted lines measure wider (m_widest). A selection is an anchor and a cursor
 * Position, each a line and a UTF-16 column, set by the mouse and by find. Keys only scroll, and
 * the edit menu and the keyboard shortcuts reach the same copy, select and find methods.
 */
#include "results/RTextLinesView.h"

#include "widgets/RFindDialogs.h"
#include "widgets/RKeyCombination.h"
#include "widgets/RScriptFont.h"
#include "widgets/RTextMatcher.h"
#include "widgets/RUserInterface.h"
#include "widgets/RWaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace {

// Blank space around the text, as an editor control leaves it.
constexpr int Margin = 4;

// An int, so that a modifier ORed with a key can serve as a case label. The keys listed here must
// be the ones handleShortcut handles: event() claims them at ShortcutOverride, so they arrive as
// key presses instead of triggering other shortcuts with the same keys.
constexpr int CTRL = Qt::ControlModifier;
bool isOwnKey(int combined)
{
    switch (combined) {
    case CTRL | Qt::Key_A:
    case CTRL | Qt::Key_C:
    case CTRL | Qt::Key_Insert:
    case CTRL | Qt::Key_F:
    case CTRL | Qt::Key_G:
    case CTRL | Qt::Key_R:
        return true;
    default:
        return false;
    }
}

// What a double-click takes as one word: letters, digits and the underscore.
bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

} // namespace

RTextLinesView::RTextLinesView(QWidget* parent, const QString& fontName, int fontSize)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    setFont(scriptFont(defaultScriptFontName(), 10));
    // A given name or size replaces the default; a part left empty or non-positive falls back to
    // the default name or to size 10.
    if (!fontName.isEmpty() || fontSize > 0)
        setFont(scriptFont(fontName.isEmpty() ? defaultScriptFontName() : fontName,
            fontSize > 0 ? fontSize : 10));

    // The edit menu of a read-only editor: what changes the text is not offered.
    m_popup = new QMenu(this);
    // Copy, select all and find stay visible; items that would change the text are hidden just
    // below.
    fillEditMenu(m_popup, m_popupItems, Qt::WidgetShortcut);
    for (int i : {SMenuItem::Undo, SMenuItem::Redo, SMenuItem::Cut, SMenuItem::Paste,
             SMenuItem::Replace, SMenuItem::ReplaceSame})
        m_popupItems[i]->setVisible(false);
    // Refreshed each time the menu opens, because the selection and m_regexMode change without the
    // menu seeing it.
    connect(m_popup, &QMenu::aboutToShow, this, [this] {
        m_popupItems[SMenuItem::Copy]->setEnabled(hasSelection());
        m_popupItems[SMenuItem::RegEx]->setChecked(m_regexMode);
    });
    connect(m_popupItems[SMenuItem::Copy], &QAction::triggered, this, [this] { copy(); });
    connect(m_popupItems[SMenuItem::SelectAll], &QAction::triggered, this, [this] { selectAll(); });
    connect(m_popupItems[SMenuItem::RegEx], &QAction::triggered, this,
        [this] { m_regexMode = !m_regexMode; });
    connect(m_popupItems[SMenuItem::Find], &QAction::triggered, this, [this] { showFindDialog(); });
    connect(m_popupItems[SMenuItem::FindSame], &QAction::triggered, this, [this] { findSame(); });

    m_findDialog = new RFindDialog(this);
    // The dialog hides before the search, so the found text is not covered. The regex mode comes
    // from the view, not from the dialog.
    connect(m_findDialog, &RFindDialog::findNext, this, [this] {
        m_findDialog->hide();
        findNext(m_findDialog->findText(), m_findDialog->matchCase(), m_findDialog->wholeWord());
    });

    const QFontMetrics metrics(font());
    // Kept at least 1 because both are divisors, in visibleLineCount and positionAt, and are used
    // as scroll steps.
    m_lineHeight = std::max(1, metrics.lineSpacing());
    m_charWidth = std::max(1, metrics.horizontalAdvance(u'0'));
    updateScrollBars();
}

RTextLinesView::~RTextLinesView() = default;

void RTextLinesView::setLines(RTextLines lines)
{
    // Positions and the measured width refer to the old text, so both are reset. The scroll bars
    // are updated before their values are set to 0 so the new range applies.
    m_lines = std::move(lines);
    m_anchor = m_cursor = Position();
    m_widest = 0;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

std::int64_t RTextLinesView::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

int RTextLinesView::visibleLineCount() const
{
    return std::max(1, (viewport()->height() - Margin) / m_lineHeight);
}

void RTextLinesView::scrollToLine(std::int64_t line)
{
    // The scroll bar holds an int, so the line is clamped into 0..INT_MAX.
    verticalScrollBar()->setValue(int(std::clamp<std::int64_t>(line, 0, INT_MAX)));
}

void RTextLinesView::updateScrollBars()
{
    const int rows = visibleLineCount();
    QScrollBar* v = verticalScrollBar();
    // The maximum lets the last line sit at the bottom row: 100 lines in 20 rows give 0..80, and
    // fewer lines than rows give 0..0.
    v->setRange(0, int(std::clamp<std::int64_t>(lineCount() - rows, 0, INT_MAX)));
    v->setPageStep(rows);
    v->setSingleStep(1);
    // The estimate is exact only where every character is as wide as '0'. m_widest carries the
    // widths actually measured in paintEvent and ensureVisible, and the larger of the two sets the
    // range.
    const std::int64_t textWidth = std::max<std::int64_t>(
        std::int64_t(m_lines.longestLine()) * m_charWidth, m_widest);
    const std::int64_t width = textWidth + 2 * Margin;
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, int(std::clamp<std::int64_t>(width - viewport()->width(), 0, INT_MAX)));
    h->setPageStep(std::max(1, viewport()->width()));
    h->setSingleStep(std::max(1, 2 * m_charWidth));
}

// One unwrapped line at the origin. Caching is off because each layout is dropped right after one
// paint or hit test.
void RTextLinesView::layoutLine(QTextLayout& layout, const QString& text) const
{
    layout.setText(text);
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setPosition(QPointF(0, 0));
    layout.endLayout();
}

void RTextLinesView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const std::int64_t first = firstVisibleLine();
    // Two extra rows cover a row cut off at the bottom and the top margin's offset; painting stops
    // early at the last line.
    const int rows = viewport()->height() / m_lineHeight + 2;
    // The text moves left by the horizontal scroll value, which is in pixels.
    const int x0 = Margin - horizontalScrollBar()->value();
    const Position from = selectionStart();
    const Position to = selectionEnd();
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    int widest = m_widest;
    for (int r = 0; r < rows; ++r) {
        const std::int64_t line = first + r;
        if (line >= lineCount())
            break;
        const QString text = lineText(line);
        QTextLayout layout;
        layoutLine(layout, text);
        QList<QTextLayout::FormatRange> ranges;
        const int y = Margin + r * m_lineHeight;
        // Only a line inside the selection gets a highlighted range. The first and last lines are
        // cut at the selection's columns, and the end is clamped to the line's length.
        if (hasSelection() && line >= from.line && line <= to.line) {
            const int begin = line == from.line ? from.column : 0;
            const int end = line == to.line ? int(std::min<qsizetype>(to.column, text.size()))
                                            : int(text.size());
            if (end > begin)
                ranges.append({begin, end - begin, selected});
            // A selected line break shows as a little selected room after the line.
            if (line < to.line)
                painter.fillRect(QRectF(x0 + layout.maximumWidth(), y, m_charWidth, m_lineHeight),
                    palette().brush(QPalette::Highlight));
        }
        layout.draw(&painter, QPointF(x0, y), ranges);
        // The widest line seen only grows. The scroll range is widened at the end of the paint and
        // never shrinks until setLines or a font change.
        widest = std::max(widest, int(std::ceil(layout.maximumWidth())));
    }
    if (widest > m_widest) {
        m_widest = widest;
        updateScrollBars();
    }
}

void RTextLinesView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    updateScrollBars();
}

RTextLinesView::Position RTextLinesView::positionAt(const QPoint& point) const
{
    // floor, not truncation, so a point in the top margin gives row -1, which the clamp then turns
    // into the first visible line rather than the one below it.
    const int row = int(std::floor(double(point.y() - Margin) / m_lineHeight));
    Position p;
    p.line = std::clamp<std::int64_t>(firstVisibleLine() + row, 0, lineCount() - 1);
    const QString text = lineText(p.line);
    QTextLayout layout;
    layoutLine(layout, text);
    const QTextLine line = layout.lineAt(0);
    const int x = point.x() - Margin + horizontalScrollBar()->value();
    // xToCursor gives the cursor position nearest to x, which is clamped to the line's length.
    p.column = line.isValid() ? std::clamp(line.xToCursor(x), 0, int(text.size())) : 0;
    return p;
}

void RTextLinesView::ensureVisible(Position p)
{
    // Scrolls only as far as needed: a line above the view becomes the top row, and a line below
    // it becomes the bottom row.
    const std::int64_t first = firstVisibleLine();
    const int rows = visibleLineCount();
    if (p.line < first)
        scrollToLine(p.line);
    else if (p.line >= first + rows)
        scrollToLine(p.line - rows + 1);
    QTextLayout layout;
    const QString text = lineText(p.line);
    layoutLine(layout, text);
    const QTextLine line = layout.lineAt(0);
    if (!line.isValid())
        return;
    // x is measured from the start of the text, in the same pixels as the horizontal scroll value.
    // A column beyond the line is taken as the line's end.
    const int x = int(line.cursorToX(std::min<qsizetype>(p.column, text.size())));
    QScrollBar* h = horizontalScrollBar();
    const int width = std::max(1, viewport()->width() - 2 * Margin);
    // Widens the scroll range first, so that setValue below can reach x.
    if (x > m_widest) {
        m_widest = x;
        updateScrollBars();
    }
    if (x < h->value())
        h->setValue(x);
    else if (x > h->value() + width)
        h->setValue(x - width);
}

QString RTextLinesView::selectedText() const
{
    const Position from = selectionStart();
    const Position to = selectionEnd();
    QString text;
    // Lines are joined by a single '\n' and no line break follows the last line. The end column is
    // clamped, because a stored Position may lie past a line's end.
    for (std::int64_t line = from.line; line <= to.line && line < lineCount(); ++line) {
        const QString whole = lineText(line);
        const qsizetype begin = line == from.line ? from.column : 0;
        const qsizetype end = line == to.line ? std::min<qsizetype>(to.column, whole.size())
                                              : whole.size();
        if (line > from.line)
            text += u'\n';
        if (end > begin)
            text += QStringView(whole).mid(begin, end - begin);
    }
    return text;
}

void RTextLinesView::setSelection(Position anchor, Position cursor)
{
    // Both ends are clamped into the text, the line first and then the column to that line's
    // length, so the painting and copying code can index lines directly.
    auto clamp = [this](Position p) {
        p.line = std::clamp<std::int64_t>(p.line, 0, lineCount() - 1);
        p.column = std::clamp(p.column, 0, int(lineText(p.line).size()));
        return p;
    };
    m_anchor = clamp(anchor);
    m_cursor = clamp(cursor);
    viewport()->update();
}

void RTextLinesView::selectAll()
{
    const std::int64_t last = lineCount() - 1;
    // From the start of the first line to the end of the last one.
    setSelection(Position{0, 0}, Position{last, int(lineText(last).size())});
}

void RTextLinesView::copy() const
{
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

bool RTextLinesView::findNext(const QString& findText, bool matchCase, bool wholeWord)
{
    // An invalid expression is reported at once, and nothing is searched.
    RTextMatcher matcher(findText, matchCase, wholeWord, m_regexMode);
    if (!matcher.isValid()) {
        showMessage(this, QStringLiteral("Error in regular expression."));
        return false;
    }
    // Optional, so the wait cursor can be released before any message box appears.
    std::optional<RWaitCursor> busy(std::in_place);
    // The search begins at the selection's end, so repeating it moves past the current match. It
    // runs forward to the last line and does not wrap to the top.
    const Position from = selectionEnd();
    for (std::int64_t line = from.line; line < lineCount(); ++line) {
        const QString text = lineText(line);
        int position = 0;
        int length = 0;
        const int start = line == from.line ? from.column : 0;
        const RTextMatcher::Result found = matcher.next(text, start, position, length);
        if (found == RTextMatcher::Error) {
            busy.reset();
            showMessage(this, QStringLiteral("Error in regular expression."));
            return false;
        }
        if (found == RTextMatcher::Match) {
            setSelection(Position{line, position}, Position{line, position + length});
            // The anchor is scrolled into view first and then the cursor, so a match wider than
            // the view ends with its end in view.
            ensureVisible(m_anchor);
            ensureVisible(m_cursor);
            setFocus();
            return true;
        }
    }
    busy.reset();
    showMessage(this, QStringLiteral("No match strings"));
    setFocus();
    return false;
}

void RTextLinesView::findSame()
{
    // With no text to repeat, the dialog is opened instead of searching.
    if (m_findDialog->findText().isEmpty()) {
        showFindDialog();
        return;
    }
    findNext(m_findDialog->findText(), m_findDialog->matchCase(), m_findDialog->wholeWord());
}

void RTextLinesView::showFindDialog()
{
    m_findDialog->show();
    m_findDialog->raise();
    m_findDialog->activateWindow();
}

void RTextLinesView::showPopup(const QPoint& globalPos)
{
    m_popup->popup(globalPos);
}

bool RTextLinesView::handleShortcut(QKeyEvent* e)
{
    // The same keys as isOwnKey; handled both here and for the view's own key presses.
    switch (keyWithModifiers(e)) {
    case CTRL | Qt::Key_A: selectAll(); return true;
    case CTRL | Qt::Key_C:
    case CTRL | Qt::Key_Insert: copy(); return true;
    case CTRL | Qt::Key_F: showFindDialog(); return true;
    case CTRL | Qt::Key_G: findSame(); return true;
    case CTRL | Qt::Key_R: m_regexMode = !m_regexMode; return true;
    default: return false;
    }
}

bool RTextLinesView::event(QEvent* e)
{
    // Accepting the override makes these keys arrive at keyPressEvent, where handleShortcut runs
    // them.
    if (e->type() == QEvent::ShortcutOverride
        && isOwnKey(keyWithModifiers(static_cast<QKeyEvent*>(e)))) {
        e->accept();
        return true;
    }
    // The metrics and the measured widths belong to the old font, so m_widest is reset before the
    // scroll bars are updated. The event is still passed to the base class.
    if (e->type() == QEvent::FontChange) {
        const QFontMetrics metrics(font());
        m_lineHeight = std::max(1, metrics.lineSpacing());
        m_charWidth = std::max(1, metrics.horizontalAdvance(u'0'));
        m_widest = 0;
        updateScrollBars();
    }
    return QAbstractScrollArea::event(e);
}

void RTextLinesView::keyPressEvent(QKeyEvent* e)
{
    if (handleShortcut(e)) {
        e->accept();
        return;
    }
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    // Keys move only the view, never the selection. Home goes to both minima, End only to the last
    // page vertically.
    switch (e->key()) {
    case Qt::Key_Up: v->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: v->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: v->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: v->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Space:
        v->triggerAction(shift ? QAbstractSlider::SliderPageStepSub
                               : QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Left: h->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: h->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_Home:
        v->triggerAction(QAbstractSlider::SliderToMinimum);
        h->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_End: v->triggerAction(QAbstractSlider::SliderToMaximum); break;
    default:
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    e->accept();
}

void RTextLinesView::mousePressEvent(QMouseEvent* e)
{
    // Ctrl with the left button opens the edit menu, as the right button does through
    // contextMenuEvent.
    if (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ControlModifier)) {
        showPopup(e->globalPosition().toPoint());
        e->accept();
        return;
    }
    // Other buttons are accepted but neither move nor start a selection.
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    const Position p = positionAt(e->position().toPoint());
    // Shift keeps the anchor, so a shift-click extends the selection to the clicked point.
    if (!(e->modifiers() & Qt::ShiftModifier))
        m_anchor = p;
    m_cursor = p;
    m_selecting = true;
    viewport()->update();
    e->accept();
}

void RTextLinesView::mouseMoveEvent(QMouseEvent* e)
{
    // Only a drag begun by a left press in this view changes the selection.
    if (!m_selecting || !(e->buttons() & Qt::LeftButton))
        return;
    m_cursor = positionAt(e->position().toPoint());
    // Dragging past an edge scrolls, but only while the mouse moves.
    ensureVisible(m_cursor);
    viewport()->update();
    e->accept();
}

void RTextLinesView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_selecting = false;
    QClipboard* clipboard = QApplication::clipboard();
    // Where the platform has a selection clipboard, the finished selection is placed there as well
    // as being kept in the view.
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
    e->accept();
}

void RTextLinesView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const Position p = positionAt(e->position().toPoint());
    const QString text = lineText(p.line);
    int begin = p.column;
    int end = p.column;
    // On a word character, the selection grows both ways over the whole word. On another character
    // only that one character is selected, and at a line's end nothing is.
    if (end < text.size() && isWordCharacter(text[end])) {
        while (begin > 0 && isWordCharacter(text[begin - 1]))
            --begin;
        while (end < text.size() && isWordCharacter(text[end]))
            ++end;
    } else if (end < text.size()) {
        ++end;
    }
    setSelection(Position{p.line, begin}, Position{p.line, end});
    m_selecting = false;
    e->accept();
}

void RTextLinesView::contextMenuEvent(QContextMenuEvent* e)
{
    showPopup(e->globalPos());
    e->accept();
}
