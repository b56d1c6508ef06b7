// Result > Show Log and Show Result of large texts, as the desktop program runs them, each in a
// child process of its own (started through morv_child_usage for its peak resident memory):
//
// - BM_ShowLargeLog: the log of a long 0-D run at the examples' listing settings, about 620 MB
//   and 8 million lines (bench/results/data/long_decay.MV3, compiled and run once by
//   morv_headless: about a minute).
// - BM_ShowLargeTable: every value of a long transient plane result, 257 points and 11,128
//   outputs, 2.86 million table rows from a 69 MB result file (written here in the run's
//   format for examples/convection_2d.MV3), then Export of the whole table.
//
// Figures per command: the child's wall and CPU time and peak memory (ru_maxrss), the time
// from the menu command until the viewer shows, the longest time the user-interface thread
// went without handling its events in between (a 10 ms timer's longest gap: how long the
// window froze), and for the table the time and size of the export. The peak is also given per
// byte of the file shown. The fixtures are made once per run in a temporary folder; set MORV_BENCH_DIR to a
// folder to keep them between runs.
//
// MORV_BENCH_BEFORE=PATH runs the same commands with another build's bench_text_viewer (the
// same source built at an earlier commit) and reports its figures beside ours.
#include "bench/HeadlessChild.h"
#include "document/RMORVDocument.h"
#include "results/RResultCommands.h"
#include "results/RResultHolder.h"
#include "results/TSelVarForm.h"
#include "results/TShowTextForm.h"
#include "widgets/RUserInterface.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// ---- the child: one menu command in a program of its own ----

// Answers like a user who lets files be replaced; messages are only counted.
class Answering : public RUserInterface {
public:
    void message(QWidget*, const QString&, const QString&) override { ++messages; }
    QMessageBox::StandardButton question(QWidget*, const QString&, const QString&,
        QMessageBox::StandardButtons) override
    {
        return QMessageBox::Yes;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override
    {
        return {};
    }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&,
        const QString&) override
    {
        return {};
    }
    bool openUrl(const QUrl&) override { return false; }
    QString documentsFolder() override { return {}; }
    int messages = 0;
};

long statusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(status, line))
        if (line.compare(0, n, key) == 0)
            return std::atol(line.c_str() + n);
    return -1;
}

// bench_text_viewer --child log|table FOLDER DOCUMENT REPORT
int childMain(int argc, char** argv)
{
    if (argc != 6)
        return 64;
    const bool table = std::strcmp(argv[2], "table") == 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    Answering answers;
    setUserInterface(&answers);
    const QString folder = QString::fromLocal8Bit(argv[3]);
    const QString name = QString::fromLocal8Bit(argv[4]);
    RMORVDocument document;
    if (document.loadfile(folder + u'/' + name) != 0)
        return 65;
    RResultHolder holder;
    RResultCommandContext context;
    context.document = document.compiler.get();
    context.results = &holder;
    context.documentFolder = folder + u'/';
    context.documentFileName = name;
    context.fontName = QStringLiteral("Monospace");

    QElapsedTimer clock;
    double shown = -1, exportSeconds = -1;
    long hwm = -1, rss = -1;
    qint64 exportBytes = -1;
    // The longest time between two ticks of the timer: how long the window could not repaint.
    qint64 lastTick = 0, longestGap = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (shown < 0)
            longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* selection = dynamic_cast<TSelVarForm*>(modal)) {
            selection->SpeedButton1->click();
            selection->Button1->click();
        } else if (auto* viewer = dynamic_cast<TShowTextForm*>(modal); viewer && shown < 0) {
            shown = double(clock.nsecsElapsed()) * 1e-9;
            hwm = statusKiB("VmHWM:");
            rss = statusKiB("VmRSS:");
            if (table) {
                viewer->exportFileName = folder + QStringLiteral("/bench.M3TXT");
                QElapsedTimer exporting;
                exporting.start();
                viewer->Button2Click();
                exportSeconds = double(exporting.nsecsElapsed()) * 1e-9;
                exportBytes = QFileInfo(viewer->exportFileName).size();
            }
            viewer->close();
        }
    });
    tick.start(10);
    clock.start();
    if (table)
        showResultTables(context, false);
    else
        showRunLog(context, false);
    std::FILE* report = std::fopen(argv[5], "w");
    if (!report)
        return 66;
    std::fprintf(report, "%.6f %.6f %ld %ld %.6f %lld %d\n", shown, double(longestGap) * 1e-3, hwm,
        rss, exportSeconds, (long long)exportBytes, answers.messages);
    std::fclose(report);
    setUserInterface(nullptr);
    return shown >= 0 ? 0 : 67;
}

// ---- the benchmark ----

QString workFolder()
{
    static QTemporaryDir temporary;
    static const QString folder = [] {
        const QByteArray kept = qgetenv("MORV_BENCH_DIR");
        if (!kept.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(kept));
            return QString::fromLocal8Bit(kept);
        }
        return temporary.path();
    }();
    return folder;
}

std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The log of the long decay run, made once by compiling and running it.
QString logFixture()
{
    const QString folder = workFolder();
    const QString document = folder + QStringLiteral("/long_decay.MV3");
    if (QFileInfo(folder + QStringLiteral("/long_decay.MVL3")).size() > 0)
        return document;
    QFile::remove(document);
    QFile::copy(QStringLiteral(MORV_TEST_DATA "/../bench/results/data/long_decay.MV3"), document);
    if (runHeadless({"compile", local(document)}).status != 0
        || runHeadless({"run", local(document)}).status != 0)
        return {};
    return document;
}

