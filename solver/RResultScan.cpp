#include "solver/RResultScan.h"

#include "solver/RFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

// Coordinates are written with 15 significant digits; a point read back lies within rounding
// of the run's own, a point of another grid far beyond it.
bool sameCoordinate(double read, double own)
{
    return std::fabs(read - own) <= 1e-13 * std::max(std::fabs(read), std::fabs(own));
}

// The width of a value in a value line ("%22.14E").
constexpr std::size_t kValueWidth = 22;

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Line ends in a block of at most 255 * 16 bytes. Each byte lane of a vector counts the line
// ends at its place (at most 255 of them), and the lanes are summed at the end.
long long countLineEnds(const char* p, std::size_t size)
{
#if defined(__SSE2__)
    const __m128i lineEnd = _mm_set1_epi8('\n');
    __m128i lanes = _mm_setzero_si128();
    std::size_t at = 0;
    for (; at + 16 <= size; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, lineEnd));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    long long count = _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    return count + std::count(p + at, p + size, '\n');
#else
    return std::count(p, p + size, '\n');
#endif
}

} // namespace

RResultScanner::RResultScanner(const RResultLayout& layout) : layout_(layout) {}

void RResultScanner::feed(std::string_view bytes)
{
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end && part_ != Part::failed) {
        if (carry_.empty() && left_ > 1
            && (part_ == Part::subLines || part_ == Part::variableLines
                || part_ == Part::triangles || part_ == Part::neighbours))
            p = skipLines(p, end);
        const char* newline = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!newline) {
            carry_.append(p, std::size_t(end - p));
            break;
        }
        lineEnd_ = offset_ + (newline + 1 - bytes.data());
        std::string_view text(p, std::size_t(newline - p));
        if (!carry_.empty()) {
            carry_.append(text);
            text = carry_;
        }
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        line(text);
        carry_.clear();
        p = newline + 1;
    }
    offset_ += std::int64_t(bytes.size());
}

// Lines that are only counted are passed in blocks, a line end count per block, as long as a
// block ends before the part's last line: most of a result's bytes are passed so.
const char* RResultScanner::skipLines(const char* p, const char* end)
{
    constexpr std::ptrdiff_t block = 255 * 16;
    while (end - p >= block) {
        const long long lines = countLineEnds(p, block);
        if (lines >= left_)
            break;
        left_ -= lines;
        p += block;
    }
    return p;
}

void RResultScanner::fail(std::string problem)
{
    scan_.problem = std::move(problem);
    part_ = Part::failed;
}

void RResultScanner::startPoints()
{
    index_ = 0;
    part_ = Part::points;
    if (layout_.pointX.empty())
        startMesh();
}

void RResultScanner::startMesh()
{
    if (layout_.triangleCount >= 0)
        part_ = Part::triangleCount;
    else
        startRecord();
}

void RResultScanner::startNeighbours()
{
    left_ = layout_.neighbourLines;
    part_ = Part::neighbours;
    if (left_ == 0)
        startRecord();
}

void RResultScanner::startRecord()
{
    part_ = layout_.hasSubBlock ? Part::subTime : Part::variableTime;
}

