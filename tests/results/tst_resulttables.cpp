/*
 * Tests that turn a loaded result into text tables and compare them line by line with stored
 * expectations. Each parameterized case builds a document of a given shape and loads a result file
 * into an RResultHolder. It then checks the layout code, sets the variable and sub-variable
 * selection, runs ResultTextOut and compares the lines with the golden ".txt" file of the same
 * stem. Other tests cover results cut off before their first output, the clamping of the digit
 * setting, sinks that stop early, picking values by number, plane two-grid rows, and
 * formatExponent against printf.
 */
#include "RecordingSink.h"
#include "ResultTestDocuments.h"
#include "document/RMessages.h"
#include "results/RResultHolder.h"
#include "results/RResultLoader.h"
#include "results/RResultTextOut.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <gtest/gtest.h>

namespace {

// One golden-table case: where the result comes from, the layout it must load as, the document
// shape, the selection and the digit setting.
struct TableCase {
    const char* file;       // result file and, with ".txt", its golden table
    // Expected value of resultLayout for the loaded result; the parameterized test checks it, the
    // cut-file test does not.
    int layout;
    // Shape handed to makeResultDocument, so the document's quantities match the ones the result
    // file names.
    ResultDocumentShape shape;
    QList<int> variables;   // selection
    // Selected sub-variable numbers, counted from 1 like the variables.
    QList<int> subs;
    // Significant digits passed to ResultTextOut; line_separate overrides it with 3, every other
    // case keeps 6.
    int digits = 6;
};

// Reads a golden file as UTF-8 and splits it on LF. Only one trailing empty element is dropped, so
// "a\n\n" gives {"a", ""}. A table that ends with a blank line can therefore be stored with one
// extra newline.
QStringList goldenLines(const QString& path)
{
    QFile file(path);
    // A missing golden file becomes a single marker line naming the path. The comparison then
    // fails visibly instead of matching an empty table.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing golden %1>").arg(path)};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Keeps the table that did not match beside the test binary for a look.
void keepActual(const QString& name, const QStringList& lines)
{
    // The directory comes from MORV_TEST_BINARY_DIR, or the working directory when that is unset.
    // The file is "<stem>.actual", written in the same LF-terminated form that goldenLines reads.
    QFile file(qEnvironmentVariable("MORV_TEST_BINARY_DIR", QStringLiteral(".")) + u'/' + name
        + QStringLiteral(".actual"));
    if (file.open(QIODevice::WriteOnly))
        file.write((lines.join(u'\n') + u'\n').toUtf8());
}

// Lets gtest print a case by its file name when a parameter is shown in a failure.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.file; }

class ResultTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(ResultTables, MatchGolden)
{
    const TableCase& c = GetParam();
    auto doc = makeResultDocument(c.shape);
    RResultHolder holder;
    // Everything after this needs a loaded result, so a failed load ends the case.
    ASSERT_EQ(LoadResultFile(holder, *doc, resultData(QString::fromLatin1(c.file))), ResultLoaded);
    EXPECT_EQ(resultLayout(*doc->control, holder.result.separateTimes), c.layout);
    holder.selectedVariables = c.variables;
    holder.selectedSubVariables = c.subs;
    // The list starts with a line that no golden table holds, so a match also shows that
    // ResultTextOut does not keep what the list held before.
    QStringList lines{QStringLiteral("left over")};
    ResultTextOut(lines, holder, *doc, c.digits);
    // The stem is the text before the first dot, e.g. "line_steady_2grid.MVO3" gives
    // "line_steady_2grid"; it names both the golden and the ".actual" file.
    const QString name = QString::fromLatin1(c.file).section(u'.', 0, 0);
    const QStringList golden = goldenLines(resultData(name + QStringLiteral(".txt")));
    if (lines != golden)
        keepActual(name, lines);
    // Joined strings are compared so that a failure prints both whole tables.
    EXPECT_EQ(lines.join(u'\n').toStdString(), golden.join(u'\n').toStdString());
}

// Shapes shared by the tests below; Series serves both series cases and Plane both plane cases,
// while the separate and joint layouts come from the files.
const ResultDocumentShape Scalar{0, 0, 0, {"U", "V"}, {}, {"W"}, {}};
const ResultDocumentShape PlaneSteady{0, 1, 1, {"P"}, {}, {}, {}};
const ResultDocumentShape LineSteady{0, 1, 0, {"U"}, {}, {"W"}, {}};
const ResultDocumentShape LineSteady2{0, 1, 0, {"U", "V"}, {0, 1}, {"W"}, {0}};
const ResultDocumentShape Series{1, 0, 0, {"U"}, {}, {"W"}, {}};
const ResultDocumentShape LineY{1, 0, 1, {"A", "B"}, {}, {}, {}};
const ResultDocumentShape LineX{1, 1, 0, {"U"}, {}, {"W"}, {}};
const ResultDocumentShape Line2{1, 1, 0, {"U", "V", "Z"}, {0, 1, 0}, {"W"}, {1}};
const ResultDocumentShape Line2Separate{1, 1, 0, {"U"}, {1}, {"W"}, {0}};
const ResultDocumentShape Plane{1, 1, 1, {"P"}, {}, {"Q"}, {}};

// One case for each layout constant, twelve in all, each with its own result file and golden
// table.
INSTANTIATE_TEST_SUITE_P(Layouts, ResultTables, ::testing::Values(
    TableCase{"scalar.MVO3", LayoutScalar, Scalar, {1, 2}, {1}},
    TableCase{"plane_steady.MVO3", LayoutPlaneSteady, PlaneSteady, {1}, {}},
    TableCase{"line_steady.MVO3", LayoutLineSteady, LineSteady, {1}, {1}},
    TableCase{"line_steady_2grid.MVO3", LayoutLineSteadyTwoGrids, LineSteady2, {1, 2}, {1}},
    TableCase{"series.MVO3", LayoutTimeSeries, Series, {1}, {1}},
    TableCase{"series_separate.MVO3", LayoutTimeSeriesSeparate, Series, {1}, {1}},
    TableCase{"line.MVO3", LayoutLine, LineY, {2}, {}},
    TableCase{"line_separate.MVO3", LayoutLineSeparate, LineX, {1}, {1}, 3},
    TableCase{"line_2grid.MVO3", LayoutLineTwoGrids, Line2, {1, 2, 3}, {1}},
    TableCase{"line_2grid_separate.MVO3", LayoutLineTwoGridsSeparate, Line2Separate, {1}, {1}},
    TableCase{"plane.MVO3", LayoutPlane, Plane, {1}, {1}},
    TableCase{"plane_separate.MVO3", LayoutPlaneSeparate, Plane, {1}, {1}}),
    [](const ::testing::TestParamInfo<TableCase>& info) {
        // The test name is the file stem; each stem here holds only letters, digits and
        // underscores, as gtest names need.
        return QString::fromLatin1(info.param.file).section(u'.', 0, 0).toStdString();
    });

} // namespace

namespace {

QString cutAfterLines(const QString& path, int lines)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QStringList all = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    return all.mid(0, lines).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// A run that stopped before its first output: the tables write only what needs no row. Such a
// result never has separate times, so the separate layouts cannot arise from it.
TEST(ResultTablesWithoutBlocks, WriteOnlyNamesAndSectionLines)
{
    // Each case names the golden case it cuts, how many leading lines of its result file are kept,
    // and the lines the table must then hold.
    struct Case {
        TableCase table;
        int headerLines;
        QStringList expected;  // "#n" stands for line n of the case's golden table
    };
    // The cut counts differ per file, because each is the number of lines that file has before its
    // first output. The line, line_2grid and plane layouts write nothing at all in that state.
    const Case cases[] = {
        {{"scalar.MVO3", 1, Scalar, {1, 2}, {1}}, 4, {"#0", "", ""}},
        {{"plane_steady.MVO3", 2, PlaneSteady, {1}, {}}, 10, {"#0"}},
        {{"line_steady.MVO3", 3, LineSteady, {1}, {1}}, 5, {"#0"}},
        {{"line_steady_2grid.MVO3", 4, LineSteady2, {1, 2}, {1}}, 6, {"#0", "#3"}},
        {{"series.MVO3", 5, Series, {1}, {1}}, 4, {"#0"}},
        {{"line.MVO3", 7, LineY, {2}, {}}, 4, {}},
        {{"line_2grid.MVO3", 9, Line2, {1, 2, 3}, {1}}, 8, {}},
        {{"plane.MVO3", 11, Plane, {1}, {1}}, 11, {}},
    };
    QTemporaryDir dir;
    RecordingSink sink;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table.file);
        const QString name = QString::fromLatin1(c.table.file).section(u'.', 0, 0);
        // The cut copy keeps the original file name, inside a directory that is removed with
        // `dir`.
        const QString path = dir.filePath(QString::fromLatin1(c.table.file));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(cutAfterLines(resultData(QString::fromLatin1(c.table.file)), c.headerLines).toUtf8());
        out.close();
        auto doc = makeResultDocument(c.table.shape);
        RResultHolder holder;
        ASSERT_EQ(LoadResultFile(holder, *doc, path), ResultLoaded);
        // Confirms that the cut left no output time, so the table is made from a result without
        // rows.
        EXPECT_TRUE(holder.result.variableTimes.empty());
        holder.selectedVariables = c.table.variables;
        holder.selectedSubVariables = c.table.subs;
        QStringList lines;
        ResultTextOut(lines, holder, *doc, c.table.digits);
        const QStringList golden = goldenLines(resultData(name + QStringLiteral(".txt")));
        QStringList expected;
        for (const QString& e : c.expected)
            expected.append(e.startsWith(u'#') ? golden.value(e.mid(1).toInt()) : e);
        EXPECT_EQ(lines, expected);
    }
    // Loading the cut files and writing their tables must not have produced a single recorded
    // message.
    EXPECT_TRUE(sink.messages.isEmpty());
}

