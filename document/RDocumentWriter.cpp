// The version 3 document file writer.
#include "document/RCommaText.h"
#include "document/RFileWriteQt.h"
#include "document/RMORVDocument.h"
#include "document/RMessages.h"
#include "document/RNumberText.h"
#include "document/RUtilities.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Hands the file's lines to a sink in chunks of UTF-8, so the text of a large mesh is never
// held whole in memory.
class Out {
public:
    // Keeps a reference to the sink rather than a copy, so the std::function passed in must
    // outlive this object; writeDocument's own parameter does.
    explicit Out(const std::function<bool(const QByteArray&)>& sink) : m_sink(sink)
    {
        // Room for a full chunk plus some overrun, because a chunk is only flushed after a whole
        // line has been added and so can pass the threshold by one line.
        m_chunk.reserve(kChunk + 4096);
    }
    void line(const QString& text)
    {
        // Strings are converted to UTF-8 here, so a keyword, label or script line with non-ASCII
        // characters is written as multibyte UTF-8.
        m_chunk += text.toUtf8();
        endLine();
    }
    // ASCII bytes of the line being written.
    void append(const char* bytes, int length) { m_chunk.append(bytes, length); }
    void endLine()
    {
        // Every line ends in CR LF, whatever the platform, including lines built byte by byte with
        // append.
        m_chunk += "\r\n";
        // Checked only at a line end, so a line is never split across two sink calls; the chunk
        // handed over may exceed kChunk by the last line.
        if (m_chunk.size() >= kChunk)
            flush();
    }
    // Builds one line with a single space between keyword and value, e.g. "$LMAX" and "100" give
    // "$LMAX 100".
    void record(const char* keyword, const QString& value)
    {
        line(QLatin1String(keyword) + u' ' + value);
    }
    // The keyword line, then each line as given, then a closing "$END". An empty list still writes
    // the keyword followed directly by "$END".
    void block(const char* keyword, const QStringList& lines)
    {
        line(QLatin1String(keyword));
        for (const QString& l : lines)
            line(l);
        line(QStringLiteral("$END"));
    }
    // Whether the sink took every byte.
    bool finish()
    {
        flush();
        return m_ok;
    }

private:
    // One mebibyte, 1048576 bytes, per sink call at most plus one line.
    static constexpr int kChunk = 1 << 20;
    void flush()
    {
        // After the first refused chunk m_ok stays false and later chunks are dropped unsent, so
        // writing carries on to the end without memory growing and finish reports the failure.
        if (m_ok && !m_chunk.isEmpty() && !m_sink(m_chunk))
            m_ok = false;
        m_chunk.resize(0);
    }
    // A reference, which is why Out must not outlive the sink it was built with.
    const std::function<bool(const QByteArray&)>& m_sink;
    QByteArray m_chunk;
    bool m_ok = true;
};

// Every real written as a record value goes through formatReal22.
QString real(double v) { return formatReal22(v); }

// Symbol lines: comma text of name[, attribute], comment, one per symbol of the count.
QStringList symbolLines(int count, const QStringList& names, const QList<int>* attributes,
                        const QStringList& comments)
{
    // The line count comes from count, not from the lists: value(i) yields an empty string or 0
    // past a list's end. For example, with count 2 and names {"u"} the second line carries empty
    // fields.
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        QStringList fields{names.value(i)};
        // Without an attributes list, as for inputs and temporaries, the line has only name and
        // comment.
        if (attributes)
            fields << QString::number(attributes->value(i));
        fields << comments.value(i);
        lines << commaTextJoin(fields);
    }
    return lines;
}

QStringList inputDataLines(const RMORVDocument& doc, int inputCount)
{
    QStringList lines;
    // Header line with the number of sets and the selected set index, e.g. two sets with index 1
    // give "2,1".
    lines << QStringLiteral("%1,%2").arg(doc.inputData.size()).arg(doc.inputDataIndex);
    // One label line per set, in set order; these lines are written verbatim inside the block, so
    // lineThatEndsBlock checks them.
    for (const SInputData& set : doc.inputData)
        lines << set.label;
    // The table is transposed: one line per input, holding that input's value from every set side
    // by side in fixed-width fields.
    for (int k = 0; k < inputCount; ++k) {
        QString values;
        for (const SInputData& set : doc.inputData)
            values += fixedReal22(set.values.value(k));
        lines << values;
    }
    return lines;
}

