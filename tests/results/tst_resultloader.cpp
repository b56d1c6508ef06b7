#include "RecordingSink.h"
#include "ResultTestDocuments.h"
#include "document/RResultNumbers.h"
#include "results/RResultHolder.h"
#include "results/RResultLoader.h"
#include "results/RWorkControl.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <thread>

namespace {

const QString Wrong = QStringLiteral("Result file is wrong with this document.");
const QString Overflow = QStringLiteral("Result data buffer overflow.");

// What the loader says of a file it refuses for a reason it can name.
QString refusal(const QString& reason, const QString& file = QStringLiteral("r.MVO3"))
{
    return QStringLiteral("the result file ") + file + u' ' + reason;
}

// A real as the run writes it.
QString E(double value) { return QString::asprintf("%22.14E", value); }

// Lines of reals as the run writes them, from a short notation: the blank-separated items of
// each line become fields of 22 columns ("1 2\n" a line of two values); an empty line stays
// empty.
QString W(const char* lines)
{
    QStringList all = QString::fromLatin1(lines).split(u'\n');
    EXPECT_TRUE(all.last().isEmpty()) << "the short notation ends with a line end";
    all.removeLast();
    QString text;
    for (const QString& line : all) {
        for (const QString& item : line.split(u' ', Qt::SkipEmptyParts)) {
            bool ok = false;
            text += E(item.toDouble(&ok));
            EXPECT_TRUE(ok) << item.toStdString();
        }
        text += u'\n';
    }
    return text;
}

// Point lines as the run writes them, from lines "x,y,region".
QString P(const char* lines)
{
    QStringList all = QString::fromLatin1(lines).split(u'\n');
    all.removeLast();
    QString text;
    for (const QString& line : all) {
        const QStringList items = line.split(u',');
        EXPECT_EQ(items.size(), 3) << line.toStdString();
        text += E(items.value(0).toDouble()) + u',' + E(items.value(1).toDouble()) + u','
            + items.value(2) + u'\n';
    }
    return text;
}

QString withCrLf(QString text) { return text.replace(QStringLiteral("\n"), QStringLiteral("\r\n")); }

// Line along x, one variable U and one sub variable W, two points.
const ResultDocumentShape LineX{1, 1, 0, {"U"}, {}, {"W"}, {}};
// Line along x on two grids: U, V on grid 1, Z on grid 2; sub variable W on grid 2.
const ResultDocumentShape TwoGrids{1, 1, 0, {"U", "V", "Z"}, {0, 0, 1}, {"W"}, {1}};
// Plane with one variable and no sub variable.
const ResultDocumentShape Plane{1, 1, 1, {"P"}, {}, {}, {}};

class ResultLoader : public ::testing::Test {
protected:
    QString write(const QString& text, const QString& name = QStringLiteral("r.MVO3"))
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text.toUtf8());
        return path;
    }
    int load(RResultHolder& holder, const ResultDocumentShape& shape, const QString& text)
    {
        auto doc = makeResultDocument(shape);
        return LoadResultFile(holder, *doc, write(text));
    }

    QTemporaryDir dir;
    RecordingSink sink;
};

const QString LineHead = QStringLiteral("1,0,1,1,2,0,2,1\n 0\n 0\n") + P("0,0,1\n1,0,1\n");
// Two outputs, at 0 and 0.5, as a run writes them; 17 lines.
const QString GoodLine = withCrLf(LineHead + W("0\n-1\n-2\n0\n1\n2\n0.5\n-3\n-4\n0.5\n3\n4\n"));

struct DamagedCase {
    const char* what;
    ResultDocumentShape shape;
    QString text;
    int status;
    QString reason; // after "the result file r.MVO3 "
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.what; }

class DamagedResults : public ResultLoader, public ::testing::WithParamInterface<DamagedCase> {};

// A refused file posts exactly its message and leaves the previous result and the selection
// as they were.
TEST_P(DamagedResults, AreRefusedWithTheirMessageAndChangeNothing)
{
    const DamagedCase& c = GetParam();
    RResultHolder holder;
    ASSERT_EQ(load(holder, LineX, GoodLine), ResultLoaded);
    holder.selectedVariables = {1};
    holder.selectedSubVariables = {1};
    sink.messages.clear();

    EXPECT_EQ(load(holder, c.shape, c.text), c.status);
    const QString expected = c.status == ResultWrongDocument ? Wrong
        : c.status == ResultBufferOverflow                   ? Overflow
                                                             : refusal(c.reason);
    EXPECT_EQ(sink.messages, QStringList{expected});
    EXPECT_EQ(holder.result.variableTimes, (std::vector<double>{0.0, 0.5}));
    EXPECT_EQ(holder.result.subVariableTimes, (std::vector<double>{0.0, 0.5}));
    EXPECT_EQ(holder.result.grid1Points.size(), 2u);
    EXPECT_EQ(holder.result.variableRows1.count(), 4);
    EXPECT_EQ(holder.result.variableRows1.values(3)[0], 4.0);
    EXPECT_EQ(holder.selectedVariables, QList<int>{1});
    EXPECT_EQ(holder.selectedSubVariables, QList<int>{1});
}

const QString TwoGridHead =
    QStringLiteral("1,0,3,1,3,1,2,1\n 0 0 1\n 1\n") + P("0,0,1\n2,0,1\n1,0,0\n");
const QString PlaneHead = QStringLiteral("1,1,1,0,3,0,2,1\n 0\n") + P("0,0,1\n1,0,1\n0,1,1\n");

const QString Counts = QStringLiteral("is damaged: the point counts of line 1 do not fit together");
const QString InGrid = QStringLiteral("ends inside its grid, before its first output");
const QString InHeader = QStringLiteral("ends inside its header");
const QString Line19 = QStringLiteral("is damaged: line 19, a value line of output 3, cannot be read");
const QString Time18 = QStringLiteral("is damaged: line 18, the time of output 3, cannot be read");
const QString Point4 = QStringLiteral("is damaged: line 4, a point line, cannot be read");

