// morv_headless when memory runs out, on the plate of examples/: its mesh and its run under an
// address space limit end with their "not enough memory" message and an error status in
// bounded time, never with an abort or a run that does not end; the plate with a hundred
// times its divisions is refused at once. The document is never touched. The desktop program
// under an address space limit too small for its windows ends at start with its own message.
#include "ExampleRun.h"
#include "tests/common/AddressSpaceLimit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// morv_headless with `arguments` under an address space limit of `limit` bytes (none for 0);
// killed after a minute, which the caller sees as -1 and `seconds` of at least 60.
struct Limited {
    int code = -1;
    QString output;
    double seconds = 0;
};
Limited headlessUnder(ExampleRun& r, std::uint64_t limit, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(r.folder());
    if (limit > 0)
        setAddressSpaceLimit(process, limit);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(MORV_HEADLESS), arguments);
    Limited l;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    l.seconds = timer.elapsed() / 1000.0;
    l.output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    l.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return l;
}

[[maybe_unused]] constexpr std::uint64_t MB = std::uint64_t(1) << 20;

// A size as memorySizeText writes it ("2.8 MB", "724 KB"), in bytes; -1 when it is none.
[[maybe_unused]] double sizeBytes(const QString& number, const QString& unit)
{
    const QStringList units = {QStringLiteral("bytes"), QStringLiteral("KB"), QStringLiteral("MB"),
                               QStringLiteral("GB"), QStringLiteral("TB")};
    const qsizetype power = units.indexOf(unit);
    return power < 0 ? -1 : number.toDouble() * std::pow(1024.0, double(power));
}

// The "not enough memory" line of a run that ran out does not contradict itself: a figure of
// what is needed stands above the room it sets beside it ("needs at least 2.1 MB, and the
// address space limit leaves 2.8 MB" did not).
[[maybe_unused]] void expectTruthfulFigures(const QString& output, const std::string& what)
{
    static const QRegularExpression figures(QStringLiteral(
        "needs? (?:about |at least )?([0-9.]+) (bytes|KB|MB|GB|TB), and the address space limit "
        "leaves ([0-9.]+) (bytes|KB|MB|GB|TB)"));
    const QRegularExpressionMatch m = figures.match(output);
    if (m.hasMatch()) {
        EXPECT_GT(sizeBytes(m.captured(1), m.captured(2)), sizeBytes(m.captured(3), m.captured(4)))
            << what;
    }
}

} // namespace

// Regression: under an address space limit of 150 MB the plate's mesh aborted the program
// ("terminate called after throwing an instance of 'std::bad_alloc'", exit 134).
TEST(MemoryLimits, MeshUnderAnAddressSpaceLimitEndsWithItsMessage)
{
#ifdef MORV_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer cannot run under an address space limit";
#else
    // Limits rising from below what the program needs to start on some machines to what the
    // plate's mesh needs, each tried twice; where the mesh is made, the larger ones are not
    // tried. Regression: under 140 MB the message read "the memory ran out at 33,357 grid
    // points of a mesh of at least 25,500 points".
    static const QRegularExpression ranOut(QStringLiteral(
        "the memory ran out at ([0-9,]+) grid points of (?:a mesh of at least ([0-9,]+) points|the mesh)"));
    const auto count = [](QString digits) { return digits.remove(QLatin1Char(',')).toLongLong(); };
    int refused = 0;
    bool fitted = false;
    for (std::uint64_t limit : {100 * MB, 125 * MB, 140 * MB, 150 * MB, 175 * MB, 200 * MB, 300 * MB}) {
        for (int attempt = 1; attempt <= 2; ++attempt) {
            ExampleRun r(QStringLiteral("laplace_plate"));
            const QString document = r.path(QStringLiteral(".MV3"));
            const QByteArray before = fileBytes(document);
            const Limited l = headlessUnder(r, limit, {QStringLiteral("mesh"), document, document});
            const std::string what = std::to_string(limit / MB) + " MB, try "
                                     + std::to_string(attempt) + ": " + l.output.toStdString();
            EXPECT_LT(l.seconds, 30.0) << what;
            if (l.code == 0) {
                fitted = true; // it fitted
                continue;
            }
            EXPECT_EQ(fileBytes(document), before) << what;
            // Too little to start the program or to read the document: no mesh was tried.
            if (l.code == 127 || l.output.contains(QStringLiteral("can't read (code:"))
                || l.output.contains(QStringLiteral("the program's start needs more than")))
                continue;
            ++refused;
            EXPECT_EQ(l.code, 2) << what;
            EXPECT_TRUE(l.output.contains(
                QStringLiteral("The mesh cannot be generated: not enough memory: ")))
                << what;
            expectTruthfulFigures(l.output, what);
            // A count of points reached never stands beside a smaller "at least".
            const QRegularExpressionMatch m = ranOut.match(l.output);
            if (m.hasMatch() && !m.captured(2).isEmpty()) {
                EXPECT_GT(count(m.captured(2)), count(m.captured(1))) << what;
            }
        }
        if (fitted)
            break;
    }
    EXPECT_GT(refused, 0) << "no limit showed the mesh running out of memory";
#endif
}

