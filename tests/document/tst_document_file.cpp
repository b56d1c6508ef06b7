// Writing and reading document files.
#include "DocumentFixtures.h"
#include "document/RMessages.h"
#include "document/RUtilities.h"
#include "tests/common/AddressSpaceLimit.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <malloc.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

QByteArray versionLine()
{
    return QStringLiteral("$MORV %1").arg(programVersion(), 8, 10, QLatin1Char('0')).toLatin1();
}

// A version 3 file from the given records, with a byte order mark and CR LF.
QByteArray v3(const QByteArray& records)
{
    QByteArray text = "\xEF\xBB\xBF" + versionLine() + "\r\n" + records;
    return text;
}

class RecordingSink : public RMessageSink {
public:
    void message(MessageKind, const QString& text) override { messages << text; }
    QStringList messages;
};

struct FileTest : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Loads bytes written to a file of the given name.
    int load(RMORVDocument& doc, const QByteArray& bytes, const QString& name = "t.MV3")
    {
        writeBytes(path(name), bytes);
        return doc.loadfile(path(name));
    }
};

}

TEST_F(FileTest, ResetDocumentIsWrittenExactly)
{
    RMORVDocument doc;
    const QByteArray expected = v3(
        "$RESTART 0\r\n$MESHTYPE 0\r\n$MESHANGLE   0.00000000000000E+00\r\n$METHOD 0\r\n"
        "$LMAX 100\r\n$IPRT 2\r\n$IPRN 1\r\n$PARMX 0,x\r\n$PARMY 0,y\r\n$PARMT 0,t\r\n"
        "$DELT   1.00000000000000E+00\r\n$TSTART   0.00000000000000E+00\r\n"
        "$TEND   1.00000000000000E+03\r\n$TGRID_A  -1.00000000000000E+00\r\n"
        "$DELP   1.00000000000000E-08\r\n$OMEGA   1.00000000000000E+00\r\n"
        "$ALPHA   1.00000000000000E+00\r\n$EPS   1.00000000000000E-06\r\n"
        "$EPSDIF   1.00000000000000E-02\r\n$MISES 1\r\n$IFIL 1\r\n$FLOATINGERROR 0\r\n"
        "$FILEOUTTYPE 0\r\n$SPECIES\r\n$END\r\n"
        "$DOMAIN\r\n$END\r\n$INITIAL\r\n$END\r\n$SUBVAR\r\n$END\r\n$ASSUME\r\n$END\r\n"
        "$TERMINATE\r\n$END\r\n$DEFINESYMBOL\r\n"
        "%unknown   #------------------------\r\n%sub       #------------------------\r\n"
        "%temporary #------------------------\r\n%input     #------------------------\r\n"
        "%constant  #------------------------\r\n$END\r\n");
    ASSERT_EQ(doc.savefile(path("reset.MV3")), 0);
    EXPECT_EQ(readBytes(path("reset.MV3")), expected);
}

TEST_F(FileTest, FullFixtureReadsToTheDocumentThatWroteIt)
{
    RMORVDocument expected;
    fillFullDocument(expected);
    RMORVDocument doc;
    ASSERT_EQ(doc.loadfile(dataPath("full.MV3")), 0);
    expectSameStoredContent(expected, doc);
    EXPECT_EQ(doc.meshCheck1D, 0);
    EXPECT_EQ(doc.compileState, 2);
    // The file's version line is the only part that depends on the program version.
    QByteArray fixture = readBytes(dataPath("full.MV3"));
    QByteArray written = doc.documentText();
    const qsizetype eol = fixture.indexOf("\r\n");
    EXPECT_EQ(written.mid(written.indexOf("\r\n")), fixture.mid(eol));
}

TEST_F(FileTest, RoundTripKeepsEveryStoredMember)
{
    RMORVDocument original;
    fillFullDocument(original);
    ASSERT_EQ(original.savefile(path("a.MV3")), 0);
    RMORVDocument copy;
    ASSERT_EQ(copy.loadfile(path("a.MV3")), 0);
    expectSameStoredContent(original, copy);
    // Written again, the file is the same byte for byte.
    ASSERT_EQ(copy.savefile(path("b.MV3")), 0);
    EXPECT_EQ(readBytes(path("a.MV3")), readBytes(path("b.MV3")));
}

TEST_F(FileTest, RoundTripDifferencesAreOnlyTheListedOnes)
{
    RMORVDocument doc;
    fillFullDocument(doc);
    doc.compiler->control->DELT = 1.0 / 3.0;            // 17 digits
    doc.compiler->symbols->constantValues[0] = 2.0 / 3.0;
    doc.mesh->gridPoints[4].spacing = 0.125;
    doc.mesh->points[0].selected = true;
    doc.mesh->segments[0].hidden = true;
    doc.scripts[RMORVDocument::Initial] = {"  u = 0 \t "};
    doc.divisionPitch = 0.5;
    ASSERT_EQ(doc.savefile(path("d.MV3")), 0);
    RMORVDocument back;
    ASSERT_EQ(back.loadfile(path("d.MV3")), 0);
    EXPECT_EQ(back.compiler->control->DELT, 0.333333333333333);
    EXPECT_EQ(back.compiler->symbols->constantValues[0], 0.666666666666667);
    EXPECT_EQ(back.mesh->gridPoints[4].spacing, 0.0);
    EXPECT_FALSE(back.mesh->points[0].selected);
    EXPECT_FALSE(back.mesh->segments[0].hidden);
    EXPECT_EQ(back.scripts[RMORVDocument::Initial], QStringList{"  u = 0"});
    EXPECT_EQ(back.divisionPitch, 0.0);

    // Below mesh state 2 neither the mesh nor the integral regions are written.
    doc.mesh->meshState = 1;
    ASSERT_EQ(doc.savefile(path("e.MV3")), 0);
    const QByteArray text = readBytes(path("e.MV3"));
    EXPECT_TRUE(text.contains("$SEG_POINT") && text.contains("$SEG_LINE")
                && text.contains("$SEG_PATH"));
    EXPECT_FALSE(text.contains("$GRID_POINT") || text.contains("$CELL_TRIANGLE")
                 || text.contains("$INTEGRAL"));
    ASSERT_EQ(back.loadfile(path("e.MV3")), 0);
    EXPECT_EQ(back.mesh->meshState, 1);
    EXPECT_EQ(back.meshCheck1D, -1);
    EXPECT_TRUE(back.mesh->gridPoints.empty());
    EXPECT_TRUE(back.compiler->INTEGRAL1.isEmpty() && back.compiler->INTEGRAL2.isEmpty());
}

