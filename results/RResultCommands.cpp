#include "results/RResultCommands.h"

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
#include "results/TShowTextForm.h"

#include <QDir>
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
    if (prepared == RPreparation::OutOfMemory) {
        noMemory(c, path);
        return;
    }
    if (prepared == RPreparation::Cancelled)
        return;
    if (status == RunLogCannotOpen) {
        showMessage(c.owner, QStringLiteral("Cannot open file \"%1\". %2")
                                 .arg(QDir::toNativeSeparators(path), error));
        return;
    }
    TShowTextForm viewer(c.owner, c.fontName, c.fontSize);
    viewer.setLines(std::move(log.lines));
    viewer.setWindowTitle(caption);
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
    if (prepared == RPreparation::OutOfMemory) {
        noMemory(c, path);
        return;
    }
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
