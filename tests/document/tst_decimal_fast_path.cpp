// The fast ways of writing and reading numbers: whatever they take, they must give exactly what
// the general conversions give (to_chars, from_chars), or every run's files would change.
#include "document/RDecimalFastPath.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

// to_chars's "%.<precision>E" with an upper-case E, the general way's text.
std::string generalScientific(double v, int precision)
{
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, precision).ptr;
    std::string s(text, end);
    for (char& c : s)
        if (c == 'e')
            c = 'E';
    return s;
}

// The fast text, or "" when the fast way declines.
std::string fastScientific(double v, int precision)
{
    char text[64];
    const int length = decimal_fast::writeScientific(text, v, precision);
    return std::string(text, std::size_t(length));
}

// Counts the values the fast way took; every one it took must match.
struct Tally {
    long taken = 0;
    long failed = 0;
};

void checkWrite(double v, int precision, Tally& tally)
{
    const std::string fast = fastScientific(v, precision);
    if (fast.empty())
        return;
    ++tally.taken;
    const std::string general = generalScientific(v, precision);
    if (fast != general && ++tally.failed <= 10)
        ADD_FAILURE() << std::hexfloat << v << " precision " << precision << ": " << fast
                      << " instead of " << general;
}

void checkRead(const std::string& text, Tally& tally)
{
    double fast = 0;
    if (!decimal_fast::parseDecimal(text.data(), text.data() + text.size(), fast))
        return;
    ++tally.taken;
    double general = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), general);
    if ((r.ec != std::errc() || r.ptr != text.data() + text.size()
         || std::bit_cast<std::uint64_t>(fast) != std::bit_cast<std::uint64_t>(general))
        && ++tally.failed <= 10)
        ADD_FAILURE() << text << ": " << fast << " instead of " << general;
}

} // namespace

TEST(DecimalFastPath, WritesWhatToCharsWritesOrDeclines)
{
    // Values the run's files hold: zeros of both signs, grid coordinates (i / n), values near
    // powers of ten and at rounding carries; then random doubles of every kind.
    struct Case { double v; int precision; const char* text; };
    const Case fixed[] = {
        {0.0, 14, "0.00000000000000E+00"},
        {-0.0, 14, "-0.00000000000000E+00"},
        {1.0, 14, "1.00000000000000E+00"},
        {1.0 / 92, 14, "1.08695652173913E-02"},
        {-0.7071067811865476, 14, "-7.07106781186548E-01"},
        {9.999999999999999, 14, "1.00000000000000E+01"}, // rounds up to the next power
        {2.5e-13, 14, "2.50000000000000E-13"},
        {12345.678, 4, "1.2346E+04"},
        {2.5e-23, 4, "2.5000E-23"},
    };
    for (const Case& c : fixed)
        EXPECT_EQ(fastScientific(c.v, c.precision), c.text) << c.v;
    // Ties, beyond the range, and what is not a normal finite number: the general way's.
    const std::pair<double, int> declined[] = {
        {1.03125, 4},        // 1.0312|5 exactly
        {0.5, 0},            // precision 0 is not taken
        {1e-14, 14},         // below 10^(precision - 27)
        {1e15, 14},          // at 10^(precision + 1)
        {1.7976931348623157e308, 14},
        {5e-324, 14},
        {INFINITY, 14},
        {NAN, 14},
    };
    for (const auto& [v, precision] : declined)
        EXPECT_EQ(fastScientific(v, precision), "") << v;

    Tally tally;
    std::mt19937_64 random(20261213);
    for (const int precision : {1, 4, 5, 14, 15, 16}) {
        for (int i = 1; i <= 2000; ++i)
            checkWrite(double(i) / 2000, precision, tally);
        for (int i = 0; i < 100000; ++i) {
            double v = 0;
            switch (i % 4) {
            case 0: v = std::bit_cast<double>(random()); break;
            case 1: v = std::ldexp(double(random() >> 11), int(random() % 100) - 110); break;
            case 2: v = std::nextafter(std::pow(10.0, int(random() % 44) - 26), (i & 8) ? 1e300 : 0.0); break;
            default: v = double(std::int64_t(random() % 2000001) - 1000000) / double(1 + random() % 1000);
            }
            if (std::isfinite(v))
                checkWrite((i & 16) ? -v : v, precision, tally);
        }
    }
    EXPECT_EQ(tally.failed, 0);
    EXPECT_GT(tally.taken, 300000); // the common range is the fast way's
}

TEST(DecimalFastPath, ReadsWhatFromCharsReadsOrDeclines)
{
    // Taken: what the writers write, plain integers and decimals, zeros with any exponent.
    const char* taken[] = {"1.08695652173913E-02", "-7.07106781186548E-01", "0.00000000000000E+00",
                           "-0", "12", "0.5", "1e22", "9007199254740992", "0E+99", "1.5e-21"};
    for (const char* text : taken) {
        double v = 0;
        EXPECT_TRUE(decimal_fast::parseDecimal(text, text + std::strlen(text), v)) << text;
    }
    // Declined: beyond the exact range, more than 19 significant digits, and every form that is
    // not the plainest (the general reader decides on these).
    const char* declined[] = {"1e23", "1e-23", "9007199254740993", "12345678901234567890",
                              "1.", ".5", "+1", "1e", "1e+", "1E+00001", "", "-", "1,5", "1.5D+03",
                              "inf", "nan", " 1", "1 "};
    for (const char* text : declined) {
        double v = 0;
        EXPECT_FALSE(decimal_fast::parseDecimal(text, text + std::strlen(text), v)) << text;
    }

    Tally tally;
    std::mt19937_64 random(1213);
    char text[80];
    for (int i = 0; i < 300000; ++i) {
        double v = std::bit_cast<double>(random());
        if (i % 3 == 0)
            v = std::ldexp(double(random() >> 11), -53) * std::pow(10.0, int(random() % 50) - 25);
        else if (i % 3 == 1)
            v = double(std::int64_t(random() % 200000001) - 100000000) / double(1 + random() % 100000);
        if (!std::isfinite(v))
            continue;
        const int precision = int(random() % 18);
        std::snprintf(text, sizeof text, (i & 1) ? "%.*E" : "%.*e", precision, v);
        checkRead(text, tally);
        std::snprintf(text, sizeof text, "%.*f", precision % 10, v);
        if (std::strlen(text) < 40)
            checkRead(text, tally);
    }
    EXPECT_EQ(tally.failed, 0);
    EXPECT_GT(tally.taken, 200000);
}

TEST(DecimalFastPath, ReadsIntegersOfUpToNineDigits)
{
    struct Case { const char* text; bool taken; int value; };
    const Case cases[] = {
        {"0", true, 0},        {"-0", true, 0},         {"123456789", true, 123456789},
        {"-5", true, -5},      {"007", true, 7},        {"1234567890", false, 0},
        {"+5", false, 0},      {"", false, 0},          {"-", false, 0},
        {"1.0", false, 0},     {"12a", false, 0},       {" 1", false, 0},
    };
    for (const Case& c : cases) {
        int v = -1;
        EXPECT_EQ(decimal_fast::parseInt(c.text, c.text + std::strlen(c.text), v), c.taken) << c.text;
        if (c.taken) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}
