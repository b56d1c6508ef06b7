#include "compiler/SolverDataFields.h"
#include "document/RNumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace SolverDataFields {

QByteArray real(double value)
{
    char buf[40];
    QByteArray text;
    if (std::isfinite(value)) {
        text = QByteArray(buf, writeScientific14(buf, value));
    } else if (std::isnan(value)) {
        text = std::signbit(value) ? "-NAN" : "NAN";
    } else {
        text = value < 0 ? "-INF" : "INF";
    }
    return text.rightJustified(22, ' ');
}

QByteArray integer(long long value, int width)
{
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return QByteArray(buf, int(res.ptr - buf)).rightJustified(width, ' ');
}

QByteArray separated(const QByteArray& text, int width)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed.size() >= width)
        return ' ' + trimmed;
    return trimmed.rightJustified(width, ' ');
}

int formatSeparatedReal(char* buffer, double value)
{
    // The text is written after 24 blanks and the field copied whole from the blanks before
    // it: copies of a fixed size, which the compiler writes inline, for the grid's millions.
    char field[80];
    std::memset(field, ' ', sizeof field);
    char* const text = field + 24;
    int length = 0;
    if (std::isfinite(value)) {
        length = writeScientific14(text, value);
    } else {
        const char* word = std::isnan(value) ? (std::signbit(value) ? "-NAN" : "NAN")
                                             : (value < 0 ? "-INF" : "INF");
        length = int(std::strlen(word));
        std::memcpy(text, word, std::size_t(length));
    }
    const int size = length >= 22 ? length + 1 : 22;
    std::memcpy(buffer, text + length - size, 48);
    return size;
}

int formatSeparatedInteger(char* buffer, long long value, int width)
{
    if (width > 20) {
        char digits[24];
        const int length = int(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
        return placeInField(buffer, digits, length, width);
    }
    // placeInField's layout: the digits are written after 24 blanks and the field copied whole
    // from `size` before their end, copies of a fixed size, which the compiler writes inline.
    // Only the first `size` of the 24 characters count.
    char field[48];
    std::memset(field, ' ', sizeof field);
    char* const digits = field + 24;
    const int length = int(std::to_chars(digits, field + sizeof field, value).ptr - digits);
    const int size = length >= width ? length + 1 : width;
    std::memcpy(buffer, digits + length - size, 24);
    return size;
}

void ValueRun::add(const char* field, int length)
{
    m_text.add(field, length);
    if (++m_onLine == m_perLine) {
        m_text.add(kEol, 2);
        m_onLine = 0;
    }
}

void ValueRun::add(const QByteArray& field)
{
    add(field.constData(), int(field.size()));
}

void ValueRun::finish()
{
    if (m_onLine > 0)
        m_text.add(kEol, 2);
    m_onLine = 0;
    m_text.flush();
}

} // namespace SolverDataFields
