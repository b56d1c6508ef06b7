// The scanner with which a continued run checks the result it is to append to, on any bytes, for
// three layouts of the run's own problem: a line of three points with sub variables, a plane
// mesh of three points and one triangle, and records of 5000 lines. The first input byte picks
// the layout and the next two where the bytes are cut into pieces: a scan fed in pieces must
// find what one fed whole finds, wherever the cuts fall, and the byte offset it gives for the
// last output must lie in the file.
#include "fuzz/FuzzSupport.h"

#include "solver/RResultScan.h"

#include <string>
#include <vector>

namespace {

RResultLayout layoutOf(int kind)
{
    RResultLayout layout;
    layout.variableClassLine = " 0 0";
    if (kind == 0) {
        layout.countsLine = "1,0,2,1,3,0,2,1";
        layout.subVariableClassLine = " 0";
        layout.pointX = {0.0, 0.5, 1.0};
        layout.pointY = {0.0, 0.0, 0.0};
        layout.pointAttributes = {1, 0, 2};
        layout.hasSubBlock = true;
        layout.subLines = {{3, 1}};
        layout.variableLines = {{3, 2}};
    } else if (kind == 1) {
        layout.countsLine = "1,1,2,0,3,0,2,1";
        layout.pointX = {0.0, 1.0, 0.0};
        layout.pointY = {0.0, 0.0, 1.0};
        layout.pointAttributes = {1, 1, 1};
        layout.triangleCount = 1;
        layout.neighbourLines = 3;
        layout.variableLines = {{3, 2}};
    } else {
        layout.countsLine = "0,0,2,1,5000,0,2501,2500";
        layout.subVariableClassLine = " 0";
        layout.hasSubBlock = true;
        layout.subLines = {{5000, 1}};
        layout.variableLines = {{5000, 2}};
    }
    return layout;
}

std::string describe(const RResultScan& s)
{
    return "problem \"" + s.problem + "\", outputs " + std::to_string(s.outputs) + ", last time "
           + std::to_string(s.lastTime) + ", previous " + std::to_string(s.previousTime)
           + ", offset " + std::to_string(s.lastBlockOffset);
}

bool same(const RResultScan& a, const RResultScan& b)
{
    return a.problem == b.problem && a.outputs == b.outputs && a.lastTime == b.lastTime
           && a.previousTime == b.previousTime && a.lastBlockOffset == b.lastBlockOffset;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    fuzzSetInput(data, size);
    const RResultLayout layout = layoutOf(data[0] % 3);
    const std::string_view file(reinterpret_cast<const char*>(data + 3), size - 3);

    RResultScanner whole(layout);
    whole.feed(file);
    const RResultScan expected = whole.finish();
    if (expected.problem.empty()
        && (expected.lastBlockOffset < 0 || std::size_t(expected.lastBlockOffset) > file.size()))
        fuzzFault("offset", describe(expected));

    // Three pieces, cut at places the input chooses.
    std::size_t a = file.size() * data[1] / 255, b = file.size() * data[2] / 255;
    if (a > b)
        std::swap(a, b);
    RResultScanner pieces(layout);
    pieces.feed(file.substr(0, a));
    pieces.feed(file.substr(a, b - a));
    pieces.feed(file.substr(b));
    const RResultScan cut = pieces.finish();
    if (!same(expected, cut))
        fuzzFault("pieces", "whole: " + describe(expected) + "; cut at " + std::to_string(a) + " and "
                                + std::to_string(b) + ": " + describe(cut));

    // The values of the last output, as the continued run compares them with the restart file.
    if (expected.problem.empty() && expected.outputs > 0) {
        const QString path = fuzzScratchFolder() + QStringLiteral("scan.MVO3");
        writeFuzzFile(path, std::string(file));
        std::vector<std::vector<double>> values;
        (void)readBlockValues(path.toStdString(), expected.lastBlockOffset,
                              RResultLayout::lineCount(layout.variableLines), values);
    }
    return 0;
}
