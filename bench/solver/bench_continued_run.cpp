// What a continued run pays to check the result it continues: a run with RESTART copies the
// committed result into its own result file and scans it as it copies (solver/RResultScan.h),
// reading every time and value as the result loader reads it, so that it refuses whatever Show
// Result would refuse. The result here is one of a line of 1e5 points with one variable and one
// sub variable and 40 outputs (about 190 MB); the figures are the copy alone, the copy with the
// scan, and the scan alone, each over the whole file. The scan's share of the copy is the
// figure: it must stay small.
#include "solver/RFile.h"
#include "solver/RResultScan.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

constexpr int Points = 100000;
constexpr int Outputs = 40;

QTemporaryDir& workFolder()
{
    static QTemporaryDir dir;
    return dir;
}

const RResultLayout& layout()
{
    static const RResultLayout l = [] {
        RResultLayout made;
        made.countsLine = "1,0,1,1," + std::to_string(Points) + ",0," + std::to_string(Points / 2 + 1)
                          + "," + std::to_string(Points / 2);
        made.variableClassLine = " 0";
        made.subVariableClassLine = " 0";
        for (int p = 0; p < Points; ++p) {
            made.pointX.push_back(p * 1e-5);
            made.pointY.push_back(0.0);
            made.pointAttributes.push_back(p == 0 || p == Points - 1 ? 1 : 0);
        }
        made.hasSubBlock = true;
        made.subLines = {{Points, 1}};
        made.variableLines = {{Points, 1}};
        return made;
    }();
    return l;
}

// The result file, written once as the engine writes one.
const std::string& resultPath()
{
    static const std::string path = [] {
        const std::string file = workFolder().filePath(QStringLiteral("line.MVO3")).toStdString();
        const RResultLayout& l = layout();
        std::ofstream out(file, std::ios::binary);
        std::string text = l.countsLine + "\r\n" + l.variableClassLine + "\r\n"
                           + l.subVariableClassLine + "\r\n";
        for (int p = 0; p < Points; ++p) {
            appendE(text, l.pointX[std::size_t(p)], 22, 14);
            text += ',';
            appendE(text, 0.0, 22, 14);
            text += ',' + std::to_string(l.pointAttributes[std::size_t(p)]) + "\r\n";
        }
        for (int k = 0; k < Outputs; ++k) {
            for (int block = 0; block < 2; ++block) {
                appendE(text, 0.01 * k, 22, 14);
                text += "\r\n";
                for (int p = 0; p < Points; ++p) {
                    appendField22(text, 1.0 + 1e-3 * p + k);
                    text += "\r\n";
                }
            }
            out << text;
            text.clear();
        }
        return file;
    }();
    return path;
}

// Copies the result as the continued run does, scanning it or not.
void copy(bool scanned, benchmark::State& state)
{
    const std::string to = workFolder().filePath(QStringLiteral("line.MVO3$")).toStdString();
    for (auto _ : state) {
        RFile f;
        f.name = to;
        StartFile(f, RFileEncoding::ansi, Eio::write, false);
        RResultScanner scanner(layout());
        std::ifstream in(resultPath(), std::ios::binary);
        std::string piece(std::size_t(1) << 16, '\0');
        std::int64_t bytes = 0;
        while (in.read(piece.data(), std::streamsize(piece.size())) || in.gcount() > 0) {
            const std::string_view read(piece.data(), std::size_t(in.gcount()));
            WriteText(f, read);
            if (scanned)
                scanner.feed(read);
            bytes += std::int64_t(read.size());
        }
        FlushFile(f);
        EndFile(f);
        if (scanned && !scanner.finish().problem.empty())
            state.SkipWithError("the scan refused the result");
        state.SetBytesProcessed(state.bytes_processed() + bytes);
    }
}

void BM_CopyResult(benchmark::State& state) { copy(false, state); }
void BM_CopyAndScanResult(benchmark::State& state) { copy(true, state); }

void BM_ScanResult(benchmark::State& state)
{
    std::ifstream in(resultPath(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        RResultScanner scanner(layout());
        for (std::size_t at = 0; at < text.size(); at += std::size_t(1) << 16)
            scanner.feed(std::string_view(text).substr(at, std::size_t(1) << 16));
        const RResultScan scan = scanner.finish();
        if (scan.outputs != Outputs)
            state.SkipWithError("the scan refused the result");
        state.SetBytesProcessed(state.bytes_processed() + std::int64_t(text.size()));
    }
}

} // namespace

BENCHMARK(BM_CopyResult)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyAndScanResult)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanResult)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
