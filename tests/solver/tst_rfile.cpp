// Token readers and writers of the run files.
#include "solver/RFile.h"
#include "SolverTestSupport.h"
#include "tests/common/WriteFaults.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

struct ScratchFile {
    QTemporaryDir dir;
    RFile file;
    explicit ScratchFile(const std::string& text)
    {
        file.name = dir.path().toStdString() + "/f.txt";
        writeAll(file.name, text);
        StartFile(file, RFileEncoding::ansi, Eio::read, false);
    }
};

} // namespace

TEST(RFileReaders, CommentCutCommasAndLineContinuation)
{
    ScratchFile s("1,2 / comment 3\r\n\r\n/ only a comment\r\n  7   8\r\n");
    int v = 0;
    EXPECT_EQ(ReadOneInteger(s.file, v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(ReadOneInteger(s.file, v), 0);
    EXPECT_EQ(v, 2);
    // Blank and comment-only lines give no item: the third read goes on to "7".
    EXPECT_EQ(ReadOneInteger(s.file, v), 0);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(ReadOneInteger(s.file, v), 0);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(ReadOneInteger(s.file, v), 2);
    EXPECT_EQ(ReadOneInteger(s.file, v), 2); // stays at the end
}

TEST(RFileReaders, DExponentAndIntegerFailure)
{
    ScratchFile s("1.0D+02 1.0d+02 1.0D+02\r\n");
    double d = 0;
    EXPECT_EQ(ReadOneFloat(s.file, d), 0);
    EXPECT_EQ(d, 100.0);
    EXPECT_EQ(ReadOneFloat(s.file, d), 0);
    EXPECT_EQ(d, 100.0);
    int i = 0;
    EXPECT_EQ(ReadOneInteger(s.file, i), 1); // the item is consumed
    EXPECT_EQ(ReadOneInteger(s.file, i), 2);
}

TEST(RFileReaders, EmptyItemsAndLineFeed)
{
    ScratchFile s("3,,4\r\n5 6 7\r\n8\r\n");
    int v = 0;
    EXPECT_EQ(ReadOneInteger(s.file, v), 0);
    EXPECT_EQ(ReadOneInteger(s.file, v), 1); // the empty middle item
    EXPECT_EQ(ReadOneInteger(s.file, v), 0);
    EXPECT_EQ(v, 4);
    DoLineFeed(s.file); // after the last item: harmless
    EXPECT_EQ(ReadOneInteger(s.file, v), 0);
    EXPECT_EQ(v, 5);
    DoLineFeed(s.file); // skips 6 and 7
    EXPECT_EQ(ReadOneInteger(s.file, v), 0);
    EXPECT_EQ(v, 8);
    EndFile(s.file);
    EndFile(s.file); // a closed file is left alone
    EXPECT_FALSE(s.file.isOpen());
}

// Any letter case of the exponent and of the words no number is made of reads the same.
TEST(RFileReaders, RealItemsInEitherCase)
{
    ScratchFile s("2.5e1 2.5E1 2.5d1 2.5D1 inf INF nan 1e999 0x1p3 1.5\r\n");
    double d = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ReadOneFloat(s.file, d), 0);
        EXPECT_EQ(d, 25.0);
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ReadOneFloat(s.file, d), 1);
    EXPECT_EQ(ReadOneFloat(s.file, d), 0);
    EXPECT_EQ(d, 1.5);
}

