// Whole runs of a compiled document from the monitor: the engine's own run to its end, a stop
// by the user and a second monitor on the same data file.
#include "MonitorFixture.h"

#include "solver/RunEvent.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>

TEST(MonitorFullRun, CompiledDocumentRunsToFinishedAndIsCommittedOnClose)
{
    MonitorFixture f;
    f.compile();
    writeBytes(f.file(".MVO3"), "old result");
    auto m = f.makeMonitor();
    ASSERT_TRUE(MonitorFixture::runToEnd(*m));
    EXPECT_EQ(m->Label1->text(), "Finished");
    EXPECT_EQ(m->StaticText1->text(), "0 error(s), 0 warning(s) [0]");
    EXPECT_EQ(m->LabeledEdit1->text(), " 1.0000000e-01"); // the end time of heat1d
    ASSERT_TRUE(f.solver);
    m->SpeedButton1->click();
    EXPECT_FALSE(m->isVisible());
    EXPECT_FALSE(f.solver);
    for (const char* committed : {".MVO3", ".MVL3", ".MVR3"}) {
        EXPECT_TRUE(QFile::exists(f.file(committed))) << committed;
        EXPECT_FALSE(QFile::exists(f.file(committed) + '$')) << committed;
    }
    EXPECT_NE(fileBytes(f.file(".MVO3")), "old result");
    EXPECT_TRUE(fileBytes(f.file(".MVL3")).contains("Job finished normally."));
}

// A restart that cannot start says why in the status line, as the log does.
TEST(MonitorFullRun, RestartThatDoesNotFitShowsItsReason)
{
    MonitorFixture f;
    f.compile("heat1d.MV3", [](RMORVDocument& doc) { doc.compiler->control->RESTART = 1; });
    auto m = f.makeMonitor();
    ASSERT_TRUE(MonitorFixture::runToEnd(*m));
    EXPECT_EQ(m->StaticText1->text(),
              "1 error(s), 0 warning(s) [5]: the restart file heat1d.MVR3 is missing");
    EXPECT_TRUE(f.ui.messages.isEmpty()) << f.ui.messages.join('|').toStdString();
    m->SpeedButton1->click();
    EXPECT_FALSE(QFile::exists(f.file(".MVO3")));
    EXPECT_TRUE(fileBytes(f.file(".MVL3$")).contains(" ! E0005 ! the restart file heat1d.MVR3 is missing\r\n"));
}

// A run that failed in its linear solver showed only "[7]" while the reason stood in the log;
// and a problem without x and y named the worst unknown by the coordinates of its single
// point, which mean nothing there. Both now name the variable.
TEST(MonitorFullRun, SolveFailureShowsItsReasonNamingTheVariable)
{
    MonitorFixture f;
    // No start value equation reads v: its column is empty.
    f.compile("oscillator.MV3", [](RMORVDocument& doc) {
        doc.scripts[RMORVDocument::Initial] = QStringList{"%EQU: u - 1", "%EQU: u - 1"};
    });
    auto m = f.makeMonitor();
    ASSERT_TRUE(MonitorFixture::runToEnd(*m));
    const QString reason = "linear solve failed: singular matrix, worst at variable 2";
    EXPECT_EQ(m->StaticText1->text(), "1 error(s), 0 warning(s) [7]: " + reason);
    EXPECT_EQ(m->StaticText1->toolTip(), m->StaticText1->text());
    // The line wraps and the monitor grows, so that the whole reason shows.
    const QRect room = m->StaticText1->contentsRect();
    const QRect needed = m->StaticText1->fontMetrics().boundingRect(
        QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, m->StaticText1->text());
    EXPECT_LE(needed.height(), room.height());
    EXPECT_LE(m->StaticText1->geometry().bottom(), m->SpeedButton1->geometry().top());
    const QByteArray log = fileBytes(f.file(".MVL3$"));
    EXPECT_TRUE(log.contains(" ! " + reason.toLatin1() + "\r\n")) << log.toStdString();
    EXPECT_FALSE(log.contains("worst at point")) << log.toStdString();
    m->SpeedButton1->click();
}

TEST(MonitorFullRun, StopDuringALongRunCommitsNothing)
{
    MonitorFixture f;
    f.compile("heat1d.MV3", endlessHeatRun);
    writeBytes(f.file(".MVO3"), "old result");
    writeBytes(f.file(".MVL3"), "old log");
    writeBytes(f.file(".MVR3"), "old restart");
    auto m = f.makeMonitor();
    m->show();
    // Wait until the run is well into its steps.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return m->LabeledEdit1->text() != " 0.0000000e+00" && !m->LabeledEdit1->text().isEmpty();
    }, kMonitorTimeout));
    EXPECT_EQ(m->SpeedButton1->text(), "Stop");
    m->SpeedButton1->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->SpeedButton1->text() == "Close"; }, kMonitorTimeout));
    EXPECT_EQ(m->StaticText1->text(), "Execution stopped by user action");
    EXPECT_EQ(m->Label1->text(), "Finished");
    m->SpeedButton1->click();
    EXPECT_FALSE(f.solver);
    EXPECT_EQ(fileBytes(f.file(".MVO3")), "old result");
    EXPECT_EQ(fileBytes(f.file(".MVL3")), "old log");
    EXPECT_EQ(fileBytes(f.file(".MVR3")), "old restart");
    // The stopped run's files stay as the incomplete result.
    EXPECT_TRUE(QFile::exists(f.file(".MVO3$")));
    EXPECT_TRUE(QFile::exists(f.file(".MVR3$")));
}

TEST(MonitorFullRun, SecondMonitorWhileTheFirstRunsLeavesItsFilesAlone)
{
    MonitorFixture f;
    f.compile("heat1d.MV3", endlessHeatRun);
    auto first = f.makeMonitor();
    first->show();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return first->LabeledEdit1->text() != " 0.0000000e+00" && !first->LabeledEdit1->text().isEmpty();
    }, kMonitorTimeout));
    struct Seen {
        QByteArray bytes;
        QDateTime modified;
    };
    const auto look = [&](const char* extension) {
        const QFileInfo info(f.file(extension));
        return Seen {fileBytes(f.file(extension)), info.lastModified()};
    };
    // The run writes no log; a second engine of this document would remove this file.
    writeBytes(f.file(".MVL3$"), "the first run's");
    const Seen log = look(".MVL3$"), result = look(".MVO3$");
    ASSERT_FALSE(result.bytes.isEmpty());
    {
        std::unique_ptr<RRazava> otherSlot;
        TForm13 second(nullptr, f.doc, otherSlot, QString(), 10);
        second.show();
        EXPECT_TRUE(second.StaticText1->text().startsWith("Already in execution ? (the run's lock "))
            << second.StaticText1->text().toStdString();
        EXPECT_FALSE(otherSlot);
        second.SpeedButton1->click();
    }
    EXPECT_EQ(first->SpeedButton1->text(), "Stop");
    for (const auto& [extension, before] : {std::pair {".MVL3$", log}, std::pair {".MVO3$", result}}) {
        const Seen now = look(extension);
        EXPECT_EQ(now.bytes, before.bytes) << extension;
        EXPECT_EQ(now.modified, before.modified) << extension;
    }
    first->SpeedButton1->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->SpeedButton1->text() == "Close"; }, kMonitorTimeout));
    first->SpeedButton1->click();
    // Once the first run has ended the document can be run again.
    RunEvent probe(QFile::encodeName(f.file(".MVAT$")).toStdString());
    EXPECT_TRUE(probe.acquire());
}
