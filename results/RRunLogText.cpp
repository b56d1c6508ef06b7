#include "results/RRunLogText.h"

#include "results/RWorkControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cstring>

namespace {

constexpr qint64 ReadBytes = qint64(1) << 20;

// Cuts decoded text into lines; the text may come in pieces that split a line or a CR LF.
class LineSplitter {
public:
    explicit LineSplitter(RTextLines& lines) : m_lines(lines) {}

    void feed(QStringView text)
    {
        qsizetype start = 0;
        for (qsizetype k = 0; k < text.size(); ++k) {
            const char16_t c = text[k].unicode();
            if (m_afterCr) {
                m_afterCr = false;
                if (c == u'\n') {
                    start = k + 1;
                    continue;
                }
            }
            if (c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029') {
                endLine(text.mid(start, k - start));
                m_afterCr = c == u'\r';
                start = k + 1;
            }
        }
        m_pending += text.mid(start);
    }

    // A text that does not end with a line break ends with its last line all the same.
    void finish()
    {
        if (!m_pending.isEmpty())
            m_lines.append(m_pending);
        m_pending.clear();
    }

private:
    void endLine(QStringView rest)
    {
        if (m_pending.isEmpty()) {
            m_lines.append(rest);
            return;
        }
        m_pending += rest;
        m_lines.append(m_pending);
        m_pending.clear();
    }

    RTextLines& m_lines;
    QString m_pending;
    bool m_afterCr = false;
};

struct Encoding {
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    int unit = 1;           // bytes of one code unit
    char lineFeed[4] = {}; // LF as one code unit in the file's byte order
};

Encoding encodingOf(QByteArrayView head)
{
    Encoding e;
    e.encoding = QStringConverter::encodingForData(head).value_or(QStringConverter::Utf8);
    switch (e.encoding) {
    case QStringConverter::Utf16LE:
        e.unit = 2;
        break;
    case QStringConverter::Utf16BE:
        e.unit = 2;
        e.lineFeed[1] = '\n';
        return e;
    case QStringConverter::Utf32LE:
        e.unit = 4;
        break;
    case QStringConverter::Utf32BE:
        e.unit = 4;
        e.lineFeed[3] = '\n';
        return e;
    default:
        break;
    }
    e.lineFeed[0] = '\n';
    return e;
}

// Position just after the first line feed found in `bytes`, whose first byte lies at a
// code-unit boundary; -1 when there is none.
qsizetype afterLineFeed(QByteArrayView bytes, const Encoding& e)
{
    for (qsizetype k = 0; k + e.unit <= bytes.size(); k += e.unit)
        if (std::memcmp(bytes.data() + k, e.lineFeed, std::size_t(e.unit)) == 0)
            return k + e.unit;
    return -1;
}

} // namespace

QString runLogCutNotice(const QString& path, std::int64_t leftOutBytes, std::int64_t fileBytes)
{
    return QStringLiteral("[The first %1 bytes of this log are not shown (the log has %2 bytes). "
                          "The whole log is %3]")
        .arg(leftOutBytes)
        .arg(fileBytes)
        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

int readRunLog(const QString& path, std::int64_t shownBytes, RRunLogText& log, QString& errorText,
    RWorkControl* work)
{
    log = RRunLogText();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errorText = file.errorString();
        return RunLogCannotOpen;
    }
    const qint64 size = file.size();
    log.fileBytes = size;
    const QByteArray head = file.read(4);
    const Encoding e = encodingOf(head);

    // Where the reading starts: the start of the file, or the code unit before the bytes to
    // show, so that a line beginning exactly there is found after the line feed before it.
    qint64 start = 0;
    bool skipping = false;
    if (shownBytes >= 0 && size > shownBytes) {
        const qint64 first = (size - shownBytes + e.unit - 1) / e.unit * e.unit;
        start = first - e.unit;
        skipping = true;
    }
    if (!file.seek(start)) {
        errorText = file.errorString();
        return RunLogCannotOpen;
    }
    if (work) {
        work->setTotal(size - start);
        work->setDone(0);
    }

    QStringDecoder decoder(e.encoding);
    LineSplitter splitter(log.lines);
    QByteArray block;
    qint64 position = start;
    for (;;) {
        if (work && work->cancelled()) {
            log = RRunLogText();
            return RunLogCancelled;
        }
        block = file.read(ReadBytes);
        if (block.isEmpty())
            break;
        QByteArrayView bytes(block);
        if (skipping) {
            const qsizetype after = afterLineFeed(bytes, e);
            if (after >= 0) {
                skipping = false;
                log.leftOutBytes = position + after;
                log.lines.append(runLogCutNotice(path, log.leftOutBytes, size));
                bytes = bytes.sliced(after);
            }
        }
        position += block.size();
        if (!skipping)
            splitter.feed(QString(decoder.decode(bytes)));
        if (work)
            work->setDone(position - start);
    }
    if (skipping) {
        // No line begins in the bytes to show: they are shown from where they begin.
        log.leftOutBytes = start + e.unit;
        log.lines.append(runLogCutNotice(path, log.leftOutBytes, size));
        if (file.seek(log.leftOutBytes))
            splitter.feed(QString(decoder.decode(file.read(size - log.leftOutBytes))));
    }
    splitter.finish();
    return RunLogRead;
}
