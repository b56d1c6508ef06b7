#include "solver/RResultScan.h"

#include "document/RResultNumbers.h"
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

// A value line as the result writer writes it almost always: `count` fields of 22 columns, each
// "  d.ddddddddddddddE+dd" or " -d.ddddddddddddddE-dd" (a two-digit exponent), followed by the
// line end. Such a line is readable as the loader reads it; any other is left to the general
// check (readResultValues), which reads every form the loader reads.
bool isWrittenValueLine(const char* p, int count)
{
    for (int k = 0; k < count; ++k, p += 22) {
        if (p[0] != ' ' || (p[1] != ' ' && p[1] != '-') || p[3] != '.' || p[18] != 'E'
            || (p[19] != '+' && p[19] != '-'))
            return false;
#if defined(__SSE2__)
        // Columns 2 to 17: a digit, the point, fourteen digits.
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
        const __m128i x = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
        const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(9)), x);
        if ((_mm_movemask_epi8(digits) | 0x2) != 0xFFFF)
            return false;
#else
        unsigned bad = static_cast<unsigned char>(p[2] - '0') > 9;
        for (int i = 4; i < 18; ++i)
            bad |= static_cast<unsigned char>(p[i] - '0') > 9;
        if (bad)
            return false;
#endif
        if (static_cast<unsigned char>(p[20] - '0') > 9 || static_cast<unsigned char>(p[21] - '0') > 9)
            return false;
    }
    return true;
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Bytes `c` in a block of at most 255 * 16 bytes. Each byte lane of a vector counts them at its
// place (at most 255), and the lanes are summed at the end.
long long countBytes(const char* p, std::size_t size, char c)
{
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    __m128i lanes = _mm_setzero_si128();
    std::size_t at = 0;
    for (; at + 16 <= size; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, wanted));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    long long count = _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    return count + std::count(p + at, p + size, c);
#else
    return std::count(p, p + size, c);
#endif
}

} // namespace

long long RResultLayout::lineCount(const std::vector<RResultLineRun>& runs)
{
    long long lines = 0;
    for (const RResultLineRun& run : runs)
        lines += run.lines;
    return lines;
}

RResultScanner::RResultScanner(const RResultLayout& layout) : layout_(layout) {}

void RResultScanner::feed(std::string_view bytes)
{
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end && part_ != Part::failed) {
        if (carry_.empty() && left_ > 1) {
            if (part_ == Part::triangles || part_ == Part::neighbours)
                p = skipLines(p, end);
            else if (part_ == Part::subLines || part_ == Part::variableLines)
                p = passValueLines(p, end);
        }
        const char* newline = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!newline) {
            carry_.append(p, std::size_t(end - p));
            break;
        }
        lineEnd_ = offset_ + (newline + 1 - bytes.data());
        ++lineNumber_;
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

// The mesh lines, which no reader takes numbers from, are passed in blocks, a line feed count
// per block, as long as a block ends before the part's last line.
const char* RResultScanner::skipLines(const char* p, const char* end)
{
    constexpr std::ptrdiff_t block = 255 * 16;
    while (end - p >= block) {
        const long long lines = countBytes(p, block, '\n');
        if (lines >= left_)
            break;
        left_ -= lines;
        lineNumber_ += lines;
        p += block;
    }
    return p;
}

// Value lines laid out as the writer lays them out are checked in place, without finding their
// line ends first, as long as the run of lines goes on; the line that ends the run, and any
// line laid out otherwise, goes the general way.
const char* RResultScanner::passValueLines(const char* p, const char* end)
{
    const std::vector<RResultLineRun>& runs =
        part_ == Part::subLines ? layout_.subLines : layout_.variableLines;
    if (index_ >= static_cast<long long>(runs.size()))
        return p;
    const int count = runs[std::size_t(index_)].values;
    const std::ptrdiff_t width = std::ptrdiff_t(count) * 22;
    while (left_ > 1 && end - p >= width + 2 && p[width] == '\r' && p[width + 1] == '\n'
           && isWrittenValueLine(p, count)) {
        p += width + 2;
        --left_;
        ++lineNumber_;
    }
    return p;
}

void RResultScanner::fail(std::string problem)
{
    scan_.problem = std::move(problem);
    part_ = Part::failed;
}

