#include "results/RResultLoader.h"

#include "document/RMessages.h"
#include "document/RMORVCompile.h"
#include "document/RResultNumbers.h"
#include "results/RResultHolder.h"
#include "results/RResultLineReader.h"
#include "results/RWorkControl.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Two times of one output closer than this count as the same.
constexpr double SameTime = 1e-12;

class ResultFileLoad {
public:
    ResultFileLoad(const RMORVCompile& document, const QString& path, std::int64_t rowLimit,
                   bool incomplete, RWorkControl* work)
        : m_reader(path), m_control(*document.control), m_symbols(*document.symbols),
          m_rowLimit(rowLimit), m_incomplete(incomplete), m_work(work)
    {
        if (m_work && m_reader.isOpen()) {
            m_work->setTotal(m_reader.size());
            m_work->setDone(0);
        }
    }

    int run();
    RResultData& data() { return m_data; }
    // An incomplete result ended inside an output; what was before it is loaded.
    bool endedEarly() const { return m_endedEarly; }
    // It ended before its first output, inside the points or the mesh.
    bool endedInGrid() const { return m_endedInGrid; }
    // Why run() gave ResultUnexpectedError, in words that follow the file's name ("is damaged:
    // line 12, ...", "ends inside output 3"); empty when nothing more is known.
    const QString& reason() const { return m_reason; }

private:
    // Where the next block of the file starts in the loaded data.
    struct BlockStart {
        std::size_t variableTimes = 0, subVariableTimes = 0;
        std::int64_t rows[4] = {};
        int separateTimes = 0;
    };
    enum class TimeLine { Read, Blank, Missing, Unreadable };
    bool nextLine(std::string_view& line);
    // The first reason found stands: what follows a fault is only its consequence.
    int damaged(const QString& reason);
    // "is damaged: line N, <what>, cannot be read" for the line read last.
    int unreadable(const QString& what);
    // The output the file is in: the first output not read whole.
    int outputNumber() const { return m_outputsRead + 1; }
    int endsInsideOutput();
    BlockStart blockStart() const;
    int endInsideBlock(int status, const BlockStart& start);
    int load();
    int readHeader();
    int compareAttributes(const QList<int>& attributes, int count);
    bool readPoints(std::vector<RResultPoint>& points, int count);
    bool skipMesh(int pointCount);
    int readBlocks();
    int readRows(RResultRowBuffer& rows, int lineCount);
    TimeLine readTimeLine(std::vector<double>& times);

    RResultLineReader m_reader;
    const SControlData& m_control;
    const SSymbolTable& m_symbols;
    const std::int64_t m_rowLimit;
    const bool m_incomplete;
    RWorkControl* const m_work;
    bool m_cancelled = false;
    RResultData m_data;
    int m_header[8] = {};
    bool m_twoGrid = false;
    bool m_partialLine = false;   // an unfinished last line was left out
    bool m_lineMissing = false;   // the file ended where a point, mesh or row line was due
    bool m_endedEarly = false;
    bool m_endedInGrid = false;
    int m_outputsRead = 0;          // outputs read whole, both blocks
    bool m_subBlockWaiting = false; // a sub-variable block was read, its variable block not yet
    QString m_reason;
};

// The next line. Every line a run writes ends with its line end, so a last line without one is
// a line cut short, whose last number may still read as a number ("9.0" of
// "9.09090909090909E-01"): it counts as missing. An incomplete result may end so; a finished
// one that does is damaged (run() refuses it).
bool ResultFileLoad::nextLine(std::string_view& line)
{
    // A cancelled load reads as a file that ends here; run() tells it apart.
    if (m_work && (m_reader.lineNumber() & 0xFFF) == 0) {
        m_work->setDone(m_reader.position());
        m_cancelled = m_cancelled || m_work->cancelled();
    }
    if (m_cancelled)
        return false;
    if (!m_reader.readLine(line))
        return false;
    if (!m_reader.lineEnded()) {
        m_partialLine = true;
        return false;
    }
    return true;
}

int ResultFileLoad::damaged(const QString& reason)
{
    if (m_reason.isEmpty())
        m_reason = reason;
    return ResultUnexpectedError;
}

int ResultFileLoad::unreadable(const QString& what)
{
    return damaged(QStringLiteral("is damaged: line %1, %2, cannot be read")
                       .arg(m_reader.lineNumber())
                       .arg(what));
}

int ResultFileLoad::endsInsideOutput()
{
    return damaged(QStringLiteral("ends inside output %1").arg(outputNumber()));
}