// Every real field of the document, with where the writer's message names it.
struct RealField {
    const char* record;
    const char* named;
    std::function<void(RMORVDocument&, double)> set;
    std::function<double(const RMORVDocument&)> get;
};

std::vector<RealField> realFields()
{
    using D = RMORVDocument;
    return {
        {"$DELT", "DELT", [](D& d, double v) { d.compiler->control->DELT = v; },
         [](const D& d) { return d.compiler->control->DELT; }},
        {"$TSTART", "TSTART", [](D& d, double v) { d.compiler->control->TSTART = v; },
         [](const D& d) { return d.compiler->control->TSTART; }},
        {"$TEND", "TEND", [](D& d, double v) { d.compiler->control->TEND = v; },
         [](const D& d) { return d.compiler->control->TEND; }},
        {"$DELP", "DELP", [](D& d, double v) { d.compiler->control->DELP = v; },
         [](const D& d) { return d.compiler->control->DELP; }},
        {"$OMEGA", "OMEGA", [](D& d, double v) { d.compiler->control->OMEGA = v; },
         [](const D& d) { return d.compiler->control->OMEGA; }},
        {"$ALPHA", "ALPHA", [](D& d, double v) { d.compiler->control->ALPHA = v; },
         [](const D& d) { return d.compiler->control->ALPHA; }},
        {"$EPS", "EPS", [](D& d, double v) { d.compiler->control->EPS = v; },
         [](const D& d) { return d.compiler->control->EPS; }},
        {"$EPSDIF", "EPSDIF", [](D& d, double v) { d.compiler->control->EPSDIF = v; },
         [](const D& d) { return d.compiler->control->EPSDIF; }},
        {"$MESHANGLE", "the mesh angle", [](D& d, double v) { d.meshAngle = v; },
         [](const D& d) { return d.meshAngle; }},
        {"$TGRID_A", "TGRID_A", [](D& d, double v) { d.compiler->symbols->TGRID_A = v; },
         [](const D& d) { return d.compiler->symbols->TGRID_A; }},
        {"$TGRID_B", "output time 2", [](D& d, double v) { d.compiler->symbols->TGRID_B[1] = v; },
         [](const D& d) { return d.compiler->symbols->TGRID_B[1]; }},
        {"$LABELEDCONSTANT", "labelled constant big",
         [](D& d, double v) { d.compiler->symbols->constantValues[2] = v; },
         [](const D& d) { return d.compiler->symbols->constantValues[2]; }},
        {"$INPDATA", "input a of data set 2", [](D& d, double v) { d.inputData[1].values[0] = v; },
         [](const D& d) { return d.inputData[1].values[0]; }},
        {"$SEG_POINT x", "the position of point 2", [](D& d, double v) { d.mesh->points[1].x = v; },
         [](const D& d) { return d.mesh->points[1].x; }},
        {"$SEG_POINT y", "the position of point 4", [](D& d, double v) { d.mesh->points[3].y = v; },
         [](const D& d) { return d.mesh->points[3].y; }},
        {"$SEG_LINE handle x", "the handle point of segment 1",
         [](D& d, double v) { d.mesh->segments[0].handleX = v; },
         [](const D& d) { return d.mesh->segments[0].handleX; }},
        {"$SEG_LINE handle y", "the handle point of segment 3",
         [](D& d, double v) { d.mesh->segments[2].handleY = v; },
         [](const D& d) { return d.mesh->segments[2].handleY; }},
        {"$SEG_LINE radius", "the radius of segment 2",
         [](D& d, double v) { d.mesh->segments[1].radius = v; },
         [](const D& d) { return d.mesh->segments[1].radius; }},
        {"$SEG_LINE bias", "the bias of segment 4", [](D& d, double v) { d.mesh->segments[3].bias = v; },
         [](const D& d) { return d.mesh->segments[3].bias; }},
        {"$SEG_PATH label x", "the label point of outline 1",
         [](D& d, double v) { d.mesh->outlines[0].labelX = v; },
         [](const D& d) { return d.mesh->outlines[0].labelX; }},
        {"$SEG_PATH label y", "the label point of outline 1",
         [](D& d, double v) { d.mesh->outlines[0].labelY = v; },
         [](const D& d) { return d.mesh->outlines[0].labelY; }},
        {"$SEG_PATH area", "the area of outline 1", [](D& d, double v) { d.mesh->outlines[0].area = v; },
         [](const D& d) { return d.mesh->outlines[0].area; }},
        {"$GRID_POINT x", "grid point 5", [](D& d, double v) { d.mesh->gridPoints[4].x = v; },
         [](const D& d) { return d.mesh->gridPoints[4].x; }},
        {"$GRID_POINT y", "grid point 1", [](D& d, double v) { d.mesh->gridPoints[0].y = v; },
         [](const D& d) { return d.mesh->gridPoints[0].y; }},
        {"$GRID_POINT normal x", "grid point 4", [](D& d, double v) { d.mesh->gridPoints[3].normalX = v; },
         [](const D& d) { return d.mesh->gridPoints[3].normalX; }},
        {"$GRID_POINT normal y", "grid point 7", [](D& d, double v) { d.mesh->gridPoints[6].normalY = v; },
         [](const D& d) { return d.mesh->gridPoints[6].normalY; }},
        {"$CELL_TRIANGLE quality", "the quality of triangle 2",
         [](D& d, double v) { d.mesh->triangles[1].quality = v; },
         [](const D& d) { return d.mesh->triangles[1].quality; }},
    };
}