// A long transient plane result in the run's format: the points of the convection example's
// disc, no triangles, and 11,128 outputs of u at 257 points.
QString tableFixture()
{
    constexpr int Points = 257;
    constexpr int Outputs = 11128;
    const QString folder = workFolder();
    const QString document = folder + QStringLiteral("/long_plane.MV3");
    const QString result = folder + QStringLiteral("/long_plane.MVO3");
    if (QFileInfo(result).size() > 0)
        return document;
    QFile::remove(document);
    QFile::copy(QStringLiteral(MORV_TEST_DATA "/../examples/convection_2d.MV3"), document);
    std::FILE* f = std::fopen(local(result + QStringLiteral(".part")).c_str(), "wb");
    if (!f)
        return {};
    std::vector<double> x(Points), y(Points);
    for (int p = 0; p < Points; ++p) {
        const double r = std::sqrt((p + 0.5) / Points), a = 2.399963229728653 * p;
        x[p] = r * std::cos(a);
        y[p] = r * std::sin(a);
    }
    std::fprintf(f, "1,1,1,0,%d,0,%d,%d\r\n 0\r\n", Points, Points / 2 + 1, Points / 2);
    for (int p = 0; p < Points; ++p)
        std::fprintf(f, "%22.14E,%22.14E,%d\r\n", x[p], y[p], p < 48 ? 1 : 3);
    std::fprintf(f, "0\r\n");
    for (int p = 0; p < Points; ++p)
        std::fprintf(f, "1 %d\r\n", p + 1);
    for (int k = 0; k < Outputs; ++k) {
        const double t = 0.01 * k;
        std::fprintf(f, "%22.14E\r\n", t);
        for (int p = 0; p < Points; ++p)
            std::fprintf(f, "%22.14E\r\n", 1 + 4 * t + x[p] - 2 * y[p]);
    }
    std::fclose(f);
    QFile::rename(result + QStringLiteral(".part"), result);
    return document;
}

struct ChildFigures {
    HeadlessChildRun run;
    double shown = -1, longestStall = -1, exportSeconds = -1;
    long hwmKiB = -1, rssKiB = -1;
    long long exportBytes = -1;
    int messages = -1;
};

ChildFigures runCommand(const std::string& program, const char* mode, const QString& document)
{
    const QFileInfo info(document);
    const std::string report = local(workFolder() + QStringLiteral("/child_report.txt"));
    std::remove(report.c_str());
    ChildFigures figures;
    figures.run = runChild({program, "--child", mode, local(info.absolutePath()),
        local(info.fileName()), report});
    if (std::FILE* f = std::fopen(report.c_str(), "r")) {
        if (std::fscanf(f, "%lf %lf %ld %ld %lf %lld %d", &figures.shown, &figures.longestStall,
                &figures.hwmKiB, &figures.rssKiB, &figures.exportSeconds, &figures.exportBytes,
                &figures.messages)
            != 7)
            figures.shown = -1;
        std::fclose(f);
    }
    return figures;
}

void report(benchmark::State& state, const char* prefix, const ChildFigures& f, double fileBytes)
{
    const std::string p(prefix);
    state.counters[p + "wall_s"] = f.run.seconds;
    state.counters[p + "cpu_s"] = f.run.cpuSeconds;
    state.counters[p + "peak_MiB"] = f.run.peakMiB;
    state.counters[p + "peak_per_file_byte"] = f.run.peakMiB * 1048576.0 / fileBytes;
    state.counters[p + "shown_after_s"] = f.shown;
    state.counters[p + "longest_stall_s"] = f.longestStall;
    if (f.exportBytes >= 0) {
        state.counters[p + "export_s"] = f.exportSeconds;
        state.counters[p + "export_MB"] = double(f.exportBytes) / 1e6;
    }
}

void showCommand(benchmark::State& state, const char* mode, const QString& document,
    const QString& shownFile)
{
    if (document.isEmpty()) {
        state.SkipWithError("the fixture could not be made");
        return;
    }
    const double fileBytes = double(QFileInfo(shownFile).size());
    ChildFigures ours;
    for (auto _ : state) {
        ours = runCommand(QCoreApplication::applicationFilePath().toStdString(), mode, document);
        if (ours.run.status != 0 || ours.shown < 0) {
            state.SkipWithError("the viewer did not show");
            return;
        }
    }
    state.counters["file_MB"] = fileBytes / 1e6;
    report(state, "", ours, fileBytes);
    const QByteArray before = qgetenv("MORV_BENCH_BEFORE");
    if (!before.isEmpty()) {
        const ChildFigures theirs = runCommand(before.toStdString(), mode, document);
        if (theirs.run.status == 0 && theirs.shown >= 0)
            report(state, "before_", theirs, fileBytes);
        else
            state.counters["before_failed_status"] = theirs.run.status;
    }
}

void BM_ShowLargeLog(benchmark::State& state)
{
    const QString document = logFixture();
    showCommand(state, "log", document,
        QFileInfo(document).absolutePath() + QStringLiteral("/long_decay.MVL3"));
}
BENCHMARK(BM_ShowLargeLog)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ShowLargeTable(benchmark::State& state)
{
    const QString document = tableFixture();
    showCommand(state, "table", document,
        QFileInfo(document).absolutePath() + QStringLiteral("/long_plane.MVO3"));
}
BENCHMARK(BM_ShowLargeTable)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
