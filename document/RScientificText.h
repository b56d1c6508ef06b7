#pragma once
// The scientific text of a real, shared by every writer of numbers: the document, the solver
// data file, the chemistry block, the run's files and the text tables. Plain C++ and header
// only, so that the engine and the chemistry package, which have no Qt, write a number exactly
// as the document does.

#include "document/RDecimalFastPath.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace scientific_text {

// The leading digits of the largest double, 1.7976931348623157081...E+308.
inline constexpr char kLargestDigits[] = "1797693134862315708145274237317043567980";
inline constexpr int kMostPrecision = int(sizeof kLargestDigits) - 2;

} // namespace scientific_text

// Writes the finite `value` as printf's "%.<precision>E" would (one digit, the point and
// `precision` digits, an upper-case "E", the exponent's sign and at least two digits) into
// `text`, which has room for precision + 10 characters; returns the length. Rounding to
// nearest can give a text above the largest double (1.79769313486232E+308 with 14 digits),
// which no reader takes back as a number: such a value is written rounded toward zero instead
// (1.79769313486231E+308), so that every text written reads back as a finite number. Precision
// is at most kMostPrecision.
inline int writeScientificText(char* text, double value, int precision)
{
    // The run's files hold millions of numbers in the range the fast way takes; it writes
    // what to_chars writes, and never a magnitude near the largest double.
    if (const int length = decimal_fast::writeScientific(text, value, precision); length > 0)
        return length;
    const auto written =
        std::to_chars(text, text + precision + 10, value, std::chars_format::scientific, precision);
    const int length = int(written.ptr - text);
    char* exponent = static_cast<char*>(std::memchr(text, 'e', std::size_t(length)));
    if (exponent)
        *exponent = 'E';
    // Only a magnitude of 1E308 or more has the exponent of the largest double, and only such
    // a text can lie above it.
    if (!(std::fabs(value) >= 1e308) || precision > scientific_text::kMostPrecision)
        return length;
    char* digits = text + (value < 0 ? 1 : 0);
    const int count = precision + 1;
    // The mantissa's digits in order, skipping the point after the first.
    auto digitAt = [digits](int k) -> char& { return k == 0 ? digits[0] : digits[k + 1]; };
    int k = 0;
    while (k < count && digitAt(k) == scientific_text::kLargestDigits[k])
        ++k;
    if (k == count || digitAt(k) < scientific_text::kLargestDigits[k])
        return length;
    // Above the largest double: its own digits, cut after the last one written, lie below it.
    for (k = 0; k < count; ++k)
        digitAt(k) = scientific_text::kLargestDigits[k];
    return length;
}
