/*
 * Implements the run monitor window. The constructor builds a fixed-height top part (Time,
 * Iteration and Error fields, the run-state label, the status line and the Stop/Close button) and
 * the collapsible Watch panel, then buildWatchList fills the variable table, sizes the window and
 * collapses the panel. On the first non-spontaneous show, FormShow takes the data file's run lock,
 * builds the engine into the shared slot and hands runBody to a TMVExec; each failure gives the
 * lock back and turns the button into Close. runThreadEnded commits the run, releases the lock and
 * shows the outcome. The window's height is always the top part's height plus the Watch group's
 * fixed height.
 */
#include "solver/ui/TForm13.h"

#include "dialogs/TForm8.h"
#include "dialogs/TForm9.h"
#include "compiler/TForm12.h"
#include "document/RMORVDocument.h"
#include "solver/RRazava.h"
#include "solver/RunEvent.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Geometry of the Watch panel: collapsed, and the frame around its list (header and buttons
// rows).
constexpr int kCollapsedPanel = 35;
constexpr int kHeaderRow = 29;
constexpr int kButtonRow = 28;
constexpr int kPanelMargin = 3;
// Rows shown before the list scrolls; the list's height is fixed to at most this many rows.
constexpr int kVisibleRows = 10;

// A display-only field: it is read-only and takes no focus, so keyboard focus never lands on it.
QLineEdit* readOnlyField(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

// Stacks the caption directly above the field, with no margins and 1 pixel between them.
QWidget* labelled(QWidget* parent, const QString& caption, QWidget* field)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto* label = new QLabel(caption, box);
    label->setBuddy(field);
    column->addWidget(label);
    column->addWidget(field);
    return box;
}

// Replaces the label's whole style sheet on each call, so the last colours set win; colours go in
// as their "#rrggbb" names.
void setLabelColours(QLabel* label, const QColor& text, const QColor& background)
{
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; }")
                             .arg(text.name(), background.name()));
}

} // namespace