class ResultTableDetails : public ::testing::Test {
protected:
    // Loads a stored result into a fresh holder, applies the selection and returns the table
    // lines. A failed load is reported but the table is still made.
    QStringList table(const char* file, const ResultDocumentShape& shape, QList<int> variables,
        QList<int> subs, int digits = 6)
    {
        auto doc = makeResultDocument(shape);
        RResultHolder holder;
        EXPECT_EQ(LoadResultFile(holder, *doc, resultData(QString::fromLatin1(file))), ResultLoaded);
        holder.selectedVariables = variables;
        holder.selectedSubVariables = subs;
        QStringList lines;
        ResultTextOut(lines, holder, *doc, digits);
        return lines;
    }
};

TEST_F(ResultTableDetails, SeparateLayoutWithoutSelectedVariablesHasAnEmptySection)
{
    // No variables are selected, while sub variable 1 is.
    const QStringList lines = table("series_separate.MVO3", Series, {}, {1});
    ASSERT_GE(lines.size(), 3);
    // The variable section still opens, with a count of 0, and closes before the sub-variable
    // section begins.
    EXPECT_EQ(lines[0], QStringLiteral("[VARIABLE] 0"));
    EXPECT_EQ(lines[1], QStringLiteral("[END]"));
    EXPECT_EQ(lines[2], QStringLiteral("[SUB_VARIABLE] 1"));
}

