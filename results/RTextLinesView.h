#pragma once
#include "results/RTextLines.h"
#include "widgets/SMenuItem.h"

#include <QAbstractScrollArea>
#include <cstdint>

class QMenu;
class QTextLayout;
class RFindDialog;

// The read-only view of the text viewer. It draws only the lines in sight, each laid out when
// it is drawn, from lines held compactly (RTextLines), so a text of millions of lines opens at
// once and takes little more memory than its bytes; an editor control lays out and keeps every
// line. What the viewer's reader does is all here: scrolling, selecting with the mouse, Copy,
// Select All, Find and Find Same (plain, whole word or regular expression, line by line), from
// the keyboard and from the popup menu.
class RTextLinesView : public QAbstractScrollArea {
public:
    // A place in the text: a line and a position in its UTF-16 text.
    struct Position {
        std::int64_t line = 0;
        int column = 0;
        friend bool operator==(const Position&, const Position&) = default;
        friend auto operator<=>(const Position&, const Position&) = default;
    };

    RTextLinesView(QWidget* parent, const QString& fontName, int fontSize);
    ~RTextLinesView() override;

    // Shows `lines`, scrolled to the top with nothing selected. A text without lines shows one
    // empty line.
    void setLines(RTextLines lines);
    const RTextLines& lines() const { return m_lines; }
    std::int64_t lineCount() const { return m_lines.isEmpty() ? 1 : m_lines.count(); }
    QString lineText(std::int64_t line) const { return m_lines.line(line); }

    // The first line in sight.
    std::int64_t firstVisibleLine() const;
    // Lines that fit in the view.
    int visibleLineCount() const;
    void scrollToLine(std::int64_t line);

    Position selectionStart() const { return std::min(m_anchor, m_cursor); }
    Position selectionEnd() const { return std::max(m_anchor, m_cursor); }
    bool hasSelection() const { return m_anchor != m_cursor; }
    // Selected lines joined by line feeds, as Copy puts them on the clipboard.
    QString selectedText() const;
    void setSelection(Position anchor, Position cursor);
    void selectAll();
    void copy() const;

    bool regexMode() const { return m_regexMode; }
    void setRegexMode(bool on) { m_regexMode = on; }
    // Finds the next match after the selection (from the top when nothing is selected) and
    // selects it; "No match strings" when there is none. Returns whether one was found.
    bool findNext(const QString& findText, bool matchCase, bool wholeWord);
    RFindDialog* findDialog() const { return m_findDialog; }
    QMenu* popupMenu() const { return m_popup; }
    const SMenuItem& popupItems() const { return m_popupItems; }
    void showPopup(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool event(QEvent* e) override;

private:
    void updateScrollBars();
    void layoutLine(QTextLayout& layout, const QString& text) const;
    Position positionAt(const QPoint& point) const;
    void ensureVisible(Position p);
    void findSame();
    void showFindDialog();
    bool handleShortcut(QKeyEvent* e);
    int lineHeight() const { return m_lineHeight; }

    RTextLines m_lines;
    Position m_anchor;
    Position m_cursor;
    bool m_selecting = false;
    bool m_regexMode = false;
    int m_lineHeight = 1;
    int m_charWidth = 1;
    int m_widest = 0; // widest line drawn so far, in pixels
    QMenu* m_popup = nullptr;
    SMenuItem m_popupItems;
    RFindDialog* m_findDialog = nullptr;
};