// Regression: under an address space limit of 300 MB the plate's run never ended: the BLAS
// retried its 128 MB buffer about 12,000 times a second inside the factorisation, where a stop
// could not reach it.
TEST(MemoryLimits, PlaneRunUnderAnAddressSpaceLimitEndsWithItsMessage)
{
#ifdef MORV_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer cannot run under an address space limit";
#else
    ExampleRun r(QStringLiteral("laplace_plate"));
    ASSERT_EQ(r.mesh(), 0) << r.output.toStdString();
    const QString document = r.path(QStringLiteral(".MV3"));
    const QByteArray before = fileBytes(document);
    int failed = 0;
    for (std::uint64_t limit : {150 * MB, 200 * MB, 250 * MB, 300 * MB, 350 * MB}) {
        const Limited l = headlessUnder(r, limit, {QStringLiteral("run"), document});
        const std::string what = std::to_string(limit / MB) + " MB: " + l.output.toStdString();
        EXPECT_LT(l.seconds, 50.0) << what;
        if (l.code == 0)
            break; // it fitted
        EXPECT_FALSE(QFile::exists(r.path(QStringLiteral(".MVO3")))) << "nothing is committed";
        EXPECT_EQ(fileBytes(document), before) << what;
        // Too little to start the program or to read and compile the document: no run.
        if (l.code == 127 || l.code == 65 || l.output.contains(QStringLiteral("can't read (code:99)"))
            || l.output.contains(QStringLiteral("(E) not enough memory")))
            continue;
        ++failed;
        // Status 3 when the work arrays or the BLAS buffer do not fit at set-up, 99 when a
        // factorisation does not during the run.
        EXPECT_TRUE(l.code == 3 || l.code == 99) << what;
        EXPECT_TRUE(l.output.contains(QStringLiteral("not enough memory: "))) << what;
        // The log keeps the same line.
        EXPECT_TRUE(fileBytes(r.path(QStringLiteral(".MVL3$"))).contains(" ! not enough memory: "))
            << what;
    }
    EXPECT_GT(failed, 0) << "no limit showed the run running out of memory";
#endif
}

