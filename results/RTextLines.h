#pragma once
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// Lines of read-only text held compactly for the text viewer: UTF-8 in chunks of a fixed size
// that never move once written, and eight bytes of index per line. A text of n bytes in m lines
// takes about n + 8m bytes, where one line in an editor document costs some hundred bytes more
// than its text; growing costs no copy. A line is decoded only when it is asked for.
class RTextLines {
public:
    RTextLines() = default;
    RTextLines(RTextLines&&) noexcept = default;
    RTextLines& operator=(RTextLines&&) noexcept = default;
    RTextLines(const RTextLines&) = delete;
    RTextLines& operator=(const RTextLines&) = delete;

    // Appends one line; it holds no line break.
    void append(QStringView line);
    // The same for a line already in UTF-8, longestLine counted as `utf16Length` units.
    void appendUtf8(QByteArrayView line, qsizetype utf16Length);

    std::int64_t count() const { return std::int64_t(m_index.size()); }
    bool isEmpty() const { return m_index.empty(); }
    QString line(std::int64_t i) const { return QString::fromUtf8(utf8Line(i)); }
    QByteArrayView utf8Line(std::int64_t i) const;
    // The length of the longest line in UTF-16 units, as a view measures its width.
    qsizetype longestLine() const { return m_longest; }
    // Bytes of text and index held, for the memory figures.
    std::int64_t heldBytes() const;

private:
    static constexpr qsizetype ChunkBytes = qsizetype(1) << 20;
    struct Chunk {
        std::unique_ptr<char[]> data;
        qsizetype size = 0;
        qsizetype used = 0;
    };
    struct Start {
        std::uint32_t chunk;
        std::uint32_t offset;
    };
    char* reserve(qsizetype bytes);

    std::vector<Chunk> m_chunks;
    std::deque<Start> m_index;
    qsizetype m_longest = 0;
};

// Writes the lines to `path` as the text files beside a document hold them (replaceFileWith of
// document/RFileWriteQt.h): UTF-8, after a byte-order mark when `byteOrderMark` is set, each
// line ended by CR LF; no lines write one empty line. The file at the path is replaced only
// once the new one is whole; on failure `errorText` (when given) receives the reason.
bool replaceFileWithTextLines(const QString& path, const RTextLines& lines, bool byteOrderMark,
    QString* errorText = nullptr);
