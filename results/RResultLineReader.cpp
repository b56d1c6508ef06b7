/*
 * Reads lines from a file through one buffer that holds the unread bytes between m_begin and
 * m_end. readLine searches that span for a line feed and calls fill for more bytes when it finds
 * none. The view it hands out points into the buffer, so it is valid only until the next readLine
 * or atEnd.
 */
#include "results/RResultLineReader.h"

#include <cstring>

namespace {
// The buffer's starting size; it doubles only when a single line fills it.
constexpr std::size_t ReadChunk = 1 << 20;
} // namespace

RResultLineReader::RResultLineReader(const QString& path) : m_file(path)
{
    m_open = m_file.open(QIODevice::ReadOnly);
    if (m_open)
        m_buffer.resize(ReadChunk);
}

// Moves the unread rest to the front and appends what the file gives; grows the buffer only
// for a line longer than it.
bool RResultLineReader::fill()
{
    if (m_eof)
        return false;
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_end == m_buffer.size())
        m_buffer.resize(m_buffer.size() * 2);
    const qint64 got = m_file.read(m_buffer.data() + m_end, qint64(m_buffer.size() - m_end));
    // A read error also counts as the end, so fill never reads again; failed() tells the two
    // apart.
    if (got < 0) {
        m_failed = true;
        m_eof = true;
        return false;
    }
    if (got == 0) {
        m_eof = true;
        return false;
    }
    m_end += std::size_t(got);
    return true;
}

bool RResultLineReader::readLine(std::string_view& line)
{
    if (!m_open)
        return false;
    std::size_t scan = m_begin;
    for (;;) {
        // Taken anew on each turn, because fill may grow the vector and move its storage.
        const char* base = m_buffer.data();
        if (const void* found = std::memchr(base + scan, '\n', m_end - scan)) {
            const std::size_t newline = std::size_t(static_cast<const char*>(found) - base);
            std::size_t length = newline - m_begin;
            if (length > 0 && base[newline - 1] == '\r')
                --length;
            line = std::string_view(base + m_begin, length);
            m_begin = newline + 1;
            m_lineEnded = true;
            ++m_lineNumber;
            return true;
        }
        // These bytes are already searched, and fill moves them to the front, so the search
        // resumes after them: with m_begin 100 and m_end 1000 it resumes at 900.
        const std::size_t offset = m_end - m_begin;
        if (!fill()) {
            if (m_begin == m_end)
                return false;
            // Cut before its line end, or between the two halves of it.
            line = std::string_view(m_buffer.data() + m_begin, m_end - m_begin);
            m_begin = m_end;
            m_lineEnded = false;
            ++m_lineNumber;
            return true;
        }
        scan = m_begin + offset;
    }
}

bool RResultLineReader::atEnd()
{
    if (!m_open)
        return true;
    if (m_begin < m_end)
        return false;
    return !fill();
}