// The slot is kept by reference, so whatever is stored in or reset from it here is seen by its
// owner. CustomizeWindowHint with only WindowTitleHint asks for a title bar without the default
// frame buttons.
TForm13::TForm13(QWidget* owner, RMORVDocument& doc, std::unique_ptr<RRazava>& solverObject,
                 const QString& fontName, int fontSize)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_doc(doc)
    , m_solverObject(solverObject)
    , m_fontName(fontName)
    , m_fontSize(fontSize)
{
    setObjectName(QStringLiteral("Form13"));
    setSizeGripEnabled(false);

    auto* top = new QWidget(this);
    auto* grid = new QGridLayout(top);
    grid->setContentsMargins(8, 6, 8, 4);
    LabeledEdit1 = readOnlyField(top, "LabeledEdit1");
    LabeledEdit2 = readOnlyField(top, "LabeledEdit2");
    LabeledEdit3 = readOnlyField(top, "LabeledEdit3");
    grid->addWidget(labelled(top, QStringLiteral("Time"), LabeledEdit1), 0, 0);
    grid->addWidget(labelled(top, QStringLiteral("Iteration"), LabeledEdit2), 0, 1);
    grid->addWidget(labelled(top, QStringLiteral("Error"), LabeledEdit3), 0, 2);
    Label1 = new QLabel(top);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setMinimumWidth(110);
    Label1->setAutoFillBackground(true);
    // The label starts empty, with red text on the button colour, until showExecuting or
    // showFinished sets it.
    setLabelColours(Label1, Qt::red, palette().color(QPalette::Button));
    grid->addWidget(Label1, 0, 3, Qt::AlignBottom);
    StaticText1 = new QLabel(top);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A reason after the status can be long: it does not widen the window but wraps onto
    // further lines (showStatus), and the whole line is also the label's tool tip.
    StaticText1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    StaticText1->setWordWrap(true);
    grid->addWidget(StaticText1, 1, 0, 1, 4);
    SpeedButton1 = new QPushButton(QStringLiteral("Stop"), top);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setAutoDefault(false);
    grid->addWidget(SpeedButton1, 2, 3);
    // Time, Iteration and Error share spare width 3:2:3; the label and button column does not
    // stretch.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 3);
    // The part above the Watch panel keeps the height its fields need.
    m_topHeight = top->sizeHint().height();
    top->setFixedHeight(m_topHeight);

    CategoryPanelGroup1 = new QWidget(this);
    CategoryPanelGroup1->setObjectName(QStringLiteral("CategoryPanelGroup1"));
    auto* groupColumn = new QVBoxLayout(CategoryPanelGroup1);
    groupColumn->setContentsMargins(0, 0, 0, 0);
    CategoryPanel1 = new QWidget(CategoryPanelGroup1);
    CategoryPanel1->setObjectName(QStringLiteral("CategoryPanel1"));
    // Top alignment keeps the panel at the group's top when the group is 2 pixels taller
    // (CategoryPanel1Expand).
    groupColumn->addWidget(CategoryPanel1, 0, Qt::AlignTop);
    auto* panelColumn = new QVBoxLayout(CategoryPanel1);
    panelColumn->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
    panelColumn->setSpacing(0);
    CategoryPanel1Header = new QToolButton(CategoryPanel1);
    CategoryPanel1Header->setObjectName(QStringLiteral("CategoryPanel1Header"));
    CategoryPanel1Header->setText(QStringLiteral("Watch"));
    CategoryPanel1Header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    CategoryPanel1Header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    CategoryPanel1Header->setFixedHeight(kHeaderRow);
    CategoryPanel1Header->setAutoRaise(true);
    panelColumn->addWidget(CategoryPanel1Header);
    auto* buttonsBox = new QWidget(CategoryPanel1);
    buttonsBox->setFixedHeight(kButtonRow);
    auto* buttons = new QHBoxLayout(buttonsBox);
    buttons->setContentsMargins(0, 0, 0, 2);
    // With autoDefault off, none of these buttons becomes the dialog's default, so Enter does not
    // press them.
    const auto button = [buttonsBox](const char* caption, const char* name) {
        auto* b = new QPushButton(QString::fromLatin1(caption), buttonsBox);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    SpeedButton2 = button("Input data", "SpeedButton2");
    SpeedButton3 = button("Control data", "SpeedButton3");
    SpeedButton4 = button("Compile list", "SpeedButton4");
    buttons->addWidget(SpeedButton2);
    buttons->addWidget(SpeedButton3);
    buttons->addWidget(SpeedButton4);
    buttons->addStretch(1);
    panelColumn->addWidget(buttonsBox);
    ListView1 = new QTableWidget(CategoryPanel1);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    panelColumn->addWidget(ListView1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(top);
    column->addWidget(CategoryPanelGroup1);
    // With no constraint, the layout does not size the window; the fixed sizes set in
    // buildWatchList and resizeToPanel do.
    column->setSizeConstraint(QLayout::SetNoConstraint);

    // Clicks go through the public handlers, which can also be called directly.
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton4, &QPushButton::clicked, this, [this] { SpeedButton4Click(); });
    // m_expanded starts true but buildWatchList collapses the panel, so the first click expands
    // it.
    connect(CategoryPanel1Header, &QToolButton::clicked, this, [this] {
        if (m_expanded)
            CategoryPanel1Collapse();
        else
            CategoryPanel1Expand();
    });

    // The default body runs the engine's time loop; FormShow hands whatever runBody holds at that
    // moment to TMVExec.
    runBody = [](RRazava& engine) { engine.SolveEquation(); };
    // Needs every widget created above, and leaves the panel collapsed.
    buildWatchList();
}

TForm13::~TForm13()
{
    // The window refuses to close while a run goes on; should it be destroyed all the same,
    // the run is stopped and its threads are waited for before the engine can go.
    if (m_exec) {
        if (m_solverObject)
            m_solverObject->globalData()->stopRequest.store(1);
        // WaitForMoreEvents blocks until an event arrives, so the loop idles until runThreadEnded
        // sets m_runEnded.
        while (!m_runEnded)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Empties the shared slot as well, since m_solverObject refers to it.
    m_solverObject.reset();
}

void TForm13::buildWatchList()
{
    // Precondition: the document is compiled, because compiler, control and symbols are
    // dereferenced without checks.
    const SControlData& control = *m_doc.compiler->control;
    const SSymbolTable& symbols = *m_doc.compiler->symbols;
    // Input data is enabled only when the program has inputs. SpeedButton2Click checks this again.
    SpeedButton2->setEnabled(control.inputCount > 0);

    ListView1->setColumnCount(4);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionMode(QAbstractItemView::NoSelection);
    ListView1->setFocusPolicy(Qt::NoFocus);
    ListView1->setShowGrid(true);
    ListView1->setWordWrap(false);
    ListView1->verticalHeader()->hide();
    QHeaderView* header = ListView1->horizontalHeader();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setHighlightSections(false);
    ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Rows are at least 17 pixels and always tall enough for the font.
    m_rowHeight = std::max(17, ListView1->fontMetrics().height() + 4);
    ListView1->verticalHeader()->setMinimumSectionSize(m_rowHeight);
    ListView1->verticalHeader()->setDefaultSectionSize(m_rowHeight);
    ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    // Clearing to zero rows first drops any earlier items, so a rebuild starts empty.
    ListView1->setRowCount(0);
    // Rows are the smaller of the variable count and the name count, so no name is read out of
    // range. For example, 12 variables with 10 names give 10 rows.
    const int n = std::min<int>(control.variableCount, symbols.variableNames.size());
    ListView1->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        auto* name = new QTableWidgetItem(symbols.variableNames[i]);
        ListView1->setItem(i, 0, name);
        for (int c = 1; c <= 3; ++c) {
            // "-" stands in each value column until a value is written.
            auto* value = new QTableWidgetItem(QStringLiteral("-"));
            value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            ListView1->setItem(i, c, value);
        }
    }
    m_cellAttributes = symbols.variableAttributes;

    m_watch = watchPoints(m_doc);
    // QStringList::value gives an empty string for a missing index, so fewer than three captions
    // leave blank headers.
    const QStringList captions = watchColumnCaptions(m_doc, m_watch);
    ListView1->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), captions.value(0), captions.value(1), captions.value(2)});
    // The value columns are 130 pixels, or as wide as their caption needs: a plane point's
    // "x,y" or a two-grid line's "x=...(...)" is wider than that at the usual font sizes. A
    // value ("%12.5E") fits either way.
    ListView1->setColumnWidth(0, 100);
    // Accumulates the table's width, starting with the 100-pixel Name column.
    int listWidth = 100;
    const int valueWidth =
        ListView1->fontMetrics().horizontalAdvance(QStringLiteral("-0.00000E+000")) + 12;
    for (int c = 1; c <= 3; ++c) {
        // The widest of 130, the caption's hint and the value width. For example, a caption hint
        // of 150 gives 150; otherwise at least 130, so listWidth is at least 100 + 3·130 = 490.
        const int width = std::max({130, header->sectionSizeHint(c), valueWidth});
        ListView1->setColumnWidth(c, width);
        listWidth += width;
    }
    // With a scroll bar beside the rows the list keeps its four columns whole.
    ListView1->setVerticalScrollBarPolicy(n > kVisibleRows ? Qt::ScrollBarAlwaysOn
                                                           : Qt::ScrollBarAsNeeded);
    // The header is at least 24 pixels tall.
    header->setFixedHeight(std::max(header->sizeHint().height(), 24));
    const int frame = 2 * ListView1->frameWidth();
    // With 17-pixel rows, a 24-pixel header and a 1-pixel frame: 25 variables give 10·17 + 24 + 2
    // = 196; 3 give 3·17 + 24 + 2 = 77; none gives only the header and frame.
    const int listHeight = std::min(n, kVisibleRows) * m_rowHeight + header->height() + frame;
    ListView1->setFixedHeight(listHeight);
    // The scroll bar's width is added only when the policy above keeps the bar always on.
    const int scrollWidth = n > kVisibleRows ? ListView1->verticalScrollBar()->sizeHint().width() : 0;
    ListView1->setFixedWidth(listWidth + frame + scrollWidth);
    // The expanded panel's height is the list plus the header row, the button row and two margins.
    // For example, 196 + 29 + 28 + 6 = 259.
    m_panelHeight = listHeight + kHeaderRow + kButtonRow + 2 * kPanelMargin;
    // The window is exactly as wide as the list plus the panel's side margins.
    setFixedWidth(ListView1->width() + 2 * kPanelMargin);

    // CategoryPanel1Expand later uses the m_panelHeight computed above.
    CategoryPanel1Collapse();
}

