// The files written beside a document. A write that could not finish (a full disk, a quota, an
// error the file system reports only when the data reaches the disk) used to pass for success in
// several writers: a document or solver data file cut short or empty, "Completed" after a
// compile, an export reported saved, a plot file refreshed into an empty one. A run wrote its
// files through a symbolic link planted under their names and committed the link.
#include "ExampleRun.h"
#include "tests/common/WriteFaults.h"

#include "compiler/ChemistryPreparation.h"
#include "compiler/CompileList.h"
#include "compiler/RCompileRun.h"
#include "compiler/SolverDataFileWriter.h"
#include "document/RFileWriteQt.h"
#include "document/RMessages.h"
#include "results/PlotDescriptionFile.h"
#include "results/RResultTextOut.h"
#include "solver/RRazava.h"
#include "solver/RRunCommit.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <linux/fs.h>
#include <map>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString Document = QStringLiteral("heat_1d.MV3");

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void setBytes(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class RecordingSink : public RMessageSink {
public:
    void message(MessageKind, const QString& text) override { messages << text; }
    QStringList messages;
};

// A run as morv_headless and the monitor make it: its status, and its files committed only
// after status 0.
std::string runEngine(const std::string& dataFile)
{
    try {
        RRazava engine("MORV", dataFile);
        MORVGlobalData& g = *engine.globalData();
        if (g.runStatus != 0)
            return "start-up status " + std::to_string(g.runStatus.load());
        int status = 0;
        try {
            engine.SolveEquation();
            status = g.runStatus;
        } catch (...) {
            status = 99; // as the run thread turns an error escaping the run
        }
        if (status == 0)
            commitRunFiles(dataFile, engine.runFiles());
        return "status " + std::to_string(status);
    } catch (...) {
        return "start-up error";
    }
}

// The heat example compiled and run, with every other file its commands write beside it written
// once; the document stays compiled in this process for the writers that need it.
class DocumentFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(heat.run(), 0) << heat.output.toStdString();
        ASSERT_EQ(doc.loadfile(heat.path(".MV3")), 0);
        doc.documentFolder = heat.folder();
        doc.documentFileName = Document;
        doc.named = true;
        QStringList log;
        ASSERT_EQ(runCompile(doc, doc.scripts, log, {}, SChemistryDataBases{}), 0);
        ASSERT_EQ(doc.compileState, 0) << log.join('\n').toStdString();
        ASSERT_EQ(TempFileOut(doc, heat.path(".DAT")), 0);
        ASSERT_TRUE(exportCompileList(doc.compileList, heat.path(".SYM")));
        RResultHolder results;
        results.selectedVariables = {1};
        ASSERT_EQ(LoadResultFile(results, *doc.compiler, heat.path(".MVO3")), ResultLoaded);
        ResultTextOut(resultLines, results, *doc.compiler, 6);
        ASSERT_TRUE(exportResultLines());
        ASSERT_EQ(plot(), KurvoFileWritten);
        for (const QString& name : QDir(heat.folder()).entryList(QDir::Files))
            good[name] = bytesOf(heat.folder() + name);
    }

    QString file(const QString& suffix) const { return heat.path(suffix); }
    // Result > Kurvo of the complete result.
    int plot() { return CreateKurvoFile(*doc.compiler, heat.folder(), Document, file("_MV3.Kurvo"), 0); }
    // The export of the result table viewer, which writes its lines in the ANSI code page.
    bool exportResultLines(QString* error = nullptr)
    {
        return replaceFileWithLines(file(".M3TXT"), resultLines, false, error);
    }
    // The folder back as SetUp left it.
    void restore()
    {
        for (const QString& name : QDir(heat.folder()).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (!good.count(name))
                QFile::remove(heat.folder() + name);
        for (const auto& [name, bytes] : good)
            setBytes(heat.folder() + name, bytes);
    }

    ExampleRun heat{QStringLiteral("heat_1d")};
    RMORVDocument doc;
    QStringList resultLines;
    std::map<QString, QByteArray> good;
};

