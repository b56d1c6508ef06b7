#include "document/RNumberText.h"
#include "document/RCommaText.h"
#include "document/RDecimalFastPath.h"
#include "document/RScientificText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace {

// Scientific form with 14 digits after the point, upper case, or INF/-INF/NAN.
QString scientific14(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    char buf[40];
    return QString::fromLatin1(buf, writeScientific14(buf, value));
}

}

QString formatReal22(double value)
{
    return scientific14(value).rightJustified(22, u' ');
}

QString formatIntWidth(int value, int width)
{
    return QString::number(value).rightJustified(width, u' ');
}

int writeScientific14(char* text, double value)
{
    // std::to_chars ignores the locale and rounds exactly like printf's %.14E.
    return writeScientificText(text, value, 14);
}

int placeInField(char* buffer, const char* text, int length, int width)
{
    const int pad = length >= width ? 1 : width - length;
    std::memset(buffer, ' ', std::size_t(pad));
    std::memcpy(buffer + pad, text, std::size_t(length));
    return pad + length;
}

int writeFixedReal22(char* buffer, double value)
{
    char text[40];
    int length;
    if (std::isnan(value)) {
        std::memcpy(text, "NAN", 3);
        length = 3;
    } else if (std::isinf(value)) {
        length = value < 0 ? 4 : 3;
        std::memcpy(text, value < 0 ? "-INF" : "INF", std::size_t(length));
    } else {
        length = writeScientific14(text, value);
    }
    return placeInField(buffer, text, length, 22);
}

int writeFixedInt(char* buffer, int value, int width)
{
    char text[16];
    const auto r = std::to_chars(text, text + sizeof text, value);
    return placeInField(buffer, text, int(r.ptr - text), width);
}

QString fixedReal22(double value)
{
    char buffer[48];
    return QString::fromLatin1(buffer, writeFixedReal22(buffer, value));
}

QString fixedInt(int value, int width)
{
    char buffer[48];
    return QString::fromLatin1(buffer, writeFixedInt(buffer, value, width));
}

QString formatGeneral15(double value)
{
    if (std::isnan(value) || std::isinf(value))
        return scientific14(value);
    if (value == 0.0)
        return QStringLiteral("0");
    // Round to 15 significant digits once, then lay the digits out.
    const QString sci = scientific14(value);   // [-]d.ddddddddddddddE[+-]xx
    const bool negative = sci.startsWith(u'-');
    const QString body = negative ? sci.mid(1) : sci;
    const qsizetype ePos = body.indexOf(u'E');
    QString digits = body.left(1) + body.mid(2, ePos - 2);
    const int exponent = body.mid(ePos + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);

    QString text;
    if (exponent >= -5 && exponent <= 14) {
        if (exponent >= 0) {
            QString whole = digits.left(exponent + 1);
            const QString fraction = digits.mid(exponent + 1);
            while (whole.size() < exponent + 1)
                whole += u'0';
            text = fraction.isEmpty() ? whole : whole + u'.' + fraction;
        } else {
            text = QStringLiteral("0.") + QString(-exponent - 1, u'0') + digits;
        }
    } else {
        text = digits.left(1);
        if (digits.size() > 1)
            text += u'.' + digits.mid(1);
        text += u'E' + QString::number(exponent);
    }
    return negative ? u'-' + text : text;
}