// resizeToPanel reads the group's height, so both fixed heights are set before it.
void TForm13::CategoryPanel1Expand()
{
    m_expanded = true;
    CategoryPanel1Header->setArrowType(Qt::DownArrow);
    ListView1->show();
    // The buttons row is the parent of all three Watch buttons, so showing it shows them all.
    SpeedButton2->parentWidget()->show();
    CategoryPanel1->setFixedHeight(m_panelHeight);
    CategoryPanelGroup1->setFixedHeight(m_panelHeight + 2);
    resizeToPanel();
}

void TForm13::CategoryPanel1Collapse()
{
    m_expanded = false;
    CategoryPanel1Header->setArrowType(Qt::RightArrow);
    ListView1->hide();
    SpeedButton2->parentWidget()->hide();
    // Collapsed, only the header shows: 29 + 2·3 = 35 for both the panel and the group.
    CategoryPanel1->setFixedHeight(kCollapsedPanel);
    CategoryPanelGroup1->setFixedHeight(kCollapsedPanel);
    resizeToPanel();
}

void TForm13::resizeToPanel()
{
    // For example, a top part of 90 pixels with the panel collapsed gives 35 + 90 = 125.
    setFixedHeight(CategoryPanelGroup1->height() + m_topHeight);
}

void TForm13::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormShow runs only once, and only on a show the program asked for; shows from the window
    // system, such as a restore, are skipped.
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        FormShow();
    }
}