// A file's previous version, different from what the writer writes: a document of an earlier
// version number, a plot file with another file ID (so that the refresh changes it), and a
// line of text for files nothing reads back here.
QByteArray previousVersion(const QString& suffix, const QByteArray& written)
{
    QByteArray bytes = written;
    if (suffix == ".MV3")
        return bytes.replace(QByteArray("$MORV 0301"), QByteArray("$MORV 0300"));
    if (suffix == "_MV3.Kurvo")
        return QString::fromUtf8(bytes)
            .replace(QRegularExpression("\\$FILEID,[^\r\n]*"), "$FILEID,00000000")
            .toUtf8();
    return "previous " + suffix.toUtf8() + "\r\n";
}

} // namespace

// Every writer under each way a write can fail: what it reports, the previous file kept byte
// for byte, and no new file of the write left beside it.
TEST_F(DocumentFiles, AWriteThatCannotFinishKeepsThePreviousFileAndIsReportedAsAFailure)
{
    using Write = std::function<QString(WriteFault, long long)>;
    // A morv_headless command: its exit status and the lines of its output that tell.
    auto headless = [this](const QStringList& arguments) -> Write {
        return [this, arguments](WriteFault fault, long long limit) {
            heat.beforeStart = [=](QProcess& process) { setWriteFault(process, fault, limit); };
            const int code = heat.headless(arguments);
            heat.beforeStart = nullptr;
            QString report = QStringLiteral("exit %1").arg(code);
            // Every compiled section ends with "> Completed" as well: only the line after the
            // solver data file tells about it.
            for (const char* line : {"can't save (code:1)", "File I/O error",
                                     "> Creating data for Solver...\n> Completed"})
                if (heat.output.contains(QLatin1String(line)))
                    report += QStringLiteral(", ") + QLatin1String(line);
            return report;
        };
    };
    // A call into the program's libraries, made in a child process that takes the fault.
    auto inChild = [](std::function<std::string()> work) -> Write {
        return [work](WriteFault fault, long long limit) {
            return QString::fromStdString(inChildWithFault(fault, limit, work));
        };
    };
    struct Writer {
        const char* name;
        QStringList files;      // the files it replaces; the first one's size halved is the limit
        QStringList leftOvers;  // files a failed write leaves on purpose (the run's own)
        Write write;
        QString expected;
    };
    const QString documentFile = file(".MV3");
    const Writer writers[] = {
        {"document (File > Save, resave)", {".MV3"}, {},
         headless({"resave", documentFile, documentFile}), "exit 101, can't save (code:1)"},
        {"solver data file (Run > Compile)", {".MVAT$"}, {}, headless({"compile", documentFile}),
         "exit 4, File I/O error"},
        {"solver data file (File > Export)", {".DAT"}, {},
         inChild([this] { return std::to_string(TempFileOut(doc, file(".DAT"))); }), "2"},
        {"run files", {".MVO3", ".MVL3", ".MVR3"}, {".MVO3$", ".MVL3$", ".MVR3$"},
         inChild([this] { return runEngine(nativePath(file(".MVAT$"))); }), "status 99"},
        {"compile list export", {".SYM"}, {},
         inChild([this] {
             return std::string(exportCompileList(doc.compileList, file(".SYM")) ? "saved" : "failed");
         }),
         "failed"},
        {"result table export", {".M3TXT"}, {},
         inChild([this] { return std::string(exportResultLines() ? "saved" : "failed"); }), "failed"},
        {"plot description file", {"_MV3.Kurvo"}, {},
         inChild([this] {
             RecordingSink sink;
             setMessageSink(&sink);
             const int status = plot();
             setMessageSink(nullptr);
             return std::to_string(status) + " " + sink.messages.join('|').toStdString();
         }),
         "4 Unable to write Kurvo file"},
    };
    for (WriteFault fault : {WriteFault::HalfWay, WriteFault::AtClose}) {
        for (const Writer& w : writers) {
            SCOPED_TRACE(std::string(w.name) + ", " + faultName(fault));
            restore();
            std::map<QString, QByteArray> previous;
            for (const QString& suffix : w.files) {
                const QString name = QFileInfo(file(suffix)).fileName();
                previous[suffix] = previousVersion(suffix, good.at(name));
                setBytes(file(suffix), previous[suffix]);
            }
            const long long limit = good.at(QFileInfo(file(w.files.first())).fileName()).size() / 2;
            EXPECT_EQ(w.write(fault, limit), w.expected);
            for (const auto& [suffix, bytes] : previous)
                EXPECT_EQ(bytesOf(file(suffix)), bytes) << suffix.toStdString();
            for (const QString& name : QDir(heat.folder()).entryList(QDir::Files | QDir::Hidden)) {
                const bool leftOver = std::any_of(w.leftOvers.begin(), w.leftOvers.end(),
                    [&](const QString& suffix) { return file(suffix).endsWith("/" + name); });
                EXPECT_TRUE(good.count(name) || leftOver) << "left beside: " << name.toStdString();
            }
        }
    }
    // Without a fault the same writers succeed, and what they write is what they wrote before.
    restore();
    heat.beforeStart = nullptr;
    EXPECT_EQ(heat.headless({"resave", documentFile, documentFile}), 0) << heat.output.toStdString();
    EXPECT_EQ(runEngine(nativePath(file(".MVAT$"))), "status 0");
    EXPECT_EQ(plot(), KurvoFileRefreshed);
    for (const QString suffix : {".MV3", ".MVO3", ".MVR3", "_MV3.Kurvo"})
        EXPECT_EQ(bytesOf(file(suffix)), good.at(QFileInfo(file(suffix)).fileName()))
            << suffix.toStdString();
}

