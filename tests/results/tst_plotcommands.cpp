#include "RecordingSink.h"
#include "ResultTestDocuments.h"
#include "results/RResultCommands.h"
#include "results/RResultHolder.h"
#include "results/RResultLoader.h"
#include "results/RResultTextOut.h"
#include "results/TSelVarForm.h"
#include "results/RTextLinesView.h"
#include "results/TShowTextForm.h"
#include "tests/common/ForkedChild.h"
#include "tests/widgets/ScriptedUserInterface.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <QFontMetrics>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

const ResultDocumentShape LineY{1, 0, 1, {"A", "B"}, {}, {}, {}};

// Runs `act` on the next modal window once it is shown; counts the windows seen.
struct ModalScript {
    void next(std::function<void(QWidget*)> act)
    {
        QTimer::singleShot(0, [this, act] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || qobject_cast<QProgressDialog*>(w)) {
                next(act); // not shown yet (a slow preparation shows its progress first)
                return;
            }
            ++seen;
            act(w);
        });
    }
    int seen = 0;
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class ResultCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings of their own, so that tests running side by side never see each other's.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        doc = makeResultDocument(LineY);
        context.document = doc.get();
        context.results = &holder;
        context.documentFolder = dir.path() + u'/';
        context.documentFileName = QStringLiteral("beam.MV3");
        context.fontName = QStringLiteral("Monospace");
    }
    void TearDown() override
    {
        QSettings(QStringLiteral("Vesko"), QStringLiteral("MORV3")).remove(QStringLiteral("KurvoCommand"));
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir settingsDir;
    QTemporaryDir dir;
    std::unique_ptr<RMORVCompile> doc;
    RResultHolder holder;
    RResultCommandContext context;
    ScriptedUserInterface ui;
    RecordingSink sink;
    ModalScript modal;
};

} // namespace

TEST_F(ResultCommands, ShowLogShowsTheLogWithoutExport)
{
    writeFile(path(QStringLiteral("beam.MVL3$")), "\xEF\xBB\xBFstopped at t = 1\r\nW\xC3\xA4rme\r\n");
    TShowTextForm* shown = nullptr;
    QString caption;
    QStringList lines;
    bool exportVisible = true;
    bool confirm = true;
    modal.next([&](QWidget* w) {
        shown = dynamic_cast<TShowTextForm*>(w);
        ASSERT_NE(shown, nullptr);
        caption = shown->windowTitle();
        lines = shown->lines();
        exportVisible = shown->Button2->isVisible();
        confirm = shown->overwriteConfirmation;
        shown->close();
    });
    showRunLog(context, true);
    EXPECT_EQ(modal.seen, 1);
    EXPECT_EQ(caption, QStringLiteral("Execution log : beam.MVL3$"));
    EXPECT_EQ(lines, QStringList({"stopped at t = 1", QStringLiteral("W\u00E4rme")}));
    EXPECT_FALSE(exportVisible);
    EXPECT_FALSE(confirm);
    EXPECT_TRUE(ui.messages.isEmpty());

    // A log removed after the menu opened: a message and no viewer.
    showRunLog(context, false);
    EXPECT_EQ(modal.seen, 1);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].contains(QStringLiteral("beam.MVL3")));
}

