// Starting a run from the monitor: the run lock, the engine's start-up status and an error
// raised while the engine is built.
#include "MonitorFixture.h"

#include "document/RLockFile.h"
#include "solver/RunEvent.h"
#include "tests/common/AddressSpaceLimit.h"

#include <QDir>
#include <QLabel>
#include <QProcess>

#include <csignal>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(MonitorStartup, HeldRunLockRefusesWithoutTouchingFiles)
{
    MonitorFixture f;
    f.compile();
    RunEvent other(QFile::encodeName(f.file(".MVAT$")).toStdString());
    ASSERT_TRUE(other.acquire());
    auto m = f.makeMonitor();
    m->show();
    // The refusal names the lock file and whose it is.
    const std::string lock = RLockFile::folders().front() + "/"
                             + RunEvent::lockName(QFile::encodeName(f.file(".MVAT$")).toStdString());
    EXPECT_EQ(m->StaticText1->text().toStdString(), "Already in execution ? (the run's lock " + lock
                                                        + " belongs to user " + ::getpwuid(::geteuid())->pw_name + ")");
    EXPECT_EQ(m->SpeedButton1->text(), "Close");
    EXPECT_EQ(m->windowTitle(), "Execution : heat1d.MV3");
    EXPECT_FALSE(f.solver);
    EXPECT_FALSE(m->runStarted());
    // No engine was built, so not even the log was opened.
    EXPECT_FALSE(QFile::exists(f.file(".MVL3$")));
    m->SpeedButton1->click();
    EXPECT_FALSE(m->isVisible());
    EXPECT_TRUE(other.held());
}

TEST(MonitorStartup, EngineStatusIsShownAndTheLockGivenBack)
{
    struct Case {
        const char* what;
        QByteArray dataFile; // empty: the solver data file is removed
        int status;
    };
    const Case cases[] = {
        {"no solver data file", QByteArray(), 1},
        {"unreadable solver data file", "this is no solver data file\r\n", 2},
    };
    for (const Case& c : cases) {
        MonitorFixture f;
        f.compile();
        writeBytes(f.file(".MVO3"), "previous result");
        if (c.dataFile.isEmpty())
            ASSERT_TRUE(QFile::remove(f.file(".MVAT$")));
        else
            writeBytes(f.file(".MVAT$"), c.dataFile);
        auto m = f.makeMonitor();
        m->show();
        // The status, then why.
        EXPECT_TRUE(m->StaticText1->text().startsWith(
            QStringLiteral("Error on startup [%1]: ").arg(c.status)))
            << c.what << ": " << m->StaticText1->text().toStdString();
        EXPECT_EQ(m->SpeedButton1->text(), "Close") << c.what;
        EXPECT_FALSE(m->runStarted()) << c.what;
        RunEvent probe(QFile::encodeName(f.file(".MVAT$")).toStdString());
        EXPECT_TRUE(probe.acquire()) << c.what << ": the lock must be given back";
        m->SpeedButton1->click();
        EXPECT_FALSE(m->isVisible()) << c.what;
        EXPECT_FALSE(f.solver) << c.what;
        EXPECT_EQ(fileBytes(f.file(".MVO3")), "previous result") << c.what;
    }
}

// An error escaping the engine's construction must leave no engine behind, give the lock back
// and commit nothing.
TEST(MonitorStartup, ErrorWhileBuildingTheEngineShows99)
{
    MonitorFixture f;
    f.compile();
    writeBytes(f.file(".MVO3"), "previous result");
    writeBytes(f.file(".MVO3$"), "incomplete result");
    // The log cannot be opened for writing: the engine's constructor throws.
    ASSERT_TRUE(QDir().mkdir(f.file(".MVL3$")));
    auto m = f.makeMonitor();
    m->show();
    EXPECT_TRUE(m->StaticText1->text().startsWith("Error on startup [99]: "))
        << m->StaticText1->text().toStdString();
    EXPECT_EQ(m->SpeedButton1->text(), "Close");
    EXPECT_FALSE(f.solver);
    RunEvent probe(QFile::encodeName(f.file(".MVAT$")).toStdString());
    EXPECT_TRUE(probe.acquire());
    probe.release();
    m->SpeedButton1->click();
    EXPECT_FALSE(m->isVisible());
    EXPECT_EQ(fileBytes(f.file(".MVO3")), "previous result");
    EXPECT_EQ(fileBytes(f.file(".MVO3$")), "incomplete result");
}

TEST(MonitorStartup, LockOfAnotherProcessRefusesUntilThatProcessIsGone)
{
    MonitorFixture f;
    f.compile();
    // Another program instance holds the lock, then dies without giving it back.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        RunEvent held(QFile::encodeName(f.file(".MVAT$")).toStdString());
        const char answer = held.acquire() ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        for (;;)
            ::pause();
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    {
        auto m = f.makeMonitor();
        m->show();
        EXPECT_TRUE(m->StaticText1->text().startsWith("Already in execution ? (the run's lock ")) << m->StaticText1->text().toStdString();
        m->SpeedButton1->click();
    }
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // The lock dies with its holder.
    {
        RunEvent probe(QFile::encodeName(f.file(".MVAT$")).toStdString());
        ASSERT_TRUE(probe.acquire());
    }
    auto m = f.makeMonitor();
    std::atomic<bool> ran {false};
    m->runBody = [&](RRazava& engine) {
        ran = true;
        writeRunFiles(engine);
    };
    ASSERT_TRUE(MonitorFixture::runToEnd(*m));
    EXPECT_TRUE(ran);
    EXPECT_EQ(m->StaticText1->text(), "0 error(s), 0 warning(s) [0]");
}

// The monitor started its threads without asking whether they started: without memory for a
// thread's stack the run never began nor ended, and the window waited for ever with "Stop".
// Either thread that cannot start now ends the run with status 99 and the reason, the window
// can be closed, the run lock goes and nothing is committed.
TEST(MonitorStartup, ARunWhoseThreadCannotStartEndsWithStatus99)
{
#ifdef MORV_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer cannot run under an address space limit";
#else
    constexpr std::size_t stack = std::size_t(64) << 20;
    struct Case {
        const char* thread;
        std::uint64_t room; // the refresh thread starts first; each needs one stack
    };
    const Case cases[] = {{"refresh", stack / 2}, {"run", stack + stack / 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thread);
        MonitorFixture f;
        f.compile();
        writeBytes(f.file(".MVO3"), "previous result");
        const std::string answer = inForkedChild(
            [&] { return roomForThreadStacks(stack, c.room); }, "no limit set",
            [&] {
                auto m = f.makeMonitor();
                if (!MonitorFixture::runToEnd(*m))
                    return std::string("did not end");
                RunEvent probe(QFile::encodeName(f.file(".MVAT$")).toStdString());
                const std::string lock = probe.acquire() ? "free" : "held";
                probe.release();
                m->SpeedButton1->click();
                return m->StaticText1->text().toStdString() + " | " + f.ui.messages.join('|').toStdString()
                       + " | lock " + lock + (m->isVisible() ? " | open" : " | closed");
            },
            120);
        const std::string reason = std::string("the ") + c.thread
                                   + " thread could not be started (not enough memory, or too many threads)";
        EXPECT_EQ(answer, "1 error(s), 0 warning(s) [99]: " + reason + " | " + reason + " | lock free | closed");
        EXPECT_EQ(fileBytes(f.file(".MVO3")), "previous result");
    }
#endif
}