QString pointLine(const RPoint& p)
{
    // Fixed-width fields. The connection count comes before the connection indices so that the
    // number of trailing fields is on the line itself.
    QString s = fixedReal22(p.x) + fixedReal22(p.y) + fixedInt(p.region, 12)
                + fixedInt(p.group, 6) + fixedInt(int(p.connections.size()), 6);
    for (int c : p.connections)
        s += fixedInt(c, 6);
    return s;
}

QString segmentLine(const RSegment& g)
{
    // The label is free text, so it goes last, after a comma, as a comma-text field that follows
    // all the fixed-width columns.
    return fixedInt(g.startPoint, 6) + fixedInt(g.endPoint, 6) + fixedReal22(g.handleX)
           + fixedReal22(g.handleY) + fixedReal22(g.radius) + fixedInt(g.division, 6)
           + fixedInt(g.type, 6) + fixedInt(g.region, 12) + fixedReal22(g.bias) + u','
           + commaTextField(g.label);
}

QString outlineLine(const ROutline& o)
{
    // Same layout as a point line: the segment count comes before the segment indices, and the
    // free-text label goes at the end.
    QString s = fixedInt(o.region, 12) + fixedReal22(o.labelX) + fixedReal22(o.labelY)
                + fixedReal22(o.area) + fixedInt(int(o.segments.size()), 6);
    for (int g : o.segments)
        s += fixedInt(g, 6);
    return s + u',' + commaTextField(o.label);
}

void writeGridPoint(Out& out, const RGridPoint& n)
{
    // Fields are formatted straight into bytes and appended, with no QString per line, since a
    // mesh can have very many grid points. Each helper returns the length it wrote, and 48 bytes
    // must hold the widest field.
    char buffer[48];
    out.append(buffer, writeFixedReal22(buffer, n.x));
    out.append(buffer, writeFixedReal22(buffer, n.y));
    out.append(buffer, writeFixedInt(buffer, n.sourcePoint, 6));
    out.append(buffer, writeFixedInt(buffer, n.nodeKind, 6));
    out.append(buffer, writeFixedInt(buffer, n.regionCode, 12));
    out.append(buffer, writeFixedReal22(buffer, n.normalX));
    out.append(buffer, writeFixedReal22(buffer, n.normalY));
    for (int k : n.neighbours)
        out.append(buffer, writeFixedInt(buffer, k, 6));
    out.endLine();
}

void writeTriangle(Out& out, const RCellTriangle& t)
{
    char buffer[48];
    // The four index lists are written one after another in this order, each entry six wide, with
    // no counts between them.
    for (const auto* list : {&t.vertices, &t.oppVertex, &t.neighbours, &t.boundarySegments})
        for (int v : *list)
            out.append(buffer, writeFixedInt(buffer, v, 6));
    // Three-wide tag fields after the index lists.
    out.append(buffer, writeFixedInt(buffer, t.orientationTag, 3));
    out.append(buffer, writeFixedInt(buffer, t.originTag, 3));
    out.append(buffer, writeFixedReal22(buffer, t.quality));
    out.append(buffer, writeFixedInt(buffer, t.splitEdge, 3));
    out.endLine();
}

void writeIntegrals(Out& out, const char* keyword, const QList<SIntegral>& regions)
{
    // Layout: keyword, number of regions, then per region its name, its value count and one value
    // per line, closed by "$END".
    out.line(QLatin1String(keyword));
    out.line(QString::number(regions.size()));
    for (const SIntegral& r : regions) {
        out.line(r.name);
        out.line(QString::number(r.list.size()));
        char buffer[16];
        for (int v : r.list) {
            // A 32-bit int needs at most 11 characters, so 16 bytes is enough for to_chars here.
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
            out.append(buffer, int(end - buffer));
            out.endLine();
        }
    }
    out.line(QStringLiteral("$END"));
}

