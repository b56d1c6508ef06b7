/*
 * Turns a compiled document into the text of the solver data file and writes it in place of any
 * file at the path. TempFileOut wraps the document's chemistry object in a block callback, and
 * solverDataSource gathers pointers into the document. writeSolverDataFile then asks
 * solverDataFileText, which runs buildText and catches its exceptions, for the text, and commits
 * it through a replacement file. buildText first checks the grid, the input set, the symbol
 * counts, the chemistry, the integral regions and every value for finiteness. Only then does it
 * append the control lines, the time grid, the grid, inputs, constants, neighbour lists, integral
 * regions, the five code sections, triangles and the chemistry block, in that fixed order. A
 * problem of dimension 0 leaves the mesh empty after each call.
 */
#include "compiler/SolverDataFileWriter.h"

#include "compiler/OutputTimes.h"
#include "compiler/SolverDataFields.h"
#include "chemistry/RSSChem.h"
#include "document/RMORVCompile.h"
#include "document/RMORVDocument.h"
#include "document/RFileWriteQt.h"
#include "document/RMemoryRoom.h"
#include "document/RTriangleMesh.h"
#include "document/SInputData.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <exception>
#include <new>
#include <sstream>
#include <utility>

using namespace SolverDataFields;

namespace {

// Node numbers in the file leave out the three corners of the enclosing triangle.
constexpr int kCorners = 3;

QByteArray line(const QByteArray& text)
{
    // Every line of the file ends in CR LF.
    return text + kEol;
}

QByteArray joined(std::initializer_list<QByteArray> fields)
{
    // Fields are joined by a comma and a blank; an empty list gives empty text.
    QByteArray out;
    for (const QByteArray& f : fields) {
        if (!out.isEmpty())
            out += ", ";
        out += f;
    }
    return out;
}

void writeIntegralRegions(QByteArray& out, const QList<SIntegral>& regions, const char* title,
                          int (*fileNumber)(int))
{
    // Writes a count line with its title, then one line of cumulative end offsets, which perLine
    // equal to the region count keeps on a single line. After that come the entries of each
    // region, 30 per line, mapped through fileNumber. Regions of 4 and 6 entries give the offsets
    // 4 and 10.
    out += line(integer(regions.size()) + " /" + title);
    // With no regions, only the count line, such as "0 /Integral1", is written.
    if (regions.isEmpty())
        return;
    {
        ValueRun ends(out, int(regions.size()));
        long long end = 0;
        for (const SIntegral& r : regions) {
            end += r.list.size();
            ends.add(' ' + integer(end, 5));
        }
        ends.finish();
    }
    for (const SIntegral& r : regions) {
        ValueRun run(out, 30);
        for (const int p : r.list)
            run.add(' ' + integer(fileNumber(p), 5));
        run.finish();
    }
}

int lineRegionEntry(int p)
{
    // The sign that starts a new piece is kept; the magnitude becomes a file point number.
    return p > 0 ? p - 2 : p + 2;
}

int areaRegionEntry(int p)
{
    // The same mapping as for line regions, without a sign to keep.
    return p - 2;
}

// The dummy grid of a problem without space parameters: three corners and one point at (1, 1).
std::vector<RGridPoint> dummyGrid()
{
    // Four nodes, so that after the three corners are skipped exactly one grid point remains.
    std::vector<RGridPoint> nodes(4);
    for (RGridPoint& n : nodes) {
        n.x = 1.0;
        n.y = 1.0;
        n.sourcePoint = -1;
    }
    return nodes;
}

// The first value of the document that the file would carry and that is infinite or NaN,
// named for the user, or empty. The run's reader refuses such a number.
QString nonFiniteValue(const SolverDataSource& src)
{
    // The checks go in this order: scalars, output times, inputs, literals, then grid points, and
    // the first failure is the one reported. The input set is indexed without a check, so
    // buildText checks its range before calling.
    const RMORVCompile& comp = *src.compiler;
    const SControlData& c = *comp.control;
    const SSymbolTable& s = *comp.symbols;
    const auto bad = [](double v) { return !std::isfinite(v); };
    const std::pair<const char*, double> scalars[] = {
        {"TSTART", c.TSTART}, {"DELT", c.DELT}, {"DELP", c.DELP}, {"OMEGA", c.OMEGA},
        {"ALPHA", c.ALPHA}, {"EPS", c.EPS}, {"EPSDIF", c.EPSDIF}, {"TEND", c.TEND},
        {"TGRID_A", s.TGRID_A}};
    for (const auto& [name, value] : scalars)
        if (bad(value))
            return QLatin1String(name);
    for (qsizetype i = 0; i < s.TGRID_B.size(); ++i)
        if (bad(s.TGRID_B[i]))
            return QStringLiteral("output time %1").arg(i + 1);
    const SInputData& input = (*src.inputSets)[src.currentInputSet];
    for (qsizetype k = 0; k < input.values.size(); ++k)
        if (bad(input.values[k]))
            return QStringLiteral("input %1").arg(s.inputNames.value(k));
    // The pool starts with the labelled constants, so an index below constantCount is named after
    // its label; any later entry is named by its 1-based pool number.
    for (std::size_t i = 0; i < comp.literals.size(); ++i)
        if (bad(comp.literals[i]))
            return int(i) < s.constantCount
                ? QStringLiteral("labelled constant %1").arg(s.constantNames.value(int(i)))
                : QStringLiteral("literal %1 of the scripts").arg(i + 1);
    if (c.spaceDimension > 0) {
        const std::vector<RGridPoint>& nodes = src.mesh->gridPoints;
        // Corners are skipped, and grid points are numbered from 1 as in the file.
        for (std::size_t i = kCorners; i < nodes.size(); ++i)
            if (bad(nodes[i].x) || bad(nodes[i].y) || bad(nodes[i].normalX) || bad(nodes[i].normalY))
                return QStringLiteral("grid point %1").arg(i - kCorners + 1);
    }
    return QString();
}

bool buildText(const SolverDataSource& src, QByteArray& out, QString& error)
{
    // Returns false with error set at the first failed check or write. The text appended to out
    // before a failure is discarded by solverDataFileText.
    const RMORVCompile& comp = *src.compiler;
    const SControlData& c = *comp.control;
    const SSymbolTable& s = *comp.symbols;
    const int dimension = c.spaceDimension;
    const std::vector<RGridPoint>& nodes = src.mesh->gridPoints;

    // A problem with space parameters needs at least one node beyond the three corners.
    if (dimension > 0 && int(nodes.size()) <= kCorners) {
        error = QStringLiteral("the grid has no points");
        return false;
    }
    if (src.currentInputSet < 0 || src.currentInputSet >= src.inputSets->size()) {
        error = QStringLiteral("no input data set %1").arg(src.currentInputSet + 1);
        return false;
    }
    const SInputData& input = (*src.inputSets)[src.currentInputSet];
    // The file writes each count and then its list, so a count that differs from its list would
    // misalign everything the reader takes after it.
    if (input.values.size() != c.inputCount || s.variableAttributes.size() != c.variableCount
        || s.subVariableAttributes.size() != c.subVariableCount) {
        error = QStringLiteral("the symbol counts do not match their lists");
        return false;
    }
    // A thermo problem has to append the chemistry block at the end, so the callback must exist.
    if (s.thermoFlag != 0 && !src.chemistryBlock) {
        error = QStringLiteral("no chemistry data set");
        return false;
    }
    const QStringList badRegions = integralRegionsOutsideGrid(comp, *src.mesh);
    if (!badRegions.isEmpty()) {
        error = QStringLiteral("integral region does not match the grid: ") + badRegions.join(QStringLiteral(", "));
        return false;
    }
    // Only a wrong value set through the program's own structures can be infinite or NaN; it
    // is named before the output times are computed from it.
    const QString notFinite = nonFiniteValue(src);
    if (!notFinite.isEmpty()) {
        error = notFinite + QStringLiteral(" is not a finite number");
        return false;
    }
    const QList<double> times = solverOutputTimes(c.PARMT != 0, c.TSTART, c.TEND, s.TGRID_A, s.TGRID_B);
    // An empty list is taken to mean that the run would need too many output times.
    if (times.isEmpty()) {
        error = QStringLiteral("more output times than a run can take");
        return false;
    }
    for (const double t : times) {
        if (!std::isfinite(t)) {
            error = QStringLiteral("an output time of the run is not a finite number");
            return false;
        }
    }
    // Grid points are the mesh nodes from index 3 on.
    const std::vector<RGridPoint> dummy = dimension == 0 ? dummyGrid() : std::vector<RGridPoint>();
    const std::vector<RGridPoint>& grid = dimension == 0 ? dummy : nodes;
    // np excludes the corners, and node(i) maps the 0-based file point i to mesh index i + 3.
    const long long np = (long long)grid.size() - kCorners;
    const auto node = [&grid](long long i) -> const RGridPoint& { return grid[size_t(i + kCorners)]; };

    out += line(joined({integer(c.RESTART), integer(c.LMAX), integer(c.IPRT), integer(c.IPRN),
                        integer(c.FLOATINGERROR), integer(c.FILEOUTTYPE)}));
    out += line(joined({real(c.TSTART), real(c.DELT), real(c.DELP)}));
    out += line(joined({real(c.OMEGA), real(c.ALPHA), real(c.EPS), real(c.EPSDIF)}));
    out += line(joined({integer(c.variableCount), integer(c.subVariableCount), integer(c.temporaryCount),
                        integer(c.localCount)}));
    const auto attributeLine = [&out](const QList<int>& attributes) {
        // An empty attribute list writes no line at all, not even an empty one.
        if (attributes.isEmpty())
            return;
        QByteArray text;
        for (const int a : attributes)
            text += ' ' + integer(a);
        out += line(text);
    };
    attributeLine(s.variableAttributes);
    attributeLine(s.subVariableAttributes);
    // AUTODELT is written only when the document asks to adjust the time step, and 0 otherwise.
    out += line(joined({integer(c.MISES), integer(src.adjustTimeStep ? c.AUTODELT : 0), integer(3),
                        integer(c.METHOD), integer(c.IFIL), integer(c.twoGrid)}));
    out += line(joined({integer(c.PARMT), integer(c.PARMX), integer(c.PARMY)}));

    out += line(integer(times.size()) + " /timegrid");
    writeReals(out, times.size(), [&times](long long i) { return times[i]; });

    // Room for the grid's lines at once: a few hundred bytes per point, fewer per triangle.
    out.reserve(out.size() + qsizetype(np) * 200
                + (dimension == 2 ? qsizetype(src.mesh->triangles.size()) * 48 : 0));
    out += line(integer(np) + " /grid");
    // Four separate runs, each ending its own line, so x, y and the two normal components each
    // start on a fresh line.
    writeReals(out, np, [&node](long long i) { return node(i).x; });
    writeReals(out, np, [&node](long long i) { return node(i).y; });
    writeReals(out, np, [&node](long long i) { return node(i).normalX; });
    writeReals(out, np, [&node](long long i) { return node(i).normalY; });

    out += line(integer(c.inputCount) + " /input");
    writeReals(out, input.values.size(), [&input](long long i) { return input.values[i]; });

    out += line(integer((long long)comp.literals.size()) + " /constant");
    writeReals(out, (long long)comp.literals.size(), [&comp](long long i) { return comp.literals[size_t(i)]; });

    // formatSeparatedInteger needs a buffer of at least 48 chars.
    char field[48];
    {
        ValueRun run(out, 30);
        for (long long i = 0; i < np; ++i)
            run.addField(field, formatSeparatedInteger(field, node(i).regionCode, 10));
        run.finish();
    }
    {
        ValueRun run(out, 30);
        // The count includes the point itself, which its neighbour line below lists first.
        for (long long i = 0; i < np; ++i)
            run.addField(field, formatSeparatedInteger(field, (long long)node(i).neighbours.size() + 1, 6));
        run.finish();
    }
    {
        // Writes one line per point: its 1-based number, then each neighbour mapped to a file
        // number. The TextBlock flushes into out when it leaves this scope.
        TextBlock lines(out);
        for (long long i = 0; i < np; ++i) {
            lines.addField(field, formatSeparatedInteger(field, i + 1, 6));
            for (const int n : node(i).neighbours)
                lines.addField(field, formatSeparatedInteger(field, n - 2, 6));
            lines.add(kEol, 2);
        }
    }

    // Only a two-dimensional problem can use integral regions.
    static const QList<SIntegral> none;
    // A problem that is not two-dimensional writes both region counts as 0 and nothing more.
    writeIntegralRegions(out, dimension == 2 ? comp.INTEGRAL1 : none, "Integral1", lineRegionEntry);
    writeIntegralRegions(out, dimension == 2 ? comp.INTEGRAL2 : none, "Integral2", areaRegionEntry);

    for (int section = 0; section < 5; ++section) {
        const std::vector<unsigned char>& code = comp.code[size_t(section)];
        // Each section gives its byte count and label; each byte is then written as three
        // zero-padded digits, 20 per line, so 7 becomes " 007". An empty section writes only its
        // count line.
        out += line(integer((long long)code.size()) + " /" + comp.sectionLabels[size_t(section)].toUtf8());
        ValueRun run(out, 20);
        for (const unsigned char b : code)
            run.add(' ' + integer(b).rightJustified(3, '0'));
        run.finish();
    }

    // The reader expects triangles exactly for a two-dimensional problem.
    if (dimension == 2) {
        const std::vector<RCellTriangle>& triangles = src.mesh->triangles;
        out += line(integer((long long)triangles.size()) + " /Triangle information");
        TextBlock lines(out);
        for (const RCellTriangle& t : triangles) {
            for (const int v : t.vertices)
                lines.addField(field, formatSeparatedInteger(field, v - 2, 6));
            for (const int n : t.neighbours)
                lines.addField(field, formatSeparatedInteger(field, (long long)n + 1, 6));
            lines.add(kEol, 2);
        }
    }

    // The flags line is always written; the chemistry block follows it only when thermoFlag is
    // set.
    out += line(integer(s.thermoFlag) + ' ' + integer(s.transportFlag) + " /Chemical Property");
    if (s.thermoFlag != 0 && !src.chemistryBlock(out, s.transportFlag)) {
        error = QStringLiteral("the chemistry block could not be written");
        return false;
    }
    return true;
}

} // namespace

