#pragma once
#include <QByteArray>

#include <cstring>
#include <memory>
#include <string>

// Field formatting of the solver data file. Every number is formatted without regard to the
// user's locale. The file is ANSI text with CR LF line ends; the engine reads it by splitting
// lines at commas and blanks, so fields that abut must never touch each other.

namespace SolverDataFields {

// The line end of the file.
inline constexpr const char* kEol = "\r\n";

// A real as "%22.14E" would write it ("INF", "NAN" for non-finite values).
QByteArray real(double value);

// An integer right-aligned in `width` columns ("%<width>d").
QByteArray integer(long long value, int width = 0);

// `text` right-aligned in `width` columns. A text that fills the whole field gets one blank
// before it, so that it never fuses with the field before it in a run of abutting fields.
QByteArray separated(const QByteArray& text, int width);

// The text of separated(real(value), 22) and of separated(integer(value, width), width), written
// into `buffer` (at least 48 chars) without temporaries; the length is returned. The grid's bulk
// of values goes through these.
int formatSeparatedReal(char* buffer, double value);
int formatSeparatedInteger(char* buffer, long long value, int width);

// The room formatSeparatedReal and formatSeparatedInteger fill in their buffer, whatever the
// length of the field: at least the longest field they write.
inline constexpr int kFieldRoom = 24;

// Text appended to a QByteArray in large pieces: the grid's millions of fields go into a plain
// buffer first, whose appends are inline. Everything added is in `out` after flush() or when
// the block goes.
class TextBlock {
public:
    explicit TextBlock(QByteArray& out) : m_out(out), m_piece(new char[kPieceBytes]) {}
    ~TextBlock() { flush(); }
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;
    void add(const char* text, int length)
    {
        if (m_used + std::size_t(length) > kPieceBytes) {
            flush();
            if (std::size_t(length) > kPieceBytes) {
                m_out.append(text, qsizetype(length));
                return;
            }
        }
        std::memcpy(m_piece.get() + m_used, text, std::size_t(length));
        m_used += std::size_t(length);
    }
    void add(const QByteArray& text) { add(text.constData(), int(text.size())); }
    // A field that formatSeparatedReal or formatSeparatedInteger wrote into `field`: its whole
    // room is copied, a fixed size that the compiler writes inline, and `length` of it kept.
    void addField(const char* field, int length)
    {
        if (length > kFieldRoom)
            return add(field, length);
        if (m_used + kFieldRoom > kPieceBytes)
            flush();
        std::memcpy(m_piece.get() + m_used, field, kFieldRoom);
        m_used += std::size_t(length);
    }
    void flush()
    {
        m_out.append(m_piece.get(), qsizetype(m_used));
        m_used = 0;
    }

private:
    static constexpr std::size_t kPieceBytes = std::size_t(1) << 16;
    QByteArray& m_out;
    std::unique_ptr<char[]> m_piece;
    std::size_t m_used = 0;
};

// A run of fields written one after another: a line ends after every `perLine`-th field and
// after the last one (finish). A run without fields writes nothing.
class ValueRun {
public:
    ValueRun(QByteArray& out, int perLine) : m_text(out), m_perLine(perLine) {}
    void add(const QByteArray& field);
    void add(const char* field, int length);
    // A field as TextBlock::addField takes it.
    void addField(const char* field, int length)
    {
        m_text.addField(field, length);
        if (++m_onLine == m_perLine) {
            m_text.add(kEol, 2);
            m_onLine = 0;
        }
    }
    void finish();

private:
    TextBlock m_text;
    int m_perLine;
    int m_onLine = 0;
};

// Writes `count` reals through a ValueRun of ten per line; each real in its 22 columns.
template <typename Get>
void writeReals(QByteArray& out, long long count, Get get)
{
    ValueRun run(out, 10);
    char buffer[48];
    for (long long i = 0; i < count; ++i)
        run.addField(buffer, formatSeparatedReal(buffer, get(i)));
    run.finish();
}

} // namespace SolverDataFields