// Blanks are trimmed before comparing, so " $END " also counts as a block end.
bool endsBlock(const QString& line) { return trimBlanks(line) == QLatin1String("$END"); }

}

QString RMORVDocument::lineThatEndsBlock() const
{
    // Index s names scripts[s] in the message, so this order has to match the order of the scripts
    // array.
    static const char* const sectionNames[5] = {"ASSUME", "SUB VARIABLE", "INITIAL", "EQUATION",
                                                "TERMINATE"};
    // Only text that writeDocument puts on a line of its own inside a block is checked. The first
    // offender found is named, and an empty result means none.
    for (int s = 0; s < 5; ++s)
        for (const QString& line : scripts[s])
            if (endsBlock(line))
                return QStringLiteral("the %1 script").arg(QLatin1String(sectionNames[s]));
    for (const QString& line : symbolDefinition)
        if (endsBlock(line))
            return QStringLiteral("the symbol definitions");
    for (const SInputData& set : inputData)
        if (endsBlock(set.label))
            return QStringLiteral("the input data set labels");
    return QString();
}

QString RMORVDocument::nonFiniteValue() const
{
    // Its checks follow the order in which writeDocument emits the reals, and the first non-finite
    // one found is named.
    const SControlData& c = *compiler->control;
    const SSymbolTable& s = *compiler->symbols;
    const auto bad = [](double v) { return !std::isfinite(v); };
    // Turns a zero-based index into a one-based name, so index 0 of the points reads "point 1".
    const auto nth = [](const char* what, std::size_t i) {
        return QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(i + 1);
    };
    const std::pair<const char*, double> scalars[] = {
        {"the mesh angle", meshAngle}, {"DELT", c.DELT}, {"TSTART", c.TSTART}, {"TEND", c.TEND},
        {"TGRID_A", s.TGRID_A}, {"DELP", c.DELP}, {"OMEGA", c.OMEGA}, {"ALPHA", c.ALPHA},
        {"EPS", c.EPS}, {"EPSDIF", c.EPSDIF}};
    for (const auto& [name, value] : scalars)
        if (bad(value))
            return QLatin1String(name);
    // value(i) gives 0.0 past the list's end, which counts as finite.
    for (int i = 0; i < s.outputTimeCount; ++i)
        if (bad(s.TGRID_B.value(i)))
            return nth("output time", std::size_t(i));
    for (qsizetype j = 0; j < inputData.size(); ++j)
        for (int k = 0; k < c.inputCount; ++k)
            if (bad(inputData[j].values.value(k)))
                return QStringLiteral("input %1 of data set %2").arg(s.inputNames.value(k)).arg(j + 1);
    for (int i = 0; i < s.constantCount; ++i)
        if (bad(s.constantValues.value(i)))
            return QStringLiteral("labelled constant %1").arg(s.constantNames.value(i));

    const RTriangleMesh& m = *mesh;
    for (std::size_t i = 0; i < m.points.size(); ++i)
        if (bad(m.points[i].x) || bad(m.points[i].y))
            return QStringLiteral("the position of ") + nth("point", i);
    for (std::size_t i = 0; i < m.segments.size(); ++i) {
        const RSegment& g = m.segments[i];
        if (bad(g.handleX) || bad(g.handleY))
            return QStringLiteral("the handle point of ") + nth("segment", i);
        if (bad(g.radius))
            return QStringLiteral("the radius of ") + nth("segment", i);
        if (bad(g.bias))
            return QStringLiteral("the bias of ") + nth("segment", i);
    }
    for (std::size_t i = 0; i < m.outlines.size(); ++i) {
        const ROutline& o = m.outlines[i];
        if (bad(o.labelX) || bad(o.labelY))
            return QStringLiteral("the label point of ") + nth("outline", i);
        if (bad(o.area))
            return QStringLiteral("the area of ") + nth("outline", i);
    }
    // Grid points and triangles are written only from mesh state 2 on, so only then are they
    // checked.
    if (m.meshState >= 2) {
        for (std::size_t i = 0; i < m.gridPoints.size(); ++i) {
            const RGridPoint& n = m.gridPoints[i];
            if (bad(n.x) || bad(n.y) || bad(n.normalX) || bad(n.normalY))
                return nth("grid point", i);
        }
        for (std::size_t i = 0; i < m.triangles.size(); ++i)
            if (bad(m.triangles[i].quality))
                return QStringLiteral("the quality of ") + nth("triangle", i);
    }
    return QString();
}

