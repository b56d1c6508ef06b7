// Reading version 2 documents: what is taken over as version 3 reads it, what differs, and
// what a converted document holds where the old file says nothing.
#include "ConvertFixtures.h"

#include <QProcess>

namespace {

// Builds a version 2 file from bare records: the version line and a CR LF, with no byte order
// mark, so every load below takes the conversion path.
QByteArray v2(const QByteArray& records) { return "$MORV 02050100\r\n" + records; }

// The header lines that open each group of the symbol definition text. $VARATTR gives the unknown
// group, $SUBVATTR the sub group, $INPATTR the input group and $TEMPATTR the temporary group.
const QString unknownHeader = QStringLiteral("%unknown   #------------------------");
const QString subHeader = QStringLiteral("%sub       #------------------------");
const QString inputHeader = QStringLiteral("%input     #------------------------");
const QString temporaryHeader = QStringLiteral("%temporary #------------------------");

}

TEST_F(OldFileTest, Version2FixtureConvertsToTheExpectedDocument)
{
    RecordedMessages messages;
    RMORVDocument doc;
    ASSERT_EQ(doc.loadfile(dataPath("v2_rod.MV3")), 0);
    // Only the text after the version line is compared, because the version line carries the
    // program's own version.
    EXPECT_EQ(afterVersionLine(doc.documentText()),
              afterVersionLine(readBytes(dataPath("v2_rod_expected.MV3"))));
    // A clean conversion reports exactly one message: the completion notice, as information.
    ASSERT_EQ(messages.seen.size(), 1u);
    EXPECT_EQ(messages.seen[0].first, MessageKind::Information);
    EXPECT_EQ(messages.seen[0].second, "V2 file conversion completed.");
    // The file carries a grid: the mesh is valid.
    EXPECT_EQ(doc.mesh->meshState, 2);
    EXPECT_EQ(doc.meshCheck1D, 0);
    EXPECT_EQ(doc.compileState, 2);
    EXPECT_EQ(doc.compiler->control->spaceDimension, 1);

    // Saved, it is an ordinary version 3 document that reads back without conversion.
    ASSERT_EQ(doc.savefile(path("saved.MV3")), 0);
    // The saved file opens with the UTF-8 byte order mark and a version 3 line, so the next load
    // is not a conversion.
    EXPECT_TRUE(readBytes(path("saved.MV3")).startsWith("\xEF\xBB\xBF$MORV 03"));
    RMORVDocument again;
    ASSERT_EQ(again.loadfile(path("saved.MV3")), 0);
    expectSameStoredContent(doc, again);
    // The count is still one: reading the saved file added no conversion notice.
    EXPECT_EQ(messages.seen.size(), 1u);
}

TEST_F(OldFileTest, Version2SymbolBlocksBuildTheSymbolDefinitionText)
{
    struct Case {
        const char* what;
        QByteArray records;
        QStringList definition;
    };
    const Case cases[] = {
        {"names trimmed; a line with commas gives its first field",
         "$VARATTR\r\n  a  \r\nb,1,word\r\n c d \r\n$END\r\n",
         {unknownHeader, "a", "b", "c d"}},
        {"an empty block gives its header only", "$SUBVATTR\r\n$END\r\n", {subHeader}},
        {"blocks in file order",
         "$TEMPATTR\r\nr\r\n$END\r\n$INPATTR\r\nk\r\n$END\r\n$VARATTR\r\nu\r\n$END\r\n",
         {temporaryHeader, "r", inputHeader, "k", unknownHeader, "u"}},
        {"version 3 records of the text and the last section are skipped whole",
         "$DEFINESYMBOL\r\n%unknown   #---\r\nu\r\n$END\r\n$TERMINATE\r\n%PRINT: u\r\n$END\r\n",
         {}},
        {"nothing after the version", "", {}},
    };
    // Each case must load, match its definition text, leave the TERMINATE script empty and report
    // only the conversion. In the fourth case the "%PRINT: u" line is skipped with its record, so
    // it never reaches that script.
    for (const Case& c : cases) {
        RecordedMessages messages;
        RMORVDocument doc;
        ASSERT_EQ(load(doc, v2(c.records)), 0) << c.what;
        EXPECT_EQ(doc.symbolDefinition, c.definition) << c.what;
        EXPECT_TRUE(doc.scripts[RMORVDocument::Terminate].isEmpty()) << c.what;
        EXPECT_EQ(messages.seen.size(), 1u) << c.what;
    }

    // Case 0 plus an empty $SUBVATTR block shows what reaches the symbol table. In version 2 only
    // the first field of "b,1,word" counts: the comment stays empty and the attribute stays 0. An
    // empty sub block gives no subvariables and leaves twoGrid at 0.
    RMORVDocument doc;
    ASSERT_EQ(load(doc, v2(cases[0].records + "$SUBVATTR\r\n$END\r\n")), 0);
    const SSymbolTable& s = *doc.compiler->symbols;
    EXPECT_EQ(doc.compiler->control->variableCount, 3);
    EXPECT_EQ(s.variableNames, (QStringList{"a", "b", "c d"}));
    EXPECT_EQ(s.variableComments, (QStringList{"", "", ""}));
    EXPECT_EQ(s.variableAttributes, (QList<int>{0, 0, 0}));
    EXPECT_EQ(doc.compiler->control->twoGrid, 0);
    EXPECT_EQ(doc.compiler->control->subVariableCount, 0);
    EXPECT_TRUE(s.subVariableNames.isEmpty());
    EXPECT_TRUE(s.subVariableAttributes.isEmpty());
}