// Regression: the plate with a hundred times its divisions (a slip of two zeros, about 5e8
// points) was meshed until the memory ran out, and the system then killed the program.
TEST(MemoryLimits, MeshFarBeyondTheMemoryIsRefusedAtOnce)
{
    ExampleRun r(QStringLiteral("laplace_plate"), [](RMORVDocument& doc) {
        for (RSegment& s : doc.mesh->segments)
            s.division *= 100;
    });
    const QString document = r.path(QStringLiteral(".MV3"));
    const QString meshed = r.path(QStringLiteral("-meshed.MV3"));
    const QByteArray before = fileBytes(document);
    const Limited l = headlessUnder(r, 0, {QStringLiteral("mesh"), document, meshed});
    EXPECT_LT(l.seconds, 10.0);
    EXPECT_EQ(l.code, 2) << l.output.toStdString();
    EXPECT_TRUE(l.output.contains(QStringLiteral(
        "The mesh cannot be generated: not enough memory: the mesh of at least 243,000,000 "
        "points needs at least 68 GB")))
        << l.output.toStdString();
    EXPECT_FALSE(QFile::exists(meshed));
    EXPECT_EQ(fileBytes(document), before);
}

// Under an address space limit that left no room for the run thread's stack (about 230 MB for
// the convection example), std::system_error escaped and the program aborted. A thread that
// cannot be made (here: thread creation refused outright) ends the run with status 99 and the
// reason; the committed files of the previous run stay as they were, and the run lock goes.
TEST(MemoryLimits, ARunWhoseThreadCannotStartEndsWithStatus99AndKeepsTheCommittedFiles)
{
    ExampleRun r(QStringLiteral("decay"));
    ASSERT_EQ(r.run(), 0) << r.output.toStdString();
    const QStringList committed = {QStringLiteral(".MVO3"), QStringLiteral(".MVL3"), QStringLiteral(".MVR3")};
    std::map<QString, QByteArray> before;
    for (const QString& suffix : committed)
        before[suffix] = fileBytes(r.path(suffix));
    r.beforeStart = [](QProcess& process) {
        process.setChildProcessModifier([] {
            if (!refuseNewThreads())
                ::_exit(127);
        });
        // The leak check at exit (sanitizer builds) needs a thread of its own.
        QProcessEnvironment env = process.processEnvironment();
        env.insert(QStringLiteral("ASAN_OPTIONS"),
            env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        process.setProcessEnvironment(env);
    };
    EXPECT_EQ(r.run(), 99) << r.output.toStdString();
    r.beforeStart = nullptr;
    EXPECT_TRUE(r.output.contains(QStringLiteral(
        "the run thread could not be started (not enough memory, or too many threads)")))
        << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("Finished: status 99, 1 error(s)"))) << r.output.toStdString();
    for (const QString& suffix : committed)
        EXPECT_EQ(fileBytes(r.path(suffix)), before[suffix]) << suffix.toStdString();
    // The document can be run again at once.
    EXPECT_EQ(r.run(), 0) << r.output.toStdString();
}