// A significant digits setting below 1 would give the value format a negative precision.
TEST_F(ResultTableDetails, DigitsBelowOneCountAsOne)
{
    const QStringList one = table("line_steady.MVO3", LineSteady, {1}, {1}, 1);
    EXPECT_EQ(one.value(1), QStringLiteral("       x=   5E-01   1E+00   7E+00"));
    // Settings of 0 and below must give exactly the one-digit table.
    for (int digits : {0, -3})
        EXPECT_EQ(table("line_steady.MVO3", LineSteady, {1}, {1}, digits), one);
}

// From 60 significant digits every value cell was blank (its text outgrew the formatter's
// buffer), and a setting near the largest int overflowed the column widths. Whatever setting
// is stored, the table shows every value, with at most the 17 digits a double holds.
TEST_F(ResultTableDetails, EveryDigitSettingShowsEveryValue)
{
    // The values span 1/3, a tiny negative, the largest double, the smallest subnormal, zero, a
    // large negative with many digits, and 0.1.
    const double values[] = {1.0 / 3.0, -2.5e-300, 1.7976931348623157e308, 4.9e-324, 0.0,
        -123456789.01234567, 0.1};
    const int points = int(std::size(values));
    // The values need all 17 digits, which a result file does not carry: the loaded result is
    // made here as a load of a steady line of seven points would leave it.
    const ResultDocumentShape shape{0, 1, 0, {"U"}, {}, {}, {}};
    auto doc = makeResultDocument(shape);
    RResultHolder holder;
    RResultData& r = holder.result;
    // One time and seven grid-1 points at x = 0, 0.25, …, 1.5.
    r.variableTimes = {0.0};
    for (int p = 0; p < points; ++p)
        r.grid1Points.push_back({0.25 * p, 0.0});
    r.variableRows1 = RResultRowBuffer(1, points);
    r.subVariableRows1 = RResultRowBuffer(0, points);
    // Each appendRow adds a row and v goes into its first slot, so row p holds values[p].
    for (double v : values)
        *r.variableRows1.appendRow() = v;
    holder.selectedVariables = {1};

    // Includes the extremes of int on both sides, which the column width arithmetic must survive.
    const int settings[] = {0, 1, 6, 17, 18, 60, 99999, std::numeric_limits<int>::max(), -7,
        std::numeric_limits<int>::min()};
    QStringList seventeen;
    for (int setting : settings) {
        SCOPED_TRACE(setting);
        // The setting as the table shows it, e.g. 60 gives 17 and -7 gives 1.
        const int shown = std::clamp(setting, 1, 17);
        QStringList lines;
        ResultTextOut(lines, holder, *doc, setting);
        ASSERT_EQ(lines.size(), 1 + points);
        // The header pads the first column (shown + 16 wide) and the value column (shown + 7 wide)
        // up to the name. With 6 digits that is 22 + 12 spaces before "U".
        EXPECT_EQ(lines[0], QString(shown + 16 + shown + 6, u' ') + u'U' + " __________");
        for (int p = 0; p < points; ++p) {
            const QString& row = lines[1 + p];
            // Every row is exactly the two columns wide; with 17 digits that is 33 + 24
            // characters.
            ASSERT_EQ(row.size(), (shown + 16) + (shown + 7)) << row.toStdString();
            const QString cell = row.mid(shown + 16).trimmed();
            ASSERT_FALSE(cell.isEmpty());
            bool ok = false;
            const double read = cell.toDouble(&ok);
            EXPECT_TRUE(ok && std::isfinite(read)) << cell.toStdString();
            // At 17 significant digits the text reads back to the very same double.
            if (shown == 17) {
                EXPECT_EQ(read, values[p]) << cell.toStdString();
            } else if (values[p] != 0.0 && std::fabs(values[p]) < 1e308) {
                EXPECT_LE(std::fabs(read - values[p]), std::fabs(values[p]) * std::pow(10.0, 1 - shown))
                    << cell.toStdString();
            }
        }
        // The first 17-digit table is kept, and 18, 60, 99999 and the int maximum must all repeat
        // it line for line.
        if (shown == 17 && seventeen.isEmpty()) {
            seventeen = lines;
        } else if (shown == 17) {
            EXPECT_EQ(lines, seventeen);
        }
    }
    EXPECT_EQ(seventeen.value(1),
        QStringLiteral("       x=  0.0000000000000000E+00  3.3333333333333331E-01"));
}

