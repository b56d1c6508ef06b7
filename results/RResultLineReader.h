#pragma once
#include <QFile>
#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

// Reads a result file line by line as bytes. A line ends at CR LF, as a run writes it, or at LF,
// as an editor may leave it; the line end is not part of the line. A carriage return without
// its line feed ends no line, as for the scan of a continued run: it stays in its line, where
// it is part of a number that then cannot be read. The file is ANSI text whose machine-read
// parts are plain ASCII, so no decoding is needed to read its numbers.
class RResultLineReader {
public:
    explicit RResultLineReader(const QString& path);
    bool isOpen() const { return m_open; }
    // The next line, or false at the end of the file (or on a read error, see failed()).
    bool readLine(std::string_view& line);
    // False when the last line read ended with the file instead of a line end: a line that a
    // writer may not have finished.
    bool lineEnded() const { return m_lineEnded; }
    // True when the last line read was the last one in the file.
    bool atEnd();
    bool failed() const { return m_failed; }
    // 1-based number of the last line read; 0 before the first.
    std::int64_t lineNumber() const { return m_lineNumber; }
    // Bytes of the file taken as lines so far, and the file's size, for a progress display.
    std::int64_t position() const { return m_file.pos() - std::int64_t(m_end - m_begin); }
    std::int64_t size() const { return m_file.size(); }
    // The system's text for a file that cannot be opened or read.
    QString errorText() const { return m_file.errorString(); }

private:
    bool fill();

    QFile m_file;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_open = false;
    bool m_eof = false;
    bool m_failed = false;
    bool m_lineEnded = true;
    std::int64_t m_lineNumber = 0;
};