void RResultScanner::unreadable(const std::string& what)
{
    fail("is damaged: line " + std::to_string(lineNumber_) + ", " + what + ", cannot be read");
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

// The value lines of a block, run by run; a block without lines hands on at once.
void RResultScanner::startBlock(Part part)
{
    const std::vector<RResultLineRun>& runs =
        part == Part::subLines ? layout_.subLines : layout_.variableLines;
    part_ = part;
    index_ = 0;
    while (index_ < static_cast<long long>(runs.size()) && runs[std::size_t(index_)].lines <= 0)
        ++index_;
    if (index_ < static_cast<long long>(runs.size())) {
        left_ = runs[std::size_t(index_)].lines;
        return;
    }
    valueLine({}); // no lines: the block is whole
}

void RResultScanner::valueLine(std::string_view text)
{
    const bool sub = part_ == Part::subLines;
    const std::vector<RResultLineRun>& runs = sub ? layout_.subLines : layout_.variableLines;
    if (index_ < static_cast<long long>(runs.size())) {
        if (!readResultValues(text, runs[std::size_t(index_)].values, nullptr))
            return unreadable("a value line of output " + std::to_string(scan_.outputs + 1));
        if (--left_ > 0)
            return;
        while (++index_ < static_cast<long long>(runs.size()) && runs[std::size_t(index_)].lines <= 0) {
        }
        if (index_ < static_cast<long long>(runs.size())) {
            left_ = runs[std::size_t(index_)].lines;
            return;
        }
    }
    // The block is whole.
    if (sub) {
        part_ = Part::variableTime;
        return;
    }
    scan_.previousTime = scan_.lastTime;
    scan_.lastTime = pendingTime_;
    scan_.lastBlockOffset = pendingOffset_;
    ++scan_.outputs;
    startRecord();
}

// A header line of whole numbers as this run would write it: `line` holds exactly the numbers
// of `own`, whatever blanks stand around them.
RResultScanner::Header RResultScanner::compareIntegers(std::string_view line, std::string_view own)
{
    std::vector<int> expected, found;
    readResultIntegerList(own, expected);
    found.resize(expected.size());
    if (!readResultIntegers(line, int(found.size()), found.data()))
        return Header::unreadable;
    return found == expected ? Header::same : Header::other;
}

void RResultScanner::line(std::string_view text)
{
    if (lineNumber_ == 1)
        text = withoutByteOrderMark(text);
    switch (part_) {
    case Part::counts:
        switch (compareIntegers(text, layout_.countsLine)) {
        case Header::unreadable:
            return unreadable("the counts line");
        case Header::other:
            return fail("is of another problem: its counts line is " + quoted(trimmed(text))
                        + ", this run's " + quoted(layout_.countsLine));
        case Header::same:
            break;
        }
        part_ = Part::variableClass;
        return;
    case Part::variableClass:
        switch (compareIntegers(text, layout_.variableClassLine)) {
        case Header::unreadable:
            return unreadable("an attribute line");
        case Header::other:
            return fail("is of another problem: its variable attributes are "
                        + quoted(trimmed(text)) + ", this run's "
                        + quoted(trimmed(layout_.variableClassLine)));
        case Header::same:
            break;
        }
        if (!layout_.subVariableClassLine.empty())
            part_ = Part::subClass;
        else
            startPoints();
        return;
    case Part::subClass:
        switch (compareIntegers(text, layout_.subVariableClassLine)) {
        case Header::unreadable:
            return unreadable("an attribute line");
        case Header::other:
            return fail("is of another problem: its sub-variable attributes are "
                        + quoted(trimmed(text)) + ", this run's "
                        + quoted(trimmed(layout_.subVariableClassLine)));
        case Header::same:
            break;
        }
        startPoints();
        return;
    case Part::points: {
        const std::size_t p = std::size_t(index_);
        double x = 0, y = 0;
        int attribute = 0;
        if (!readResultPoint(text, x, y, attribute))
            return unreadable("a point line");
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
        if (!readResultIntegers(text, 1, &count) || count < 0)
            return unreadable("the triangle count");
        if (count != layout_.triangleCount)
            return fail("is of another mesh: it has " + std::to_string(count)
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
        // Blank lines where an output may begin (at the end of the file, as an editor may leave
        // them) are passed over, as the loader passes over them. One where the time of an
        // output's variable block is due stays refused: the loader would end the output there,
        // without the variable block that a continued run compares.
        if (part_ == (layout_.hasSubBlock ? Part::subTime : Part::variableTime)
            && isBlankResultLine(text))
            return;
        double time = 0;
        if (!readResultValues(text, 1, &time))
            return unreadable("the time of output " + std::to_string(scan_.outputs + 1));
        const bool sub = part_ == Part::subTime;
        if (!sub) {
            pendingTime_ = time;
            pendingOffset_ = lineEnd_;
        }
        startBlock(sub ? Part::subLines : Part::variableLines);
        return;
    }
    case Part::subLines:
    case Part::variableLines:
        valueLine(text);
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
        if (!readResultValueList(line, row))
            return false;
    }
    return true;
}
