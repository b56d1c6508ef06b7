// The run and refresh threads behind the monitor, with the engine's run replaced by small
// bodies that drive the run state the way the time loop does.
#include "MonitorFixture.h"

#include "solver/RunEvent.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace {

QColor labelTextColour(const QLabel* label)
{
    // The run state is carried in the label's style sheet colours.
    const QString style = label->styleSheet();
    const int at = style.indexOf(QStringLiteral("color: "));
    // The offset 7 skips the seven characters of "color: " and the next seven are read as a
    // #rrggbb name; a style sheet without that text gives an invalid QColor, which never equals
    // red.
    return at < 0 ? QColor() : QColor(style.mid(at + 7, 7));
}

} // namespace

// The progress fields read zero before the run body has published anything, show the published
// numbers after the first step, and the window switches to "Finished" with a Close button once the
// body returns.
TEST(MonitorRun, ProgressBeforeAndDuringTheRun)
{
    MonitorFixture f;
    f.compile();
    // The test raises go to 1 and then 2 to let the run body pass each waitInRun step, so the body
    // and the GUI thread move in a known order.
    std::atomic<int> go {0};
    auto m = f.makeMonitor();
    m->runBody = [&](RRazava& engine) {
        MORVGlobalData& g = *engine.globalData();
        waitInRun(go, 1, g);
        g.currentTime = 0.25;
        g.iterationCount = 3;
        g.runWarningCount = 2;
        g.maxCorrection[0] = 1.5e-3;
        // The values are published before the event is set, so a refresh woken by the event reads
        // this step's numbers.
        g.publishSnapshot();
        g.runEvent->set();
        waitInRun(go, 2, g);
        // Writing the run files gives the end-of-run commit something to commit, so the run can
        // end cleanly.
        writeRunFiles(engine);
    };
    m->show();
    ASSERT_TRUE(f.solver);
    // Before the run has done anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->Label1->text() == "Executing ..."; }, kMonitorTimeout));
    // Time is shown with seven mantissa digits and the largest correction with five, each with a
    // leading space where a minus sign would go.
    EXPECT_EQ(m->LabeledEdit1->text(), " 0.0000000e+00");
    EXPECT_EQ(m->LabeledEdit2->text(), "0");
    EXPECT_EQ(m->LabeledEdit3->text(), " 0.00000e+00");
    EXPECT_EQ(m->StaticText1->text(), "0 error(s), 0 warning(s) [0]");
    EXPECT_EQ(m->SpeedButton1->text(), "Stop");
    go = 1;
    // The iteration count is waited on; the other fields are then expected to carry the same
    // snapshot.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->LabeledEdit2->text() == "3"; }, kMonitorTimeout));
    EXPECT_EQ(m->LabeledEdit1->text(), " 2.5000000e-01");
    EXPECT_EQ(m->LabeledEdit3->text(), " 1.50000e-03");
    EXPECT_EQ(m->StaticText1->text(), "0 error(s), 2 warning(s) [0]");
    go = 2;
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->SpeedButton1->text() == "Close"; }, kMonitorTimeout));
    EXPECT_EQ(m->Label1->text(), "Finished");
    // A label that is not red marks a run that ended without error.
    EXPECT_NE(labelTextColour(m->Label1), QColor(Qt::red));
    // The run is over: its lock is free again.
    RunEvent probe(QFile::encodeName(f.file(".MVAT$")).toStdString());
    // A new RunEvent on the same .MVAT$ path can take the lock only if the finished monitor let it
    // go.
    EXPECT_TRUE(probe.acquire());
}

// While the body is still running, reject(), close() and Escape all leave the window open and the
// engine in the fixture's slot; only the button shown after the end closes the window and empties
// the slot.
TEST(MonitorRun, WindowStaysOpenWhileTheRunGoesOn)
{
    MonitorFixture f;
    f.compile();
    std::atomic<int> go {0};
    auto m = f.makeMonitor();
    m->runBody = [&](RRazava& engine) { waitInRun(go, 1, *engine.globalData()); };
    m->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->Label1->text() == "Executing ..."; }, kMonitorTimeout));
    m->reject();
    m->close();
    QTest::keyClick(m.get(), Qt::Key_Escape);
    EXPECT_TRUE(m->isVisible());
    EXPECT_TRUE(f.solver);
    go = 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->SpeedButton1->text() == "Close"; }, kMonitorTimeout));
    m->SpeedButton1->click();
    EXPECT_FALSE(m->isVisible());
    EXPECT_FALSE(f.solver);
}