INSTANTIATE_TEST_SUITE_P(Table, DamagedResults, ::testing::Values(
    DamagedCase{"other variable count", LineX, "1,0,2,1,2,0,2,1\n 0 0\n 0\n", ResultWrongDocument},
    DamagedCase{"other sub-variable count", LineX, "1,0,1,0,2,0,2,1\n 0\n", ResultWrongDocument},
    DamagedCase{"other PARMX", LineX, "0,0,1,1,2,0,2,1\n 0\n 0\n", ResultWrongDocument},
    DamagedCase{"other PARMY", LineX, "1,1,1,1,2,0,2,1\n 0\n 0\n", ResultWrongDocument},
    DamagedCase{"other two-grid flag", LineX, "1,0,1,1,2,1,1,1\n 0\n 0\n", ResultWrongDocument},
    DamagedCase{"other variable attribute", LineX, "1,0,1,1,2,0,2,1\n 1\n 0\n", ResultWrongDocument},
    DamagedCase{"other sub-variable attribute", LineX, "1,0,1,1,2,0,2,1\n 0\n 1\n",
        ResultWrongDocument},
    DamagedCase{"attribute of a two-grid variable", TwoGrids,
        "1,0,3,1,3,1,2,1\n 0 1 1\n 1\n", ResultWrongDocument},
    DamagedCase{"empty file", LineX, "", ResultUnexpectedError, "is empty"},
    DamagedCase{"header without its line end", LineX, "1,0,1,1,2,0,2,1", ResultUnexpectedError,
        InHeader},
    DamagedCase{"header of seven items", LineX, "1,0,1,1,2,0,2\n 0\n 0\n", ResultUnexpectedError,
        "is damaged: line 1, the counts line, cannot be read"},
    DamagedCase{"header of nine items", LineX, "1,0,1,1,2,0,2,1,1\n 0\n 0\n",
        ResultUnexpectedError, "is damaged: line 1, the counts line, cannot be read"},
    DamagedCase{"header item not a number", LineX, "1,0,1,1,2x,0,2,1\n 0\n 0\n",
        ResultUnexpectedError, "is damaged: line 1, the counts line, cannot be read"},
    DamagedCase{"negative point count", LineX, "1,0,1,1,-2,0,2,1\n 0\n 0\n",
        ResultUnexpectedError, Counts},
    DamagedCase{"negative grid count", TwoGrids, "1,0,3,1,3,1,4,-1\n 0 0 1\n 1\n",
        ResultUnexpectedError, Counts},
    DamagedCase{"grid counts not adding up", TwoGrids, "1,0,3,1,3,1,2,2\n 0 0 1\n 1\n",
        ResultUnexpectedError, Counts},
    DamagedCase{"no attribute line", LineX, "1,0,1,1,2,0,2,1\n", ResultUnexpectedError, InHeader},
    DamagedCase{"attribute line too short", TwoGrids, "1,0,3,1,3,1,2,1\n 0 0\n 1\n",
        ResultUnexpectedError, "is damaged: line 2, an attribute line, cannot be read"},
    DamagedCase{"an attribute more", LineX, "1,0,1,1,2,0,2,1\n 0 0\n 0\n",
        ResultUnexpectedError, "is damaged: line 2, an attribute line, cannot be read"},
    DamagedCase{"attribute not a number", LineX, "1,0,1,1,2,0,2,1\n 0\n o\n",
        ResultUnexpectedError, "is damaged: line 3, an attribute line, cannot be read"},
    DamagedCase{"point line without y", LineX, "1,0,1,1,2,0,2,1\n 0\n 0\n" + E(0) + "\n" + P("1,0,1\n"),
        ResultUnexpectedError, Point4},
    DamagedCase{"file ends in the points", LineX, "1,0,1,1,2,0,2,1\n 0\n 0\n" + P("0,0,1\n"),
        ResultUnexpectedError, InGrid},
    DamagedCase{"file ends in the grid-2 points", TwoGrids,
        "1,0,3,1,3,1,2,1\n 0 0 1\n 1\n" + P("0,0,1\n2,0,1\n"), ResultUnexpectedError, InGrid},
    // GoodLine has 17 lines and two outputs.
    DamagedCase{"time not a number", LineX, GoodLine + "t=1\n" + W("1\n2\n"), ResultUnexpectedError,
        Time18},
    DamagedCase{"row without its value", LineX, GoodLine + W("1\n\n2\n"), ResultUnexpectedError,
        Line19},
    DamagedCase{"value not a number", LineX, GoodLine + W("1\n") + "1.0.0\n" + W("2\n"),
        ResultUnexpectedError, Line19},
    DamagedCase{"value run together with the next", LineX,
        GoodLine + W("1\n") + E(1.5).trimmed() + E(-2.5).trimmed() + "\n" + W("2\n"),
        ResultUnexpectedError, Line19},
    // A line that is not exactly its values holds a damaged number: "2.28605209147,13E-01" was
    // shown as 2.28605E+00, the items after the first ignored.
    DamagedCase{"comma in a value", LineX, GoodLine + W("1\n") + "  2.28605209147,13E-01\n" + W("2\n"),
        ResultUnexpectedError, Line19},
    DamagedCase{"NUL in a value", LineX,
        GoodLine + W("1\n") + "  2.28605209147" + QChar(0) + "713E-01\n" + W("2\n"),
        ResultUnexpectedError, Line19},
    DamagedCase{"NUL for the exponent's last digit", LineX,
        GoodLine + W("1\n") + "  2.28605209147713E-0" + QChar(0) + "\n" + W("2\n"),
        ResultUnexpectedError, Line19},
    // A number shortened by a lost byte still converts, to another number: "2.28605209147713E-0"
    // was shown as 2.28605E+00, ten times the value written, and the cut "2.2860520" as itself.
    DamagedCase{"exponent short of its last digit", LineX,
        GoodLine + W("1\n") + "  2.28605209147713E-0\n" + W("2\n"), ResultUnexpectedError, Line19},
    DamagedCase{"value cut short", LineX, GoodLine + W("1\n") + "  2.2860520\n" + W("2\n"),
        ResultUnexpectedError, Line19},
    DamagedCase{"a digit of the mantissa lost", LineX,
        GoodLine + W("1\n") + "  2.2860520914713E-01\n" + W("2\n"), ResultUnexpectedError, Line19},
    DamagedCase{"a digit put into the exponent", LineX,
        GoodLine + W("1\n") + "  2.28605209147713E-011\n" + W("2\n"), ResultUnexpectedError, Line19},
    DamagedCase{"a value not in the written form", LineX, GoodLine + W("1\n") + "0.5\n" + W("2\n"),
        ResultUnexpectedError, Line19},
    DamagedCase{"value cut short in a line of two", TwoGrids,
        TwoGridHead + W("0\n1\n0\n") + E(1) + " 2.0\n" + W("3 4\n5\n"), ResultUnexpectedError,
        "is damaged: line 10, a value line of output 1, cannot be read"},
    DamagedCase{"time short of its exponent's last digit", LineX,
        GoodLine + "  2.00000000000000E-0\n" + W("1\n2\n"), ResultUnexpectedError, Time18},
    DamagedCase{"time cut short", LineX, GoodLine + "  2.0\n" + W("1\n2\n"), ResultUnexpectedError,
        Time18},
    DamagedCase{"coordinate short of its exponent's last digit", LineX,
        "1,0,1,1,2,0,2,1\n 0\n 0\n  1.00000000000000E+0," + E(0) + ",1\n" + P("1,0,1\n"),
        ResultUnexpectedError, Point4},
    DamagedCase{"a value more", LineX, GoodLine + W("1\n2.5 3.5\n2\n"), ResultUnexpectedError,
        Line19},
    DamagedCase{"comma at the end of a value line", LineX, GoodLine + W("1\n") + E(2.5) + ",\n" + W("2\n"),
        ResultUnexpectedError, Line19},
    // A carriage return ends a line only with its line feed; elsewhere it is part of a number.
    DamagedCase{"carriage return in a value line", LineX,
        GoodLine + W("1\n") + "  2.28605209147\r713E-01\n" + W("2\n"), ResultUnexpectedError,
        Line19},
    // In a line of several values the rest moved up: a made-up 3.15000E+01 stood in place of
    // the next value.
    DamagedCase{"comma in a value of a line of two", TwoGrids,
        TwoGridHead + W("0\n1\n0\n") + "  5.5100061655,315E-01  4.48999000000000E-01\n" + W("3 4\n5\n"),
        ResultUnexpectedError, "is damaged: line 10, a value line of output 1, cannot be read"},
    DamagedCase{"comma in a time", LineX, GoodLine + "  1.5000000000,000E+00\n" + W("1\n2\n"),
        ResultUnexpectedError, Time18},
    DamagedCase{"a time with an item more", LineX, GoodLine + W("1 5\n1\n2\n"),
        ResultUnexpectedError, Time18},
    DamagedCase{"a line of NULs for a time", LineX, GoodLine + QString(22, QChar(0)) + "\n" + W("1\n2\n"),
        ResultUnexpectedError, Time18},
    DamagedCase{"point line with an item more", LineX,
        "1,0,1,1,2,0,2,1\n 0\n 0\n" + E(0.5) + "," + E(0) + ",0,1\n" + P("1,0,1\n"),
        ResultUnexpectedError, Point4},
    DamagedCase{"point line without its region code", LineX,
        "1,0,1,1,2,0,2,1\n 0\n 0\n" + E(0) + "," + E(0) + "\n" + P("1,0,1\n"),
        ResultUnexpectedError, Point4},
    DamagedCase{"file ends in the sub-variable rows", LineX, GoodLine + W("1\n5\n"),
        ResultUnexpectedError, "ends inside output 3"},
    DamagedCase{"file ends in the variable rows", LineX, GoodLine + W("1\n5\n6\n1\n7\n"),
        ResultUnexpectedError, "ends inside output 3"},
    // A finished run writes the variable block right after the sub-variable block; this file
    // loaded one output short.
    DamagedCase{"file ends between the sub-variable and the variable block", LineX,
        GoodLine + W("1\n5\n6\n"), ResultUnexpectedError, "ends inside output 3"},
    DamagedCase{"file ends in the last line", LineX, GoodLine.chopped(2), ResultUnexpectedError,
        "ends inside output 2"},
    DamagedCase{"two-grid row short of its grid's values", TwoGrids,
        TwoGridHead + W("0\n1\n0\n1 2\n3\n"), ResultUnexpectedError,
        "is damaged: line 11, a value line of output 1, cannot be read"},
    DamagedCase{"file ends in the empty lines of a grid", ResultDocumentShape{1, 1, 0, {"Z"}, {1}, {}, {}},
        "1,0,1,0,3,1,2,1\n 1\n" + P("0,0,1\n2,0,1\n1,0,0\n") + W("0\n\n"), ResultUnexpectedError,
        "ends inside output 1"},
    DamagedCase{"negative triangle count", Plane, PlaneHead + "-1\n", ResultUnexpectedError,
        "is damaged: line 6, the triangle count, cannot be read"},
    DamagedCase{"no triangle count", Plane, PlaneHead, ResultUnexpectedError, InGrid}));