// Used when no run starts: Close on the button makes SpeedButton1Click close the window instead of
// asking for a stop.
void TForm13::refuse(const QString& status)
{
    SpeedButton1->setText(QStringLiteral("Close"));
    showStatus(status);
}

void TForm13::showStatus(const QString& status)
{
    StaticText1->setText(status);
    StaticText1->setToolTip(status);
    QWidget* top = StaticText1->parentWidget();
    // The top layout's height at its current width includes the wrapped status. The top part only
    // grows, and never shrinks back.
    const int needed = top->layout()->totalHeightForWidth(top->width());
    if (needed > m_topHeight) {
        m_topHeight = needed;
        top->setFixedHeight(needed);
        resizeToPanel();
    }
}

void TForm13::FormShow()
{
    setWindowTitle(QStringLiteral("Execution : ")
                   + (m_doc.named ? m_doc.documentFileName : QStringLiteral("Untitled")));
    // completeBaseName drops only the last suffix. For example, "a.b.doc" becomes "a.b", then
    // "a.b.MVAT$".
    const QString dataFile = m_doc.documentFolder + QFileInfo(m_doc.documentFileName).completeBaseName()
                             + QStringLiteral(".MVAT$");
    // encodeName gives the file-system encoding of the path, which RunEvent and RRazava take as a
    // std::string.
    const std::string path = QFile::encodeName(dataFile).toStdString();

    // The run lock comes first: while another run of this data file holds it, building an
    // engine would already open that run's log and parameter file.
    m_solverObject.reset();
    m_runEvent = std::make_unique<RunEvent>(path);
    // A failed acquire means the lock is held elsewhere. The event is dropped at once, and no
    // engine is built.
    if (!m_runEvent->acquire()) {
        m_runEvent.reset();
        refuse(QStringLiteral("Already in execution ?"));
        return;
    }
    // The status line names the reason after the status where one is known.
    const auto startupText = [](int status, const std::string& reason) {
        const QString text = QStringLiteral("Error on startup [%1]").arg(status);
        return reason.empty() ? text : text + QStringLiteral(": ") + QString::fromStdString(reason);
    };
    try {
        // A throwing constructor is caught by both branches: each empties the slot, gives the lock
        // back and reports status 99, with what() as the reason when there is one.
        m_solverObject = std::make_unique<RRazava>("MORV", path);
    } catch (const std::exception& e) {
        m_solverObject.reset();
        m_runEvent.reset();
        refuse(startupText(99, e.what()));
        return;
    } catch (...) {
        m_solverObject.reset();
        m_runEvent.reset();
        refuse(startupText(99, {}));
        return;
    }
    MORVGlobalData& g = *m_solverObject->globalData();
    const int status = g.runStatus.load();
    // A nonzero status means startup failed. The lock goes back, but the engine stays in the slot
    // until FormClose or the destructor resets it.
    if (status != 0) {
        m_runEvent.reset();
        refuse(startupText(status, m_solverObject->startupReason()));
        return;
    }
    // The engine holds only a raw pointer to the event; runThreadEnded clears it before the event
    // is destroyed.
    g.runEvent = m_runEvent.get();
    g.setWatchPoints(std::vector<int>(m_watch.begin(), m_watch.end()));
    SpeedButton1->setText(QStringLiteral("Stop"));
    m_runStarted = true;
    // A non-null m_exec is what keeps done() from closing the window and makes the destructor stop
    // and wait for the run.
    m_exec = new TMVExec(this, m_solverObject.get(), runBody);
}