SolverDataSource solverDataSource(RMORVDocument& doc,
                                  std::function<bool(QByteArray& out, int withTransport)> chemistryBlock)
{
    // The source holds raw pointers into the document, so the document must outlive it.
    SolverDataSource src;
    src.compiler = doc.compiler.get();
    src.mesh = doc.mesh.get();
    src.inputSets = &doc.inputData;
    src.currentInputSet = doc.inputDataIndex;
    src.adjustTimeStep = doc.adjustTimeStep;
    src.chemistryBlock = std::move(chemistryBlock);
    return src;
}

QStringList integralRegionsOutsideGrid(const RMORVCompile& compiler, const RTriangleMesh& mesh)
{
    QStringList bad;
    // Only two-dimensional problems have regions to check; any other dimension gives an empty
    // list.
    if (compiler.control->spaceDimension != 2)
        return bad;
    const long long nodeCount = (long long)mesh.gridPoints.size();
    const auto onGrid = [nodeCount](long long p) { return p >= kCorners && p < nodeCount; };
    for (const SIntegral& r : compiler.INTEGRAL1) {
        for (const int p : r.list) {
            // A line region entry is checked by its magnitude, since its sign only marks a piece.
            // Negating as long long keeps the most negative int from overflowing.
            if (!onGrid(p < 0 ? -(long long)p : p)) {
                bad.append(r.name);
                break;
            }
        }
    }
    for (const SIntegral& r : compiler.INTEGRAL2) {
        // An area region must hold whole triples of nodes, all on the grid. Each bad region is
        // named once.
        bool ok = r.list.size() % 3 == 0;
        for (const int p : r.list)
            ok = ok && onGrid(p);
        if (!ok)
            bad.append(r.name);
    }
    return bad;
}