// Under a file size limit (ulimit -f) a save or a compile ended the program with SIGXFSZ and left
// its half-written new file beside the document. The programs fail the write instead, whatever
// the signal's disposition they were started with, and say why.
TEST_F(DocumentFiles, AFileSizeLimitFailsTheSaveAndTheCompileWithTheReason)
{
    const QString documentFile = file(".MV3");
    struct Case {
        QStringList arguments;
        QString replaced;
        int exit;
        QString message;
    };
    const Case cases[] = {
        {{"resave", documentFile, documentFile}, ".MV3", 101, "can't save (code:1): File too large"},
        {{"compile", documentFile}, ".MVAT$", 4, "File I/O error: File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.first().toStdString());
        restore();
        const QString name = QFileInfo(file(c.replaced)).fileName();
        const QByteArray previous = previousVersion(c.replaced, good.at(name));
        setBytes(file(c.replaced), previous);
        const long long limit = good.at(name).size() / 2;
        heat.beforeStart = [limit](QProcess& process) { setFileSizeLimit(process, limit); };
        EXPECT_EQ(heat.headless(c.arguments), c.exit) << heat.output.toStdString();
        heat.beforeStart = nullptr;
        EXPECT_TRUE(heat.output.contains(c.message)) << heat.output.toStdString();
        EXPECT_EQ(bytesOf(file(c.replaced)), previous);
        QStringList names = QDir(heat.folder()).entryList(QDir::Files | QDir::Hidden);
        for (const auto& [kept, bytes] : good)
            names.removeOne(kept);
        EXPECT_TRUE(names.isEmpty()) << "left beside: " << names.join(' ').toStdString();
    }
}

// A document whose name was 247 to 255 bytes long could not be compiled, and from 249 bytes not
// saved: the files written beside it had names 7 bytes longer. Every such document saves now; it
// compiles wherever its solver data file's name (2 bytes longer) fits, and otherwise the compile
// names the reason.
TEST(LongNames, ADocumentWhoseNameFitsIsSavedAndCompiledWhereItsFilesFit)
{
    for (const int length : {247, 251, 253, 255}) {
        SCOPED_TRACE(length);
        ExampleRun decay(QStringLiteral("decay"));
        const QString folder = decay.folder();
        const QString document = folder + QString(length - 4, QLatin1Char('x')) + QStringLiteral(".MV3");
        ASSERT_TRUE(QFile::rename(decay.path(".MV3"), document));
        EXPECT_EQ(decay.headless({"resave", examplePath("decay.MV3"), document}), 0)
            << decay.output.toStdString();
        const bool dataFileFits = length + 2 <= 255;
        EXPECT_EQ(decay.headless({"compile", document}), dataFileFits ? 0 : 4);
        if (!dataFileFits) {
            EXPECT_TRUE(decay.output.contains("File I/O error: File name too long"))
                << decay.output.toStdString();
        }
        QStringList expected{QFileInfo(document).fileName()};
        if (dataFileFits)
            expected << QFileInfo(document).completeBaseName() + ".MVAT$";
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        expected.sort();
        EXPECT_EQ(names, expected);
    }
}

// `ln -s victim.txt 'heat.MVO3$'; morv_headless run heat.MV3` used to overwrite victim.txt with
// the result and commit the link as the result. Every file a run writes, the solver data file
// of its compile and the files of the document's export commands are now written as new files
// in place of whatever has their names; a link's target is never touched.
TEST_F(DocumentFiles, NoFileIsWrittenThroughALinkPlantedUnderItsName)
{
    auto plant = [this](const QString& suffix) {
        const QString victim = heat.folder() + "victim" + QString(suffix).remove('$') + ".txt";
        setBytes(victim, "victim of " + suffix.toUtf8());
        QFile::remove(file(suffix));
        EXPECT_TRUE(QFile::link(victim, file(suffix)));
        return victim;
    };
    auto untouched = [](const QString& victim, const QString& suffix) {
        EXPECT_EQ(bytesOf(victim), "victim of " + suffix.toUtf8()) << suffix.toStdString();
    };

    const QStringList runFiles{".MVAT$", ".MVO3$", ".MVL3$", ".MVR3$"};
    QStringList victims;
    for (const QString& suffix : runFiles)
        victims << plant(suffix);
    ASSERT_EQ(heat.run(), 0) << heat.output.toStdString();
    for (int i = 0; i < runFiles.size(); ++i)
        untouched(victims[i], runFiles[i]);
    for (const QString suffix : {".MVAT$", ".MVO3", ".MVL3", ".MVR3"}) {
        const QFileInfo info(file(suffix));
        EXPECT_TRUE(info.isFile() && !info.isSymLink()) << suffix.toStdString();
    }
    EXPECT_EQ(bytesOf(file(".MVO3")), good.at("heat_1d.MVO3"));
    EXPECT_EQ(bytesOf(file(".MVR3")), good.at("heat_1d.MVR3"));

    struct Export {
        QString suffix;
        std::function<bool()> write;
        QString writes; // the file that holds the written bytes afterwards
    };
    const Export exports[] = {
        {".DAT", [this] { return TempFileOut(doc, file(".DAT")) == 0; }, ".DAT"},
        {".SYM", [this] { return exportCompileList(doc.compileList, file(".SYM")); }, ".SYM"},
        {".M3TXT", [this] { return exportResultLines(); }, ".M3TXT"},
        // A link in place of the plot file is no plot file of this document: it goes to the
        // backup name, and a new plot file is written.
        {"_MV3.Kurvo", [this] { return plot() == KurvoFileWritten; }, "_MV3.Kurvo"},
        // The refresh of a plot file first copies it to the backup.
        {".KVbak", [this] { return plot() == KurvoFileRefreshed; }, "_MV3.Kurvo"},
    };
    for (const Export& e : exports) {
        SCOPED_TRACE(e.suffix.toStdString());
        restore();
        const QString victim = plant(e.suffix);
        EXPECT_TRUE(e.write());
        untouched(victim, e.suffix);
        EXPECT_EQ(bytesOf(file(e.writes)), good.at(QFileInfo(file(e.writes)).fileName()));
        EXPECT_FALSE(QFileInfo(file(e.writes)).isSymLink());
    }
}

namespace {

// The control data of the copy's document changed as the control data dialog changes them.
void setRun(ExampleRun& run, int restart, double end)
{
    RMORVDocument doc;
    ASSERT_EQ(doc.loadfile(run.path(".MV3")), 0);
    doc.compiler->control->RESTART = restart;
    doc.compiler->control->TEND = end;
    ASSERT_EQ(doc.savefile(run.path(".MV3")), 0);
}

// In the order of the commit's renames.
const QStringList RunFiles{".MVO3", ".MVR3", ".MVL3"};

std::map<QString, QByteArray> runFiles(ExampleRun& run, const QString& suffix = {})
{
    std::map<QString, QByteArray> files;
    for (const QString& ext : RunFiles)
        files[ext] = bytesOf(run.path(ext + suffix));
    return files;
}

// Makes the file immutable (chattr +i); false where that cannot be done (not root, or a file
// system without the flag).
bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

int g_stopAt = 0;
void stopAtStep(int done)
{
    if (done == g_stopAt)
        ::_exit(0);
}

QStringList scratchNames(const ExampleRun& run)
{
    return QDir(run.folder()).entryList({".~*"}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

// A commit that cannot finish used to report status 0 with the new restart file and log beside
// the old result, and a commit stopped between its renames left a restart file that a RESTART
// run continued from the wrong result (ten outputs missing without a word). Now a failed commit
// is status 99 with the earlier set whole and the new one in its "$" files; after a stop, a
// restart file and result that do not belong together are refused (status 5), and those that
// do (a stop after the restart file was renamed) continue.
TEST(RunCommitFaults, ARunNeverReportsSuccessOverAMixedSetAndARestartNeverContinuesOne)
{
    struct Case {
        const char* what;
        QString blocked;      // a folder under this committed name, or the immutable file
        bool immutable = false;
        int stopAt = -1;      // the commit stops after this step instead (0 to 3)
        int restartStatus;    // of a RESTART run afterwards
        QString restartReason;
    };
    const QString anotherRun = "the result file heat_1d.MVO3 does not end where the restart file "
                               "heat_1d.MVR3 begins: its last output is at 2.00000000000000E-01, "
                               "the restart file's time is 1.00000000000000E-01";
    const Case cases[] = {
        {"folder under .MVR3", ".MVR3", false, -1, 5,
         "the restart file heat_1d.MVR3 is not a restart file, or its first lines cannot be read"},
        {"folder under .MVO3", ".MVO3", false, -1, 5, "the result file heat_1d.MVO3 is not a file"},
        {"folder under .MVL3", ".MVL3", false, -1, 99,
         "the run's files could not be committed: heat_1d.MVL3: Is a directory"},
        {"immutable .MVO3", ".MVO3", true, -1, 99,
         "the run's files could not be committed: heat_1d.MVO3: Operation not permitted"},
        {"stopped before the first rename", {}, false, 0, 0, {}},
        {"stopped after the result", {}, false, 1, 5, anotherRun},
        {"stopped after the restart file", {}, false, 2, 0, {}},
        {"stopped after the log", {}, false, 3, 0, {}},
    };
    // The new run's files as a run that ends well writes them.
    ExampleRun reference(QStringLiteral("heat_1d"),
                         [](RMORVDocument& doc) { doc.compiler->control->TEND = 0.2; });
    ASSERT_EQ(reference.run(), 0) << reference.output.toStdString();
    const std::map<QString, QByteArray> newer = runFiles(reference);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExampleRun heat(QStringLiteral("heat_1d"));
        ASSERT_EQ(heat.run(), 0) << heat.output.toStdString();
        const std::map<QString, QByteArray> earlier = runFiles(heat);
        setRun(heat, 0, 0.2);
        if (c.immutable) {
            if (!setImmutable(heat.path(c.blocked), true)) {
                std::cout << "immutable files cannot be made here; row skipped\n";
                continue;
            }
        } else if (!c.blocked.isEmpty()) {
            QFile::remove(heat.path(c.blocked));
            ASSERT_TRUE(QDir().mkpath(heat.path(c.blocked) + "/inside"));
        }

        if (c.stopAt < 0) {
            const QString reason = QStringLiteral("the run's files could not be committed: heat_1d")
                                   + c.blocked
                                   + (c.immutable ? ": Operation not permitted" : ": Is a directory");
            EXPECT_EQ(heat.run(), 99);
            EXPECT_TRUE(heat.output.contains(reason + "\n")) << heat.output.toStdString();
            EXPECT_TRUE(heat.standardOutput.endsWith("Finished: status 99, 1 error(s), 0 warning(s)\n"));
            for (const QString& ext : RunFiles) {
                if (ext != c.blocked || c.immutable) {
                    EXPECT_EQ(bytesOf(heat.path(ext)), earlier.at(ext)) << ext.toStdString();
                }
            }
            EXPECT_EQ(bytesOf(heat.path(".MVO3$")), newer.at(".MVO3"));
            EXPECT_EQ(bytesOf(heat.path(".MVR3$")), newer.at(".MVR3"));
            EXPECT_EQ(bytesOf(heat.path(".MVL3$")),
                      newer.at(".MVL3") + " ! E0099 ! " + reason.toUtf8()
                          + "\r\n1 error(s), 0 warning(s) [99]\r\n");
        } else {
            ASSERT_EQ(heat.headless({"compile", heat.path(".MV3")}), 0);
            g_stopAt = c.stopAt;
            const std::string data = nativePath(heat.path(".MVAT$"));
            EXPECT_EQ(inChildWithFault(WriteFault::HalfWay, 1LL << 40, [&] {
                          RRazava engine("MORV", data);
                          engine.SolveEquation();
                          commitRunFiles(data, engine.runFiles(), stopAtStep);
                          return std::string("not stopped");
                      }),
                      "");
            for (int i = 0; i < 3; ++i) {
                const QString ext = RunFiles[i];
                EXPECT_EQ(bytesOf(heat.path(ext)), i < c.stopAt ? newer.at(ext) : earlier.at(ext))
                    << ext.toStdString();
            }
        }

        // A RESTART run from what was left.
        setRun(heat, 1, 0.3);
        const std::map<QString, QByteArray> left = runFiles(heat);
        EXPECT_EQ(heat.run(), c.restartStatus) << heat.output.toStdString();
        if (c.restartStatus == 0) {
            EXPECT_EQ(heat.load(), ResultLoaded);
            EXPECT_NEAR(heat.time(-1), 0.3, 1e-12);
            // An output every 0.01 from 0 to 0.3, none missing whichever run wrote it.
            const int fullLevels = 31;
            EXPECT_EQ(heat.levels(), fullLevels);
            EXPECT_TRUE(scratchNames(heat).isEmpty()) << scratchNames(heat).join(' ').toStdString();
        } else {
            EXPECT_TRUE(heat.output.contains(c.restartReason + "\n")) << heat.output.toStdString();
            for (const QString& ext : RunFiles) {
                if (ext != c.blocked || c.immutable) {
                    EXPECT_EQ(bytesOf(heat.path(ext)), left.at(ext)) << ext.toStdString();
                }
            }
        }
        if (c.immutable)
            setImmutable(heat.path(c.blocked), false);
    }
}

// Under a file size limit (ulimit -f) the run used to end with SIGXFSZ, exit 153. The program
// ignores the signal, so the write that passes the limit fails and the run ends with status 99,
// saying why, and commits nothing. The child restores the signal's default action, so that
// nothing but the program itself ignores it.
TEST(RunCommitFaults, ARunUnderAFileSizeLimitEndsWithStatus99AndCommitsNothing)
{
    ExampleRun heat(QStringLiteral("heat_1d"));
    ASSERT_EQ(heat.run(), 0) << heat.output.toStdString();
    const std::map<QString, QByteArray> earlier = runFiles(heat);
    setRun(heat, 0, 0.2);
    // The solver data file of the compile fits; the result of the longer run does not.
    const long long limit = QFileInfo(heat.path(".MVAT$")).size() + 512;
    ASSERT_GT(earlier.at(".MVO3").size(), limit);
    heat.beforeStart = [limit](QProcess& process) {
        process.setChildProcessModifier([limit] {
            struct rlimit size;
            ::getrlimit(RLIMIT_FSIZE, &size);
            size.rlim_cur = static_cast<rlim_t>(limit);
            ::setrlimit(RLIMIT_FSIZE, &size);
            ::signal(SIGXFSZ, SIG_DFL);
        });
    };
    EXPECT_EQ(heat.run(), 99);
    heat.beforeStart = nullptr;
    EXPECT_TRUE(heat.standardOutput.endsWith("Finished: status 99, 1 error(s), 0 warning(s)\n"))
        << heat.output.toStdString();
    EXPECT_TRUE(heat.output.contains(QRegularExpression("unexpected error: cannot write .*heat_1d\\.MV[OL]3\\$: File too large\n")))
        << heat.output.toStdString();
    EXPECT_EQ(runFiles(heat), earlier);
}