void TForm13::runThreadEnded()
{
    // The run's files are committed as soon as it has ended well, while the run lock is still
    // held, so that the display below tells whether they are now the document's: a commit
    // that cannot finish makes the run a failed one (status 99).
    if (m_solverObject) {
        m_solverObject->commitRun();
        // Cleared before m_runEvent.reset() below, so the engine is never left pointing at a
        // destroyed event.
        m_solverObject->globalData()->runEvent = nullptr;
    }
    // The run event closes: the lock goes back, so the data file can be run again.
    m_runEvent.reset();
    m_exec = nullptr;
    m_runEnded = true;
    SpeedButton1->setText(QStringLiteral("Close"));
    const MORVGlobalData* g = m_solverObject ? m_solverObject->globalData() : nullptr;
    if (g) {
        QString status = statusLineText(*g);
        const std::string reason = m_solverObject->statusReason();
        // A user stop shows only "Execution stopped by user action", with no reason appended.
        if (g->stopRequest.load() == 0 && !reason.empty())
            status += QStringLiteral(": ") + QString::fromStdString(reason);
        showStatus(status);
    }
    // The outcome counts as failed or stopped with no engine, a nonzero status or a stop request;
    // only status 0 without a stop shows the success colours.
    showFinished(!g || g->runStatus.load() != 0 || g->stopRequest.load() != 0);
}

QString TForm13::statusLineText(const MORVGlobalData& g)
{
    // For example, 2 errors, 1 warning and status 3 read "2 error(s), 1 warning(s) [3]".
    if (g.stopRequest.load(std::memory_order_relaxed) != 0)
        return QStringLiteral("Execution stopped by user action");
    return QStringLiteral("%1 error(s), %2 warning(s) [%3]")
        .arg(g.runErrorCount.load(std::memory_order_relaxed))
        .arg(g.runWarningCount.load(std::memory_order_relaxed))
        .arg(g.runStatus.load(std::memory_order_relaxed));
}

void TForm13::showExecuting()
{
    setLabelColours(Label1, Qt::white, Qt::red);
    Label1->setText(QStringLiteral("Executing ..."));
}

void TForm13::showFinished(bool failedOrStopped)
{
    // Lime text on the button face would be hard to read; the success colour goes to the
    // background instead.
    if (failedOrStopped)
        setLabelColours(Label1, Qt::red, palette().color(QPalette::Button));
    else
        setLabelColours(Label1, Qt::black, QColor(0x00, 0xFF, 0x00));
    Label1->setText(QStringLiteral("Finished"));
}

void TForm13::SpeedButton1Click()
{
    // The button's text tells its mode: refuse and runThreadEnded set "Close"; otherwise it reads
    // "Stop".
    if (SpeedButton1->text() == QStringLiteral("Close")) {
        close();
        return;
    }
    // Only sets the flag; statusLineText and runThreadEnded later read it to report a stop.
    if (m_solverObject)
        m_solverObject->globalData()->stopRequest.store(1);
}

void TForm13::SpeedButton2Click()
{
    if (m_doc.compiler->control->inputCount <= 0)
        return;
    TForm9 form(m_doc, this);
    form.Button1->setEnabled(false);
    form.exec();
}

void TForm13::SpeedButton3Click()
{
    TForm8 form(m_doc, this);
    form.Button1->setEnabled(false);
    form.exec();
}

void TForm13::SpeedButton4Click()
{
    TForm12 viewer(this, m_doc, m_fontName, m_fontSize);
    // The viewer shows the document's own compile list through this pointer.
    viewer.compileList = &m_doc.compileList;
    viewer.exec();
}

void TForm13::done(int result)
{
    // While the run thread lives the window stays: it is the only owner of the engine.
    if (m_exec)
        return;
    // m_closed keeps FormClose from running twice.
    if (!m_closed)
        FormClose();
    QDialog::done(result);
}

void TForm13::FormClose()
{
    // The run's files were committed when the run ended (runThreadEnded).
    m_closed = true;
    m_solverObject.reset();
}