// A cancelled Show Result stops the tables where it is: no line after the sink said stop.
TEST_F(ResultTableDetails, ASinkThatStopsGetsNoFurtherLine)
{
    // Three layouts, taken from the golden cases, whose tables run well past four lines.
    struct Case {
        const char* file;
        ResultDocumentShape shape;
        QList<int> variables, subs;
    } cases[] = {
        {"plane.MVO3", Plane, {1}, {1}},
        {"line_2grid_separate.MVO3", Line2Separate, {1}, {1}},
        {"series_separate.MVO3", Series, {1}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto doc = makeResultDocument(c.shape);
        RResultHolder holder;
        ASSERT_EQ(LoadResultFile(holder, *doc, resultData(QString::fromLatin1(c.file))), ResultLoaded);
        holder.selectedVariables = c.variables;
        holder.selectedSubVariables = c.subs;
        QStringList whole;
        // The whole table, collected first, is the reference that each stopped run must be a
        // prefix of.
        ResultTextOut(whole, holder, *doc, 6);
        ASSERT_GT(whole.size(), 4);
        // Records every line it is given and reports stop once it holds stopAt lines. With stopAt
        // 1, the very first line is the last one it gets.
        struct Stopping : RTextLineSink {
            bool addLine(const QString& line) override
            {
                lines << line;
                return lines.size() < stopAt;
            }
            QStringList lines;
            qsizetype stopAt = 0;
        };
        // Stops after the first, the third and the next-to-last line; ResultTextOut must return
        // false and must have passed exactly that many lines.
        for (qsizetype stopAt : {qsizetype(1), qsizetype(3), whole.size() - 1}) {
            Stopping sink;
            sink.stopAt = stopAt;
            EXPECT_FALSE(ResultTextOut(sink, holder, *doc, 6));
            EXPECT_EQ(sink.lines, whole.mid(0, stopAt));
        }
        Stopping all;
        // A limit past the table's length never stops, so every line arrives and the call returns
        // true.
        all.stopAt = whole.size() + 1;
        EXPECT_TRUE(ResultTextOut(all, holder, *doc, 6));
        EXPECT_EQ(all.lines, whole);
    }
}

TEST_F(ResultTableDetails, SelectionPicksValuesByNumberInOneGridRows)
{
    // Variables 1 and 3 of a row holding A, B, C print its first and third values.
    const ResultDocumentShape shape{0, 0, 0, {"A", "B", "C"}, {}, {}, {}};
    // The result is written here so its row values are known: 1, 2 and 3 for A, B and C.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("abc.MVO3"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0,0,3,0,1,0,1,0\n 0 0 0\n  0.00000000000000E+00,  0.00000000000000E+00,0\n"
               "  0.00000000000000E+00\n"
               "  1.00000000000000E+00  2.00000000000000E+00  3.00000000000000E+00\n");
    file.close();
    auto doc = makeResultDocument(shape);
    RResultHolder holder;
    ASSERT_EQ(LoadResultFile(holder, *doc, path), ResultLoaded);
    holder.selectedVariables = {1, 3};
    QStringList lines;
    ResultTextOut(lines, holder, *doc, 6);
    // Names are right-aligned in 13-character columns, then the section bar; the row holds only
    // the first and third values, followed by an empty line.
    EXPECT_EQ(lines, (QStringList{"            A            C __________",
                         "  1.00000E+00  3.00000E+00", ""}));
}