// The writer wrote a value that is not finite as "INF" or "NAN", which the reader refuses: the
// document saved and did not open again. Such a value is refused before the file is touched,
// with a message that names it, and the file saved before stays as it was.
TEST_F(FileTest, InfinityAndNanAreNeverWritten)
{
    RecordingSink sink;
    setMessageSink(&sink);
    const double inf = std::numeric_limits<double>::infinity();
    for (const RealField& field : realFields()) {
        for (double v : {inf, -inf, std::nan("")}) {
            SCOPED_TRACE(std::string(field.record) + " = " + std::to_string(v));
            RMORVDocument doc;
            fillFullDocument(doc);
            ASSERT_EQ(doc.savefile(path("kept.MV3")), 0);
            const QByteArray saved = readBytes(path("kept.MV3"));
            field.set(doc, v);
            sink.messages.clear();
            EXPECT_EQ(doc.savefile(path("kept.MV3")), 2);
            EXPECT_EQ(readBytes(path("kept.MV3")), saved);
            ASSERT_EQ(sink.messages.size(), 1);
            EXPECT_TRUE(sink.messages[0].contains(QStringLiteral("The value of %1 is not a finite "
                                                                 "number").arg(field.named)))
                << qPrintable(sink.messages[0]);
            EXPECT_EQ(doc.savefile(path("new.MV3")), 2);
            EXPECT_FALSE(QFile::exists(path("new.MV3")));
        }
    }
    setMessageSink(nullptr);
}

// A real field that reads as infinity or NaN is refused like a field that is no number, in
// every record that holds reals: a NaN coordinate used to load and then make the mesh fail and
// the domain editor leave its point out. The file is written with a mark in the field, which
// is then replaced by the spellings a hand-edited file may hold.
TEST_F(FileTest, InfinityAndNanFieldsAreRefused)
{
    const double mark = 77777777.7777777;
    for (const RealField& field : realFields()) {
        SCOPED_TRACE(field.record);
        RMORVDocument doc;
        fillFullDocument(doc);
        field.set(doc, mark);
        const QByteArray text = doc.documentText();
        // A labelled constant is written in the general form.
        const QByteArray markText = text.contains("77777777.7777777") ? "77777777.7777777"
                                                                      : "7.77777777777777E+07";
        ASSERT_EQ(text.count(markText), 1);
        RMORVDocument back;
        ASSERT_EQ(load(back, text), 0);
        for (const char* value : {"nan", "NaN", "-nan", "inf", "-Infinity", "+INF", "1E999"}) {
            RMORVDocument spoilt;
            EXPECT_EQ(load(spoilt, QByteArray(text).replace(markText, value)), 99) << value;
        }
    }
    RMORVDocument doc;
    EXPECT_EQ(load(doc, v3("$DELT 0.5\r\n")), 0);
}

// The top of the double range, the smallest subnormal and values whose fifteen digits round up
// in every real field: 1.79769313486232E+308 was written for the largest double and refused by
// the reader. Every value reads back within a unit of its fifteenth digit, and a second save
// writes the same bytes.
TEST_F(FileTest, TopOfTheRangeAndSubnormalsReadBack)
{
    const double top = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    for (double v : {top, -top, 1.797693134862315e308, -1.7976931348623153e308, tiny, -tiny,
                     9.999999999999996e307}) {
        SCOPED_TRACE(v);
        RMORVDocument doc;
        fillFullDocument(doc);
        for (const RealField& field : realFields())
            field.set(doc, v);
        ASSERT_EQ(doc.savefile(path("top.MV3")), 0);
        RMORVDocument back;
        ASSERT_EQ(back.loadfile(path("top.MV3")), 0);
        for (const RealField& field : realFields()) {
            const double read = field.get(back);
            EXPECT_TRUE(std::isfinite(read)) << field.record;
            EXPECT_LE(std::fabs(read - v), 1e-14 * std::fabs(v)) << field.record;
            EXPECT_EQ(std::signbit(read), std::signbit(v)) << field.record;
        }
        ASSERT_EQ(back.savefile(path("again.MV3")), 0);
        EXPECT_EQ(readBytes(path("again.MV3")), readBytes(path("top.MV3")));
    }
}

// Labels with blanks, commas or quotes were split apart when read back.
TEST_F(FileTest, FigureLabelsAndFullFieldsReadBack)
{
    RMORVDocument doc;
    fillFullDocument(doc);
    doc.mesh->segments[3].label = " lead, \"q\" trail ";
    doc.mesh->outlines[0].label = "a b";
    doc.mesh->points[0].connections = {3, 0};
    doc.mesh->segments[0].region = -2147483647;
    doc.mesh->triangles[0].orientationTag = -100;
    doc.mesh->gridPoints[5].regionCode = 123456;
    doc.mesh->segments[2].bias = -1.0E-200;
    ASSERT_EQ(doc.savefile(path("l.MV3")), 0);
    RMORVDocument back;
    ASSERT_EQ(back.loadfile(path("l.MV3")), 0);
    expectSameStoredContent(doc, back);
}

TEST_F(FileTest, SavingRefusesLinesThatWouldEndTheirBlock)
{
    struct Case { void (*spoil)(RMORVDocument&); const char* where; };
    const Case cases[] = {
        {[](RMORVDocument& d) { d.scripts[RMORVDocument::Equation] = {"u = 1", "  $END "}; },
         "EQUATION"},
        {[](RMORVDocument& d) { d.symbolDefinition << "$END"; }, "symbol definitions"},
        {[](RMORVDocument& d) { d.inputData[0].label = "\t$END"; }, "input data"},
    };
    RecordingSink sink;
    setMessageSink(&sink);
    for (const Case& c : cases) {
        RMORVDocument doc;
        c.spoil(doc);
        sink.messages.clear();
        QFile::remove(path("x.MV3"));
        EXPECT_EQ(doc.savefile(path("x.MV3")), 2) << c.where;
        EXPECT_FALSE(QFile::exists(path("x.MV3"))) << c.where;
        ASSERT_EQ(sink.messages.size(), 1);
        EXPECT_TRUE(sink.messages[0].contains(QLatin1String(c.where))) << qPrintable(sink.messages[0]);
    }
    setMessageSink(nullptr);
    // "$END" inside a longer line is harmless.
    RMORVDocument doc;
    doc.scripts[RMORVDocument::Equation] = {"x = 1 # $END"};
    EXPECT_EQ(doc.savefile(path("ok.MV3")), 0);
}