// Records whose version 2 meaning differs are not taken over. METHOD, the mesh angle,
// FLOATINGERROR and FILEOUTTYPE keep their defaults, and the species and labelled constant blocks
// add nothing. $LMAX 7 is still read as written.
TEST_F(OldFileTest, Version2RecordsThatDiffer)
{
    RecordedMessages messages;
    RMORVDocument doc;
    ASSERT_EQ(load(doc, v2("$METHOD 3\r\n$MESHANGLE 30\r\n$FLOATINGERROR 1\r\n$FILEOUTTYPE 1\r\n"
                           "$ASCTEXTOUT 1\r\n$SPECIES\r\nH2\r\n$END\r\n"
                           "$LABELEDCONSTANT\r\nhalf,0.5,\r\n$END\r\n$LMAX 7\r\n")),
              0);
    const SControlData& c = *doc.compiler->control;
    EXPECT_EQ(c.METHOD, 0);
    EXPECT_EQ(doc.meshAngle, 0.0);
    EXPECT_EQ(c.FLOATINGERROR, 0);
    EXPECT_EQ(c.FILEOUTTYPE, 0);
    EXPECT_EQ(doc.compiler->symbols->speciesCount, 0);
    EXPECT_EQ(doc.compiler->symbols->constantCount, 0);
    EXPECT_EQ(c.LMAX, 7);
    // Without a grid the 1-D mesh check says so.
    EXPECT_EQ(doc.meshCheck1D, -1);
}

TEST_F(OldFileTest, HeadlessResaveTellsTheConversionOnStandardError)
{
    QProcess p;
    // Runs the headless program's resave command on the version 2 fixture, with a 30-second limit,
    // expecting exit status 0.
    p.start(QStringLiteral(MORV_HEADLESS), {"resave", dataPath("v2_rod.MV3"), path("out.MV3")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().contains("V2 file conversion completed."));
    EXPECT_EQ(afterVersionLine(readBytes(path("out.MV3"))),
              afterVersionLine(readBytes(dataPath("v2_rod_expected.MV3"))));
}

// A version 2 file cut short inside a block is read and converted with what it holds, and the
// user hears which block lost its end before the conversion is reported.
TEST_F(OldFileTest, Version2FileCutInsideABlockSaysSoBeforeTheConversion)
{
    const QByteArray bytes = readBytes(dataPath("v2_rod.MV3"));
    const qsizetype domain = bytes.indexOf("$DOMAIN\r\n");
    ASSERT_GT(domain, 0);
    // Skips the 9 bytes of "$DOMAIN\r\n", finds the end of the block's first line, and adds 2 to
    // keep its CR LF. The cut file therefore ends one line into $DOMAIN, with no "$END".
    const qsizetype cut = bytes.indexOf("\r\n", domain + 9) + 2;
    RecordedMessages messages;
    RMORVDocument doc;
    ASSERT_EQ(load(doc, bytes.left(cut)), 0);
    // The warning about the missing "$END" comes first, then the conversion notice.
    EXPECT_EQ(messages.texts(),
              (QStringList{RMORVDocument::cutShortNotice("$DOMAIN"), "V2 file conversion completed."}));
    EXPECT_EQ(messages.seen[0].first, MessageKind::Warning);
    // What preceded the cut is kept: the INITIAL script, and the single DOMAIN line as the
    // EQUATION script. The mesh, which would follow the cut, stays empty.
    EXPECT_FALSE(doc.scripts[RMORVDocument::Initial].isEmpty());
    EXPECT_EQ(doc.scripts[RMORVDocument::Equation].size(), 1);
    EXPECT_TRUE(doc.mesh->points.empty());
}