TEST(RFileReaders, ByteCodeValueKeepsLowBits)
{
    ScratchFile s(" 001 255 300\r\n");
    unsigned char b = 0;
    int raw = 0;
    EXPECT_EQ(ReadOneMCode(s.file, b), 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(ReadOneMCode(s.file, b), 0);
    EXPECT_EQ(b, 255);
    EXPECT_EQ(ReadOneMCode(s.file, b, &raw), 0);
    EXPECT_EQ(b, 300 & 0xFF);
    EXPECT_EQ(raw, 300);
}

TEST(RFileReaders, CommaTextSplitting)
{
    struct Case {
        const char* line;
        std::vector<std::string> items;
    } cases[] = {
        {"3,,4", {"3", "", "4"}},
        {"3,", {"3", ""}},
        {"  a  b , c ", {"a", "b", "c"}},
        {",3", {"", "3"}},
        {"\"x, \"\"y\"\"\" z", {"x, \"y\"", "z"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitCommaText(c.line), c.items) << c.line;
}

TEST(RFileWriters, Utf8GetsByteOrderMarkAnsiDoesNot)
{
    QTemporaryDir dir;
    RFile f;
    f.name = dir.path().toStdString() + "/log.txt";
    StartFile(f, RFileEncoding::utf8, Eio::write, false);
    WriteLine(f, "a");
    StartFile(f, RFileEncoding::utf8, Eio::write, true); // reopening closes the open stream first
    WriteLine(f, "b");
    EndFile(f);
    EXPECT_EQ(readAll(f.name), "\xEF\xBB\xBF" "a\r\nb\r\n");
    StartFile(f, RFileEncoding::ansi, Eio::write, false);
    WriteLine(f, "c");
    EndFile(f);
    EXPECT_EQ(readAll(f.name), "c\r\n");
}

TEST(RFileWriters, NumberFormatsIgnoreLocaleAndFieldsNeverFuse)
{
    EXPECT_EQ(formatE(1.5, 22, 14), "  1.50000000000000E+00");
    EXPECT_EQ(formatE(-2.5e-7, 12, 4), " -2.5000E-07");
    EXPECT_EQ(formatE(0.000123, 12, 5, true), " 1.23000e-04");
    // A negative value with a three-digit exponent fills all 22 columns: it gets one blank more.
    EXPECT_EQ(formatField22(-1.25e100), " -1.25000000000000E+100");
    EXPECT_EQ(formatField22(1.25e100), " 1.25000000000000E+100");
    EXPECT_EQ(formatField22(-1.5), " -1.50000000000000E+00");
    double v = 0;
    EXPECT_TRUE(parseReal("-1.25000000000000E+100", v));
    EXPECT_EQ(v, -1.25e100);
    // Every run file refuses a value that is no finite number; an underflow reads as 0.
    EXPECT_TRUE(parseReal("1E-400", v));
    EXPECT_EQ(v, 0.0);
    v = 7;
    for (const char* bad : {"nan", "-nan", "NAN", "inf", "-inf", "Infinity", "1E400"})
        EXPECT_FALSE(parseReal(bad, v)) << bad;
    EXPECT_EQ(v, 7.0);
}

// The appending formatters write what printf writes for the same format, after what the
// string already holds; non-finite values read as the platform's upper-case words.
TEST(RFileWriters, AppendedNumbersMatchPrintf)
{
    const double reals[] = {0.0, -0.0, 1.5, -2.5e-7, 123456789.125, 9.99999999999999999e99,
                            -1.25e100, 1e-300, 4.9e-324, 1.5e308, -0.1};
    const struct {
        int width, precision;
    } formats[] = {{22, 14}, {12, 4}, {15, 7}, {11, 4}, {0, 3}};
    for (double v : reals)
        for (const auto& f : formats) {
            char expected[80];
            std::snprintf(expected, sizeof expected, "%*.*E", f.width, f.precision, v);
            std::string s = "x";
            appendE(s, v, f.width, f.precision);
            EXPECT_EQ(s, std::string("x") + expected) << v;
        }
    const long long integers[] = {0, 7, -12, 1234, 12345, -12345, 2147483647LL, -9223372036854775807LL};
    for (long long v : integers)
        for (int width : {0, 4, 6}) {
            char expected[40];
            std::snprintf(expected, sizeof expected, "%*lld", width, v);
            std::string s = ",";
            appendInteger(s, v, width);
            EXPECT_EQ(s, std::string(",") + expected) << v;
        }
    std::string s;
    appendE(s, std::nan(""), 6, 2);
    appendE(s, -std::numeric_limits<double>::infinity(), 6, 2, true);
    EXPECT_EQ(s, "   NAN  -inf");
}

// printf rounds the largest doubles up to a text above the largest double, which every reader
// of the run's files refuses: such a value is written rounded toward zero instead, in every
// format, and reads back as a finite number.
TEST(RFileWriters, TopOfTheRangeIsRoundedTowardZero)
{
    const double top = 1.7976931348623157e308;
    const struct {
        double value;
        int width, precision;
        const char* text;
    } cases[] = {
        {top, 22, 14, " 1.79769313486231E+308"},
        {-top, 22, 14, "-1.79769313486231E+308"},
        // The smallest value whose fifteen digits round up, and the largest that rounds down.
        {1.797693134862315e308, 22, 14, " 1.79769313486231E+308"},
        {1.7976931348623149e308, 22, 14, " 1.79769313486231E+308"},
        {1.79769313486230e308, 22, 14, " 1.79769313486230E+308"},
        {top, 12, 4, " 1.7976E+308"},
        {-top, 15, 7, "-1.7976931E+308"},
        {top, 0, 3, "1.797E+308"},
        {top, 0, 0, "1E+308"},
        {1.7e308, 0, 0, "1E+308"},
        {1.4e308, 0, 0, "1E+308"},
        {1.0e308, 12, 4, " 1.0000E+308"},
        {9.99999e307, 12, 4, " 1.0000E+308"},
    };
    for (const auto& c : cases) {
        std::string s;
        appendE(s, c.value, c.width, c.precision);
        EXPECT_EQ(s, c.text) << c.value << " %." << c.precision << "E";
        double back = 0;
        EXPECT_TRUE(parseReal(std::string_view(s).substr(s.find_first_not_of(' ')), back)) << s;
    }
    // A field of 22 columns that the minus sign fills keeps its blank before it.
    EXPECT_EQ(formatField22(-top), " -1.79769313486231E+308");
}

// Lines collected in a block reach the file whole and in order, also past the block's piece
// size, at the latest when the block is flushed.
TEST(RFileWriters, LineBlockWritesEveryLine)
{
    QTemporaryDir dir;
    RFile f;
    f.name = dir.path().toStdString() + "/block.txt";
    StartFile(f, RFileEncoding::ansi, Eio::write, false);
    std::string expected;
    {
        RLineBlock block(f);
        for (int i = 0; i < 100000; ++i) {
            const std::string line = std::to_string(i) + " of many lines of this listing";
            block.text() += line;
            block.endLine();
            expected += line + "\r\n";
        }
        block.flush();
        EXPECT_EQ(readAll(f.name), expected);
    }
    EndFile(f);
}

TEST(RFileErrors, MissingFileRaises)
{
    RFile f;
    f.name = "/nonexistent-folder-of-morv/x.txt";
    EXPECT_THROW(StartFile(f, RFileEncoding::ansi, Eio::read, false), RFileError);
    EXPECT_THROW(StartFile(f, RFileEncoding::ansi, Eio::write, false), RFileError);
}

// A run file's name may hold a link another user planted: the writer replaces the link with a
// new file of its own, appending or not, and never writes the link's target.
TEST(RFileWriters, ALinkUnderTheNameIsReplacedNotFollowed)
{
    QTemporaryDir dir;
    const std::string victim = dir.path().toStdString() + "/victim.txt";
    RFile f;
    f.name = dir.path().toStdString() + "/run.MVO3$";
    for (bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "replace");
        writeAll(victim, "victim");
        std::remove(f.name.c_str());
        ASSERT_EQ(::symlink(victim.c_str(), f.name.c_str()), 0);
        StartFile(f, RFileEncoding::utf8, Eio::write, append);
        WriteLine(f, "result");
        CloseFile(f);
        EXPECT_EQ(readAll(victim), "victim");
        EXPECT_EQ(readAll(f.name), "\xEF\xBB\xBF" "result\r\n");
        EXPECT_FALSE(QFileInfo(QString::fromStdString(f.name)).isSymLink());
    }
}

// Closing a written file reports a write that failed earlier, even one whose error was not
// noticed then, and a file that is not open for writing.
TEST(RFileErrors, CloseReportsAnEarlierFailedWrite)
{
    QTemporaryDir dir;
    RFile f;
    f.name = dir.path().toStdString() + "/log.MVL3$";
    EXPECT_THROW(CloseFile(f), RFileError);
    StartFile(f, RFileEncoding::ansi, Eio::write, false);
    {
        ScopedFileSizeLimit fullDisk(10);
        WriteText(f, "a line that does not fit");
        EXPECT_THROW(FlushFile(f), RFileError);
    }
    WriteLine(f, "more");
    EXPECT_THROW(CloseFile(f), RFileError);
    EXPECT_FALSE(f.writer);
}