QByteArray RMORVDocument::documentText() const
{
    QByteArray bytes;
    // The sink never refuses, so writeDocument cannot fail here and its result is not needed.
    writeDocument([&bytes](const QByteArray& chunk) {
        bytes += chunk;
        return true;
    });
    return bytes;
}

bool RMORVDocument::writeDocument(const std::function<bool(const QByteArray&)>& sink) const
{
    const SControlData& c = *compiler->control;
    const SSymbolTable& s = *compiler->symbols;
    // The UTF-8 byte order mark goes to the sink on its own, ahead of the buffered writer. If it
    // is refused, nothing else is written.
    if (!sink(QByteArrayLiteral("\xEF\xBB\xBF")))
        return false;
    Out out(sink);
    // The program version is zero-padded to eight digits, e.g. 30100 gives "$MORV 00030100".
    out.line(QStringLiteral("$MORV %1").arg(programVersion(), 8, 10, QLatin1Char('0')));
    out.record("$RESTART", QString::number(c.RESTART));
    out.record("$MESHTYPE", QString::number(meshType));
    out.record("$MESHANGLE", real(meshAngle));
    out.record("$METHOD", QString::number(c.METHOD));
    out.record("$LMAX", QString::number(c.LMAX));
    out.record("$IPRT", QString::number(c.IPRT));
    out.record("$IPRN", QString::number(c.IPRN));
    out.record("$PARMX", QString::number(c.PARMX) + u',' + s.xName);
    out.record("$PARMY", QString::number(c.PARMY) + u',' + s.yName);
    out.record("$PARMT", QString::number(c.PARMT) + u',' + s.tName);
    out.record("$DELT", real(c.DELT));
    // The record is left out entirely when automatic time step adjustment is off.
    if (adjustTimeStep)
        out.record("$AUTODELT", QString::number(c.AUTODELT));
    out.record("$TSTART", real(c.TSTART));
    out.record("$TEND", real(c.TEND));
    out.record("$TGRID_A", real(s.TGRID_A));
    // The block appears only when there are output times; their values come from TGRID_B, cut to
    // outputTimeCount.
    if (s.outputTimeCount > 0) {
        QStringList times;
        for (int i = 0; i < s.outputTimeCount; ++i)
            times << real(s.TGRID_B.value(i));
        out.block("$TGRID_B", times);
    }
    out.record("$DELP", real(c.DELP));
    out.record("$OMEGA", real(c.OMEGA));
    out.record("$ALPHA", real(c.ALPHA));
    out.record("$EPS", real(c.EPS));
    out.record("$EPSDIF", real(c.EPSDIF));
    out.record("$MISES", QString::number(c.MISES));
    out.record("$IFIL", QString::number(c.IFIL));
    out.record("$FLOATINGERROR", QString::number(c.FLOATINGERROR));
    out.record("$FILEOUTTYPE", QString::number(c.FILEOUTTYPE));
    // mid cuts the stored names to speciesCount, so names beyond the count are not written.
    out.block("$SPECIES", s.speciesNames.mid(0, s.speciesCount));
    if (c.variableCount > 0)
        out.block("$VARATTR", symbolLines(c.variableCount, s.variableNames,
                                          &s.variableAttributes, s.variableComments));
    if (c.subVariableCount > 0)
        out.block("$SUBVATTR", symbolLines(c.subVariableCount, s.subVariableNames,
                                           &s.subVariableAttributes, s.subVariableComments));
    if (c.inputCount > 0) {
        out.block("$INPATTR", symbolLines(c.inputCount, s.inputNames, nullptr, s.inputComments));
        out.block("$INPDATA", inputDataLines(*this, c.inputCount));
    }
    if (c.temporaryCount > 0)
        out.block("$TEMPATTR",
                  symbolLines(c.temporaryCount, s.temporaryNames, nullptr, s.temporaryComments));
    if (s.constantCount > 0) {
        QStringList lines;
        for (int i = 0; i < s.constantCount; ++i)
            lines << commaTextJoin({s.constantNames.value(i),
                                    formatGeneral15(s.constantValues.value(i)),
                                    s.constantComments.value(i)});
        out.block("$LABELEDCONSTANT", lines);
    }
    // The script blocks are written even when empty, as a keyword line followed straight by
    // "$END".
    out.block("$DOMAIN", scripts[Equation]);
    out.block("$INITIAL", scripts[Initial]);
    out.block("$SUBVAR", scripts[SubVariable]);
    out.block("$ASSUME", scripts[Assume]);
    out.block("$TERMINATE", scripts[Terminate]);
    out.block("$DEFINESYMBOL", symbolDefinition);

    const RTriangleMesh& m = *mesh;
    // Unlike the fixed blocks, an empty list writes nothing at all, not even its keyword.
    auto writeList = [&out](const char* keyword, const auto& records, auto format) {
        if (records.empty())
            return;
        out.line(QLatin1String(keyword));
        for (const auto& r : records)
            out.line(format(r));
        out.line(QStringLiteral("$END"));
    };
    writeList("$SEG_POINT", m.points, pointLine);
    writeList("$SEG_LINE", m.segments, segmentLine);
    writeList("$SEG_PATH", m.outlines, outlineLine);
    // From mesh state 2 on, both sections are written even if they are empty. The integral
    // sections come only inside this branch and only when they have regions.
    if (m.meshState >= 2) {
        out.line(QStringLiteral("$GRID_POINT"));
        for (const RGridPoint& n : m.gridPoints)
            writeGridPoint(out, n);
        out.line(QStringLiteral("$END"));
        out.line(QStringLiteral("$CELL_TRIANGLE"));
        for (const RCellTriangle& t : m.triangles)
            writeTriangle(out, t);
        out.line(QStringLiteral("$END"));
        if (!compiler->INTEGRAL1.isEmpty())
            writeIntegrals(out, "$INTEGRAL1", compiler->INTEGRAL1);
        if (!compiler->INTEGRAL2.isEmpty())
            writeIntegrals(out, "$INTEGRAL2", compiler->INTEGRAL2);
    }
    // Sends the last partial chunk and reports whether every chunk was accepted.
    return out.finish();
}

