/*
 * Builds the engine of one run. The constructor names the run files after the data file, then
 * reads the parameter count and the data file, prepares the interpreter, opens the log and makes
 * the work arrays. It stops at the first step that fails, leaving runStatus and a one-line reason
 * set through fail. AllocMem adds up the bytes of its arrays before making any, so it can refuse a
 * problem that memoryRoom cannot hold and keep the figure in memoryReason_. AllocNonZeroList then
 * sizes the Jacobian's non-zero list from the stencils that ComputeStencils has built.
 */
#include "solver/RRazava.h"

#include "MorvVersion.h"
#include "document/RMemoryRoom.h"
#include "solver/linear/RBlasBuffer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <new>
#include <system_error>

namespace {

// A function-local static, so it is made on first use whatever order other translation units
// initialise their statics in.
RChemistryFactory& chemistryFactory()
{
    static RChemistryFactory factory;
    return factory;
}

// The data file path with its extension replaced.
std::string withExtension(const std::string& path, const char* extension)
{
    // replace_extension swaps only the last extension and appends one to a path that has none, so
    // "run/a.dat" with ".MVR3" gives "run/a.MVR3".
    std::filesystem::path p(path);
    p.replace_extension(extension);
    return p.string();
}

bool fileExists(const std::string& path)
{
    // The error_code overload reports a path that cannot be examined as absent instead of
    // throwing; a directory counts as absent too.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

const char* const noMemoryReason = "not enough memory: the work arrays of this problem do not fit";

} // namespace

void setChemistryFactory(RChemistryFactory factory) { chemistryFactory() = std::move(factory); }

std::unique_ptr<RChemistryPort> makeChemistry()
{
    // An empty factory, meaning none was set, falls back to the package's own chemistry.
    return chemistryFactory() ? chemistryFactory()() : makePackageChemistry();
}

RRazava::RRazava(const std::string& word, const std::string& dataFilePath)
    : productWord(word), gd(std::make_unique<MORVGlobalData>())
{
    MORVGlobalData& g = *gd;
    g.dataFilePath = dataFilePath;
    g.runErrorCount = 0;
    g.runWarningCount = 0;
    g.stopRequest = 0;
    g.runEvent = nullptr;
    triangleCount = 0;

    const int v = MORV_VERSION_MAJOR * 1000000 + MORV_VERSION_MINOR * 10000
                  + MORV_VERSION_RELEASE * 100 + MORV_VERSION_BUILD;
    g.versionText = std::to_string(v / 1000000) + "." + std::to_string((v % 1000000) / 10000) + "."
                    + std::to_string((v % 10000) / 100) + "." + std::to_string(v % 100);

    restartCacheState = 0;
    g.runStatus = startupReady;
    chemistry = makeChemistry();

    g.dataFile.name = dataFilePath;
    g.restartInFile.name = withExtension(dataFilePath, ".MVR3");
    g.restartOutFile.name = withExtension(dataFilePath, ".MVR3$");
    g.resultFile.name = withExtension(dataFilePath, ".MVO3$");
    g.logFile.name = withExtension(dataFilePath, ".MVL3$");
    g.parameterFile.name = withExtension(dataFilePath, ".PRM");

    // Each failure below returns at once, leaving every later step undone, so the engine keeps the
    // status of the first fault.
    if (!fileExists(dataFilePath)) {
        fail(startupNoDataFile, "the solver data file does not exist: " + dataFilePath);
        return;
    }
    // OpenPRM also succeeds when there is no parameter file; it then leaves the count at 0.
    if (OpenPRM() != 0) {
        fail(startupBadParameterFile, "the parameter file does not start with an integer count");
        return;
    }
    std::string reason;
    if (readDataFile(reason) != 0) {
        fail(startupBadDataFile, reason);
        return;
    }
    // The code sections are part of the data file: one the interpreter cannot run is refused
    // before the log exists, like any other fault of the file.
    int prepared = 1;
    // Only running out of memory is caught here; any other exception from the preparation leaves
    // the constructor.
    try {
        prepared = prepareInterpreter(reason);
    } catch (const std::bad_alloc&) {
        fail(startupNoMemory, noMemoryReason);
        return;
    }
    if (prepared != 0) {
        fail(startupBadDataFile, reason);
        return;
    }
    // The log is opened before the arrays are made, so that a memory refusal below can write its
    // figures to it.
    OpenLOG();
    findCoarseSidesOfRun();
    if (AllocMem() != 0) {
        fail(startupNoMemory, memoryReason_.empty() ? noMemoryReason : memoryReason_);
        // The log is open by now: it keeps the figures that the status line has no room for.
        logLine(" ! " + startupReason_);
        return;
    }
    // A refusal noted by the set-up steps above ends start-up with status runErrorCounted and its
    // reason, after the arrays exist.
    if (!setupRefusal_.empty()) {
        fail(runErrorCounted, setupRefusal_);
        logLine(" ! " + setupRefusal_);
        return;
    }
    g.iterationCount = 0;
    std::fill(g.maxCorrection.begin(), g.maxCorrection.end(), 0.0);
}

RRazava::~RRazava() = default;

// Counts one error and keeps the reason; a later call replaces both the status and the reason.
void RRazava::fail(int status, const std::string& reason)
{
    gd->runStatus = status;
    gd->runErrorCount.fetch_add(1, std::memory_order_relaxed);
    startupReason_ = reason;
}

int RRazava::OpenPRM()
{
    MORVGlobalData& g = *gd;
    g.parameterCount = 0;
    if (!fileExists(g.parameterFile.name))
        return 0;
    StartFile(g.parameterFile, RFileEncoding::ansi, Eio::read, false);
    int count = 0;
    if (ReadOneInteger(g.parameterFile, count) != 0) {
        g.parameterCount = 0;
        return 1;
    }
    // A negative count means no values per line.
    g.parameterCount = std::max(count, 0);
    return 0;
}

int RRazava::Datain()
{
    std::string reason;
    return readDataFile(reason);
}

int RRazava::OpenLOG()
{
    MORVGlobalData& g = *gd;
    // With IPRN 0 there is no log; the error code makes removing a log that is not there a no-op.
    if (g.IPRN == 0) {
        // A log left by an earlier run must not be committed as this run's log.
        std::error_code ec;
        std::filesystem::remove(g.logFile.name, ec);
        return 0;
    }
    StartFile(g.logFile, RFileEncoding::utf8, Eio::write, false);
    WriteLine(g.logFile, productWord + " numerical analysis engine, run log");
    WriteLine(g.logFile, "Version " + g.versionText);
    WriteLine(g.logFile);
    FlushFile(g.logFile);
    return 0;
}

void RRazava::logLine(const std::string& line)
{
    MORVGlobalData& g = *gd;
    // Also silent before OpenLOG has opened the writer, or when the log is not kept.
    if (g.IPRN == 0 || !g.logFile.writer)
        return;
    WriteLine(g.logFile, line);
    FlushFile(g.logFile);
}

int RRazava::AllocMem()
{
    MORVGlobalData& g = *gd;
    const std::int64_t n = g.variableCount, m = g.subVariableCount, np = g.pointCount;
    // N is the number of unknowns, one per variable and point; k, 10 n² np, becomes kmatrx.
    const std::int64_t N = np * n;
    const std::int64_t k = 10 * n * n * np;
    const SSolverMatrixLayout layout = chooseSolverMatrixLayout(g.dimension, n, g.MISES, g.METHOD);
    // The arrays below, summed before any is made: a problem that cannot fit is refused with
    // the figure instead of filling the memory (the non-zero list, sized by the stencils, is
    // checked where it is made).
    const double d = sizeof(double);
    // Each matrix row entry costs one double, plus one index for the iterative method.
    const double rowBytes =
        d + (layout.method == kMethodIterative ? double(sizeof(SolverIndex)) : 0.0);
    // A point's stencil costs six slots, each an int point and five weights, plus its count and
    // start; with 4-byte int and 8-byte size_t that is 276 bytes.
    const double stencilBytes = 6 * (sizeof(int) + 5 * d) + sizeof(int) + sizeof(std::size_t);
    const double width = double(std::max<SolverIndex>(layout.rowWidth, 0));
    const double arrays = 5.0 * double(N) * d + 3.0 * double(np) * double(m) * d
                          + double(np) * stencilBytes
                          + double(N) * (width * rowBytes + 3 * d + sizeof(SolverIndex));
    // A sum near or beyond the uint64 range is clamped to UINT64_MAX, so the conversion cannot
    // overflow.
    const std::uint64_t arrayBytes = arrays < 1.8e19 ? std::uint64_t(arrays) : UINT64_MAX;
    const RMemoryRoom room = memoryRoom();
    const auto refuse = [&](std::uint64_t bytes, const RMemoryRoom& left) {
        memoryReason_ =
            notEnoughMemoryText("the work arrays of this problem need", MemoryFigure::about, bytes,
                                left);
        return 1;
    };
    // These counts are later held in int, so any of them past INT_MAX is refused; the message
    // still gives the byte figure.
    if (N > INT_MAX || np * m > INT_MAX || k > INT_MAX || np * 6 > INT_MAX
        || !room.holds(arrayBytes))
        return refuse(arrayBytes, room);
    try {
        g.kmatrx = static_cast<int>(k);
        g.oldValues.assign(N, 0.0);
        g.newValues.assign(N, 0.0);
        checkValues.assign(N, 0.0);
        if (m > 0) {
            g.subValues.assign(np * m, 0.0);
            g.oldSubValues.assign(np * m, 0.0);
            checkSubValues.assign(np * m, 0.0);
            pointSubValues.assign(m, 0.0);
        }
        g.maxCorrection.assign(n, 0.0);
        if (g.temporaryCount > 0) {
            g.temporaries.assign(g.temporaryCount, 0.0);
            checkTemporaries.assign(g.temporaryCount, 0.0);
        }
        if (g.localCount > 0)
            g.locals.assign(g.localCount, 0.0);
        // The parameter values grow with the lines that supply them (ReadParameterLine): the
        // count in the file's first line sizes nothing.
        g.parameterValues.clear();
        stencilCounts.assign(np, 0);
        // Each point starts at slot 6 p; ComputeStencils may move a widened stencil behind the np
        // * 6 slots.
        stencilStart.resize(np);
        for (std::int64_t p = 0; p < np; ++p)
            stencilStart[p] = static_cast<std::size_t>(p) * 6;
        stencilPoints.assign(np * 6, 0);
        for (auto* w : {&weightDx, &weightDy, &weightDxx, &weightDyy, &weightDxy})
            w->assign(np * 6, 0.0);
        g.residuals.assign(N, 0.0);
        g.perturbedResiduals.assign(N, 0.0);

        // Guards against row arrays of more than 2^40 entries before SSolverMatrix is asked for
        // them.
        if (layout.rowWidth > 0 && N * layout.rowWidth > std::int64_t(1) << 40)
            return refuse(arrayBytes, room); // row arrays beyond any memory: no attempt
        matrix = std::make_unique<SSolverMatrix>();
        matrix->allocate(N, layout.method, layout.halfBandwidth, layout.rowWidth);

        g.pointVariableNumbers.clear();
        g.cellVariableNumbers.clear();
        // Attribute 0 puts a variable among the point variables and any other value among the cell
        // variables; the numbers kept are 1-based.
        for (int i = 0; i < g.variableCount; ++i)
            (g.variableAttributes[i] == 0 ? g.pointVariableNumbers : g.cellVariableNumbers)
                .push_back(i + 1);
        g.pointSubVariableNumbers.clear();
        g.cellSubVariableNumbers.clear();
        for (int i = 0; i < g.subVariableCount; ++i)
            (g.subVariableAttributes[i] == 0 ? g.pointSubVariableNumbers
                                             : g.cellSubVariableNumbers)
                .push_back(i + 1);
        ComputeStencils();
        // ComputeStencils reports a check that did not fit through memoryReason_, not through a
        // return value.
        if (!memoryReason_.empty())
            return 1; // the check of the Laplacian's modes did not fit
        if (AllocNonZeroList() != 0)
            return 1;
        // The dense kernels of a plane run's sparse LU take their buffer now, while there is
        // room, and never inside a factorisation (solver/linear/RBlasBuffer.h).
        if (layout.method == kMethodExternalSparse && g.dimension == 2 && !reserveBlasBuffer()) {
            memoryReason_ = notEnoughMemoryText("the work buffer of the sparse solver needs",
                                                MemoryFigure::need, kBlasBufferBytes, memoryRoom());
            return 1;
        }
    } catch (const std::bad_alloc&) {
        // The room as the failure left it: what the arrays made so far hold is taken.
        return refuse(arrayBytes, memoryRoom());
    } catch (const std::length_error&) {
        return refuse(arrayBytes, memoryRoom());
    }
    return 0;
}

int RRazava::AllocNonZeroList()
{
    const MORVGlobalData& g = *gd;
    const std::int64_t n = g.variableCount;
    std::int64_t capacity = 1;
    // The count starts at 1 for the list's extra entry; for example, 3 points with six-slot
    // stencils and n = 2 give 1 + 3·6·4 = 73.
    for (int p = 0; p < g.pointCount && p < static_cast<int>(stencilCounts.size()); ++p)
        capacity += static_cast<std::int64_t>(stencilCounts[p]) * n * n;
    // The list is built only for the external sparse solver or for the matrix listing; otherwise
    // it needs no bytes.
    const bool read = (matrix && matrix->method == kMethodExternalSparse) || g.IPRT % 10 >= 3;
    const std::uint64_t bytes = read ? std::uint64_t(capacity)
                                           * (sizeof(double) + 2 * sizeof(SolverIndex))
                                     : 0;
    const RMemoryRoom room = memoryRoom();
    // This refusal leaves memoryReason_ empty, so AllocMem reports the general text.
    if (capacity > INT_MAX)
        return 1;
    if (!room.holds(bytes)) {
        memoryReason_ =
            notEnoughMemoryText("the Jacobian's non-zero list needs", MemoryFigure::about, bytes,
                                room);
        return 1;
    }
    // The capacity is kept even when the list itself stays empty.
    nonZeroCapacity = capacity;
    const std::size_t size = read ? static_cast<std::size_t>(capacity) : 0;
    nonZeroValues.assign(size, 0.0);
    nonZeroRows.assign(size, 0);
    nonZeroColumns.assign(size, 0);
    return 0;
}
