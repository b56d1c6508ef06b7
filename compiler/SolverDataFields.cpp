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
    char text[40];
    int length = 0;
    if (std::isfinite(value)) {
        length = writeScientific14(text, value);
    } else {
        const char* word = std::isnan(value) ? (std::signbit(value) ? "-NAN" : "NAN")
                                             : (value < 0 ? "-INF" : "INF");
        length = int(std::strlen(word));
        std::memcpy(text, word, std::size_t(length));
    }
    return placeInField(buffer, text, length, 22);
}

int formatSeparatedInteger(char* buffer, long long value, int width)
{
    char digits[24] = {};
    const int length = int(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
    const int size = length >= width ? length + 1 : width;
    if (size > 24)
        return placeInField(buffer, digits, length, width);
    // placeInField's layout from pieces of a fixed size, which the compiler writes inline: the
    // grid has millions of these, and the copies of a length known only at run time were
    // library calls each. Only the first `size` of the 24 characters written count.
    char field[48];
    std::memset(field, ' ', 24);
    std::memcpy(field + 24, digits, 24);
    std::memcpy(buffer, field + 24 - (size - length), 24);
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