namespace {

// A descriptor closed when it goes, unless it was handed on.
class OwnedDescriptor {
public:
    OwnedDescriptor() = default;
    ~OwnedDescriptor()
    {
        // A negative fd means nothing is owned, which is also the state after release.
        if (fd >= 0)
            ::close(fd);
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    // Gives up ownership: the caller now has to close the descriptor.
    int release() { return std::exchange(fd, -1); }
    int fd = -1;
};

} // namespace

int RMORVDocument::savefile(const QString& path, SaveHold hold, QString* reason)
{
    // Cleared first, so a successful save or a refusal with return 2 leaves no earlier reason
    // behind.
    if (reason)
        reason->clear();
    // Memory that runs out on the way (the writer's buffer, a line of the mesh) fails the save
    // like a full disk: the new file goes, the file at the path and the hold stay as they were.
    try {
        return writeFileAt(path, hold, reason);
    } catch (const std::bad_alloc&) {
        if (reason)
            *reason = QStringLiteral("not enough memory");
    } catch (const std::exception& e) {
        if (reason)
            *reason = QString::fromLocal8Bit(e.what());
    }
    // Return codes: 0 saved, 1 failed with a reason, 2 refused with an error message already
    // posted.
    return 1;
}

int RMORVDocument::writeFileAt(const QString& path, SaveHold hold, QString* reason)
{
    // Both content checks come before anything touches the disk, so a refused document leaves
    // every file unchanged.
    const QString section = lineThatEndsBlock();
    if (!section.isEmpty()) {
        postMessage(MessageKind::Error,
                    QStringLiteral("A line of %1 reads \"$END\" and would end its block when "
                                   "the file is read again. The document was not saved.")
                        .arg(section));
        return 2;
    }
    // The reader refuses a real that is no finite number, so such a value is never written.
    const QString field = nonFiniteValue();
    if (!field.isEmpty()) {
        postMessage(MessageKind::Error,
                    QStringLiteral("The value of %1 is not a finite number and could not be read "
                                   "again. The document was not saved.")
                        .arg(field));
        return 2;
    }
    // A document reached through a symbolic link is written where the link leads.
    QString target = path;
    QFileInfo info(path);
    // The chain is followed for at most 128 links. If it is still a link after that, as in a loop,
    // target keeps the path as given.
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    if (!info.isSymLink())
        target = info.filePath();
    const std::string nativeTarget = nativePath(target);
    // Every failure after the content checks returns 1, with the reason filled in when a pointer
    // was given.
    auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return 1;
    };
    auto failWith = [&fail](int error) { return fail(QString::fromLocal8Bit(std::strerror(error))); };