// Only a failure the load cannot name would be an "unexpected error"; a file that cannot be
// opened is named with the system's own words.
TEST_F(ResultLoader, MissingFileSaysWhyItCannotBeOpened)
{
    RResultHolder holder;
    auto doc = makeResultDocument(LineX);
    EXPECT_EQ(LoadResultFile(holder, *doc, dir.filePath(QStringLiteral("none.MVO3"))),
        ResultUnexpectedError);
    ASSERT_EQ(sink.messages.size(), 1);
    const QString start = refusal(QStringLiteral("cannot be opened ("), QStringLiteral("none.MVO3"));
    EXPECT_TRUE(sink.messages[0].startsWith(start)) << sink.messages[0].toStdString();
    EXPECT_TRUE(sink.messages[0].endsWith(u')'));
    EXPECT_GT(sink.messages[0].size(), start.size() + 5);
}

TEST_F(ResultLoader, OneGridRowsStandAtTimeTimesPointsPlusPoint)
{
    RResultHolder holder;
    ASSERT_EQ(load(holder, LineX, GoodLine), ResultLoaded);
    EXPECT_TRUE(sink.messages.isEmpty());
    const RResultData& r = holder.result;
    EXPECT_EQ(r.separateTimes, 0);
    ASSERT_EQ(r.grid1Points.size(), 2u);
    EXPECT_EQ(r.grid1Points[1].x, 1.0);
    // A one-grid header still announces np / 2 + 1 and np / 2 points; grid 2 stays empty.
    EXPECT_TRUE(r.grid2Points.empty());
    ASSERT_EQ(r.subVariableRows1.count(), 4);
    ASSERT_EQ(r.variableRows1.count(), 4);
    const double variables[] = {1, 2, 3, 4};
    const double subs[] = {-1, -2, -3, -4};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(r.variableRows1.timeIndex(row), row / 2);
        EXPECT_EQ(r.variableRows1.pointIndex(row), row % 2);
        EXPECT_EQ(r.variableRows1.values(row)[0], variables[row]);
        EXPECT_EQ(r.subVariableRows1.values(row)[0], subs[row]);
    }
    EXPECT_EQ(r.variableRows2.count(), 0);
    EXPECT_EQ(r.subVariableRows2.count(), 0);
}

// Ends of files that a run leaves when it stops at any point, and the forms a whole file takes
// in an editor: line ends, blanks at the ends of lines, a byte-order mark. (The scan of a
// continued run takes each the same way: tests/solver/tst_resultfile.cpp.)
TEST_F(ResultLoader, EndsOfFilesAndLineEnds)
{
    struct Case {
        const char* what;
        QString text;
        std::size_t variableTimes;
        std::size_t subTimes;
        QString refusal; // empty: it loads
    };
    const Case cases[] = {
        {"no block at all", withCrLf(LineHead), 0, 0, {}},
        {"blank lines at the end", GoodLine + "\r\n  \r\n\r\n", 2, 2, {}},
        {"blank line in place of a variable time", LineHead + W("0\n1\n2\n\n0\n3\n4\n0\n5\n6\n"), 1, 2, {}},
        {"LF line ends", QString(GoodLine).replace("\r\n", "\n"), 2, 2, {}},
        {"blanks at the ends of lines", QString(GoodLine).replace("\r\n", " \t \r\n"), 2, 2, {}},
        {"byte-order mark", QChar(0xFEFF) + GoodLine, 2, 2, {}},
        // A carriage return alone ends no line: the whole file is one line without its end.
        {"CR line ends", QString(GoodLine).replace("\r\n", "\r"), 0, 0, InHeader},
        {"CR LF cut after its CR", GoodLine.chopped(1), 0, 0, "ends inside output 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RResultHolder holder;
        sink.messages.clear();
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(load(holder, LineX, c.text), ResultUnexpectedError);
            EXPECT_EQ(sink.messages, QStringList{refusal(c.refusal)});
            continue;
        }
        ASSERT_EQ(load(holder, LineX, c.text), ResultLoaded);
        EXPECT_TRUE(sink.messages.isEmpty());
        EXPECT_EQ(holder.result.variableTimes.size(), c.variableTimes);
        EXPECT_EQ(holder.result.subVariableTimes.size(), c.subTimes);
        EXPECT_EQ(holder.result.variableRows1.count(), std::int64_t(2 * c.variableTimes));
        EXPECT_EQ(holder.result.subVariableRows1.count(), std::int64_t(2 * c.subTimes));
        if (c.variableTimes == 2) {
            EXPECT_EQ(holder.result.variableTimes[1], 0.5);
            EXPECT_EQ(holder.result.variableRows1.values(3)[0], 4.0);
        }
    }
}