// Regression: under address space limits where the ordering of the plate's factorisation ran
// out of memory, 5 tries in 30 ended with status 7 "linear solve failed: sparse solver
// failure", which sends the user looking for an ill-posed equation; and the line of 20,000
// divisions said "needs at least 2.1 MB, and the address space limit leaves 2.8 MB". Where
// memory runs out, anywhere in the factorisation or its ordering, the run ends with status 99
// (or 3 at its start) and figures that do not contradict themselves, every time: each limit is
// tried twice, as the memory a run meets varies from one try to the next.
TEST(MemoryLimits, RunsUnderATableOfLimitsEndWithNotEnoughMemoryEveryTime)
{
#ifdef MORV_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer cannot run under an address space limit";
#else
    struct Case {
        const char* what;
        ExampleRun* run;
        std::vector<std::uint64_t> limits;
    };
    ExampleRun plate(QStringLiteral("laplace_plate"));
    ASSERT_EQ(plate.mesh(), 0) << plate.output.toStdString();
    ExampleRun line(QStringLiteral("heat_1d"), [](RMORVDocument& doc) {
        doc.compiler->control->DELT = 0.01;
        for (RSegment& s : doc.mesh->segments)
            s.division = 20000;
    });
    ASSERT_EQ(line.mesh(), 0) << line.output.toStdString();
    // Regression: the line's compile under 104-106 MB said "(E) std::bad_alloc", "File I/O
    // error", "can't write the solver data file" and ended with status 65. The compile that
    // runs out of memory says "not enough memory" and ends with status 99 too.
    const Case cases[] = {
        {"the plate", &plate, {288 * MB, 300 * MB, 308 * MB, 316 * MB, 324 * MB, 332 * MB}},
        {"the line of 20,000 divisions", &line,
         {104 * MB, 105 * MB, 106 * MB, 115 * MB, 120 * MB, 130 * MB}},
    };
    for (const Case& c : cases) {
        ExampleRun& r = *c.run;
        const QString document = r.path(QStringLiteral(".MV3"));
        int ranOut = 0;
        for (std::uint64_t limit : c.limits)
            for (int attempt = 1; attempt <= 2; ++attempt) {
                const Limited l = headlessUnder(r, limit, {QStringLiteral("run"), document});
                const std::string what = std::string(c.what) + ", " + std::to_string(limit / MB)
                                         + " MB, try " + std::to_string(attempt) + ": "
                                         + l.output.toStdString();
                EXPECT_LT(l.seconds, 50.0) << what;
                EXPECT_TRUE(l.code == 0 || l.code == 3 || l.code == 99) << what;
                if (l.code == 0)
                    continue;
                ++ranOut;
                EXPECT_TRUE(l.output.contains(QStringLiteral("not enough memory"))) << what;
                EXPECT_FALSE(l.output.contains(QStringLiteral("linear solve failed"))) << what;
                EXPECT_FALSE(l.output.contains(QStringLiteral("File I/O error"))) << what;
                EXPECT_FALSE(l.output.contains(QStringLiteral("std::bad_alloc"))) << what;
                expectTruthfulFigures(l.output, what);
            }
        EXPECT_GT(ranOut, 0) << c.what << ": no limit showed the run running out of memory";
    }
#endif
}

// Regression: under `ulimit -v 100000` the program ended at start with the OpenMP runtime's own
// "Out of memory allocating 8 bytes" and status 1 (28 starts in 40): the runtime, which the
// sparse LU's ordering library brings, allocates in its constructor before the program runs,
// and the program's restart with huge pages grew the heap's first block to 2 MB there. Under a
// limit just above what the program maps to start, each start ends with the program's own
// "not enough memory" and status 99, never with a library's.
TEST(MemoryLimits, AStartUnderASmallLimitEndsWithTheProgramsOwnMessage)
{
#ifdef MORV_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer cannot run under an address space limit";
#else
    ExampleRun r(QStringLiteral("heat_1d"));
    const QStringList arguments = {QStringLiteral("run"), r.path(QStringLiteral(".MV3"))};
    // The smallest limit (to a quarter of a megabyte) under which the program's libraries are
    // mapped at all; below it the system's loader refuses the program (status 127).
    std::uint64_t low = 16 * MB, high = 1024 * MB;
    ASSERT_NE(headlessUnder(r, high, arguments).code, 127);
    while (high - low > MB / 4) {
        const std::uint64_t middle = (low + high) / 2;
        (headlessUnder(r, middle, arguments).code == 127 ? low : high) = middle;
    }
    int own = 0;
    for (std::uint64_t limit = high; limit <= high + 8 * MB; limit += MB / 2)
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const Limited l = headlessUnder(r, limit, arguments);
            const std::string what = std::to_string(double(limit) / MB) + " MB, try "
                                     + std::to_string(attempt) + ": " + l.output.toStdString();
            EXPECT_FALSE(l.output.contains(QStringLiteral("Out of memory allocating"))) << what;
            EXPECT_NE(l.code, 1) << what;
            EXPECT_NE(l.code, -1) << what; // killed, or ended by a signal
            if (l.code != 99)
                continue;
            EXPECT_TRUE(l.output.contains(QStringLiteral("not enough memory"))) << what;
            own += l.output.contains(QStringLiteral("the program's start needs more than")) ? 1 : 0;
        }
    EXPECT_GT(own, 0) << "no limit was refused at the program's start";