// The "$" files may replace the committed ones only after a run that ended well and was not
// stopped. They are committed as soon as the run has ended, before the display says how it
// ended, so that a commit that fails shows as a failed run.
TEST(MonitorRun, CommitAtTheEndOnlyAfterACleanEnd)
{
    // status goes into runStatus and stop into stopRequest; committed says whether the "$" files
    // are expected to have replaced the committed ones.
    struct Case {
        const char* what;
        int status;
        int stop;
        bool committed;
    };
    // A stop request of 2 prevents the commit even with status 0, and status 8 comes with one
    // counted error, the way a failed time step would set it.
    const Case cases[] = {
        {"clean end", 0, 0, true},
        {"stopped after a matrix listing", 0, 2, false},
        {"failed time step", 8, 0, false},
    };
    for (const Case& c : cases) {
        MonitorFixture f;
        f.compile();
        writeBytes(f.file(".MVO3"), "old result");
        writeBytes(f.file(".MVR3"), "old restart");
        auto m = f.makeMonitor();
        m->runBody = [&](RRazava& engine) {
            MORVGlobalData& g = *engine.globalData();
            writeRunFile(g.resultFile, "new result");
            writeRunFile(g.restartOutFile, "new restart");
            g.runStatus = c.status;
            if (c.status != 0)
                g.runErrorCount.fetch_add(1);
            g.stopRequest = c.stop;
        };
        ASSERT_TRUE(MonitorFixture::runToEnd(*m)) << c.what;
        // The label is red exactly in the cases that must not commit.
        EXPECT_EQ(labelTextColour(m->Label1) == QColor(Qt::red), !c.committed) << c.what;
        // The same checks run twice, first with the window open and then after the Close click, so
        // closing the window neither commits late nor undoes the commit.
        for (bool closed : {false, true}) {
            EXPECT_EQ(fileBytes(f.file(".MVO3")), c.committed ? "new result" : "old result") << c.what;
            EXPECT_EQ(fileBytes(f.file(".MVR3")), c.committed ? "new restart" : "old restart") << c.what;
            // After a commit no .MVO3$ file is left; a run that does not commit keeps it.
            EXPECT_EQ(QFile::exists(f.file(".MVO3$")), !c.committed) << c.what;
            if (!closed)
                m->SpeedButton1->click();
        }
        EXPECT_FALSE(f.solver) << c.what;
    }
}

// A commit that could not finish used to be ignored when the window closed, after the run had
// shown "Finished" in green with status 0.
TEST(MonitorRun, ACommitThatCannotFinishShowsAFailedRunWithItsReason)
{
    MonitorFixture f;
    f.compile();
    writeBytes(f.file(".MVR3"), "old restart");
    // A directory that holds an entry stands where the result file must go, so replacing .MVO3
    // fails with "Is a directory".
    QDir(f.dir.path()).mkpath(f.file(".MVO3") + "/inside");
    auto m = f.makeMonitor();
    m->runBody = [&](RRazava&) {
        writeBytes(f.file(".MVO3$"), "new result");
        writeBytes(f.file(".MVR3$"), "new restart");
    };
    ASSERT_TRUE(MonitorFixture::runToEnd(*m));
    // The failed commit raises the error count to 1, sets status 99 and appends the file name and
    // the system's reason.
    const QString line = "1 error(s), 0 warning(s) [99]: the run's files could not be committed: "
                         "heat1d.MVO3: Is a directory";
    EXPECT_EQ(m->StaticText1->text(), line);
    EXPECT_EQ(m->StaticText1->toolTip(), line);
    EXPECT_EQ(m->Label1->text(), "Finished");
    EXPECT_EQ(labelTextColour(m->Label1), QColor(Qt::red));
    // The failure appears only in the status line and its tooltip, with no message box.
    EXPECT_TRUE(f.ui.messages.isEmpty());
    m->SpeedButton1->click();
    // Neither file is replaced, not even the restart file whose own target is free, and both "$"
    // files are kept.
    EXPECT_EQ(fileBytes(f.file(".MVR3")), "old restart");
    EXPECT_EQ(fileBytes(f.file(".MVR3$")), "new restart");
    EXPECT_EQ(fileBytes(f.file(".MVO3$")), "new result");
}