// An incomplete result is the file of a run that goes on or was stopped, even by a full disk:
// it may end anywhere, even inside a number. It loads with every output before the cut and a
// notice, where a finished run's file that ends the same way is damaged.
TEST_F(ResultLoader, IncompleteResultEndingInsideAnOutputShowsTheOutputsBeforeIt)
{
    const QString EndsEarly = QStringLiteral(
        "The result file ends early, inside an output the run was writing; the complete outputs "
        "before it are shown.");
    const QString EndsInGrid = QStringLiteral(
        "The result file ends early, inside the grid the run was writing; it holds no output yet.");
    struct Case {
        const char* what;
        ResultDocumentShape shape;
        QString text;
        std::vector<double> variableTimes, subTimes;
        QString notice;
        QString refusal; // why the same text as a finished run's file is refused; empty: it loads
    };
    const QString first = withCrLf(LineHead + W("0\n-1\n-2\n0\n1\n2\n"));
    const QString InSecond = QStringLiteral("ends inside output 2");
    const Case cases[] = {
        {"inside the second output's variable rows", LineX, first + withCrLf(W("0.5\n-3\n-4\n0.5\n3\n")),
         {0}, {0, 0.5}, EndsEarly, InSecond},
        {"inside its sub-variable rows", LineX, first + withCrLf(W("0.5\n-3\n")), {0}, {0}, EndsEarly,
         InSecond},
        {"between its sub-variable and variable blocks", LineX, first + withCrLf(W("0.5\n-3\n-4\n")),
         {0}, {0, 0.5}, EndsEarly, InSecond},
        {"after its sub-variable time", LineX, first + withCrLf(W("0.5\n")), {0}, {0}, EndsEarly,
         InSecond},
        // A line without its line end is never read ("4.0" of "4.00000000000000E+00" would
        // still be a number), and a finished run's file never ends so.
        {"inside the last number", LineX, GoodLine.chopped(2), {0}, {0, 0.5}, EndsEarly, InSecond},
        {"inside a time", LineX, first + "0.", {0}, {0}, EndsEarly, InSecond},
        {"inside the points", LineX, withCrLf("1,0,1,1,2,0,2,1\n 0\n 0\n" + P("0,0,1\n")) + "  1", {},
         {}, EndsInGrid, InGrid},
        {"inside the grid-2 rows of a two-grid result", TwoGrids,
         TwoGridHead + W("0\n1\n0\n1 2\n3 4\n5\n0.5\n6\n0.5\n7 8\n9 10\n"), {0}, {0, 0.5},
         EndsEarly, InSecond},
        {"inside a triangle line of the mesh", Plane, PlaneHead + "1\n0 1", {}, {}, EndsInGrid, InGrid},
        {"between two lines of the mesh", Plane, PlaneHead + "1\n1,2,3,0,0,0\n3 1 2 3\n", {}, {},
         EndsInGrid, InGrid},
        {"between two outputs", LineX, GoodLine, {0, 0.5}, {0, 0.5}, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = makeResultDocument(c.shape);
        RResultHolder holder;
        sink.messages.clear();
        ASSERT_EQ(LoadResultFile(holder, *doc, write(c.text, "r.MVO3$"), true), ResultLoaded);
        EXPECT_EQ(sink.messages, c.notice.isEmpty() ? QStringList{} : QStringList{c.notice});
        const RResultData& r = holder.result;
        EXPECT_EQ(r.variableTimes, c.variableTimes);
        EXPECT_EQ(r.subVariableTimes, c.subTimes);
        // Two points on grid 1 in either layout, one on grid 2 of the two-grid result.
        const std::int64_t outputs = std::int64_t(c.variableTimes.size());
        EXPECT_EQ(r.variableRows1.count(), 2 * outputs);
        EXPECT_EQ(r.variableRows2.count(), c.shape.variableAttributes.isEmpty() ? 0 : outputs);
        if (!c.variableTimes.empty()) {
            EXPECT_EQ(r.variableRows1.values(0)[0], 1.0);
        }
        sink.messages.clear();
        EXPECT_EQ(LoadResultFile(holder, *doc, write(c.text), false),
                  c.refusal.isEmpty() ? ResultLoaded : ResultUnexpectedError);
        EXPECT_EQ(sink.messages,
                  c.refusal.isEmpty() ? QStringList{} : QStringList{refusal(c.refusal)});
    }
    // A line that is complete but no number is damage, not a cut, and so is a whole line whose
    // number is shortened.
    auto doc = makeResultDocument(LineX);
    for (const char* line : {"1.0.0\n", "  2.28605209147713E-0\n"}) {
        RResultHolder holder;
        sink.messages.clear();
        EXPECT_EQ(LoadResultFile(holder, *doc, write(GoodLine + W("1\n") + line + W("2\n"), "r.MVO3$"),
                                 true),
                  ResultUnexpectedError);
        EXPECT_EQ(sink.messages, QStringList{refusal(Line19, "r.MVO3$")});
    }
}

// A CR LF split by the end of a read, or a line longer than the read buffer, must still read
// as one line: a second line end would put an empty line in place of a row. The mesh lines of
// a plane result, which are only counted, place the lines anywhere.
TEST_F(ResultLoader, LinesAcrossTheReadBuffer)
{
    const QByteArray head = withCrLf(PlaneHead + "1\n").toLatin1();
    const QByteArray outputs = withCrLf(W("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n")).toLatin1();
    const qsizetype chunk = 1 << 20;
    struct Case {
        qsizetype crAt;    // where the first time line's carriage return stands
        qsizetype longest; // the length of a neighbour line
    };
    for (const Case c : {Case{chunk - 1, 7}, Case{chunk, 7}, Case{3 * chunk + 5, 7},
                         Case{0, chunk + 7}, Case{0, 3 * chunk}}) {
        SCOPED_TRACE(c.crAt + c.longest);
        const QByteArray neighbours = "3 1 2 3\r\n" + QByteArray(c.longest, ' ') + "\r\n3 3 1 2\r\n";
        const QByteArray triangle = "   1,   2,   3,   0,   0,   0";
        const qsizetype padding = std::max<qsizetype>(
            0, c.crAt - head.size() - triangle.size() - 2 - neighbours.size() - 22);
        const QByteArray text =
            head + triangle + QByteArray(padding, ' ') + "\r\n" + neighbours + outputs;
        if (c.crAt > 0) {
            ASSERT_EQ(text.indexOf("E+00\r\n"), c.crAt - 4);
        }
        QFile file(dir.filePath(QStringLiteral("long.MVO3")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        auto doc = makeResultDocument(Plane);
        RResultHolder holder;
        ASSERT_EQ(LoadResultFile(holder, *doc, file.fileName()), ResultLoaded);
        EXPECT_EQ(holder.result.variableTimes, (std::vector<double>{1, 5, 9}));
        ASSERT_EQ(holder.result.variableRows1.count(), 9);
        EXPECT_EQ(holder.result.variableRows1.values(0)[0], 2.0);
        EXPECT_EQ(holder.result.variableRows1.values(8)[0], 12.0);
    }
}

// Show Result loads in a worker that the user can cancel: a cancelled load ends at once with
// its own status, tells the user nothing and leaves the loaded result as it was, wherever the
// cancel finds it (a load that read a cancel as the end of the file looped for ever).
TEST_F(ResultLoader, ACancelledLoadEndsWithoutAWord)
{
    const ResultDocumentShape shape{1, 0, 0, {"U"}, {}, {}, {}};
    QByteArray text = withCrLf("0,0,1,0,1,0,1,0\n 0\n" + P("0,0,0\n")).toLatin1();
    for (int i = 0; i < 30000; ++i)
        text += withCrLf(E(i) + "\n" + E(2.5) + "\n").toLatin1();
    QFile file(dir.filePath(QStringLiteral("long.MVO3")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    auto doc = makeResultDocument(shape);
    for (bool incomplete : {false, true}) {
        SCOPED_TRACE(incomplete);
        RResultData data;
        data.variableTimes = {42.0};
        RResultLoadNotices notices;
        RWorkControl before;
        before.cancel();
        EXPECT_EQ(readResultFile(data, *doc, file.fileName(), 1 << 30, incomplete, notices, &before),
            ResultLoadCancelled);
        EXPECT_EQ(data.variableTimes, std::vector<double>{42.0});
        EXPECT_TRUE(notices.isEmpty());

        // Cancelled while it reads the outputs, from another thread as the window does.
        RWorkControl during;
        std::atomic<int> status{-1};
        std::thread load([&] {
            status = readResultFile(data, *doc, file.fileName(), 1 << 30, incomplete, notices, &during);
        });
        while (during.done.load() == 0 && status.load() < 0)
            std::this_thread::yield();
        during.cancel();
        load.join();
        EXPECT_EQ(during.total.load(), text.size());
        // A load that ended before the cancel came is a whole load.
        if (status == ResultLoaded) {
            EXPECT_EQ(data.variableTimes.size(), 30000u);
        } else {
            EXPECT_EQ(status, ResultLoadCancelled);
        }
        EXPECT_TRUE(notices.isEmpty());
    }
    EXPECT_TRUE(sink.messages.isEmpty());

    // Without a cancel the progress reaches the whole file.
    RResultData data;
    RResultLoadNotices notices;
    RWorkControl control;
    ASSERT_EQ(readResultFile(data, *doc, file.fileName(), 1 << 30, false, notices, &control),
        ResultLoaded);
    EXPECT_EQ(data.variableTimes.size(), 30000u);
    EXPECT_GT(control.done.load(), text.size() * 9 / 10);
}

TEST_F(ResultLoader, SeparateTimesOnlyBeyondOneInATrillion)
{
    struct Case {
        const char* secondSubTime;
        int separate;
    };
    // The variable blocks are at 0 and 1e-12.
    const Case cases[] = {{"1e-12", 0}, {"0", 0}, {"2.5e-12", 1}, {"-1e-12", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondSubTime);
        RResultHolder holder;
        const QString text = LineHead + W("0\n1\n2\n0\n1\n2\n")
            + W((std::string(c.secondSubTime) + "\n1\n2\n1e-12\n1\n2\n").c_str());
        ASSERT_EQ(load(holder, LineX, text), ResultLoaded);
        EXPECT_EQ(holder.result.separateTimes, c.separate);
    }
}

TEST_F(ResultLoader, DocumentWithoutSubVariablesReadsOnlyVariableBlocks)
{
    RResultHolder holder;
    const ResultDocumentShape shape{1, 0, 0, {"U", "V"}, {}, {}, {}};
    // Values follow each other, or stand apart by one comma.
    ASSERT_EQ(load(holder, shape,
                   "0,0,2,0,1,0,1,0\n 0 0\n" + P("0,0,0\n") + W("0\n1 2\n1\n") + E(3) + ','
                       + E(4) + '\n'),
              ResultLoaded);
    EXPECT_EQ(holder.result.variableTimes, (std::vector<double>{0.0, 1.0}));
    EXPECT_TRUE(holder.result.subVariableTimes.empty());
    EXPECT_EQ(holder.result.separateTimes, 0);
    ASSERT_EQ(holder.result.variableRows1.count(), 2);
    EXPECT_EQ(holder.result.variableRows1.values(1)[1], 4.0);
}

TEST_F(ResultLoader, DocumentWithoutVariablesStillReadsItsEmptyAttributeLine)
{
    RResultHolder holder;
    const ResultDocumentShape shape{1, 0, 0, {}, {}, {"W"}, {}};
    ASSERT_EQ(load(holder, shape, "0,0,0,1,1,0,1,0\n\n 0\n" + P("0,0,0\n") + W("0\n7\n0\n\n")),
              ResultLoaded);
    EXPECT_EQ(holder.result.subVariableRows1.count(), 1);
    EXPECT_EQ(holder.result.subVariableRows1.values(0)[0], 7.0);
    EXPECT_EQ(holder.result.variableRows1.count(), 1);
    EXPECT_EQ(holder.result.variableRows1.values(0), nullptr);
}

// Seven points on two grids: four grid-1 lines and three grid-2 lines per block.
TEST_F(ResultLoader, TwoGridsSplitPointsAndValuesByCellAttribute)
{
    struct Case {
        const char* what;
        ResultDocumentShape shape;
        QString attributes;
        QString variableBlock;
        std::int64_t rows1, rows2;
        int values1, values2;
    };
    const Case cases[] = {
        {"two variables on grid 1, one on grid 2", {1, 1, 0, {"U", "V", "Z"}, {0, 0, 1}, {}, {}},
            " 0 0 1", W("1 2\n3 4\n5 6\n7 8\n9\n10\n11\n"), 4, 3, 2, 1},
        {"every variable on grid 2", {1, 1, 0, {"U", "V"}, {1, 1}, {}, {}},
            " 1 1", W("\n\n\n\n9 1\n10 1\n11 1\n"), 0, 3, 0, 2},
        {"attribute other than 0 and 1 counts as grid 2", {1, 1, 0, {"U", "V"}, {0, 2}, {}, {}},
            " 0 2", W("1\n2\n3\n4\n5\n6\n7\n"), 4, 3, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = QStringLiteral("1,0,%1,0,7,1,4,3\n%2\n").arg(c.shape.variables.size())
                                 .arg(c.attributes)
            + P("0,0,1\n2,0,1\n4,0,1\n6,0,1\n1,0,0\n3,0,0\n5,0,0\n") + W("0\n") + c.variableBlock;
        RResultHolder holder;
        ASSERT_EQ(load(holder, c.shape, text), ResultLoaded);
        const RResultData& r = holder.result;
        ASSERT_EQ(r.grid1Points.size(), 4u);
        ASSERT_EQ(r.grid2Points.size(), 3u);
        EXPECT_EQ(r.grid1Points[3].x, 6.0);
        EXPECT_EQ(r.grid2Points[2].x, 5.0);
        EXPECT_EQ(r.variableRows1.count(), c.rows1);
        EXPECT_EQ(r.variableRows2.count(), c.rows2);
        EXPECT_EQ(r.variableRows1.valueCount(), c.values1);
        EXPECT_EQ(r.variableRows2.valueCount(), c.values2);
        EXPECT_EQ(r.variableRows2.pointIndex(2), 2);
    }
}

TEST_F(ResultLoader, TwoGridSubVariablesHaveLinesOnlyOnTheirGrid)
{
    RResultHolder holder;
    // U, V on grid 1, Z and the sub variable W on grid 2: no grid-1 sub-variable lines.
    const QString text = TwoGridHead + W("0\n0.5\n0\n1 2\n3 4\n5\n1\n1.5\n1\n6 7\n8 9\n10\n");
    ASSERT_EQ(load(holder, TwoGrids, text), ResultLoaded);
    const RResultData& r = holder.result;
    EXPECT_EQ(r.subVariableRows1.count(), 0);
    ASSERT_EQ(r.subVariableRows2.count(), 2);
    EXPECT_EQ(r.subVariableRows2.values(1)[0], 1.5);
    ASSERT_EQ(r.variableRows1.count(), 4);
    EXPECT_EQ(r.variableRows1.values(3)[1], 9.0);
    EXPECT_EQ(r.variableRows2.values(1)[0], 10.0);
}

TEST_F(ResultLoader, PlaneResultSkipsTrianglesAndNeighbourLines)
{
    RResultHolder holder;
    const QString text = PlaneHead + "1\n   1,   2,   3,   0,   0,   0\n3 1 2 3\n3 2 1 3\n3 3 1 2\n"
        + W("0.25\n1\n2\n3\n");
    ASSERT_EQ(load(holder, Plane, text), ResultLoaded);
    EXPECT_EQ(holder.result.variableTimes, std::vector<double>{0.25});
    ASSERT_EQ(holder.result.variableRows1.count(), 3);
    EXPECT_EQ(holder.result.variableRows1.values(2)[0], 3.0);
    // A run that stopped before its neighbour lines leaves an incomplete result without
    // outputs; a finished one always has them.
    auto doc = makeResultDocument(Plane);
    const QString stopped = write(PlaneHead + "1\n1,2,3,0,0,0\n3 1 2 3\n", "r.MVO3$");
    ASSERT_EQ(LoadResultFile(holder, *doc, stopped, true), ResultLoaded);
    EXPECT_TRUE(holder.result.variableTimes.empty());
    EXPECT_EQ(load(holder, Plane, PlaneHead + "1\n1,2,3,0,0,0\n3 1 2 3\n"), ResultUnexpectedError);
}

// A file cut at any byte, as a full disk or a copy broken off leaves it: a finished run's file
// that does not end with a whole line is refused, and whatever loads - finished or incomplete -
// holds only outputs of the whole file, every number as the whole file has it. A cut "9.0" of
// "9.09090909090909E-01" was shown as 9.00000E+00, and a plane result cut in its mesh as an
// empty table, without a word.
TEST_F(ResultLoader, ACutAtAnyByteIsRefusedOrShownWithoutTheCutLine)
{
    const QString digits = QStringLiteral("9.09090909090909E-01");
    struct Case {
        const char* what;
        ResultDocumentShape shape;
        QString text;
    };
    const Case cases[] = {
        {"line", LineX,
         "1,0,1,1,2,0,2,1\r\n 0\r\n 0\r\n  0.00000000000000E+00,  0.00000000000000E+00,1\r\n"
         "  1.00000000000000E+00,  0.00000000000000E+00,1\r\n"
         "  0.00000000000000E+00\r\n -1.25000000000000E+00\r\n  " + digits + "\r\n"
         "  0.00000000000000E+00\r\n  1.50000000000000E+00\r\n  " + digits + "\r\n"
         "  5.00000000000000E-01\r\n -3.33333333333333E-01\r\n -" + digits + "\r\n"
         "  5.00000000000000E-01\r\n  3.33333333333333E+02\r\n  " + digits + "\r\n"},
        {"plane", Plane,
         PlaneHead + "1\n   1,   2,   3,   0,   0,   0\n3 1 2 3\n3 2 1 3\n3 3 1 2\n"
             + "  2.50000000000000E-01\n  " + digits + "\n  1.25000000000000E+01\n -" + digits
             + "\n  5.00000000000000E-01\n  7.50000000000000E+00\n  8.00000000000000E+00\n  "
             + digits + "\n"},
        {"two grids", TwoGrids,
         TwoGridHead
             + W("0\n1\n0\n1 2\n3 4\n5\n0.5\n6\n0.5\n7 0.909090909090909\n9 10\n"
                 "0.909090909090909\n")},
    };
    for (const Case& c : cases) {
        auto doc = makeResultDocument(c.shape);
        RResultHolder whole;
        ASSERT_EQ(LoadResultFile(whole, *doc, write(c.text)), ResultLoaded) << c.what;
        const RResultData& w = whole.result;
        const QByteArray bytes = c.text.toUtf8();
        for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
            SCOPED_TRACE(std::string(c.what) + " cut after byte " + std::to_string(cut));
            const QByteArray part = bytes.left(cut);
            for (const bool incomplete : {false, true}) {
                const QString path = dir.filePath(incomplete ? "p.MVO3$" : "p.MVO3");
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(part);
                file.close();
                RResultHolder holder;
                sink.messages.clear();
                const int status = LoadResultFile(holder, *doc, path, incomplete);
                if (!incomplete && !part.isEmpty() && !part.endsWith('\n') && !part.endsWith('\r')) {
                    EXPECT_EQ(status, ResultUnexpectedError);
                    ASSERT_EQ(sink.messages.size(), 1);
                    EXPECT_TRUE(sink.messages[0].startsWith(refusal("ends inside ", "p.MVO3")))
                        << sink.messages[0].toStdString();
                }
                if (status != ResultLoaded)
                    continue;
                const RResultData& r = holder.result;
                // What a finished file shows is whole outputs, never a sub-variable block
                // without its variable block.
                if (!incomplete && c.shape.subVariables.size() > 0)
                    EXPECT_EQ(r.subVariableTimes.size(), r.variableTimes.size());
                ASSERT_LE(r.variableTimes.size(), w.variableTimes.size());
                for (std::size_t i = 0; i < r.variableTimes.size(); ++i)
                    EXPECT_EQ(r.variableTimes[i], w.variableTimes[i]);
                for (std::size_t i = 0; i < r.subVariableTimes.size(); ++i)
                    EXPECT_EQ(r.subVariableTimes[i], w.subVariableTimes[i]);
                const std::pair<const RResultRowBuffer*, const RResultRowBuffer*> buffers[] = {
                    {&r.variableRows1, &w.variableRows1}, {&r.variableRows2, &w.variableRows2},
                    {&r.subVariableRows1, &w.subVariableRows1},
                    {&r.subVariableRows2, &w.subVariableRows2}};
                for (const auto& [got, all] : buffers) {
                    ASSERT_LE(got->count(), all->count());
                    for (std::int64_t row = 0; row < got->count(); ++row)
                        for (int k = 0; k < got->valueCount(); ++k)
                            EXPECT_EQ(got->values(row)[k], all->values(row)[k]) << "row " << row;
                }
            }
        }
    }
}

// A finished result cut at a line end inside an output loaded one output short, without a
// word, when the cut fell between the output's sub-variable block and its variable block.
// Every cut at a line end inside an output - after a time line, after the sub-variable block,
// among the value lines - is refused with the output it falls in, whatever the layout; the
// incomplete loader shows the whole outputs before the cut with its notice.
TEST_F(ResultLoader, FinishedResultCutAtALineEndInsideAnOutputIsRefused)
{
    const QString EndsEarly = QStringLiteral(
        "The result file ends early, inside an output the run was writing; the complete outputs "
        "before it are shown.");
    struct Case {
        const char* file;
        ResultDocumentShape shape;
        int head;     // lines before the first output
        int subBlock; // lines of an output's sub-variable block, its time line included
        int output;   // lines of one output
    };
    const Case cases[] = {
        {"series.MVO3", {1, 0, 0, {"U"}, {}, {"W"}, {}}, 4, 2, 4},
        {"line.MVO3", {1, 0, 1, {"A", "B"}, {}, {}, {}}, 4, 0, 3},
        {"line_separate.MVO3", LineX, 5, 3, 6},
        {"line_2grid.MVO3", {1, 1, 0, {"U", "V", "Z"}, {0, 1, 0}, {"W"}, {1}}, 8, 3, 9},
        {"plane.MVO3", {1, 1, 1, {"P"}, {}, {"Q"}, {}}, 11, 4, 8},
        {"plane_steady.MVO3", {0, 1, 1, {"P"}, {}, {}, {}}, 10, 0, 4},
    };
    for (const Case& c : cases) {
        QFile fixture(resultData(QString::fromLatin1(c.file)));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly)) << c.file;
        const QByteArray bytes = fixture.readAll();
        QList<qsizetype> lineEnds; // the length of the first n lines is lineEnds[n - 1]
        for (qsizetype i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\n')
                lineEnds.append(i + 1);
        ASSERT_EQ(lineEnds.size() > 0 ? lineEnds.last() : 0, bytes.size()) << c.file;
        const int lines = int(lineEnds.size());
        ASSERT_EQ((lines - c.head) % c.output, 0) << c.file;
        const int outputs = (lines - c.head) / c.output;
        auto doc = makeResultDocument(c.shape);
        RResultHolder whole;
        ASSERT_EQ(LoadResultFile(whole, *doc, write(QString::fromUtf8(bytes))), ResultLoaded);
        ASSERT_EQ(whole.result.variableTimes.size(), std::size_t(outputs)) << c.file;
        const std::int64_t rowsPerOutput = whole.result.variableRows1.count() / outputs;

        for (int cut = c.head; cut <= lines; ++cut) {
            SCOPED_TRACE(std::string(c.file) + " cut after line " + std::to_string(cut));
            const int complete = (cut - c.head) / c.output;
            const int into = (cut - c.head) % c.output;
            const QByteArray part = bytes.left(lineEnds[cut - 1]);
            for (const bool incomplete : {false, true}) {
                const QString path = dir.filePath(incomplete ? "p.MVO3$" : "p.MVO3");
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(part);
                file.close();
                RResultHolder holder;
                sink.messages.clear();
                const int status = LoadResultFile(holder, *doc, path, incomplete);
                if (!incomplete && into != 0) {
                    EXPECT_EQ(status, ResultUnexpectedError);
                    EXPECT_EQ(sink.messages,
                              QStringList{refusal(QStringLiteral("ends inside output %1").arg(complete + 1),
                                                  QStringLiteral("p.MVO3"))});
                    continue;
                }
                ASSERT_EQ(status, ResultLoaded);
                EXPECT_EQ(sink.messages, into == 0 ? QStringList{} : QStringList{EndsEarly});
                const RResultData& r = holder.result;
                EXPECT_EQ(r.variableTimes.size(), std::size_t(complete));
                // An incomplete result keeps a whole sub-variable block of the cut output.
                const bool subBlockRead = c.subBlock > 0 && into >= c.subBlock;
                EXPECT_EQ(r.subVariableTimes.size(),
                          c.shape.subVariables.isEmpty() ? 0u : std::size_t(complete + subBlockRead));
                ASSERT_EQ(r.variableRows1.count(), complete * rowsPerOutput);
                for (std::int64_t row = 0; row < r.variableRows1.count(); ++row)
                    for (int k = 0; k < r.variableRows1.valueCount(); ++k)
                        EXPECT_EQ(r.variableRows1.values(row)[k], whole.result.variableRows1.values(row)[k]);
            }
        }
    }
}

TEST_F(ResultLoader, LoadingAgainGivesTheSameMembers)
{
    RResultHolder first, holder;
    ASSERT_EQ(load(first, LineX, GoodLine), ResultLoaded);
    ASSERT_EQ(load(holder, LineX, GoodLine), ResultLoaded);
    ASSERT_EQ(load(holder, LineX, GoodLine + W("1\n")), ResultUnexpectedError);
    ASSERT_EQ(load(holder, LineX, GoodLine), ResultLoaded);
    EXPECT_EQ(holder.result.variableTimes, first.result.variableTimes);
    EXPECT_EQ(holder.result.subVariableTimes, first.result.subVariableTimes);
    ASSERT_EQ(holder.result.variableRows1.count(), first.result.variableRows1.count());
    for (std::int64_t row = 0; row < first.result.variableRows1.count(); ++row)
        EXPECT_EQ(holder.result.variableRows1.values(row)[0], first.result.variableRows1.values(row)[0]);
}

// A buffer of size 1 holds 1023 rows; the 1024th row overflows, in any of the four buffers.
TEST_F(ResultLoader, BufferOfSizeOneHolds1023Rows)
{
    struct Case {
        const char* what;
        ResultDocumentShape shape;
        QString head;
        QString block;  // one output: adds one row to the buffer under test
    };
    const Case cases[] = {
        {"variable rows of grid 1", {1, 0, 0, {"U"}, {}, {}, {}},
            "0,0,1,0,1,0,1,0\n 0\n" + P("0,0,0\n"), W("1\n2\n")},
        {"sub-variable rows of grid 1", {1, 0, 0, {"U"}, {}, {"W"}, {}},
            "0,0,1,1,1,0,1,0\n 0\n 0\n" + P("0,0,0\n"), W("1\n2\n1\n3\n")},
        {"variable rows of grid 2", {1, 1, 0, {"U"}, {1}, {}, {}},
            "1,0,1,0,1,1,1,0\n 1\n" + P("0,0,0\n"), W("1\n\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The grid-2 case fills grid 1 with empty lines and stores nothing there; its row
        // counts come from one grid-2 point per block, so use a file with one grid-2 point.
        QString head = c.head;
        QString block = c.block;
        if (c.shape.variableAttributes.value(0) == 1) {
            head = "1,0,1,0,3,1,2,1\n 1\n" + P("0,0,0\n2,0,0\n1,0,0\n");
            block = W("1\n\n\n5\n");
        }
        for (int rows : {1023, 1024}) {
            RResultHolder holder;
            holder.setResultBufferSize(1);
            QString text = head;
            for (int i = 0; i < rows; ++i)
                text += block;
            sink.messages.clear();
            const int status = load(holder, c.shape, text);
            if (rows == 1023) {
                EXPECT_EQ(status, ResultLoaded);
                EXPECT_TRUE(sink.messages.isEmpty());
            } else {
                EXPECT_EQ(status, ResultBufferOverflow);
                EXPECT_EQ(sink.messages, QStringList{Overflow});
            }
        }
    }
}

// A real is read only as the run writes it: a text shortened by a lost byte, or one written in
// any other way, would still convert, to another number.
TEST(ResultNumbers, RealsAreReadInTheWrittenFormOnly)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"1.50000000000000E+00", true, 1.5},
        {"-2.28605209147713E-01", true, -0.228605209147713},
        {"0.00000000000000E+00", true, 0.0},
        {"-2.50000000000000E+100", true, -2.5e100},
        {"4.94065645841247E-324", true, 4.94065645841247e-324},
        {"1.79769313486231E+308", true, 1.79769313486231e308},
        {"2.28605209147713E+10", true, 2.28605209147713e10},
        // Shortened: an exponent's last digit, a mantissa's, the end of the field.
        {"2.28605209147713E-0", false, 0}, {"2.28605209147713E+1", false, 0},
        {"2.2860520914713E-01", false, 0}, {"2.28605209147713E-", false, 0},
        {"2.2860520", false, 0}, {"2.0", false, 0},
        // Lengthened: a digit put into the exponent or the mantissa.
        {"2.28605209147713E-011", false, 0}, {"2.28605209147713E+1000", false, 0},
        {"2.286052091477133E-01", false, 0},
        // Written otherwise.
        {"+1.50000000000000E+00", false, 0}, {"1.50000000000000e+00", false, 0},
        {"1.50000000000000D+00", false, 0}, {"15.0000000000000E-01", false, 0},
        {"1,50000000000000E+00", false, 0}, {"1.5", false, 0}, {"1e-300", false, 0},
        {"", false, 0}, {"--1.50000000000000E+00", false, 0},
        // Out of the range, or no number.
        {"1.00000000000000E+999", false, 0}, {"9.99999999999999E+308", false, 0},
        {"nan", false, 0}, {"-inf", false, 0}, {"INF", false, 0}, {"infinity", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double v = 0;
        EXPECT_EQ(readResultNumber(c.text, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
        // In its field, by the check alone as well.
        const std::string text = c.text;
        const std::string field = std::string(text.size() < 22 ? 22 - text.size() : 1, ' ') + text;
        EXPECT_EQ(readResultValues(field, 1, &v), c.ok);
        EXPECT_EQ(readResultValues(field, 1, nullptr), c.ok);
    }
}

// Whole numbers are read as numbers, whatever blanks stand around them; a line of them holds
// exactly the numbers asked for.
TEST(ResultNumbers, WholeNumberLinesHoldExactlyTheirNumbers)
{
    struct Case {
        const char* line;
        int count;
        bool ok;
        std::vector<int> values;
    };
    const Case cases[] = {
        {"1,0,1,0,21,0,11,10", 8, true, {1, 0, 1, 0, 21, 0, 11, 10}},
        {"1,0,1,0,21,0,11,10 \t ", 8, true, {1, 0, 1, 0, 21, 0, 11, 10}},
        {" 0 1 2", 3, true, {0, 1, 2}},
        {"01 +7 -3", 3, true, {1, 7, -3}},
        {"", 0, true, {}},
        {"  ", 0, true, {}},
        {"1,0,1,0,21,0,11", 8, false, {}},
        {"1,0,1,0,21,0,11,10,3", 8, false, {}},
        {"1,0,1,0,21,0,11,,10", 8, false, {}},
        {" 0 1.0", 2, false, {}},
        {" 0 \"1\"", 2, false, {}},
        {" 0 1\x01", 2, false, {}},
        {"99999999999", 1, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        int values[8] = {};
        EXPECT_EQ(readResultIntegers(c.line, c.count, values), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::vector<int>(values, values + c.count), c.values);
        }
    }
    std::vector<int> list;
    EXPECT_TRUE(readResultIntegerList(" 0 1 2 ", list));
    EXPECT_EQ(list, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(readResultIntegerList(" 0 1.0", list));
}

// The lines whose numbers are shown hold exactly their fields of 22 columns, one after the
// other (or with one comma between two of them); a field of another width holds a number that
// lost or gained a byte, and any other byte is part of a field, which is then no number.
TEST(ResultNumbers, ALineHoldsExactlyItsFields)
{
    const std::string a = "1.00000000000000E+00", b = "-2.50000000000000E+100";
    const std::string fa = "  " + a, fb = " " + b; // as a value line has them
    struct Case {
        const char* what;
        std::string line;
        int count;
        bool ok;
    };
    const Case cases[] = {
        {"two fields", fa + fb, 2, true},
        {"a comma between them", fa + "," + fb, 2, true},
        {"blanks at the end", fa + fb + " \t ", 2, true},
        {"a filling real without its blank, as a time line has it", b, 1, true},
        {"no field", "", 0, true},
        {"a field more", fa + fa, 1, false},
        {"a field less", fa, 2, false},
        {"two commas", fa + ",," + fa, 2, false},
        {"a comma first", "," + fa, 1, false},
        {"a comma at the end", fa + ",", 1, false},
        {"a blank before the comma", fa + " ," + fa, 2, false},
        {"a blank lost", " " + a, 1, false},
        {"a blank put in", "   " + a, 1, false},
        {"a minus sign lost", "  " + b.substr(1), 1, false},
        {"two blanks before a filling real", "  " + b, 1, false},
        {"a tab between fields", fa + "\t" + fa, 2, false},
        {"quotes", " \"" + a + "\"", 1, false},
        {"a control character", fa + "\x01", 1, false},
        {"a NUL", fa + std::string(1, '\0'), 1, false},
        {"a NUL first", std::string(1, '\0') + " " + a, 1, false},
        {"fields that touch", fa + b, 2, false},
        {"a carriage return", fa + "\r", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double values[2] = {};
        EXPECT_EQ(readResultValues(c.line, c.count, values), c.ok);
        EXPECT_EQ(readResultValues(c.line, c.count, nullptr), c.ok);
        std::vector<double> list;
        EXPECT_EQ(readResultValueList(c.line, list) && int(list.size()) == c.count, c.ok);
    }
    double values[2] = {};
    ASSERT_TRUE(readResultValues("  1.50000000000000E-03, -2.00000000000000E+00", 2, values));
    EXPECT_EQ(values[0], 1.5e-3);
    EXPECT_EQ(values[1], -2.0);
    double x = 0, y = 0;
    int region = 0;
    EXPECT_TRUE(readResultPoint("  5.00000000000000E-01,  1.00000000000000E+00,3", x, y, region));
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(y, 1.0);
    EXPECT_EQ(region, 3);
    EXPECT_FALSE(readResultPoint("  5.00000000000000E-01,  1.00000000000000E+00,3.0", x, y, region));
    EXPECT_FALSE(readResultPoint("  5.00000000000000E-01,  1.00000000000000E+0,3", x, y, region));
    EXPECT_FALSE(readResultPoint("0.5,1,3", x, y, region));
    EXPECT_FALSE(readResultPoint("  5.00000000000000E-01,  1.00000000000000E+00", x, y, region));
    EXPECT_FALSE(readResultPoint("  5.00000000000000E-01,  1.00000000000000E+00,3,4", x, y, region));
    // A line of blanks is passed over where a time is due; a control character is no blank.
    EXPECT_TRUE(isBlankResultLine(""));
    EXPECT_TRUE(isBlankResultLine(" \t "));
    EXPECT_FALSE(isBlankResultLine(std::string_view("\0", 1)));
    EXPECT_FALSE(isBlankResultLine(" \r"));
    EXPECT_EQ(withoutByteOrderMark("\xEF\xBB\xBF" "1,0"), "1,0");
    EXPECT_EQ(withoutByteOrderMark("\xEF\xBB" "1,0"), "\xEF\xBB" "1,0");
}

} // namespace
