#include "results/RTextLines.h"

#include "document/RFileWriteQt.h"

#include <algorithm>
#include <cstring>
#include <string>

// Room for `bytes` more at the end of the last chunk, or in a new one. The new chunk is as large
// as the line when the line is larger than a chunk, so a line never spans two chunks.
char* RTextLines::reserve(qsizetype bytes)
{
    if (m_chunks.empty() || m_chunks.back().size - m_chunks.back().used < bytes) {
        Chunk chunk;
        chunk.size = std::max(ChunkBytes, bytes);
        chunk.data.reset(new char[std::size_t(std::max<qsizetype>(chunk.size, 1))]);
        m_chunks.push_back(std::move(chunk));
    }
    Chunk& last = m_chunks.back();
    return last.data.get() + last.used;
}

void RTextLines::append(QStringView line)
{
    // Tables and logs are ASCII but for names and comments: those lines go through the encoder.
    const qsizetype n = line.size();
    const bool ascii = std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii) {
        appendUtf8(line.toUtf8(), n);
        return;
    }
    char* to = reserve(n);
    for (qsizetype k = 0; k < n; ++k)
        to[k] = char(line[k].unicode());
    Chunk& last = m_chunks.back();
    m_index.push_back(Start{std::uint32_t(m_chunks.size() - 1), std::uint32_t(last.used)});
    last.used += n;
    m_longest = std::max(m_longest, n);
}

void RTextLines::appendUtf8(QByteArrayView line, qsizetype utf16Length)
{
    char* to = reserve(line.size());
    if (!line.isEmpty())
        std::memcpy(to, line.data(), std::size_t(line.size()));
    Chunk& last = m_chunks.back();
    m_index.push_back(Start{std::uint32_t(m_chunks.size() - 1), std::uint32_t(last.used)});
    last.used += line.size();
    m_longest = std::max(m_longest, utf16Length);
}

QByteArrayView RTextLines::utf8Line(std::int64_t i) const
{
    if (i < 0 || i >= count())
        return {};
    const Start start = m_index[std::size_t(i)];
    const Chunk& chunk = m_chunks[start.chunk];
    qsizetype end = chunk.used;
    if (i + 1 < count()) {
        const Start next = m_index[std::size_t(i + 1)];
        if (next.chunk == start.chunk)
            end = next.offset;
    }
    return QByteArrayView(chunk.data.get() + start.offset, end - start.offset);
}

std::int64_t RTextLines::heldBytes() const
{
    std::int64_t bytes = std::int64_t(m_index.size()) * std::int64_t(sizeof(Start));
    for (const Chunk& c : m_chunks)
        bytes += c.size;
    return bytes;
}

bool replaceFileWithTextLines(const QString& path, const RTextLines& lines, bool byteOrderMark,
    QString* errorText)
{
    RReplacementFile file(nativePath(path));
    bool ok = file.open();
    // Written in pieces of about a megabyte: a table of millions of lines is never copied whole.
    constexpr std::size_t Piece = std::size_t(1) << 20;
    std::string piece;
    piece.reserve(Piece + 4096);
    if (byteOrderMark)
        piece.append("\xEF\xBB\xBF");
    const std::int64_t count = std::max<std::int64_t>(lines.count(), 1);
    for (std::int64_t i = 0; ok && i < count; ++i) {
        const QByteArrayView line = lines.utf8Line(i);
        if (!line.isEmpty())
            piece.append(line.data(), std::size_t(line.size()));
        piece.append("\r\n");
        if (piece.size() >= Piece) {
            ok = file.write(piece);
            piece.clear();
        }
    }
    ok = ok && file.write(piece) && file.commit();
    if (!ok && errorText)
        *errorText = QString::fromLocal8Bit(std::strerror(file.error()));
    return ok;
}
