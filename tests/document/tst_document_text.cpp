// Comma text and the numbers of the document file.
#include "document/RCommaText.h"
#include "document/RNumberText.h"
#include "document/RScientificText.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cstring>
#include <clocale>
#include <cmath>
#include <limits>

// Each case checks the joined line and then that splitting it gives the fields back. Fields with a
// space, comma, tab or quote are quoted, and an inner quote is doubled: say "hi" becomes "say
// ""hi""". An empty field stays bare, so {"u","0",""} joins to u,0, with nothing after the last
// comma.
TEST(CommaText, JoinQuotesOnlyFieldsThatNeedIt)
{
    struct Case { QStringList fields; const char* line; };
    const Case cases[] = {
        {{"u", "0", ""}, "u,0,"},
        {{"u", "0", "a comment"}, "u,0,\"a comment\""},
        {{"k", "1,5"}, "k,\"1,5\""},
        {{"say \"hi\"", "x"}, "\"say \"\"hi\"\"\",x"},
        {{"tab\there"}, "\"tab\there\""},
        {{"plain"}, "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(commaTextJoin(c.fields), QString::fromUtf8(c.line));
        // The round trip holds for a trailing empty field too, because a line ending in a comma
        // splits into one more, empty, field.
        EXPECT_EQ(commaSplit(commaTextJoin(c.fields)), c.fields) << c.line;
    }
}

// The flag picks the comma rules (true) or blank-only rules (false). Blanks separate fields in
// both: "a  b,c" gives three fields. A blank or empty line gives none. "a," keeps a trailing empty
// field, but "a, " does not. Without commas, "0,x" stays one field. An unterminated quote runs to
// the end of the line. Text right after a closing quote starts a new field, as "ab" then cd.
TEST(CommaText, SplitFollowsTheReadingRules)
{
    struct Case { const char* line; bool commas; QStringList fields; };
    const Case cases[] = {
        {"", true, {}},
        {"   ", true, {}},
        {"a,,b", true, {"a", "", "b"}},
        {"a,", true, {"a", ""}},
        {"a, ", true, {"a"}},
        {"\t1\t,2\r", true, {"1", "2"}},
        {",", true, {"", ""}},
        {"a , b", true, {"a", "b"}},
        {"a  b,c", true, {"a", "b", "c"}},
        {"  1.0E+00 -2.0E+00", true, {"1.0E+00", "-2.0E+00"}},
        {"\"x, y\",2", true, {"x, y", "2"}},
        {"\"a\"\"b\"", true, {"a\"b"}},
        {"\"unterminated", true, {"unterminated"}},
        {"\"ab\"cd", true, {"ab", "cd"}},
        {"$MORV 03010000", false, {"$MORV", "03010000"}},
        {"$PARMX 0,x extra", false, {"$PARMX", "0,x", "extra"}},
        {"\t$KEY\t\"quoted value\"", false, {"$KEY", "quoted value"}},
    };
    for (const Case& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        EXPECT_EQ(splitFields(line, c.commas), c.fields) << c.line;
        // The copy-free split agrees on every comma line without quotes and refuses the others.
        if (!c.commas)
            continue;
        FieldViews views;
        const bool quoted = line.contains(u'"');
        // The copy-free split returns false exactly when the line holds a quote. Its views point
        // into `line`, which must outlive them.
        ASSERT_EQ(commaSplitViews(line, views), !quoted) << c.line;
        if (quoted) {
            EXPECT_TRUE(views.isEmpty()) << c.line;
            continue;
        }
        QStringList copied;
        for (QStringView v : views)
            copied << v.toString();
        EXPECT_EQ(copied, c.fields) << c.line;
        // And so does the split of the line's bytes.
        AsciiFieldViews bytes;
        // The byte split sees the same characters, since every case here is ASCII. Its fields are
        // widened with Latin-1 only to compare them.
        ASSERT_TRUE(commaSplitAscii(c.line, bytes)) << c.line;
        QStringList fromBytes;
        for (std::string_view v : bytes)
            fromBytes << QString::fromLatin1(v.data(), qsizetype(v.size()));
        EXPECT_EQ(fromBytes, c.fields) << c.line;
    }
    // Starting with a stale entry shows that a refused split empties the output rather than
    // leaving earlier fields in it.
    AsciiFieldViews bytes{"stale"};
    EXPECT_FALSE(commaSplitAscii("\"x, y\",2", bytes));
    EXPECT_TRUE(bytes.isEmpty());
}

TEST(NumberText, RealsInTheirFixedFields)
{
    // `wide` is the 22-character text of formatReal22, and `fixed` is that of fixedReal22. The
    // sign of a NaN is dropped, while infinities keep theirs. Both kinds are right-aligned in the
    // field.
    struct Case { double v; const char* wide; const char* fixed; };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {1.0, "  1.00000000000000E+00", "  1.00000000000000E+00"},
        {-2.5, " -2.50000000000000E+00", " -2.50000000000000E+00"},
        {0.0, "  0.00000000000000E+00", "  0.00000000000000E+00"},
        {1.0E100, " 1.00000000000000E+100", " 1.00000000000000E+100"},
        // A negative value with a three-digit exponent fills the field and gets a blank.
        {-1.0E-100, "-1.00000000000000E-100", " -1.00000000000000E-100"},
        {1.0 / 3.0, "  3.33333333333333E-01", "  3.33333333333333E-01"},
        {inf, "                   INF", "                   INF"},
        {-inf, "                  -INF", "                  -INF"},
        {std::nan(""), "                   NAN", "                   NAN"},
        {-std::nan(""), "                   NAN", "                   NAN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatReal22(c.v), QString::fromLatin1(c.wide));
        EXPECT_EQ(fixedReal22(c.v), QString::fromLatin1(c.fixed));
    }
}

// Fifteen digits round the largest doubles up to 1.79769313486232E+308, above the largest
// double, which no reader takes back: a document with such a value saved and did not open
// again. The text is rounded toward zero there, and only there.
TEST(NumberText, TopOfTheRangeReadsBack)
{
    const double top = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct Case { double v; const char* wide; const char* general; };
    // 9.999999999999999e307 rounds up to 1.00000000000000E+308. That text is still below the
    // largest double, so the ordinary rounding stands. The general form drops the exponent's plus
    // sign and any trailing zeros.
    const Case cases[] = {
        {top, " 1.79769313486231E+308", "1.79769313486231E308"},
        {-top, "-1.79769313486231E+308", "-1.79769313486231E308"},
        {1.797693134862315e308, " 1.79769313486231E+308", "1.79769313486231E308"},
        {-1.797693134862315e308, "-1.79769313486231E+308", "-1.79769313486231E308"},
        {1.79769313486231e308, " 1.79769313486231E+308", "1.79769313486231E308"},
        {1.7976931348623e308, " 1.79769313486230E+308", "1.7976931348623E308"},
        {9.999999999999999e307, " 1.00000000000000E+308", "1E308"},
        {tiny, " 4.94065645841247E-324", "4.94065645841247E-324"},
        {-tiny, "-4.94065645841247E-324", "-4.94065645841247E-324"},
        {std::numeric_limits<double>::min(), " 2.22507385850720E-308", "2.2250738585072E-308"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wide);
        EXPECT_EQ(formatReal22(c.v), QString::fromLatin1(c.wide));
        EXPECT_EQ(formatGeneral15(c.v), QString::fromLatin1(c.general));
        double back = 0;
        ASSERT_TRUE(parseReal(formatReal22(c.v), back));
        ASSERT_TRUE(parseReal(formatGeneral15(c.v), back));
        // Within one unit of the fifteenth digit, and on the same side of zero.
        EXPECT_LE(std::fabs(back - c.v), 1e-14 * std::fabs(c.v));
        EXPECT_EQ(std::signbit(back), std::signbit(c.v));
    }

    // The one formatter of every writer, at other precisions: only a text above the largest
    // double changes.
    struct Precision { int precision; const char* text; };
    // The precision counts digits after the point. At 4, 1.79769... would round to 1.7977E+308,
    // above the largest double, so it becomes 1.7976E+308. At 0 and 16, the rounded text is
    // already below the largest double and is kept.
    const Precision precisions[] = {
        {0, "1E+308"}, {4, "1.7976E+308"}, {15, "1.797693134862315E+308"},
        {16, "1.7976931348623157E+308"}, {20, "1.79769313486231570814E+308"},
    };
    for (const Precision& p : precisions) {
        char text[64];
        // The returned length is used to build the string, so the test does not rely on a
        // terminator in `text`.
        const int length = writeScientificText(text, top, p.precision);
        EXPECT_EQ(std::string(text, std::size_t(length)), p.text);
        const int negative = writeScientificText(text, -top, p.precision);
        EXPECT_EQ(std::string(text, std::size_t(negative)), std::string("-") + p.text);
    }
}

// Values are right-aligned in `width`. When the digits and sign fill the width, one leading blank
// is added, making the text one longer: 100000 in 6 gives " 100000", which is seven characters. A
// value of -9 in 3 fits and gets ordinary padding.
TEST(NumberText, IntegersInTheirFixedFields)
{
    struct Case { int v; int width; const char* text; };
    const Case cases[] = {
        {5, 6, "     5"}, {-1, 6, "    -1"}, {99999, 6, " 99999"},
        // Values that fill the field are kept apart from the one before.
        {100000, 6, " 100000"}, {-10000, 6, " -10000"},
        {99, 3, " 99"}, {100, 3, " 100"}, {-10, 3, " -10"}, {-9, 3, " -9"},
        {-2147483647, 12, " -2147483647"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixedInt(c.v, c.width), QString::fromLatin1(c.text)) << c.v;
}

// The general form uses at most 15 significant digits. 0.00001 stays plain while 0.0000099 and
// 1E-6 switch to an exponent. 1234567890123456 has 16 digits and so becomes 1.23456789012346E15.
TEST(NumberText, GeneralFormOfLabelledConstants)
{
    struct Case { double v; const char* text; };
    const Case cases[] = {
        {0.5, "0.5"}, {100, "100"}, {1E-6, "1E-6"}, {1.5E20, "1.5E20"}, {0, "0"},
        {-3, "-3"}, {0.00001, "0.00001"}, {0.0000099, "9.9E-6"},
        {123456789012345.0, "123456789012345"}, {1234567890123456.0, "1.23456789012346E15"},
        {1.0 / 3.0, "0.333333333333333"}, {-2.5E-300, "-2.5E-300"},
        {std::numeric_limits<double>::infinity(), "INF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatGeneral15(c.v), QString::fromLatin1(c.text)) << c.text;
}

// Both readers take surrounding blanks, a leading plus, and a point with no digits on one side, as
// in ".5" and "5.".
TEST(NumberText, ParseAcceptsEveryFiniteRealTheWriterWrites)
{
    struct Case { const char* text; double v; };
    const Case cases[] = {
        {"  1.00000000000000E+00", 1.0}, {"-1.00000000000000E-100", -1.0E-100},
        {"0.5", 0.5}, {"1E-6", 1E-6}, {"1.5E20", 1.5E20}, {"5", 5}, {".5", 0.5},
        {"5.", 5.0}, {"+2e3", 2000}, {"4.94065645841247E-324", 4.94065645841247E-324},
        {" 1.0\t", 1.0},
    };
    for (const Case& c : cases) {
        double v = 0, fromBytes = 0;
        ASSERT_TRUE(parseReal(QString::fromLatin1(c.text), v)) << c.text;
        EXPECT_EQ(v, c.v) << c.text;
        // The reader of a line's bytes takes the same numbers to the same values.
        ASSERT_TRUE(parseAsciiReal(c.text, fromBytes)) << c.text;
        // Comparing bytes rather than values also distinguishes -0 from 0.
        EXPECT_EQ(std::memcmp(&fromBytes, &v, sizeof v), 0) << c.text;
    }
    // The writer's "INF" and "NAN" are no values a document field may hold.
    double v = 0;
    // Refused are a comma decimal, a D exponent, hex, an overflowing exponent, the words INF and
    // NAN, and bytes above 127, such as a trailing \xA0.
    for (const char* bad : {"", "abc", "1.0.0", "1,5", "1E", "E5", "1D5", "-", "1e999", "0x10",
                            "INF", "-INF", "NAN", "nan", "Infinity", "1.0\xA0", "\xB2"}) {
        EXPECT_FALSE(parseReal(QString::fromLatin1(bad), v)) << bad;
        EXPECT_FALSE(parseAsciiReal(bad, v)) << bad;
    }
    // Below the normal range and past 64 characters, both readers agree to the bit.
    for (const char* edge : {"2.2250738585072014E-308", "1E-320", "-0",
                             "0.00000000000000000000000000000000000000000000000000000000000000000000001"}) {
        // The two outputs start different, so a reader that accepted without writing its value
        // would fail the bit comparison.
        double a = 1, b = 2;
        ASSERT_TRUE(parseReal(QString::fromLatin1(edge), a)) << edge;
        ASSERT_TRUE(parseAsciiReal(edge, b)) << edge;
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << edge;
    }
}

TEST(NumberText, ParseIntegers)
{
    int v = 0;
    // Leading zeros are decimal digits, not an octal prefix: "03010000" reads as 3010000.
    ASSERT_TRUE(parseInt("03010000", v));
    EXPECT_EQ(v, 3010000);
    ASSERT_TRUE(parseInt(" -5 ", v));
    EXPECT_EQ(v, -5);
    struct Case { const char* text; int v; };
    const Case cases[] = {
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"+7", 7}, {"-0", 0},
        {"000000000000000000000000000042", 42},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(parseInt(QString::fromLatin1(c.text), v)) << c.text;
        EXPECT_EQ(v, c.v) << c.text;
        int fromBytes = 11;
        ASSERT_TRUE(parseAsciiInt(c.text, fromBytes)) << c.text;
        EXPECT_EQ(fromBytes, c.v) << c.text;
    }
    // Setting 11 before the refusals lets the check after the loop show that a refused parse
    // leaves the output untouched.
    v = 11;
    for (const char* bad : {"", "1.0", "x", "2147483648", "-2147483649", "99999999999999999999",
                            "1 2", "-", "+-5", "5-", "1e3", "\xB9"}) {
        EXPECT_FALSE(parseInt(QString::fromLatin1(bad), v)) << bad;
        EXPECT_FALSE(parseAsciiInt(bad, v)) << bad;
    }
    EXPECT_EQ(v, 11);
    // The byte reader also trims a tab and a carriage return, as found at the end of a line read
    // from a file.
    ASSERT_TRUE(parseAsciiInt("\t 12\r", v));
    EXPECT_EQ(v, 12);
}

// A decimal comma locale must not change what is written or read.
TEST(NumberText, IndependentOfTheUserLocale)
{
    // setlocale returns null when the German locale is not installed. The C numeric locale then
    // stays as it was, and only the Qt default changes.
    const char* chosen = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(formatReal22(2.5), QString("  2.50000000000000E+00"));
    EXPECT_EQ(formatGeneral15(2.5), QString("2.5"));
    double v = 0;
    EXPECT_TRUE(parseReal("2.5", v));
    EXPECT_EQ(v, 2.5);
    QLocale::setDefault(QLocale::c());
    // The C locale is reset only when the earlier call succeeded. Qt's default is reset on the
    // line above in both cases.
    if (chosen)
        std::setlocale(LC_NUMERIC, "C");
}