QByteArray solverDataFileText(const SolverDataSource& source, QString* error, bool* memoryFailed)
{
    if (memoryFailed)
        *memoryFailed = false;
    QByteArray out;
    QString reason;
    bool ok = false;
    try {
        ok = buildText(source, out, reason);
    } catch (const std::bad_alloc&) {
        // What the process held when it failed, then the text given back, so that the line
        // can be made.
        const std::uint64_t held = mappedBytes();
        out = QByteArray();
        reason = QString::fromStdString(allocationFailedText("the compile", held));
        if (memoryFailed)
            *memoryFailed = true;
    } catch (const std::exception& e) {
        reason = QString::fromLocal8Bit(e.what());
    } catch (...) {
        reason = QStringLiteral("unexpected error");
    }
    // This runs whatever the outcome, so after each call a problem of dimension 0 leaves the mesh
    // without points or triangles.
    if (source.compiler->control->spaceDimension == 0) {
        source.mesh->gridPoints.clear();
        source.mesh->triangles.clear();
    }
    if (!ok) {
        if (error)
            *error = reason;
        return {};
    }
    return out;
}

int writeSolverDataFile(const SolverDataSource& source, const QString& path, QString* error,
                        QString* systemReason, QString* unsynced)
{
    if (unsynced)
        unsynced->clear();
    bool memoryFailed = false;
    const QByteArray text = solverDataFileText(source, error, &memoryFailed);
    // A successful build always writes lines, so empty text means that building failed.
    if (text.isEmpty()) {
        // A file of an earlier compile must not pass for a document that cannot be written.
        QFile::remove(path);
        return memoryFailed ? SolverDataNoMemory : SolverDataWriteError;
    }
    // The new file replaces whatever has the name, a link itself rather than its target, and
    // only once it is whole on the disk: a write that cannot finish leaves the previous file.
    RReplacementFile file(nativePath(path));
    if (!file.open()) {
        if (systemReason)
            *systemReason = QString::fromLocal8Bit(file.errorText().c_str());
        return SolverDataNotCreated;
    }
    if (!file.write(byteView(text)) || !file.commit()) {
        if (systemReason)
            *systemReason = QString::fromLocal8Bit(file.errorText().c_str());
        return SolverDataWriteError;
    }
    // unsynced is set only after a successful commit, and only when the folder sync reported an
    // error.
    if (unsynced && file.folderSyncError() != 0)
        *unsynced = QString::fromLocal8Bit(unsyncedFolderText(file.folderSyncError()).c_str());
    return SolverDataWritten;
}

