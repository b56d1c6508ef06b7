#include "results/RResultCommands.h"

#include "document/RThreadStart.h"
#include "widgets/RUserInterface.h"
#include "results/PlotDescriptionFile.h"
#include "results/RPlotProgram.h"
#include "results/RResultHolder.h"
#include "results/RResultLoader.h"
#include "results/RResultTextOut.h"
#include "results/RRunLogText.h"
#include "results/RTextLines.h"
#include "results/RTextPreparation.h"
#include "results/RWorkControl.h"
#include "results/TSelVarForm.h"
#include "results/RTextLinesView.h"
#include "results/TShowTextForm.h"

#include <QDir>
#include <algorithm>
#include <QFontMetrics>
#include <QScreen>
#include <QScrollBar>
#include <QPushButton>
#include <QUrl>

namespace {

QString sideFile(const RResultCommandContext& c, const QString& extension)
{
    return withExtension(c.documentFileName, extension);
}

// The lines of the tables as they are written, counted for the progress window; a cancel stops
// them.
class ProgressLines : public RTextLineSink {
public:
    ProgressLines(RTextLines& lines, RWorkControl& control) : m_lines(lines), m_control(control) {}
    bool addLine(const QString& line) override
    {
        m_lines.append(line);
        m_control.setDone(m_lines.count());
        return !m_control.cancelled();
    }

private:
    RTextLines& m_lines;
    RWorkControl& m_control;
};

void noMemory(const RResultCommandContext& c, const QString& path)
{
    showMessage(c.owner, QStringLiteral("not enough memory: \"%1\" cannot be shown")
                             .arg(QDir::toNativeSeparators(path)));
}

// True (after saying so) when the preparation did not give a text to show for lack of memory
// or of a worker thread.
bool failedForLackOfResources(const RResultCommandContext& c, const QString& path, RPreparation prepared)
{
    if (prepared == RPreparation::OutOfMemory) {
        noMemory(c, path);
        return true;
    }
    if (prepared == RPreparation::NotStarted) {
        showMessage(c.owner, QStringLiteral("\"%1\" cannot be shown: %2")
                                 .arg(QDir::toNativeSeparators(path),
                                     threadNotStartedText(QStringLiteral("reading"))));
        return true;
    }
    return false;
}

// The run's warning and error lines (" ?  W0014  ? the side from ...: divide it into at least
// 155 pieces", " ! linear solve failed: ..."): a reader looks for them, and their advice stands
// at their end.
QStringList runLogMessageLines(const RTextLines& lines)
{
    QStringList messages;
    for (std::int64_t i = 0; i < lines.count(); ++i) {
        const QByteArrayView line = lines.utf8Line(i);
        if (line.startsWith(" ?  W") || line.startsWith(" ! "))
            messages.append(QString::fromUtf8(line));
    }
    return messages;
}

// Opens the viewer wide enough that each of `lines` shows whole (as far as the screen allows):
// the view keeps its lines unwrapped for the tables, and at the viewer's first width a W0014
// line was cut before its advice.
void widenToShowWhole(TShowTextForm& viewer, const QStringList& lines)
{
    const QFontMetrics metrics(viewer.view()->font());
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    if (widest == 0)
        return;
    // Room beside the text: the view's frame, its margins (and a character's more) and its
    // vertical scroll bar.
    const RTextLinesView* view = viewer.view();
    const int beside = 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width()
                       + 2 * 4 + metrics.horizontalAdvance(QLatin1Char('0'));
    int width = std::max(viewer.width(), widest + beside);
    if (const QScreen* screen = viewer.screen())
        width = std::min(width, screen->availableGeometry().width());
    viewer.resize(width, viewer.height());
}

} // namespace