TEST(MonitorRun, StopAsksTheRunToEndAndCommitsNothing)
{
    MonitorFixture f;
    f.compile();
    writeBytes(f.file(".MVO3"), "old result");
    // never is never raised, so the body can only end through the Stop button.
    std::atomic<int> never {0};
    auto m = f.makeMonitor();
    m->runBody = [&](RRazava& engine) {
        MORVGlobalData& g = *engine.globalData();
        writeBytes(f.file(".MVO3$"), "part of a result");
        g.runErrorCount.fetch_add(1); // a stopped run says so even with errors counted
        g.runEvent->set();
        waitInRun(never, 1, g);
    };
    m->show();
    // Waiting for the counted error ensures the body has reached its wait before Stop is clicked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->StaticText1->text() == "1 error(s), 0 warning(s) [0]"; },
                                kMonitorTimeout));
    m->SpeedButton1->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->SpeedButton1->text() == "Close"; }, kMonitorTimeout));
    // The stop message replaces the counts line, although an error was counted.
    EXPECT_EQ(m->StaticText1->text(), "Execution stopped by user action");
    EXPECT_EQ(m->Label1->text(), "Finished");
    EXPECT_EQ(labelTextColour(m->Label1), QColor(Qt::red));
    m->SpeedButton1->click();
    EXPECT_EQ(fileBytes(f.file(".MVO3")), "old result");
    // The partial "$" file is neither committed nor removed.
    EXPECT_EQ(fileBytes(f.file(".MVO3$")), "part of a result");
}

TEST(MonitorRun, EscapedErrorGivesStatus99AndOneMessage)
{
    MonitorFixture f;
    f.compile();
    writeBytes(f.file(".MVO3"), "old result");
    auto m = f.makeMonitor();
    m->runBody = [](RRazava&) { throw std::runtime_error("broken"); };
    ASSERT_TRUE(MonitorFixture::runToEnd(*m));
    // An exception escaping the body produces exactly one message, prefixed with "unexpected
    // error: ".
    EXPECT_EQ(f.ui.messages, QStringList {"unexpected error: broken"});
    // The same escape is shown as one error with status 99 followed by the exception's text.
    EXPECT_EQ(m->StaticText1->text(), "1 error(s), 0 warning(s) [99]: broken");
    EXPECT_EQ(labelTextColour(m->Label1), QColor(Qt::red));
    m->SpeedButton1->click();
    EXPECT_EQ(fileBytes(f.file(".MVO3")), "old result");
}

