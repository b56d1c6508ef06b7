#pragma once
// Reads a finished result file as a run that continues it must find it: the header of the run's
// own problem, then whole output records to the end of the file, the last one ended by a line
// end. Every number the result loader of the Result menu reads is checked as that loader reads
// it, by the same functions (document/RResultNumbers.h), so a continued run never appends to a
// result that Show Result refuses; only the lines of the mesh, which no reader takes numbers
// from, are merely counted.
// The file is taken in every form the loader takes it: lines ending with CR LF or LF (a carriage
// return alone ends no line), blanks at the ends of lines, blank lines where an output may
// begin, a byte-order mark before the first line; the header's whole numbers are compared as
// numbers.
// The scanner takes the bytes in pieces as they come (the continued run copies the result
// while it is scanned), so the file is read once.
//
// Plain C++: the engine's own reader, apart from the result loader of the Result menu.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Lines of an output block that hold the same number of values each.
struct RResultLineRun {
    long long lines = 0;
    int values = 0;
};

// What the run expects of the file, as its own result writer would lay it out.
struct RResultLayout {
    std::string countsLine;            // the header's first line
    std::string variableClassLine;     // the second
    std::string subVariableClassLine;  // the third; empty when there are no sub variables
    // The point lines in file order: x, y and region code.
    std::vector<double> pointX, pointY;
    std::vector<int> pointAttributes;
    // Triangle lines after the points (plane runs), -1 when the header has no triangle count;
    // then one neighbour line per point.
    int triangleCount = -1;
    int neighbourLines = 0;
    // Lines of one output record after each time line: the sub-variable block (only when
    // there are sub variables; then it has a time line of its own) and the variable block,
    // each as the runs of lines its writer writes (a two-grid run: the first grid's lines,
    // then the second's).
    bool hasSubBlock = false;
    std::vector<RResultLineRun> subLines;
    std::vector<RResultLineRun> variableLines;

    static long long lineCount(const std::vector<RResultLineRun>& runs);
};

// What a scan found. `problem` says why the file is not a whole finished result of the layout
// ("ends inside output 4", "is damaged: line 16, a value line of output 3, cannot be read",
// ...), in words that follow the file's name; empty when it is one.
struct RResultScan {
    std::string problem;
    long long outputs = 0;          // whole output records
    double lastTime = 0;            // time of the last output's variable block
    double previousTime = 0;        // of the output before it (when outputs > 1)
    std::int64_t lastBlockOffset = 0; // byte offset of the line after the last variable time line
};

class RResultScanner {
public:
    explicit RResultScanner(const RResultLayout& layout);
    // The next bytes of the file.
    void feed(std::string_view bytes);
    // The end of the file: the scan's outcome.
    RResultScan finish();

private:
    enum class Part { counts, variableClass, subClass, points, triangleCount, triangles,
                      neighbours, subTime, subLines, variableTime, variableLines, failed };
    void line(std::string_view text);
    const char* skipLines(const char* p, const char* end);
    const char* passValueLines(const char* p, const char* end);
    void fail(std::string problem);
    // "is damaged: line N, <what>, cannot be read" for the line being handled.
    void unreadable(const std::string& what);
    enum class Header { same, other, unreadable };
    static Header compareIntegers(std::string_view line, std::string_view own);
    void startPoints();
    void startMesh();
    void startNeighbours();
    void startRecord();
    void startBlock(Part part);
    void valueLine(std::string_view text);
    const RResultLayout& layout_;
    RResultScan scan_;
    Part part_ = Part::counts;
    long long left_ = 0;       // lines still to come in the current part (or run of lines)
    long long index_ = 0;      // point being read, or run of lines of the block being read
    std::string carry_;        // a line begun in an earlier piece
    std::int64_t offset_ = 0;  // bytes fed before the current piece
    std::int64_t lineEnd_ = 0; // offset after the line being handled
    long long lineNumber_ = 0; // of the line being handled, from 1
    double pendingTime_ = 0;   // of the output being read
    std::int64_t pendingOffset_ = 0;
};

// Numbers of the variable block of the output at `offset` (RResultScan::lastBlockOffset): the
// values of `lines` lines, separated and read as the result loader reads them. False when a
// line or number cannot be read.
bool readBlockValues(const std::string& path, std::int64_t offset, long long lines,
                     std::vector<std::vector<double>>& values);