#endif
}

// Regression: under `ulimit -v` of 140-150 MB the desktop program waited for ever with no
// window (the toolkit's threads could not start: "QThread::start: Thread creation error", the
// main thread then waiting on the accessibility bridge's session bus or on the painting
// threads), up to about 220 MB it waited the same with its window, and under 160 MB it once
// aborted on an uncaught std::bad_alloc (status 134). It measures what its windows need before
// the toolkit starts: under each limit, tried twice, it either ends at once with its own "not
// enough memory" line and status 99, or it runs with its main thread waiting for events;
// never waits elsewhere, aborts or ends otherwise.
TEST(MemoryLimits, TheDesktopProgramUnderATableOfLimitsEndsWithItsOwnMessageOrRuns)
{
#ifdef MORV_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer cannot run under an address space limit";
#else
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    // What the main thread waits on, as the kernel names it ("poll_schedule_timeout",
    // "futex_do_wait"); empty where the kernel does not say.
    const auto mainThreadWait = [](qint64 pid) {
        QFile wchan(QStringLiteral("/proc/%1/wchan").arg(pid));
        const QByteArray name = wchan.open(QIODevice::ReadOnly) ? wchan.readAll().trimmed() : QByteArray();
        return name == "0" ? QByteArray() : name;
    };
    int refused = 0, ran = 0;
    for (std::uint64_t limit : {120 * MB, 140 * MB, 150 * MB, 160 * MB, 180 * MB, 200 * MB,
                                220 * MB, 260 * MB, 400 * MB, 1024 * MB})
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const std::string what = std::to_string(limit / MB) + " MB, try " + std::to_string(attempt);
            QProcess process;
            process.setProcessEnvironment(environment);
            process.setWorkingDirectory(home.path());
            setAddressSpaceLimit(process, limit);
            QElapsedTimer timer;
            timer.start();
            process.start(QStringLiteral(MORV_DESKTOP), QStringList());
            ASSERT_TRUE(process.waitForStarted(10000)) << what;
            // A start that is refused ends before the toolkit starts, at once.
            if (process.waitForFinished(8000)) {
                const QString output = QString::fromUtf8(process.readAllStandardOutput()
                                                         + process.readAllStandardError());
                const std::string said = what + ": " + output.toStdString();
                ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << said;
                if (process.exitCode() == 127)
                    continue; // the system's loader could not map the program's libraries
                ++refused;
                EXPECT_EQ(process.exitCode(), 99) << said;
                EXPECT_TRUE(output.startsWith(QStringLiteral("not enough memory: the program's "))) << said;
                EXPECT_FALSE(output.contains(QStringLiteral("Thread creation error"))) << said;
                EXPECT_LT(timer.elapsed(), 5000) << said;
                continue;
            }
            // Running: its threads started, and the main thread waits for events, not for a
            // thread that never came.
            ++ran;
            QByteArray wait;
            for (int look = 0; look < 20 && !wait.contains("poll") && !wait.contains("select"); ++look) {
                wait = mainThreadWait(process.processId());
                if (wait.isEmpty())
                    break;
                QThread::msleep(100);
            }
            if (!wait.isEmpty()) {
                EXPECT_TRUE(wait.contains("poll") || wait.contains("select"))
                    << what << ": " << wait.toStdString();
            }
            process.kill();
            process.waitForFinished();
            const QString output = QString::fromUtf8(process.readAllStandardError());
            EXPECT_FALSE(output.contains(QStringLiteral("Thread creation error"))) << what << ": " << output.toStdString();
        }
    EXPECT_GT(refused, 0) << "no limit refused the start";
    EXPECT_GT(ran, 0) << "no limit let the program run";
#endif
}