namespace {

// The readers below take UTF-16 units (QStringView) or bytes (an ASCII line of a file), and
// accept the same numbers from either.
template <class Unit>
unsigned codeOf(Unit u)
{
    return static_cast<std::make_unsigned_t<Unit>>(u);
}

// [begin, end) without its leading and trailing blanks and control characters.
template <class Unit>
void trimUnits(const Unit*& begin, const Unit*& end)
{
    while (begin < end && codeOf(*begin) <= 0x20)
        ++begin;
    while (end > begin && codeOf(end[-1]) <= 0x20)
        --end;
}

bool isDigit(unsigned c) { return c >= '0' && c <= '9'; }

double toDoubleLocaleFree(const char16_t* text, qsizetype size, bool& ok)
{
    return QStringView(text, size).toDouble(&ok);
}
double toDoubleLocaleFree(const char* text, qsizetype size, bool& ok)
{
    return QString::fromLatin1(text, size).toDouble(&ok);
}

template <class Unit>
bool parseRealUnits(const Unit* begin, const Unit* end, double& value)
{
    trimUnits(begin, end);
    bool negative = false;
    if (begin < end && (codeOf(*begin) == '+' || codeOf(*begin) == '-'))
        negative = codeOf(*begin++) == '-';
    const Unit* rest = begin;
    const qsizetype size = end - begin;
    // digits [. digits] | . digits, then an optional exponent. "INF" and "NAN", which the
    // writer gives a value that is no number, are refused like any other word: no field of a
    // document may hold one.
    qsizetype q = 0;
    int mantissaDigits = 0;
    while (q < size && isDigit(codeOf(rest[q]))) { ++q; ++mantissaDigits; }
    if (q < size && codeOf(rest[q]) == '.') {
        ++q;
        while (q < size && isDigit(codeOf(rest[q]))) { ++q; ++mantissaDigits; }
    }
    if (mantissaDigits == 0)
        return false;
    if (q < size && (codeOf(rest[q]) == 'E' || codeOf(rest[q]) == 'e')) {
        ++q;
        if (q < size && (codeOf(rest[q]) == '+' || codeOf(rest[q]) == '-'))
            ++q;
        int exponentDigits = 0;
        while (q < size && isDigit(codeOf(rest[q]))) { ++q; ++exponentDigits; }
        if (exponentDigits == 0)
            return false;
    }
    if (q != size)
        return false;
    // Every character is now ASCII: bytes are read where they are; UTF-16 units are copied to
    // bytes, on the stack for a number as the files write it, on the heap for a longer one
    // (many leading zeros, say).
    char small[64];
    std::string large;
    const char* digits = nullptr;
    if constexpr (std::is_same_v<Unit, char>) {
        digits = rest;
    } else {
        char* copy = small;
        if (size > qsizetype(sizeof small)) {
            large.resize(std::size_t(size));
            copy = large.data();
        }
        for (qsizetype i = 0; i < size; ++i)
            copy[i] = char(codeOf(rest[i]));
        digits = copy;
    }
    // strtod in the C locale would depend on LC_NUMERIC; from_chars does not. Results below
    // the normal range (which from_chars may report as out of range) are still correct
    // values, so only a true overflow is refused.
    double v = 0.0;
    // A plain decimal in the exact range (every coordinate of a mesh, as the files write it)
    // takes the fast way, which reads what from_chars reads.
    if (decimal_fast::parseDecimal(digits, digits + size, v)) {
        value = negative ? -v : v;
        return true;
    }
    const auto r = std::from_chars(digits, digits + size, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        bool ok = false;
        v = toDoubleLocaleFree(rest, size, ok);
        if (std::isinf(v))
            return false;
    } else if (r.ec != std::errc() || r.ptr != digits + size) {
        return false;
    }
    value = negative ? -v : v;
    return true;
}

template <class Unit>
bool parseIntUnits(const Unit* begin, const Unit* end, int& value)
{
    trimUnits(begin, end);
    const bool negative = begin < end && codeOf(*begin) == '-';
    if (begin < end && (codeOf(*begin) == '+' || codeOf(*begin) == '-'))
        ++begin;
    if (begin == end)
        return false;
    // Accumulated as a negative number, which reaches the int minimum; leading zeros of any
    // count are fine.
    long long v = 0;
    for (; begin < end; ++begin) {
        const unsigned c = codeOf(*begin);
        if (!isDigit(c))
            return false;
        v = v * 10 - (c - '0');
        if (v < std::numeric_limits<int>::min())
            return false; // beyond the int range whatever the sign
    }
    if (!negative) {
        if (-v > std::numeric_limits<int>::max())
            return false;
        v = -v;
    }
    value = static_cast<int>(v);
    return true;
}

} // namespace

bool parseReal(QStringView text, double& value)
{
    return parseRealUnits(text.utf16(), text.utf16() + text.size(), value);
}

bool parseInt(QStringView text, int& value)
{
    return parseIntUnits(text.utf16(), text.utf16() + text.size(), value);
}

bool parseAsciiReal(std::string_view text, double& value)
{
    return parseRealUnits(text.data(), text.data() + text.size(), value);
}

bool parseAsciiInt(std::string_view text, int& value)
{
    return parseIntUnits(text.data(), text.data() + text.size(), value);
}

RTypedReal readTypedReal(const QString& text, double& value)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (ok && std::isfinite(v)) {
        value = v;
        return RTypedReal::Finite;
    }
    // The conversion gives "inf" and "nan" as such and a number beyond the doubles as an
    // infinity without success; any other failure gives 0.
    return std::isfinite(v) ? RTypedReal::NoNumber : RTypedReal::NotFinite;
}

QString notFiniteMessage(const QString& field)
{
    return QStringLiteral("The value of %1 is not a finite number.").arg(field);
}