void showRunLog(const RResultCommandContext& c, bool incomplete)
{
    const QString logName = sideFile(c, incomplete ? QStringLiteral(".MVL3$") : QStringLiteral(".MVL3"));
    const QString path = c.documentFolder + logName;
    const QString caption = QStringLiteral("Execution log : ") + logName;
    RRunLogText log;
    QString error;
    int status = RunLogCannotOpen;
    RWorkControl control;
    const RPreparation prepared = prepareInBackground(c.owner, caption,
        {QStringLiteral("Reading the log ...")}, control,
        [&] { status = readRunLog(path, c.logShownBytes, log, error, &control); });
    if (failedForLackOfResources(c, path, prepared))
        return;
    if (prepared == RPreparation::Cancelled)
        return;
    if (status == RunLogCannotOpen) {
        showMessage(c.owner, QStringLiteral("Cannot open file \"%1\". %2")
                                 .arg(QDir::toNativeSeparators(path), error));
        return;
    }
    const QStringList messages = runLogMessageLines(log.lines);
    TShowTextForm viewer(c.owner, c.fontName, c.fontSize);
    viewer.setLines(std::move(log.lines));
    viewer.setWindowTitle(caption);
    widenToShowWhole(viewer, messages);
    viewer.Button2->hide();
    viewer.overwriteConfirmation = false;
    viewer.exec();
}

void showResultTables(const RResultCommandContext& c, bool incomplete)
{
    {
        TSelVarForm selection(c.owner, *c.document, *c.results);
        selection.exec();
    }
    if (c.results->selectedVariables.isEmpty() && c.results->selectedSubVariables.isEmpty())
        return;
    const QString resultName = sideFile(c, incomplete ? QStringLiteral(".MVO3$") : QStringLiteral(".MVO3"));
    const QString path = c.documentFolder + resultName;
    const QString caption = QStringLiteral("Result : ") + c.documentFileName;
    // The worker loads into a holder of its own: the main window's is replaced here, by the
    // user-interface thread, once the load has succeeded.
    RResultHolder loaded;
    loaded.selectedVariables = c.results->selectedVariables;
    loaded.selectedSubVariables = c.results->selectedSubVariables;
    RResultLoadNotices notices;
    RTextLines tables;
    int status = ResultUnexpectedError;
    RWorkControl control;
    const RPreparation prepared = prepareInBackground(c.owner, caption,
        {QStringLiteral("Reading the result ..."), QStringLiteral("Preparing the tables ...")},
        control, [&] {
            status = readResultFile(loaded.result, *c.document, path,
                c.results->resultBufferRows(), incomplete, notices, &control);
            if (status != ResultLoaded)
                return;
            control.setStage(1);
            ProgressLines sink(tables, control);
            ResultTextOut(sink, loaded, *c.document, c.significantDigits);
        });
    if (failedForLackOfResources(c, path, prepared))
        return;
    postResultLoadNotices(notices);
    if (status == ResultLoaded)
        c.results->result = std::move(loaded.result);
    if (status != ResultLoaded || prepared == RPreparation::Cancelled)
        return; // the loader has shown why
    TShowTextForm viewer(c.owner, c.fontName, c.fontSize);
    viewer.setWindowTitle(caption);
    viewer.setLines(std::move(tables));
    viewer.Button2->show();
    viewer.exportEncoding = TShowTextForm::Encoding::Ansi;
    viewer.overwriteConfirmation = true;
    viewer.exportFileName = c.documentFolder + sideFile(c, QStringLiteral(".M3TXT"));
    viewer.exec();
}

void plotResult(const RResultCommandContext& c, bool incomplete, QString& plotFileName)
{
    plotFileName = kurvoFileName(c.documentFolder, c.documentFileName);
    const int status = CreateKurvoFile(*c.document, c.documentFolder, c.documentFileName,
        plotFileName, incomplete ? 1 : 0);
    // A failed write has shown its message; without a parameter there is nothing to plot.
    if (status != KurvoFileWritten && status != KurvoFileRefreshed)
        return;
    const QString command = kurvoCommand();
    bool started = false;
    if (!command.isEmpty())
        started = startKurvoCommand(command, plotFileName);
    else if (!kurvoDesktopHandler(plotFileName).isEmpty())
        started = userInterface().openUrl(QUrl::fromLocalFile(plotFileName));
    if (!started)
        showMessage(c.owner, QStringLiteral("Kurvo has NOT been installed."));
}