// Regression: the log window opened 601 pixels wide, and each W0014 line was cut before its
// advice ("... beside a mesh spacing of 0.0373" and no more). The window opens wide enough for
// the log's warning and error lines, within the screen.
TEST_F(ResultCommands, ShowLogOpensWideEnoughForItsWarningLines)
{
    const QString w0014 = QStringLiteral(
        " ?  W0014  ? the side from (0, 0) to (3, 0), 1 piece of 3 beside a mesh spacing of 0.0373 "
        "and pieces of 0.0194 at its ends: divide it into at least 155 pieces");
    QByteArray log = "\xEF\xBB\xBFMORV numerical analysis engine, run log\r\n\r\n";
    log += w0014.toUtf8() + "\r\n";
    // A long line that is no message (a node listing) does not widen the window.
    log += QByteArray(600, '1') + "\r\nJob finished normally.\r\n";
    writeFile(path(QStringLiteral("beam.MVL3")), log);
    // A small font, so that the line fits on the test's screen.
    context.fontSize = 5;
    int windowWidth = 0, viewportWidth = 0, lineWidth = 0, screenWidth = 0;
    modal.next([&](QWidget* w) {
        auto* viewer = dynamic_cast<TShowTextForm*>(w);
        ASSERT_NE(viewer, nullptr);
        windowWidth = viewer->width();
        viewportWidth = viewer->view()->viewport()->width();
        lineWidth = QFontMetrics(viewer->view()->font()).horizontalAdvance(w0014);
        screenWidth = viewer->screen()->availableGeometry().width();
        viewer->close();
    });
    showRunLog(context, false);
    ASSERT_EQ(modal.seen, 1);
    ASSERT_GT(lineWidth, 601);
    if (lineWidth + 40 < screenWidth) {
        EXPECT_GE(viewportWidth, lineWidth) << windowWidth;
        EXPECT_LT(windowWidth, lineWidth + 100); // not as wide as the listing line
    } else {
        EXPECT_EQ(windowWidth, screenWidth);
    }
}

// A log of 619 MB took the program to 8 GB: a log larger than the viewer reads shows its last
// lines, where a run's end and its reasons stand, after a line that says what was left out.
TEST_F(ResultCommands, ShowLogOfALargeLogShowsItsEnd)
{
    QByteArray log = "\xEF\xBB\xBFMORV numerical analysis engine, run log\r\n";
    for (int i = 0; i < 20000; ++i)
        log += "L=     1 (1.0000):  " + QByteArray::number(i) + "\r\n";
    log += " ! linear solve failed: singular matrix\r\n1 error(s), 0 warning(s) [7]\r\n";
    const QString logPath = path(QStringLiteral("beam.MVL3"));
    writeFile(logPath, log);
    context.logShownBytes = 100;
    QStringList lines;
    modal.next([&](QWidget* w) {
        auto* viewer = dynamic_cast<TShowTextForm*>(w);
        ASSERT_NE(viewer, nullptr);
        lines = viewer->lines();
        viewer->close();
    });
    showRunLog(context, false);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[The first ")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("The whole log is %1]")
                                      .arg(QDir::toNativeSeparators(logPath))));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("(the log has %1 bytes)").arg(log.size())));
    EXPECT_EQ(lines.mid(1), (QStringList{"L=     1 (1.0000):  19999",
                                " ! linear solve failed: singular matrix",
                                "1 error(s), 0 warning(s) [7]"}));
    EXPECT_TRUE(ui.messages.isEmpty());
}

// A reading thread that could not be made never finished: Show Log waited for it for ever.
TEST_F(ResultCommands, ShowLogWithoutAThreadForTheReadSaysWhy)
{
    writeFile(path(QStringLiteral("beam.MVL3")), "1 error(s), 0 warning(s) [7]\r\n");
    const std::string answer = inForkedChild([] { return refuseNewThreads(); }, "not prepared",
        [&] {
            bool viewerShown = false;
            modal.next([&](QWidget* w) {
                viewerShown = true;
                w->close();
            });
            showRunLog(context, false);
            return (viewerShown ? "viewer | " : "no viewer | ") + ui.messages.join('|').toStdString();
        },
        30);
    EXPECT_EQ(answer, "no viewer | \"" + QDir::toNativeSeparators(path(QStringLiteral("beam.MVL3"))).toStdString()
                          + "\" cannot be shown: the reading thread could not be started (not enough "
                            "memory, or too many threads)");
}