ResultFileLoad::BlockStart ResultFileLoad::blockStart() const
{
    BlockStart s;
    s.variableTimes = m_data.variableTimes.size();
    s.subVariableTimes = m_data.subVariableTimes.size();
    s.rows[0] = m_data.variableRows1.count();
    s.rows[1] = m_data.variableRows2.count();
    s.rows[2] = m_data.subVariableRows1.count();
    s.rows[3] = m_data.subVariableRows2.count();
    s.separateTimes = m_data.separateTimes;
    return s;
}

// A block that the file ended inside: in an incomplete result it is dropped and the load ends
// well with what was before it; otherwise the status stands.
int ResultFileLoad::endInsideBlock(int status, const BlockStart& start)
{
    if (status != ResultUnexpectedError || !m_incomplete || !m_lineMissing || m_reader.failed())
        return status;
    m_data.variableTimes.resize(start.variableTimes);
    m_data.subVariableTimes.resize(start.subVariableTimes);
    m_data.variableRows1.truncate(start.rows[0]);
    m_data.variableRows2.truncate(start.rows[1]);
    m_data.subVariableRows1.truncate(start.rows[2]);
    m_data.subVariableRows2.truncate(start.rows[3]);
    m_data.separateTimes = start.separateTimes;
    m_endedEarly = true;
    return ResultLoaded;
}

int countOnGrid(const QList<int>& attributes, int count, bool secondGrid)
{
    int n = 0;
    for (int k = 0; k < count; ++k)
        if ((attributes.value(k) != 0) == secondGrid)
            ++n;
    return n;
}

int ResultFileLoad::readHeader()
{
    std::string_view line;
    if (!nextLine(line))
        return damaged(m_partialLine ? QStringLiteral("ends inside its header")
                                     : QStringLiteral("is empty"));
    if (!readResultIntegers(withoutByteOrderMark(line), 8, m_header))
        return unreadable(QStringLiteral("the counts line"));
    return ResultLoaded;
}

// 0 when the next line holds exactly `count` items and item k equals attribute k for every k.
int ResultFileLoad::compareAttributes(const QList<int>& attributes, int count)
{
    std::string_view line;
    if (!nextLine(line))
        return damaged(QStringLiteral("ends inside its header"));
    std::vector<int> values(std::size_t(std::max(count, 0)));
    if (!readResultIntegers(line, count, values.data()))
        return unreadable(QStringLiteral("an attribute line"));
    for (int k = 0; k < count; ++k)
        if (values[std::size_t(k)] != attributes.value(k))
            return ResultWrongDocument;
    return ResultLoaded;
}

// The list grows with the lines read, so a damaged count cannot make it large by itself.
bool ResultFileLoad::readPoints(std::vector<RResultPoint>& points, int count)
{
    for (int p = 0; p < count; ++p) {
        std::string_view line;
        if (!nextLine(line)) {
            m_lineMissing = true;
            return false;
        }
        RResultPoint point;
        int region = 0;
        if (!readResultPoint(line, point.x, point.y, region)) {
            unreadable(QStringLiteral("a point line"));
            return false;
        }
        points.push_back(point);
    }
    return true;
}

// Triangles and neighbour lines of a plane result; the tables need neither, but a file that
// ends among them ends inside the mesh. (A run that stopped before writing its neighbour lines
// leaves such an incomplete result, which loads without outputs.)
bool ResultFileLoad::skipMesh(int pointCount)
{
    std::string_view line;
    int triangles = 0;
    if (!nextLine(line)) {
        m_lineMissing = true;
        return false;
    }
    if (!readResultIntegers(line, 1, &triangles) || triangles < 0) {
        unreadable(QStringLiteral("the triangle count"));
        return false;
    }
    const std::int64_t skip = std::int64_t(triangles) + pointCount;
    for (std::int64_t i = 0; i < skip; ++i) {
        if (!nextLine(line)) {
            m_lineMissing = true;
            return false;
        }
    }
    return true;
}

// Reads lineCount row lines into rows. A buffer without values still has its lines, empty in
// a two-grid result (read and dropped), or one row each in a one-grid result.
int ResultFileLoad::readRows(RResultRowBuffer& rows, int lineCount)
{
    const int valueCount = rows.valueCount();
    for (int p = 0; p < lineCount; ++p) {
        std::string_view line;
        if (!nextLine(line)) {
            m_lineMissing = true;
            return endsInsideOutput();
        }
        if (m_twoGrid && valueCount == 0)
            continue;
        if (rows.count() + 1 >= m_rowLimit)
            return ResultBufferOverflow;
        // Exactly its values: a line with an item more holds a damaged number.
        if (!readResultValues(line, valueCount, rows.appendRow()))
            return unreadable(QStringLiteral("a value line of output %1").arg(outputNumber()));
    }
    return ResultLoaded;
}