// A plane two-grid result keeps its grid-2 quantities out of rows of grid 1, whose values
// belong to other quantities.
TEST_F(ResultTableDetails, PlaneTwoGridResultListsOnlyGrid1Quantities)
{
    // A plane result over two grids with quantities P and R.
    const ResultDocumentShape shape{1, 1, 1, {"P", "R"}, {1, 0}, {}, {}};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p2.MVO3"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1,1,2,0,3,1,2,1\n 1 0\n"
               "  0.00000000000000E+00,  0.00000000000000E+00,1\n"
               "  1.00000000000000E+00,  0.00000000000000E+00,1\n"
               "  0.00000000000000E+00,  1.00000000000000E+00,1\n"
               "0\n3 1 2 3\n3 1 2 3\n3 1 2 3\n"
               "  0.00000000000000E+00\n  1.00000000000000E+00\n  2.00000000000000E+00\n"
               "  5.00000000000000E+00\n");
    file.close();
    auto doc = makeResultDocument(shape);
    RResultHolder holder;
    ASSERT_EQ(LoadResultFile(holder, *doc, path), ResultLoaded);
    // Both quantities are selected, yet the header names only R, and each grid-1 row carries a
    // single value.
    holder.selectedVariables = {1, 2};
    QStringList lines;
    ResultTextOut(lines, holder, *doc, 6);
    EXPECT_EQ(lines, (QStringList{"       t=  0.00000E+00                 R __________",
                         "( 0.00000E+00, 0.00000E+00)  1.00000E+00",
                         "( 1.00000E+00, 0.00000E+00)  2.00000E+00"}));
}

// formatExponent must give the same text as "%*.*E" from snprintf, here with a width of precision
// + 8.
TEST(ResultFormat, ExponentFormatMatchesPrintfInTheCLocale)
{
    // The values include negative zero, one that rounds up to the next power of ten at low
    // precision, and exponents of three digits.
    const double values[] = {0.5, -1.0, 0.0, -0.0, 9.999995, 1e-300, -1.5e100, 123456.789,
        2.5e-5, 1e22};
    for (double v : values)
        for (int precision : {0, 2, 5, 13}) {
            char expected[64];
            const int width = precision + 8;
            std::snprintf(expected, sizeof expected, "%*.*E", width, precision, v);
            EXPECT_EQ(formatExponent(v, width, precision).toStdString(), std::string(expected))
                << v << " " << precision;
        }
    // Infinities print as INF with their sign, right-aligned in the width.
    EXPECT_EQ(formatExponent(std::numeric_limits<double>::infinity(), 6, 2), QStringLiteral("   INF"));
    EXPECT_EQ(formatExponent(-std::numeric_limits<double>::infinity(), 6, 2), QStringLiteral("  -INF"));
}

} // namespace