QString solverDataFilePath(const RMORVDocument& doc)
{
    // The folder is joined without a separator, and completeBaseName replaces only the last suffix
    // with ".MVAT$".
    return doc.documentFolder + QFileInfo(doc.documentFileName).completeBaseName() + QStringLiteral(".MVAT$");
}

int TempFileOut(RMORVDocument& doc, const QString& path, QString* error, QString* systemReason,
                QString* unsynced)
{
    std::function<bool(QByteArray&, int)> block;
    // The lambda holds a copy of the shared pointer, so the chemistry object lives as long as the
    // callback. Without chemistry the block stays empty, and a thermo problem then fails with "no
    // chemistry data set".
    if (const std::shared_ptr<RSSChem> chemistry = doc.chemistry) {
        block = [chemistry](QByteArray& out, int withTransport) {
            const int status = chemistry->GetCKStatus();
            // Only an interpreted data set has a block, and transport fits only after fitting.
            if ((status != 1 && status != 2) || (withTransport != 0 && !chemistry->hasTransportFits()))
                return false;
            std::ostringstream text;
            chemistry->CKGlobalSave(text, withTransport, kEol);
            out += QByteArray::fromStdString(text.str());
            // Reports the stream's state after the save, so a failed save fails the block.
            return bool(text);
        };
    }
    return writeSolverDataFile(solverDataSource(doc, std::move(block)), path, error, systemReason,
                               unsynced);
}
