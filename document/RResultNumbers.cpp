#include "document/RResultNumbers.h"

#include "document/RDecimalFastPath.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t'; }

bool isDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// The form of a real as the result writer writes it ("%22.14E" without its leading blanks):
// "-1.23456789012345E-07", "2.50000000000000E+100". The exponent has a third digit only from
// 100 on, so a third digit after a 0 is one put in.
bool isWrittenReal(std::string_view text)
{
    if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    const std::size_t size = text.size();
    if (size != 20 && size != 21)
        return false;
    const char* p = text.data();
    if (p[1] != '.' || p[16] != 'E' || (p[17] != '+' && p[17] != '-'))
        return false;
    // The fourteen digits after the point, as two overlapping runs of eight.
    std::uint64_t first = 0, second = 0;
    std::memcpy(&first, p + 2, 8);
    std::memcpy(&second, p + 8, 8);
    bool digits = isDigit(p[0]) && decimal_fast::eightDigits(first)
                  && decimal_fast::eightDigits(second) && isDigit(p[18]) && isDigit(p[19]);
    if (size == 21)
        digits = digits && isDigit(p[20]) && p[18] != '0';
    return digits;
}

// Such a text with a two-digit exponent is always a finite double within the range.
bool hasTwoDigitExponent(std::string_view written) { return !isDigit(written[written.size() - 3]); }

// The line without the blanks at its end.
std::string_view withoutTrailingBlanks(std::string_view line)
{
    while (!line.empty() && isSeparator(line.back()))
        line.remove_suffix(1);
    return line;
}

// The field of 22 columns at p: blanks, then the real right-aligned, which is handed back. A
// real that fills the 22 columns has no blank before it in a time or point line and one in a
// value line, where it would otherwise touch the field before it. False when the real does
// not end at a blank, a comma or the end of the line, or does not fill the field so.
bool nextField(const char*& p, const char* end, std::string_view& real)
{
    const char* const start = p;
    while (p < end && *p == ' ')
        ++p;
    const std::size_t blanks = std::size_t(p - start);
    // Where the real ends follows from its form: a minus sign or none, twenty characters and a
    // third digit of the exponent or none; isWrittenReal checks the rest.
    const char* const first = p;
    const char* last = first + (first < end && *first == '-' ? 1 : 0);
    if (end - last < 20)
        return false;
    last += 20;
    if (last < end && isDigit(*last))
        ++last;
    if (last < end && !isSeparator(*last) && *last != ',')
        return false;
    real = std::string_view(first, std::size_t(last - first));
    p = last;
    return blanks + real.size() == 22 || (real.size() == 22 && blanks <= 1);
}

// Hands the real of each field of a line of reals to take(real) in turn: fields one after the
// other, or with one comma between two of them, and blanks at the end of the line. False as
// soon as a field is not whole or take refuses its real, and when a comma ends the line.
template <class Take>
bool forEachReal(std::string_view line, Take&& take)
{
    line = withoutTrailingBlanks(line);
    const char* p = line.data();
    const char* const end = p + line.size();
    while (p < end) {
        std::string_view real;
        if (!nextField(p, end, real) || !take(real))
            return false;
        if (p < end && *p == ',' && ++p == end)
            return false;
    }
    return true;
}

// Hands each item of a line of whole numbers to take(item) in turn: items separated by blanks,
// or by one comma with blanks around it. False as soon as take refuses one, or when a comma
// ends the line (an empty last item).
template <class Take>
bool forEachItem(std::string_view line, Take&& take)
{
    const char* p = line.data();
    const char* const end = p + line.size();
    while (p < end && isSeparator(*p))
        ++p;
    while (p < end) {
        const char* const start = p;
        while (p < end && !isSeparator(*p) && *p != ',')
            ++p;
        if (!take(std::string_view(start, std::size_t(p - start))))
            return false;
        while (p < end && isSeparator(*p))
            ++p;
        if (p < end && *p == ',') {
            if (++p == end)
                return false;
            while (p < end && isSeparator(*p))
                ++p;
        }
    }
    return true;
}

} // namespace

bool readResultNumber(std::string_view text, double& value)
{
    if (!isWrittenReal(text))
        return false;
    double v = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::scientific);
    // The form holds no "inf" or "nan"; an exponent beyond the range does not convert.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool readResultInteger(std::string_view text, int& value)
{
    // from_chars takes a minus sign but no plus sign; one plus sign before the digits is allowed.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-'))
            return false;
    }
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool readResultValues(std::string_view line, int count, double* values)
{
    int found = 0;
    const bool read = forEachReal(line, [&](std::string_view real) {
        if (found == count)
            return false;
        // Only checked: the writer's form with a two-digit exponent needs no conversion to be
        // known readable.
        double value = 0;
        const bool ok = values ? readResultNumber(real, values[found])
                               : isWrittenReal(real) && (hasTwoDigitExponent(real)
                                                         || readResultNumber(real, value));
        found += ok ? 1 : 0;
        return ok;
    });
    return read && found == count;
}

bool readResultValueList(std::string_view line, std::vector<double>& values)
{
    values.clear();
    return forEachReal(line, [&](std::string_view real) {
        double value = 0;
        if (!readResultNumber(real, value))
            return false;
        values.push_back(value);
        return true;
    });
}

bool readResultPoint(std::string_view line, double& x, double& y, int& region)
{
    line = withoutTrailingBlanks(line);
    const char* p = line.data();
    const char* const end = p + line.size();
    std::string_view real;
    if (!nextField(p, end, real) || !readResultNumber(real, x) || p == end || *p++ != ',')
        return false;
    if (!nextField(p, end, real) || !readResultNumber(real, y) || p == end || *p++ != ',')
        return false;
    return readResultInteger(std::string_view(p, std::size_t(end - p)), region);
}

bool readResultIntegers(std::string_view line, int count, int* values)
{
    int found = 0;
    const bool read = forEachItem(line, [&](std::string_view item) {
        return found < count && readResultInteger(item, values[found++]);
    });
    return read && found == count;
}

bool readResultIntegerList(std::string_view line, std::vector<int>& values)
{
    values.clear();
    return forEachItem(line, [&](std::string_view item) {
        int value = 0;
        if (!readResultInteger(item, value))
            return false;
        values.push_back(value);
        return true;
    });
}

bool isBlankResultLine(std::string_view line)
{
    for (char c : line)
        if (!isSeparator(c))
            return false;
    return true;
}

std::string_view withoutByteOrderMark(std::string_view firstLine)
{
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    if (firstLine.substr(0, mark.size()) == mark)
        firstLine.remove_prefix(mark.size());
    return firstLine;
}