ResultFileLoad::TimeLine ResultFileLoad::readTimeLine(std::vector<double>& times)
{
    std::string_view line;
    if (!nextLine(line))
        return TimeLine::Missing;
    if (isBlankResultLine(line))
        return TimeLine::Blank;
    double time = 0.0;
    if (!readResultValues(line, 1, &time)) {
        unreadable(QStringLiteral("the time of output %1").arg(outputNumber()));
        return TimeLine::Unreadable;
    }
    times.push_back(time);
    return TimeLine::Read;
}

int ResultFileLoad::readBlocks()
{
    const int subVariableCount = m_control.subVariableCount;
    const int n1 = m_twoGrid ? m_header[6] : m_header[4];
    const int n2 = m_twoGrid ? m_header[7] : 0;
    for (;;) {
        if (m_cancelled)
            return ResultLoadCancelled;
        if (m_reader.atEnd()) {
            if (m_reader.failed())
                return ResultUnexpectedError;
            // A finished run writes the variable block of every output right after its
            // sub-variable block: without it the file was cut there.
            if (m_subBlockWaiting && !m_incomplete)
                return endsInsideOutput();
            return ResultLoaded;
        }
        BlockStart start = blockStart();
        if (subVariableCount > 0) {
            // A missing line (the end of the file) reads as a blank one.
            const TimeLine time = readTimeLine(m_data.subVariableTimes);
            if (time == TimeLine::Unreadable)
                return ResultUnexpectedError;
            if (time != TimeLine::Read)
                continue;
            // Sub variables have no lines on a grid that carries none of them.
            RResultRowBuffer& sub1 = m_data.subVariableRows1;
            RResultRowBuffer& sub2 = m_data.subVariableRows2;
            if (int status = readRows(sub1, sub1.valueCount() > 0 ? n1 : 0))
                return endInsideBlock(status, start);
            if (int status = readRows(sub2, sub2.valueCount() > 0 ? n2 : 0))
                return endInsideBlock(status, start);
            // A complete sub-variable block stays, as it does at the end of a finished file;
            // in an incomplete one its variable block is still to come.
            start = blockStart();
            m_subBlockWaiting = true;
            if (m_incomplete && m_reader.atEnd())
                m_endedEarly = true;
        }
        const TimeLine time = readTimeLine(m_data.variableTimes);
        if (time == TimeLine::Unreadable)
            return ResultUnexpectedError;
        if (time == TimeLine::Blank && m_subBlockWaiting) {
            // The next line that is not blank starts a new sub-variable block: this output
            // ends with its sub variables.
            ++m_outputsRead;
            m_subBlockWaiting = false;
        }
        if (time != TimeLine::Read)
            continue;
        if (subVariableCount > 0 && m_data.separateTimes == 0
            && std::fabs(m_data.variableTimes.back() - m_data.subVariableTimes.back()) > SameTime)
            m_data.separateTimes = 1;
        if (int status = readRows(m_data.variableRows1, n1))
            return endInsideBlock(status, start);
        if (int status = readRows(m_data.variableRows2, n2))
            return endInsideBlock(status, start);
        ++m_outputsRead;
        m_subBlockWaiting = false;
    }
}

int ResultFileLoad::run()
{
    const int status = load();
    if (m_cancelled)
        return ResultLoadCancelled;
    // A file that could not be read to its end lacks lines for that reason alone.
    if (status == ResultUnexpectedError && m_reader.failed())
        m_reason = QStringLiteral("cannot be read (%1)").arg(m_reader.errorText());
    return status;
}