TEST_F(ResultCommands, ShowResultLoadsTheSelectionIntoTheViewer)
{
    QFile::copy(resultData(QStringLiteral("line.MVO3")), path(QStringLiteral("beam.MVO3$")));
    QString caption, exportName;
    QStringList lines;
    bool exportVisible = false;
    bool confirm = false;
    TShowTextForm::Encoding encoding = TShowTextForm::Encoding::Utf8;
    modal.next([&](QWidget* w) {
        auto* form = dynamic_cast<TSelVarForm*>(w);
        ASSERT_NE(form, nullptr);
        form->ListBox1->item(1)->setSelected(true);
        modal.next([&](QWidget* v) {
            auto* viewer = dynamic_cast<TShowTextForm*>(v);
            ASSERT_NE(viewer, nullptr);
            caption = viewer->windowTitle();
            lines = viewer->lines();
            exportVisible = viewer->Button2->isVisible();
            confirm = viewer->overwriteConfirmation;
            encoding = viewer->exportEncoding;
            exportName = viewer->exportFileName;
            viewer->close();
        });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    });
    context.significantDigits = 4;
    showResultTables(context, true);
    EXPECT_EQ(modal.seen, 2);
    EXPECT_EQ(caption, QStringLiteral("Result : beam.MV3"));
    EXPECT_TRUE(exportVisible);
    EXPECT_TRUE(confirm);
    EXPECT_EQ(encoding, TShowTextForm::Encoding::Ansi);
    // The incomplete result exports under the same name as the complete one.
    EXPECT_EQ(exportName, path(QStringLiteral("beam.M3TXT")));

    RResultHolder expected;
    expected.selectedVariables = {2};
    ASSERT_EQ(LoadResultFile(expected, *doc, path(QStringLiteral("beam.MVO3$"))), ResultLoaded);
    QStringList table;
    ResultTextOut(table, expected, *doc, 4);
    ASSERT_GT(table.size(), 3);
    EXPECT_EQ(lines, table);
}

TEST_F(ResultCommands, ShowResultWithNothingSelectedLoadsNothing)
{
    QFile::copy(resultData(QStringLiteral("line.MVO3")), path(QStringLiteral("beam.MVO3")));
    modal.next([&](QWidget* w) {
        auto* form = dynamic_cast<TSelVarForm*>(w);
        ASSERT_NE(form, nullptr);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    });
    showResultTables(context, false);
    EXPECT_EQ(modal.seen, 1);
    EXPECT_TRUE(holder.result.variableTimes.empty());
    EXPECT_TRUE(sink.messages.isEmpty());
}

TEST_F(ResultCommands, PlotStartsTheSettingsCommandOnThePlotFile)
{
    writeFile(path(QStringLiteral("beam.MVO3")), "abc");
    const QString record = path(QStringLiteral("arguments.txt"));
    const QString plotter = path(QStringLiteral("plotter.sh"));
    writeFile(plotter, QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > \"%1.tmp\"\nmv \"%1.tmp\" \"%1\"\n")
                           .arg(record)
                           .toUtf8());
    QFile::setPermissions(plotter, QFile::permissions(plotter) | QFileDevice::ExeOwner);
    QSettings(QStringLiteral("Vesko"), QStringLiteral("MORV3")).setValue(QStringLiteral("KurvoCommand"), plotter);

    QString plotFile;
    plotResult(context, false, plotFile);
    EXPECT_EQ(plotFile, path(QStringLiteral("beam_MV3.Kurvo")));
    EXPECT_TRUE(QFile::exists(plotFile));
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(record) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), plotFile + u'|');
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(ui.urls.isEmpty());
}

TEST_F(ResultCommands, PlotWithoutAPlottingProgramOrWithoutAFile)
{
    // No command and no desktop handler for the plot file's type.
    writeFile(path(QStringLiteral("beam.MVO3")), "abc");
    QString plotFile;
    plotResult(context, false, plotFile);
    EXPECT_TRUE(QFile::exists(plotFile));
    EXPECT_EQ(ui.messages, QStringList({"Kurvo has NOT been installed."}));

    // A command that cannot be started.
    ui.messages.clear();
    QSettings(QStringLiteral("Vesko"), QStringLiteral("MORV3"))
        .setValue(QStringLiteral("KurvoCommand"), path(QStringLiteral("missing plotter")));
    plotResult(context, false, plotFile);
    EXPECT_EQ(ui.messages, QStringList({"Kurvo has NOT been installed."}));

    // Guards against starting the plotting program when the file could not be written.
    ui.messages.clear();
    plotResult(context, true, plotFile); // there is no incomplete result
    EXPECT_EQ(sink.messages, QStringList({"Unable to write Kurvo file"}));
    EXPECT_TRUE(ui.messages.isEmpty());
}
