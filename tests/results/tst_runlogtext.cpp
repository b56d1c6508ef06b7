#include "ResultTestDocuments.h"
#include "results/RRunLogText.h"
#include "results/RWorkControl.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RunLogText : public ::testing::Test {
protected:
    QString write(const QByteArray& bytes)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        return path;
    }
    QStringList read(std::int64_t shownBytes, RRunLogText& log)
    {
        QString error;
        EXPECT_EQ(readRunLog(path, shownBytes, log, error), RunLogRead);
        QStringList lines;
        for (std::int64_t i = 0; i < log.lines.count(); ++i)
            lines << log.lines.line(i);
        return lines;
    }
    QStringList read(std::int64_t shownBytes = 1 << 30)
    {
        RRunLogText log;
        return read(shownBytes, log);
    }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("run.MVL3"));
};

// Lines break where the viewer always broke them: CR LF, LF, CR and the Unicode separators;
// a byte-order mark is not text; a last line break starts no line of its own.
TEST_F(RunLogText, LinesAndEncodingsAsTheViewerShowedThem)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"empty", "", {}},
        {"CR LF and a UTF-8 mark", "\xEF\xBB\xBFMORV\r\nW\xC3\xA4rme\r\n", {"MORV", "W\u00E4rme"}},
        {"no last break", "a\nb", {"a", "b"}},
        {"blank lines kept", "a\n\n\r\n\nb\n\n", {"a", "", "", "", "b", ""}},
        {"lone CRs", "a\rb\r\rc\r", {"a", "b", "", "c"}},
        {"separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", {"a", "b", "c"}},
        {"bad UTF-8", "a\xFFz\n", {"a\uFFFDz"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(c.bytes);
        EXPECT_EQ(read(), c.lines);
    }
    for (auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE,
             QStringConverter::Utf32LE}) {
        QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
        write(encoder.encode(QStringLiteral("\u6E29\u5EA6\r\nend\n")));
        EXPECT_EQ(read(), (QStringList{"\u6E29\u5EA6", "end"}));
    }
}

// A log larger than the bytes asked for shows its last lines, the first of them the first line
// that begins within those bytes, after a line that says how much was left out and where the
// whole log is.
TEST_F(RunLogText, ALargeLogShowsItsLastLinesAfterANotice)
{
    QByteArray bytes;
    for (int i = 1; i <= 100; ++i)
        bytes += QByteArray("line ") + QByteArray::number(1000 + i) + "\r\n"; // 11 bytes a line
    write(bytes);
    const std::int64_t size = bytes.size();
    struct Case {
        std::int64_t shown;
        QStringList last;
    } cases[] = {
        {25, {"line 1099", "line 1100"}},
        {22, {"line 1099", "line 1100"}}, // a line begins exactly there
        {21, {"line 1100"}},
        {1, {}},                          // only the last line break
        {size - 1, {}},                   // all lines but the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        RRunLogText log;
        const QStringList lines = read(c.shown, log);
        const std::int64_t leftOut = size - 11 * std::int64_t(c.shown == size - 1 ? 99 : c.last.size());
        EXPECT_EQ(log.fileBytes, size);
        EXPECT_EQ(log.leftOutBytes, leftOut);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines[0], QStringLiteral("[The first %1 bytes of this log are not shown (the log "
                                           "has %2 bytes). The whole log is %3]")
                                .arg(leftOut)
                                .arg(size)
                                .arg(QDir::toNativeSeparators(path)));
        if (c.shown == size - 1) {
            EXPECT_EQ(lines.size(), 100);
            EXPECT_EQ(lines[1], QStringLiteral("line 1002"));
        } else {
            EXPECT_EQ(lines.mid(1), c.last);
        }
    }
    // Asked for all of it, or more, the log shows whole and without a notice.
    for (std::int64_t shown : {size, size + 1}) {
        RRunLogText log;
        const QStringList lines = read(shown, log);
        EXPECT_EQ(log.leftOutBytes, 0);
        ASSERT_EQ(lines.size(), 100);
        EXPECT_EQ(lines.first(), QStringLiteral("line 1001"));
    }
    // A last line longer than the bytes asked for shows from where they begin.
    write(QByteArray("first\n") + QByteArray(100, 'x'));
    RRunLogText log;
    const QStringList lines = read(10, log);
    EXPECT_EQ(log.leftOutBytes, 96);
    EXPECT_EQ(lines.mid(1), QStringList{QString(10, u'x')});
}

// The cut of a UTF-16 log falls on a whole character of a line break.
TEST_F(RunLogText, AWideLogIsCutAtItsLineBreaks)
{
    QStringEncoder encoder(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
    QString text;
    for (int i = 0; i < 50; ++i)
        text += QStringLiteral("\u0A0A%1\n").arg(i);
    const QByteArray bytes = encoder.encode(text);
    write(bytes);
    RRunLogText log;
    const QStringList lines = read(9, log);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("\u0A0A49"));
    EXPECT_EQ(log.leftOutBytes, bytes.size() - 8);
}

TEST_F(RunLogText, MissingLogAndCancel)
{
    RRunLogText log;
    QString error;
    EXPECT_EQ(readRunLog(dir.filePath(QStringLiteral("none.MVL3")), 100, log, error),
        RunLogCannotOpen);
    EXPECT_FALSE(error.isEmpty());

    write(QByteArray((1 << 20) + 100, 'a') + "\nlast\n");
    RWorkControl control;
    EXPECT_EQ(readRunLog(path, 1 << 30, log, error, &control), RunLogRead);
    EXPECT_EQ(control.done.load(), control.total.load());
    EXPECT_EQ(log.lines.count(), 2);
    control.cancel();
    EXPECT_EQ(readRunLog(path, 1 << 30, log, error, &control), RunLogCancelled);
    EXPECT_EQ(log.lines.count(), 0);
}

} // namespace