TEST_F(FileTest, FailedSaveLeavesTheOldFile)
{
    RMORVDocument doc;
    fillFullDocument(doc);
    EXPECT_EQ(doc.savefile(path("no/such/folder/a.MV3")), 1);

    writeBytes(path("old.MV3"), "old contents");
    ASSERT_EQ(::chmod(QFile::encodeName(path("old.MV3")).constData(), 0444), 0);
    EXPECT_EQ(doc.savefile(path("old.MV3")), 1);
    EXPECT_EQ(readBytes(path("old.MV3")), QByteArray("old contents"));
    ::chmod(QFile::encodeName(path("old.MV3")).constData(), 0644);

    // A file held by a document is not replaced under it.
    RExcrusiveAccess other;
    ASSERT_EQ(other.CatchFile(path("old.MV3")), 0);
    EXPECT_EQ(doc.savefile(path("old.MV3")), 1);
    other.ReleaseOwnFile();
    EXPECT_EQ(readBytes(path("old.MV3")), QByteArray("old contents"));
    EXPECT_EQ(doc.savefile(path("old.MV3")), 0);
    EXPECT_EQ(readBytes(path("old.MV3")), doc.documentText());
}

// Under an address space limit near the program's footprint the writer's buffer could not be
// had and std::bad_alloc ended the program. The save fails like any other now: "not enough
// memory", the old file whole, nothing left beside it; with room enough it is written.
TEST_F(FileTest, ASaveWithoutMemoryFailsWithTheReasonAndKeepsTheOldFile)
{
#ifdef MORV_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer cannot run under an address space limit";
#else
    RMORVDocument doc;
    fillFullDocument(doc);
    const QString file = path("doc.MV3");
    writeBytes(file, "old contents");
    const std::uint64_t KB = 1024;
    struct Case {
        std::uint64_t headroom;
        const char* expected; // "" where either outcome is right
    };
    const Case cases[] = {{64 * KB, "1 not enough memory"}, {512 * KB, ""}, {1024 * KB, ""},
                          {4096 * KB, ""}, {64 * 1024 * KB, "0 "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headroom / KB);
        const std::string answer = inChildWithAddressSpace(c.headroom, [&] {
            // Large blocks from new mappings, as in a fresh program, not from what earlier
            // tests freed.
            ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
            QString reason;
            const int result = doc.savefile(file, RMORVDocument::SaveHold::Keep, &reason);
            return std::to_string(result) + " " + reason.toStdString();
        });
        if (*c.expected)
            EXPECT_EQ(answer, c.expected);
        else
            EXPECT_TRUE(answer == "0 " || answer == "1 not enough memory") << answer;
        EXPECT_EQ(readBytes(file), answer == "0 " ? doc.documentText() : QByteArray("old contents"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.MV3"});
        writeBytes(file, "old contents");
    }
#endif
}

// A document that could not be opened said only "can't read (code:1)": a missing file and a
// process out of file descriptors looked the same.
TEST_F(FileTest, AFileThatCannotBeOpenedSaysWhy)
{
    RMORVDocument doc;
    QString reason;
    EXPECT_EQ(doc.loadfile(path("missing.MV3"), &reason), 1);
    EXPECT_EQ(reason, "No such file or directory");
    writeBytes(path("doc.MV3"), v3(""));
    EXPECT_EQ(inForkedChild([] { return failSyscalls(EMFILE, {__NR_openat}); }, "not prepared",
                            [&] {
                                RMORVDocument other;
                                QString why;
                                const int result = other.loadfile(path("doc.MV3"), &why);
                                return std::to_string(result) + " " + why.toStdString();
                            }),
              "1 Too many open files");
    EXPECT_EQ(doc.loadfile(path("doc.MV3"), &reason), 0);
    EXPECT_TRUE(reason.isEmpty());
}

// A document the user reached through a symbolic link is saved where the link leads, and the
// file keeps its permission bits; no file of the save is left beside it.
TEST_F(FileTest, SaveThroughALinkReplacesTheLinkedDocument)
{
    QDir(dir.path()).mkdir("real");
    writeBytes(path("real/doc.MV3"), "old contents");
    ASSERT_EQ(::chmod(QFile::encodeName(path("real/doc.MV3")).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(path("real/doc.MV3"), path("link.MV3")));
    RMORVDocument doc;
    ASSERT_EQ(doc.savefile(path("link.MV3")), 0);
    EXPECT_TRUE(QFileInfo(path("link.MV3")).isSymLink());
    EXPECT_EQ(readBytes(path("real/doc.MV3")), doc.documentText());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path("real/doc.MV3")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(QDir(path("real")).entryList(QDir::Files), QStringList{"doc.MV3"});
}

// The mesh blocks of an all-ASCII file are read from its bytes, those of any other file from
// its decoded lines: both must make the same mesh of the same lines, and fail on the same ones.
TEST_F(FileTest, MeshBlocksReadFromBytesAsFromDecodedLines)
{
    const QByteArray nodes =
        "$GRID_POINT\r\n"
        "  5.0E-01  2.1E+00    -1     0          -1  0.0E+00  0.0E+00\r\n"
        " -6.0E-01,-3.0E-02,-1,0,-1,0.0,0.0\r\n"
        "\t1.0E+00\t1.0E+00  -1  0  -1  0  0  \t\r\n"
        "  0.0 0.5 -1 2 2 -1.0 0.0 1 2 3\r\n"
        "  1.0 0.5 -1 2 2 1.0 0.0 \"1\" 4,\"2\"\r\n"
        "  0.5 0.0 -1 2 3 0.0 -1.0 +1 -0 00002\r\n"
        "  $END  \r\n";
    const QByteArray triangles =
        "$CELL_TRIANGLE\r\n"
        "  3 4 5 -1 -1 -1 -1 1 -1 -1 -1 -1 -1 0 1.00000000000000E+00 -1\r\n"
        "  3,5,2,-1,-1,-1,0,-1,-1,-1,-1,-1,-1,0,9.99999999984888E-01,-1\r\n"
        "$END\r\n";
    struct Case { const char* what; QByteArray records; };
    const Case cases[] = {
        {"blanks, commas, tabs, quotes and signs", nodes + triangles},
        {"a block cut short", nodes + triangles.left(triangles.size() - 7)},
        {"an empty trailing field", nodes + "$CELL_TRIANGLE\r\n 3 4 5 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 0 1.0 -1,\r\n$END\r\n"},
        {"an empty line", nodes + "$CELL_TRIANGLE\r\n\r\n$END\r\n"},
        {"a number too large", nodes + "$CELL_TRIANGLE\r\n 3 4 2147483648 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 0 1.0 -1\r\n$END\r\n"},
        {"a real too large", "$GRID_POINT\r\n 1e999 0 -1 0 -1 0 0\r\n$END\r\n"},
        {"a one-line record", "$GRID_POINT 1\r\n"},
        // Lines the fast way starts and leaves to the general one part way through: numbers
        // beyond its exact range or in other forms, a quote after the fields read, a long ring.
        {"numbers in every form",
         nodes.left(nodes.size() - 10)
             + "  1.5E-30 1E+23 -1 2 2 5. .5 1 0000000002 +3 4,5,1\r\n"
             + "  0.25 12345678901234567890E-20 -1 2 2 0 0 "
             + QByteArray("1 2 ").repeated(40) + "\r\n  $END\r\n"
             + "$CELL_TRIANGLE\r\n"
               "  3 4 5 -1 -1 -1 -1 1 -1 -1 -1 -1 -1 0 1.0 -1 \"x, y\"\r\n"
               "  3 4 5 -1 -1 -1 -1 1 -1 -1 -1 -1 -1 0 1.0 -1 x\"y\r\n"
               "  3 5 2 -1 -1 -1 0 -1 -1 -1 -1 -1 -1 0 9.99999999984888E-0001 -1,\r\n"
               "$END\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same records once in an all-ASCII file, once beside a script line with an accent.
        const QByteArray ascii = v3("$INITIAL\r\nu = 1 ! e\r\n$END\r\n" + c.records);
        QByteArray decoded = ascii;
        decoded.replace("! e", "! \xC3\xA9");
        RMORVDocument fromBytes, fromLines;
        RecordingSink sink;
        setMessageSink(&sink);
        const int a = load(fromBytes, ascii, "a.MV3");
        const QStringList messagesA = sink.messages;
        sink.messages.clear();
        const int b = load(fromLines, decoded, "b.MV3");
        setMessageSink(nullptr);
        EXPECT_EQ(a, b);
        EXPECT_EQ(messagesA, sink.messages);
        QByteArray text = fromLines.documentText();
        text.replace("! \xC3\xA9", "! e");
        EXPECT_EQ(fromBytes.documentText(), text);
        EXPECT_EQ(fromBytes.mesh->meshState, fromLines.mesh->meshState);
    }
    // The first case is a whole mesh, read as written.
    RMORVDocument doc;
    ASSERT_EQ(load(doc, v3(nodes + triangles)), 0);
    ASSERT_EQ(doc.mesh->gridPoints.size(), 6u);
    EXPECT_EQ(doc.mesh->gridPoints[1].x, -0.6);
    EXPECT_EQ(doc.mesh->gridPoints[4].neighbours, (std::vector<int>{1, 4, 2}));
    EXPECT_EQ(doc.mesh->gridPoints[5].neighbours, (std::vector<int>{1, 0, 2}));
    ASSERT_EQ(doc.mesh->triangles.size(), 2u);
    EXPECT_EQ(doc.mesh->triangles[1].quality, 9.99999999984888E-01);
    EXPECT_EQ(doc.mesh->meshState, 2);
}

TEST_F(FileTest, BrokenFilesAreRefusedAndTheOpenDocumentStaysAsItWas)
{
    const QByteArray figure =
        "$SEG_POINT\r\n"
        "  0.0E+00  0.0E+00  0  0  1  0\r\n"
        "  1.0E+00  0.0E+00  0  0  1  0\r\n"
        "$END\r\n";
    struct Case { const char* what; QByteArray bytes; int code; };
    const Case cases[] = {
        {"empty file", "", 2},
        {"byte order mark only", "\xEF\xBB\xBF", 2},
        {"blank first line", "\r\n$MORV 03000000\r\n", 99},
        {"blank line between records", v3("$LMAX 5\r\n\r\n$IPRT 1\r\n"), 99},
        {"bad integer", v3("$LMAX ten\r\n"), 99},
        {"bad real", v3("$DELT 1.0.0\r\n"), 99},
        {"bad version number", "$MORV 3.0\r\n", 99},
        {"unknown first keyword", "$RESTART 0\r\n", 3},
        {"lower-case first keyword", "$morv 03000000\r\n", 3},
        {"version 1.6 too old", "$VERSION 10599\r\n", 4},
        {"version 1.6 too new", "$VERSION 20000\r\n", 5},
        {"version below 2.0.2.2", "$MORV 02000201\r\n", 8},
        {"version 4", "$MORV 04000000\r\n", 8},
        {"symbol line without comment", v3("$VARATTR\r\nu,0\r\n$END\r\n"), 99},
        {"input values beyond the sets",
         v3("$INPATTR\r\na,\r\n$END\r\n$INPDATA\r\n1,0\r\nset\r\n1.0 2.0\r\n$END\r\n"), 99},
        {"input data lines missing",
         v3("$INPATTR\r\na,\r\nb,\r\n$END\r\n$INPDATA\r\n1,0\r\nset\r\n1.0\r\n$END\r\n"), 99},
        {"segment end point missing",
         v3(figure + "$SEG_LINE\r\n 0 2 0.5 0 0 1 1 0 0,\r\n$END\r\n"), 99},
        {"point connection to a missing segment", v3(figure), 99},
        {"outline segment missing",
         v3(figure + "$SEG_LINE\r\n 0 1 0.5 0 0 1 1 0 0,\r\n$END\r\n"
                     "$SEG_PATH\r\n 0 0.5 0.5 1.0 2 0 1,\r\n$END\r\n"), 99},
        {"two nodes only", v3("$GRID_POINT\r\n 0 0 -1 0 -1 0 0\r\n 1 0 -1 0 -1 0 0\r\n$END\r\n"), 99},
        {"neighbour ring to a missing node",
         v3("$GRID_POINT\r\n 0 0 -1 0 -1 0 0 3\r\n 1 0 -1 0 -1 0 0\r\n"
            " 0 1 -1 0 -1 0 0\r\n$END\r\n"), 99},
        {"triangle vertex missing",
         v3("$GRID_POINT\r\n 0 0 -1 0 -1 0 0\r\n 1 0 -1 0 -1 0 0\r\n 0 1 -1 0 -1 0 0\r\n$END\r\n"
            "$CELL_TRIANGLE\r\n 0 1 3 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 0 0.0 -1\r\n$END\r\n"), 99},
        {"neighbour triangle below -1",
         v3("$GRID_POINT\r\n 0 0 -1 0 -1 0 0\r\n 1 0 -1 0 -1 0 0\r\n 0 1 -1 0 -1 0 0\r\n$END\r\n"
            "$CELL_TRIANGLE\r\n 0 1 2 -1 -1 -1 -2 -1 -1 -1 -1 -1 -1 0 0.0 -1\r\n$END\r\n"), 99},
        {"triangle line too short",
         v3("$GRID_POINT\r\n 0 0 -1 0 -1 0 0\r\n 1 0 -1 0 -1 0 0\r\n 0 1 -1 0 -1 0 0\r\n$END\r\n"
            "$CELL_TRIANGLE\r\n 0 1 2 -1 -1 -1\r\n$END\r\n"), 99},
        {"integral region cut short", v3("$INTEGRAL1\r\n1\r\nwall\r\n3\r\n4\r\n$END\r\n"), 99},
        {"negative connection count", v3("$SEG_POINT\r\n 0 0 0 0 -1\r\n$END\r\n"), 99},
    };
    RMORVDocument doc;
    ASSERT_EQ(doc.loadfile(dataPath("full.MV3")), 0);
    doc.divisionPitch = 0.75;
    doc.compileState = 0;
    doc.lock.CatchFile(dataPath("full.MV3"));
    const QByteArray before = doc.documentText();
    const QString cwd = QDir::currentPath();
    for (const Case& c : cases) {
        EXPECT_EQ(load(doc, c.bytes), c.code) << c.what;
        EXPECT_EQ(doc.documentText(), before) << c.what;
        EXPECT_EQ(doc.divisionPitch, 0.75) << c.what;
        EXPECT_EQ(doc.compileState, 0) << c.what;
        EXPECT_EQ(doc.meshCheck1D, 0) << c.what;
    }
    EXPECT_EQ(doc.loadfile(path("missing.MV3")), 1);
    EXPECT_EQ(doc.documentText(), before);
    EXPECT_EQ(doc.lock.GetOwnFileName(), dataPath("full.MV3"));
    doc.lock.ReleaseOwnFile();
    QDir::setCurrent(cwd);
}

// A set count times an input count once claimed a value table far larger than the file.
TEST_F(FileTest, InputDataTableIsBoundByWhatTheBlockHolds)
{
    // 1100 inputs by 1000 sets is above the floor of 2^20 values.
    const int inputs = 1100, sets = 1000;
    auto document = [&](const QByteArray& valueLine) {
        QByteArray records = "$INPATTR\r\n";
        for (int i = 0; i < inputs; ++i)
            records += "a" + QByteArray::number(i) + ",\r\n";
        records += "$END\r\n$INPDATA\r\n" + QByteArray::number(sets) + ",0\r\n";
        for (int j = 0; j < sets; ++j)
            records += "s\r\n";
        for (int i = 0; i < inputs; ++i)
            records += valueLine + "\r\n";
        return v3(records + "$END\r\n");
    };
    RMORVDocument doc;
    EXPECT_EQ(load(doc, document("")), 99);
    // The same table with every value written, as the writer writes it, reads.
    QByteArray full = "0";
    for (int j = 1; j < sets; ++j)
        full += ",0";
    ASSERT_EQ(load(doc, document(full)), 0);
    EXPECT_EQ(doc.inputData.size(), sets);
    EXPECT_EQ(doc.inputData[sets - 1].values.size(), inputs);
}

TEST_F(FileTest, VersionLimits)
{
    // Versions 2 and 1.6 are converted within their limits; "$LMAX 7" reads in each.
    struct Case { const char* first; int code; };
    const Case cases[] = {
        {"$MORV 03999999", 0}, {"$MORV 03000000", 0}, {"$MORV 3000000", 0},
        {"$MORV 02999999", 0}, {"$MORV 02000202", 0}, {"$MORV 02000201", 8},
        {"$MORV 04000000", 8},
        {"$VERSION 10600", 0}, {"$VERSION 19999", 0}, {"$VERSION 10599", 4},
        {"$VERSION 20000", 5},
    };
    for (const Case& c : cases) {
        RMORVDocument doc;
        EXPECT_EQ(load(doc, QByteArray(c.first) + "\r\n$LMAX 7\r\n"), c.code) << c.first;
        EXPECT_EQ(doc.compiler->control->LMAX, c.code == 0 ? 7 : 100) << c.first;
    }
}

TEST_F(FileTest, ReaderEdgeCases)
{
    RMORVDocument doc;
    // Unknown records are skipped, a one-line record uses only its second field, a first
    // line may start with blanks, and a last block without "$END" keeps its lines.
    ASSERT_EQ(load(doc, v3("$FUTURE\r\nx\r\n$END\r\n$NEWTHING 5\r\n$GRAPH\r\n$LMAX 1\r\n$END\r\n"
                           "$LMAX 7 8 9\r\n   $IPRT 4\r\n$PARMX \"1,  rr \"\r\n$PARMY 1,s\r\n"
                           "$DOMAIN\r\n  a = 1 \t\r\nb\r\n")),
              0);
    const SControlData& c = *doc.compiler->control;
    EXPECT_EQ(c.LMAX, 7);
    EXPECT_EQ(c.IPRT, 4);
    EXPECT_EQ(doc.compiler->symbols->xName, "rr");
    EXPECT_EQ(c.spaceDimension, 2);
    EXPECT_EQ(doc.scripts[RMORVDocument::Equation], (QStringList{"  a = 1", "b"}));
    // Without "$DEFINESYMBOL" the symbol text is empty; without "$AUTODELT" the flag is clear.
    EXPECT_TRUE(doc.symbolDefinition.isEmpty());
    EXPECT_FALSE(doc.adjustTimeStep);
    EXPECT_EQ(c.AUTODELT, 10);
    EXPECT_EQ(doc.mesh->meshState, 1);
    EXPECT_EQ(doc.meshCheck1D, -1);

    // LF and CR line ends, no byte order mark; groups up to 4 give a group count of 5.
    ASSERT_EQ(load(doc, "$MORV 03010000\n$AUTODELT 3\r$SEG_POINT\n"
                        " 0 0 0 4 0\n 1 0 0 2 0\n 0 1 0 -1 0\n$END\n"
                        "$SEG_LINE\n 0 1 0.5 0 0 2 1 0 0,\n 1 2 0.5 0.5 0 2 1 0 0\n$END\n"),
              0);
    EXPECT_TRUE(doc.adjustTimeStep);
    EXPECT_EQ(doc.compiler->control->AUTODELT, 3);
    EXPECT_EQ(doc.mesh->groupCount, 5);
    ASSERT_EQ(doc.mesh->segments.size(), 2u);
    EXPECT_TRUE(doc.mesh->segments[0].label.isEmpty());
    EXPECT_TRUE(doc.mesh->segments[1].label.isEmpty());

    // Input data sets: missing values are 0, sets follow the input count whatever the
    // order of the records, there is always one set, and the index is kept as read.
    ASSERT_EQ(load(doc, v3("$INPDATA\r\n2,5\r\nfirst\r\nsecond\r\n$END\r\n"
                           "$INPATTR\r\na,\r\nb,\r\n$END\r\n")),
              0);
    ASSERT_EQ(doc.inputData.size(), 2);
    EXPECT_EQ(doc.inputData[1].label, "second");
    EXPECT_EQ(doc.inputData[1].values, (QList<double>{0.0, 0.0}));
    EXPECT_EQ(doc.inputDataIndex, 5);
    ASSERT_EQ(load(doc, v3("$INPATTR\r\na,\r\nb,\r\n$END\r\n$INPDATA\r\n2,1\r\nx\r\ny\r\n"
                           "  1.5\r\n\r\n$END\r\n")),
              0);
    EXPECT_EQ(doc.inputData[0].values, (QList<double>{1.5, 0.0}));
    EXPECT_EQ(doc.inputData[1].values, (QList<double>{0.0, 0.0}));
    ASSERT_EQ(load(doc, v3("$INPATTR\r\na,\r\n$END\r\n$INPDATA\r\n0,0\r\n\r\n$END\r\n")), 0);
    ASSERT_EQ(doc.inputData.size(), 1);
    EXPECT_EQ(doc.inputData[0].values, QList<double>{0.0});

    // A later record of the same keyword wins; symbol blocks replace their arrays.
    ASSERT_EQ(load(doc, v3("$VARATTR\r\nu,1,\r\nv,0,\r\n$END\r\n$VARATTR\r\nw,0,c\r\n$END\r\n")),
              0);
    EXPECT_EQ(doc.compiler->control->variableCount, 1);
    EXPECT_EQ(doc.compiler->symbols->variableNames, QStringList{"w"});
    EXPECT_EQ(doc.compiler->symbols->variableComments, QStringList{"c"});
    EXPECT_EQ(doc.compiler->control->twoGrid, 1);
}

TEST_F(FileTest, EmptyDocumentNameResetsAndMakesTheFolder)
{
    RMORVDocument doc;
    fillFullDocument(doc);
    doc.scripts[RMORVDocument::Equation] = {"x"};
    const QString cwd = QDir::currentPath();
    const QString folder = path("user data");
    EXPECT_EQ(doc.loadfile(folder + "/$3"), 0);
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(QDir::currentPath(), QDir(folder).canonicalPath());
    RMORVDocument fresh;
    fresh.symbolDefinition = doc.symbolDefinition;
    EXPECT_EQ(doc.documentText(), fresh.documentText());
    EXPECT_TRUE(doc.scripts[RMORVDocument::Equation].isEmpty());
    QDir::setCurrent(cwd);
}

TEST_F(FileTest, HeadlessResaveIsByteIdentical)
{
    RMORVDocument doc;
    fillFullDocument(doc);
    ASSERT_EQ(doc.savefile(path("in.MV3")), 0);
    QProcess p;
    p.start(QStringLiteral(MORV_HEADLESS), {"resave", path("in.MV3"), path("out.MV3")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    EXPECT_EQ(readBytes(path("out.MV3")), readBytes(path("in.MV3")));

    // Exit status: the reader's code, or 100 plus the writer's.
    writeBytes(path("bad.MV3"), "$MORV 04000000\r\n");
    p.start(QStringLiteral(MORV_HEADLESS), {"resave", path("bad.MV3"), path("out2.MV3")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 8);
    EXPECT_TRUE(p.readAllStandardError().contains("can't read (code:8)"));
    EXPECT_FALSE(QFile::exists(path("out2.MV3")));
    p.start(QStringLiteral(MORV_HEADLESS), {"resave", path("in.MV3"), path("none/out.MV3")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 101);
}

// A copy of a document cut short opened without a word, its later sections empty. Cut at
// every line end of a document holding every kind of record, it loads what it holds (or is
// refused, as before, where the cut leaves a record or a reference unreadable); when the cut
// falls inside a block and the document loads, the user is told once which block lost its
// "$END". Cut between records, or whole, nothing is said.
TEST_F(FileTest, DocumentCutInsideABlockSaysOnceWhichBlockLostItsEnd)
{
    const QByteArray bytes = readBytes(dataPath("full.MV3"));
    QList<qsizetype> lineEnds;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n')
            lineEnds.append(i + 1);
    ASSERT_EQ(lineEnds.last(), bytes.size());

    RecordingSink sink;
    setMessageSink(&sink);
    QString inside; // the block whose lines the cut falls among
    QSet<QString> blocks, told;
    qsizetype lineStart = 0;
    for (qsizetype n = 1; n <= lineEnds.size(); ++n) {
        const QByteArray line = bytes.mid(lineStart, lineEnds[n - 1] - lineStart).trimmed();
        lineStart = lineEnds[n - 1];
        if (n > 1 && inside.isEmpty()) {
            if (!line.contains(' '))
                blocks.insert(inside = QString::fromUtf8(line));
        } else if (line == "$END") {
            inside.clear();
        }
        SCOPED_TRACE("cut after line " + std::to_string(n));
        RMORVDocument doc;
        sink.messages.clear();
        const int code = load(doc, bytes.left(lineEnds[n - 1]));
        if (code == 0 && !inside.isEmpty()) {
            EXPECT_EQ(sink.messages, QStringList{RMORVDocument::cutShortNotice(inside)});
            told.insert(inside);
        } else {
            EXPECT_TRUE(code == 0 || (code == 99 && n > 1)) << code;
            EXPECT_TRUE(sink.messages.isEmpty()) << qPrintable(sink.messages.join('|'));
        }
    }
    EXPECT_EQ(told, blocks);

    // What the user reads, and what the document then holds.
    const qsizetype domain = bytes.indexOf("$DOMAIN\r\n");
    const qsizetype firstLine = bytes.indexOf("\r\n", domain + 9) + 2;
    RMORVDocument doc;
    sink.messages.clear();
    ASSERT_EQ(load(doc, bytes.left(firstLine)), 0);
    EXPECT_EQ(sink.messages.join('|').toStdString(),
              "The document file was cut short: it ends inside its \"$DOMAIN\" block (the "
              "EQUATION script), whose \"$END\" is missing, and whatever followed that block in "
              "the file is missing too. The document holds only what was read.");
    ASSERT_EQ(doc.scripts[RMORVDocument::Equation].size(), 1);
    EXPECT_TRUE(doc.scripts[RMORVDocument::Initial].isEmpty());
    EXPECT_TRUE(doc.mesh->points.empty());
    // A block the reader does not know is named as it stands.
    EXPECT_EQ(RMORVDocument::cutShortNotice(QStringLiteral("$GRAPH")),
              "The document file was cut short: it ends inside its \"$GRAPH\" block, whose "
              "\"$END\" is missing, and whatever followed that block in the file is missing too. "
              "The document holds only what was read.");

    // Whole documents that end in other ways than the writer's say nothing: without a line
    // end after the last "$END", with blanks or a control character around it, or with a
    // one-line record last.
    const QByteArray endings[] = {
        v3("$DOMAIN\r\nu = 1\r\n$END"), v3("$DOMAIN\nu = 1\n  $END \x1a"),
        v3("$DOMAIN\ru = 1\r$END\r"), v3("$DOMAIN\r\n$END\r\n$LMAX 5"),
    };
    for (const QByteArray& text : endings) {
        sink.messages.clear();
        EXPECT_EQ(load(doc, text), 0) << text.constData();
        EXPECT_TRUE(sink.messages.isEmpty()) << text.constData();
    }
    setMessageSink(nullptr);
}

// Every command of morv_headless loads its document in the one reader, which says once, on
// standard error, that a document cut short inside a block lost the rest; the load goes on.
TEST_F(FileTest, HeadlessCommandsSayOnceThatTheDocumentWasCutShort)
{
    const QByteArray bytes = readBytes(dataPath("full.MV3"));
    writeBytes(path("cut.MV3"), bytes.left(bytes.indexOf("$SUBVAR\r\n") + 20));
    const QByteArray notice = "warning: " + RMORVDocument::cutShortNotice("$SUBVAR").toUtf8() + "\n";
    const QStringList commands[] = {
        {"resave", path("cut.MV3"), path("out.MV3")},
        {"compile", path("cut.MV3")},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.first().toStdString());
        QProcess p;
        p.start(QStringLiteral(MORV_HEADLESS), command);
        ASSERT_TRUE(p.waitForFinished(30000));
        const QByteArray err = p.readAllStandardError();
        EXPECT_EQ(err.count(notice), 1) << err.constData();
    }
    RMORVDocument out;
    ASSERT_EQ(out.loadfile(path("out.MV3")), 0);
    EXPECT_EQ(out.scripts[RMORVDocument::SubVariable].size(), 1);
    EXPECT_TRUE(out.scripts[RMORVDocument::Assume].isEmpty());
}

TEST_F(FileTest, OneDimensionalGridWithoutTrianglesReadsBackAsAValidMesh)
{
    RMORVDocument doc;
    SControlData& c = *doc.compiler->control;
    c.PARMX = 1;
    c.spaceDimension = 1;
    RTriangleMesh& m = *doc.mesh;
    m.groupCount = 1;
    m.points.resize(2);
    m.points[1].x = 1.0;
    m.points[0].region = 1;
    m.points[1].region = 2;
    m.points[0].connections = {0};
    m.points[1].connections = {0};
    m.segments.resize(1);
    m.segments[0].endPoint = 1;
    m.segments[0].division = 2;
    m.gridPoints.resize(6);
    for (int i = 3; i < 6; ++i) {
        m.gridPoints[i].x = 0.5 * (i - 3);
        m.gridPoints[i].nodeKind = 2;
    }
    m.gridPoints[3].neighbours = {4};
    m.gridPoints[4].neighbours = {3, 5};
    m.gridPoints[5].neighbours = {4};
    m.meshState = 2;
    doc.compiler->INTEGRAL1 = {SIntegral{"ends", {3, -3, 5}}};
    ASSERT_EQ(doc.savefile(path("line.MV3")), 0);
    EXPECT_TRUE(readBytes(path("line.MV3")).contains("$CELL_TRIANGLE\r\n$END\r\n"));
    RMORVDocument back;
    ASSERT_EQ(back.loadfile(path("line.MV3")), 0);
    EXPECT_EQ(back.mesh->meshState, 2);
    EXPECT_EQ(back.meshCheck1D, 0);
    EXPECT_EQ(back.compiler->control->spaceDimension, 1);
    expectSameStoredContent(doc, back);
}