int ResultFileLoad::load()
{
    if (!m_reader.isOpen())
        return damaged(QStringLiteral("cannot be opened (%1)").arg(m_reader.errorText()));
    if (int status = readHeader())
        return status;
    const int* h = m_header;
    if (h[2] != m_control.variableCount || h[3] != m_control.subVariableCount
        || h[0] != m_control.PARMX || h[1] != m_control.PARMY || h[5] != m_control.twoGrid)
        return ResultWrongDocument;
    if (int status = compareAttributes(m_symbols.variableAttributes, m_control.variableCount))
        return status;
    if (m_control.subVariableCount > 0)
        if (int status = compareAttributes(m_symbols.subVariableAttributes, m_control.subVariableCount))
            return status;

    // A one-grid run writes np / 2 + 1 and np / 2 as the grid counts, which it does not use.
    m_twoGrid = h[5] >= 1;
    if (h[4] < 0 || h[6] < 0 || h[7] < 0 || (m_twoGrid && std::int64_t(h[6]) + h[7] != h[4]))
        return damaged(
            QStringLiteral("is damaged: the point counts of line 1 do not fit together"));

    const int variableCount = m_control.variableCount;
    const int subVariableCount = m_control.subVariableCount;
    if (!m_twoGrid) {
        m_data.variableRows1 = RResultRowBuffer(variableCount, h[4]);
        m_data.subVariableRows1 = RResultRowBuffer(subVariableCount, h[4]);
    } else {
        const QList<int>& va = m_symbols.variableAttributes;
        const QList<int>& sa = m_symbols.subVariableAttributes;
        m_data.variableRows1 = RResultRowBuffer(countOnGrid(va, variableCount, false), h[6]);
        m_data.variableRows2 = RResultRowBuffer(countOnGrid(va, variableCount, true), h[7]);
        m_data.subVariableRows1 = RResultRowBuffer(countOnGrid(sa, subVariableCount, false), h[6]);
        m_data.subVariableRows2 = RResultRowBuffer(countOnGrid(sa, subVariableCount, true), h[7]);
    }
    // A run stopped while it wrote its points or its mesh has no output yet.
    const bool pointsRead = m_twoGrid
        ? readPoints(m_data.grid1Points, h[6]) && readPoints(m_data.grid2Points, h[7])
        : readPoints(m_data.grid1Points, h[4]);
    if (!pointsRead || (m_control.spaceDimension == 2 && !skipMesh(h[4]))) {
        const int status = endInsideBlock(ResultUnexpectedError, blockStart());
        m_endedInGrid = status == ResultLoaded;
        return status == ResultLoaded
            ? status
            : damaged(QStringLiteral("ends inside its grid, before its first output"));
    }
    const int status = readBlocks();
    if (status == ResultLoaded && m_partialLine) {
        // A cut line where a line may end the file (a time line, a blank line) leaves every
        // output before it whole; only a finished result must not end so.
        if (!m_incomplete)
            return endsInsideOutput();
        m_endedEarly = true;
    }
    return status;
}

} // namespace

int readResultFile(RResultData& data, const RMORVCompile& document, const QString& path,
                   std::int64_t rowLimit, bool incomplete, RResultLoadNotices& notices,
                   RWorkControl* work)
{
    ResultFileLoad load(document, path, rowLimit, incomplete, work);
    const int status = load.run();
    switch (status) {
    case ResultLoaded: {
        if (load.endedInGrid())
            notices.append({MessageKind::Information,
                            QStringLiteral("The result file ends early, inside the grid the run was "
                                           "writing; it holds no output yet.")});
        else if (load.endedEarly())
            notices.append({MessageKind::Information,
                            QStringLiteral("The result file ends early, inside an output the run was "
                                           "writing; the complete outputs before it are shown.")});
        RResultData& loaded = load.data();
        loaded.variableTimes.shrink_to_fit();
        loaded.subVariableTimes.shrink_to_fit();
        loaded.grid1Points.shrink_to_fit();
        loaded.grid2Points.shrink_to_fit();
        data = std::move(loaded);
        break;
    }
    case ResultWrongDocument:
        notices.append({MessageKind::Error, QStringLiteral("Result file is wrong with this document.")});
        break;
    case ResultBufferOverflow:
        notices.append({MessageKind::Error, QStringLiteral("Result data buffer overflow.")});
        break;
    case ResultLoadCancelled:
        break;
    default:
        // What the load found is said with the file's name, as a continued run says it of the
        // same file; "unexpected error" is left for a failure it could not name.
        notices.append({MessageKind::Error,
                        load.reason().isEmpty()
                            ? QStringLiteral("unexpected error")
                            : QStringLiteral("the result file %1 %2")
                                  .arg(QFileInfo(path).fileName(), load.reason())});
        break;
    }
    return status;
}

void postResultLoadNotices(const RResultLoadNotices& notices)
{
    for (const auto& [kind, text] : notices)
        postMessage(kind, text);
}

int LoadResultFile(RResultHolder& holder, const RMORVCompile& document, const QString& path,
                   bool incomplete)
{
    RResultData data;
    RResultLoadNotices notices;
    const int status = readResultFile(data, document, path, holder.resultBufferRows(), incomplete,
                                      notices);
    postResultLoadNotices(notices);
    if (status == ResultLoaded)
        holder.result = std::move(data);
    return status;
}