void RResultScanner::line(std::string_view text)
{
    switch (part_) {
    case Part::counts:
        if (text != layout_.countsLine)
            return fail("is of another problem: its counts line is " + quoted(text)
                        + ", this run's " + quoted(layout_.countsLine));
        part_ = Part::variableClass;
        return;
    case Part::variableClass:
        if (text != layout_.variableClassLine)
            return fail("is of another problem: its variable attributes are " + quoted(text)
                        + ", this run's " + quoted(layout_.variableClassLine));
        if (!layout_.subVariableClassLine.empty())
            part_ = Part::subClass;
        else
            startPoints();
        return;
    case Part::subClass:
        if (text != layout_.subVariableClassLine)
            return fail("is of another problem: its sub-variable attributes are " + quoted(text)
                        + ", this run's " + quoted(layout_.subVariableClassLine));
        startPoints();
        return;
    case Part::points: {
        const std::size_t p = std::size_t(index_);
        const std::size_t c1 = text.find(','), c2 = c1 == text.npos ? c1 : text.find(',', c1 + 1);
        double x = 0, y = 0;
        int attribute = 0;
        if (c2 == text.npos || !parseReal(trimmed(text.substr(0, c1)), x)
            || !parseReal(trimmed(text.substr(c1 + 1, c2 - c1 - 1)), y)
            || !parseInteger(trimmed(text.substr(c2 + 1)), attribute))
            return fail("is damaged: its point line " + std::to_string(p + 1) + " cannot be read");
        if (!sameCoordinate(x, layout_.pointX[p]) || !sameCoordinate(y, layout_.pointY[p])
            || attribute != layout_.pointAttributes[p])
            return fail("is of other points: its point line " + std::to_string(p + 1) + " is "
                        + quoted(trimmed(text)) + ", this run's point is at ("
                        + formatE(layout_.pointX[p], 0, 14) + ", "
                        + formatE(layout_.pointY[p], 0, 14) + ") in region "
                        + std::to_string(layout_.pointAttributes[p]));
        if (++index_ == static_cast<long long>(layout_.pointX.size()))
            startMesh();
        return;
    }
    case Part::triangleCount: {
        int count = 0;
        if (!parseInteger(trimmed(text), count) || count != layout_.triangleCount)
            return fail("is of another mesh: it has " + quoted(trimmed(text))
                        + " triangles, this run " + std::to_string(layout_.triangleCount));
        left_ = count;
        part_ = Part::triangles;
        if (left_ == 0)
            startNeighbours();
        return;
    }
    case Part::triangles:
        if (--left_ == 0)
            startNeighbours();
        return;
    case Part::neighbours:
        if (--left_ == 0)
            startRecord();
        return;
    case Part::subTime:
    case Part::variableTime: {
        double time = 0;
        if (!parseReal(trimmed(text), time))
            return fail("is damaged: output " + std::to_string(scan_.outputs + 1)
                        + " has no time line where one belongs");
        const bool sub = part_ == Part::subTime;
        left_ = sub ? layout_.subLinesPerRecord : layout_.variableLinesPerRecord;
        part_ = sub ? Part::subLines : Part::variableLines;
        if (!sub) {
            pendingTime_ = time;
            pendingOffset_ = lineEnd_;
        }
        if (left_ == 0)
            line({}); // a block of no lines: hand on at once
        return;
    }
    case Part::subLines:
        if (left_ == 0 || --left_ == 0)
            part_ = Part::variableTime;
        return;
    case Part::variableLines:
        if (left_ == 0 || --left_ == 0) {
            scan_.previousTime = scan_.lastTime;
            scan_.lastTime = pendingTime_;
            scan_.lastBlockOffset = pendingOffset_;
            ++scan_.outputs;
            startRecord();
        }
        return;
    case Part::failed:
        return;
    }
}

RResultScan RResultScanner::finish()
{
    if (part_ == Part::failed)
        return scan_;
    const bool atRecordStart = part_ == (layout_.hasSubBlock ? Part::subTime : Part::variableTime);
    const bool inRecords = part_ == Part::subTime || part_ == Part::subLines
                           || part_ == Part::variableTime || part_ == Part::variableLines;
    if (offset_ == 0)
        fail("is empty");
    else if (!inRecords)
        fail("ends inside its header");
    else if (!carry_.empty() || !atRecordStart)
        fail("ends inside output " + std::to_string(scan_.outputs + 1));
    else if (scan_.outputs == 0)
        fail("holds no output");
    return scan_;
}

bool readBlockValues(const std::string& path, std::int64_t offset, long long lines,
                     std::vector<std::vector<double>>& values)
{
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.seekg(offset))
        return false;
    values.assign(std::size_t(std::max(lines, 0LL)), {});
    std::string text;
    for (auto& row : values) {
        if (!std::getline(in, text))
            return false;
        std::string_view line(text);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Values follow each other in fields of 22 characters without a separator: a negative
        // one with a three-digit exponent ("-1.50000000000000E+100") fills its field and
        // touches the one before, so the fields are cut by their width, not at blanks.
        if (line.size() % kValueWidth != 0)
            return false;
        for (std::size_t at = 0; at < line.size(); at += kValueWidth) {
            double v = 0;
            if (!parseReal(trimmed(line.substr(at, kValueWidth)), v))
                return false;
            row.push_back(v);
        }
    }
    return true;
}