TEST(MonitorRun, WatchValuesShowOnlyWhileThePanelIsExpanded)
{
    MonitorFixture f;
    f.compile();
    std::atomic<int> go {0};
    auto m = f.makeMonitor();
    // heat1d has five grid points: A, B, C are 0, 2 and 4.
    ASSERT_EQ(m->watchPointSet(), (RWatchPointSet {0, 2, 4, 0, 0, 0}));
    // Each point p gets offset + p, so watch points 0, 2 and 4 read offset, offset + 2 and offset
    // + 4; for offset 10 these are 10, 12 and 14.
    const auto publish = [](MORVGlobalData& g, double offset, int iteration) {
        for (int p = 0; p < g.pointCount; ++p)
            g.newValues[p] = offset + p;
        g.iterationCount = iteration;
        g.publishSnapshot();
        g.runEvent->set();
    };
    m->runBody = [&](RRazava& engine) {
        MORVGlobalData& g = *engine.globalData();
        publish(g, 0.5, 1);
        waitInRun(go, 1, g);
        publish(g, 10.0, 2);
        waitInRun(go, 2, g);
    };
    m->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->LabeledEdit2->text() == "1"; }, kMonitorTimeout));
    // The first snapshot at 0.5 is published while the panel is collapsed, so the cells keep "-".
    EXPECT_EQ(m->ListView1->item(0, 1)->text(), "-");
    m->CategoryPanel1Expand();
    go = 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->LabeledEdit2->text() == "2"; }, kMonitorTimeout));
    // After the panel is expanded, the second snapshot shows in five-digit E format.
    EXPECT_EQ(m->ListView1->item(0, 1)->text(), " 1.00000E+01");
    EXPECT_EQ(m->ListView1->item(0, 2)->text(), " 1.20000E+01");
    EXPECT_EQ(m->ListView1->item(0, 3)->text(), " 1.40000E+01");
    go = 2;
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->SpeedButton1->text() == "Close"; }, kMonitorTimeout));
}

TEST(MonitorRun, SecondMonitorOnTheSameDataFileIsRefused)
{
    MonitorFixture f;
    f.compile();
    std::atomic<int> go {0};
    auto first = f.makeMonitor();
    first->runBody = [&](RRazava& engine) {
        writeRunFile(engine.globalData()->resultFile, "first run");
        writeRunFile(engine.globalData()->restartOutFile, "first run");
        waitInRun(go, 1, *engine.globalData());
    };
    first->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->Label1->text() == "Executing ..."; }, kMonitorTimeout));
    // Once .MVO3$ exists, the first body has started and the first monitor holds the run lock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(f.file(".MVO3$")); }, kMonitorTimeout));
    RRazava* firstEngine = f.solver.get();
    {
        // The second monitor gets its own engine slot; it stays empty because the run is refused
        // before an engine is built.
        std::unique_ptr<RRazava> otherSlot;
        TForm13 second(nullptr, f.doc, otherSlot, QString(), 10);
        // Any call to this body fails the test, since a refused monitor must not start a run.
        second.runBody = [](RRazava&) { ADD_FAILURE() << "a second run started"; };
        second.show();
        EXPECT_TRUE(second.StaticText1->text().startsWith("Already in execution ? (the run's lock "))
            << second.StaticText1->text().toStdString();
        EXPECT_FALSE(otherSlot);
        second.SpeedButton1->click();
    }
    // The first run's engine is untouched by the refused attempt.
    EXPECT_EQ(f.solver.get(), firstEngine);
    EXPECT_EQ(fileBytes(f.file(".MVO3$")), "first run");
    go = 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->SpeedButton1->text() == "Close"; }, kMonitorTimeout));
    first->SpeedButton1->click();
    // The first run still commits normally after the refused second monitor has closed.
    EXPECT_EQ(fileBytes(f.file(".MVO3")), "first run");
}

// A refresh per Newton iteration would hold the run up behind the display.
TEST(MonitorRun, ManyIterationsBetweenTwoRefreshesCostOneRefresh)
{
    MonitorFixture f;
    f.compile();
    constexpr int iterations = 100000;
    auto m = f.makeMonitor();
    int shown = 0;
    // shown counts every change of the iteration field, that is, every refresh that reached the
    // display.
    QObject::connect(m->LabeledEdit2, &QLineEdit::textChanged, [&] { ++shown; });
    m->runBody = [&](RRazava& engine) {
        MORVGlobalData& g = *engine.globalData();
        for (int i = 1; i <= iterations; ++i) {
            g.iterationCount = i;
            g.publishSnapshot();
            g.runEvent->set();
        }
    };
    ASSERT_TRUE(MonitorFixture::runToEnd(*m));
    EXPECT_EQ(m->LabeledEdit2->text(), QString::number(iterations));
    EXPECT_GE(shown, 1);
    // Fewer refreshes than iterations means the iterations published between two refreshes were
    // coalesced into one.
    EXPECT_LT(shown, iterations);
}