    // What a crash left beside the document (or its run files) goes before anything new is
    // written there.
    removeStaleScratchFiles(nativeTarget);

    // A file or folder the user made read-only is not written, even where the system would let
    // this user (root) replace it: the mode bits say what the user meant.
    struct stat st;
    const std::string folder = nativePath(QFileInfo(target).absolutePath());
    // Applied only when the folder can be stat'ed and is a directory. Otherwise the save goes on,
    // and any real problem surfaces when the new file is opened.
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
        && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return fail(QStringLiteral("the folder is read-only"));
    const bool exists = ::stat(nativeTarget.c_str(), &st) == 0;
    // Only a regular file is refused this way. A path that does not exist yet is simply created.
    if (exists && S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return fail(QStringLiteral("the file is read-only"));

    // The held file is replaced without a gap in the hold. Any other file is held while it is
    // replaced, so a file held by another holder is not replaced; a program that merely has it
    // open, or locks or leases it for reading, is no reason to refuse.
    const bool ownFile = lock.HoldsFile(path);
    const bool holdNew = ownFile || hold == SaveHold::Take;
    RExcrusiveAccess guard;
    QString refused;
    // A file that does not exist yet needs no catching, and neither does the file this document
    // already holds.
    if (!ownFile && exists && guard.CatchFile(target, &refused) != 0)
        return fail(refused);

    // Until it is in place, the new file goes (with its lock) whenever this function is left.
    RReplacementFile file(nativeTarget);
    // The new file is written beside the target under another name and only renamed over it by
    // install.
    if (!file.open())
        return failWith(file.error());
    const bool written = writeDocument([&file](const QByteArray& chunk) {
        return file.write(byteView(chunk));
    });
    OwnedDescriptor kept;
    // When the hold moves to the new file, finish hands its descriptor to kept, which closes it on
    // any early return below.
    if (!written || !file.finish(holdNew ? &kept.fd : nullptr))
        return failWith(file.error());
    // The new file is locked before it is renamed into place: from the moment it has the name,
    // no other holder can take it.
    RLockFile newLock;
    QString lockReason;
    // The lock is taken while the file still has its temporary name, and only then is it
    // installed.
    if (holdNew && !RExcrusiveAccess::LockNewFile(kept.fd, newLock, &lockReason))
        return fail(lockReason);
    // If install fails, the target keeps its old contents.
    if (!file.install())
        return failWith(file.error());
    // In place: nothing below may fail the save.
    if (holdNew)
        lock.HoldNewFile(kept.release(), std::move(newLock), ownFile ? lock.GetOwnFileName() : path);
    // Written, but a power loss may still bring the old file back: the caller tells the user.
    if (file.folderSyncError() != 0 && reason) {
        // A failure to build the text is swallowed, because the file is already in place and the
        // save must still report success.
        try {
            *reason = QString::fromLocal8Bit(unsyncedFolderText(file.folderSyncError()).c_str());
        } catch (const std::exception&) {
        }
    }
    return 0;
}
