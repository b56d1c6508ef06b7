#include "document/RResultNumbers.h"

#include <charconv>
#include <cmath>

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t'; }

// from_chars takes a minus sign but no plus sign; one plus sign before the digits is allowed.
bool withoutPlus(std::string_view& text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-'))
            return false;
    }
    return !text.empty();
}

// A value as the result writer writes it ("%22.14E" without its leading blanks) with a
// two-digit exponent: "-1.23456789012345E-07". Such a text is always a finite double within
// the range, so it needs no conversion to be known readable.
bool isWrittenShortValue(std::string_view text)
{
    const char* p = text.data();
    std::size_t size = text.size();
    if (size == 21 && *p == '-') {
        ++p;
        --size;
    }
    if (size != 20 || p[1] != '.' || p[16] != 'E' || (p[17] != '+' && p[17] != '-'))
        return false;
    unsigned bad = static_cast<unsigned char>(p[0] - '0') > 9;
    for (int i = 2; i < 16; ++i)
        bad |= static_cast<unsigned char>(p[i] - '0') > 9;
    bad |= static_cast<unsigned char>(p[18] - '0') > 9;
    bad |= static_cast<unsigned char>(p[19] - '0') > 9;
    return bad == 0;
}

// Hands each item of the line to take(item) in turn; false as soon as take refuses one, or
// when a comma ends the line (an empty last item).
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
    if (!withoutPlus(text))
        return false;
    double v = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // "inf" and "nan" read, but no run writes them; a number beyond the range does not.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool readResultInteger(std::string_view text, int& value)
{
    if (!withoutPlus(text))
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool readResultValues(std::string_view line, int count, double* values)
{
    int found = 0;
    const bool read = forEachItem(line, [&](std::string_view item) {
        if (found == count)
            return false;
        double value = 0;
        // Only checked: the writer's own form needs no conversion.
        const bool ok = values ? readResultNumber(item, values[found])
                               : isWrittenShortValue(item) || readResultNumber(item, value);
        found += ok ? 1 : 0;
        return ok;
    });
    return read && found == count;
}

bool readResultValueList(std::string_view line, std::vector<double>& values)
{
    values.clear();
    return forEachItem(line, [&](std::string_view item) {
        double value = 0;
        if (!readResultNumber(item, value))
            return false;
        values.push_back(value);
        return true;
    });
}

bool readResultPoint(std::string_view line, double& x, double& y, int& region)
{
    int found = 0;
    const bool read = forEachItem(line, [&](std::string_view item) {
        switch (found++) {
        case 0:
            return readResultNumber(item, x);
        case 1:
            return readResultNumber(item, y);
        case 2:
            return readResultInteger(item, region);
        default:
            return false;
        }
    });
    return read && found == 3;
}
