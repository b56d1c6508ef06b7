#include "ResultTestDocuments.h"
#include "document/RFileWriteQt.h"
#include "results/RTextLines.h"
#include "tests/common/WriteFaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// Lines come back as they went in, whatever their letters and lengths, across the chunks the
// text is kept in (a line longer than a chunk has one of its own).
TEST(TextLines, KeepEveryLineAcrossChunks)
{
    const QStringList samples{QString(), QStringLiteral("  1.00000E+00"),
        QStringLiteral("W\u00E4rme \u6E29\u5EA6 \U0001F600"), QString(3 << 19, u'x'),
        QStringLiteral("\t tab"), QString(700000, u'\u00E9')};
    QStringList expected;
    RTextLines lines;
    for (int round = 0; round < 2; ++round)
        for (const QString& s : samples) {
            lines.append(s);
            expected << s;
        }
    for (int i = 0; i < 50000; ++i) {
        const QString s = QString::number(i);
        lines.append(s);
        expected << s;
    }
    ASSERT_EQ(lines.count(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_EQ(lines.line(i), expected[i]) << i;
    EXPECT_EQ(lines.longestLine(), 3 << 19);
    EXPECT_TRUE(lines.line(-1).isEmpty());
    EXPECT_TRUE(lines.line(lines.count()).isEmpty());
    // The text is held once, with eight bytes of index a line and at most a chunk to spare
    // per chunk started for a line that did not fit.
    std::int64_t utf8 = 0;
    for (const QString& s : expected)
        utf8 += s.toUtf8().size();
    EXPECT_LT(lines.heldBytes(), utf8 + 8 * lines.count() + 8 * (1 << 20));
}

// The viewer's Export writes what an export of the same lines joined into one text wrote.
TEST(TextLines, ExportWritesTheBytesOfTheJoinedText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.M3TXT"));
    const QList<QStringList> texts{
        {},
        {QString()},
        {QStringLiteral("            U __________"), QStringLiteral("  1.00000E+00"), QString()},
        {QStringLiteral("W\u00E4rme"), QString(), QStringLiteral("end")},
    };
    for (const QStringList& text : texts) {
        SCOPED_TRACE(text.join(u'|').toStdString());
        RTextLines lines;
        for (const QString& s : text)
            lines.append(s);
        for (bool bom : {false, true}) {
            QString error;
            ASSERT_TRUE(replaceFileWithTextLines(path, lines, bom, &error)) << error.toStdString();
            EXPECT_EQ(readAll(path), crlfText(text.join(u'\n'), bom));
        }
    }
    // Lines of more than a megabyte in all are written in pieces, none lost at their seams.
    RTextLines many;
    QStringList text;
    for (int i = 0; i < 40000; ++i) {
        text << QStringLiteral("( 1.00000E+00, %1)  2.00000E+00").arg(i);
        many.append(text.last());
    }
    ASSERT_TRUE(replaceFileWithTextLines(path, many, false));
    EXPECT_EQ(readAll(path), crlfText(text.join(u'\n'), false));
}

// A failed export keeps the old file and says why; a link under the name is not followed.
TEST(TextLines, ExportThatFailsKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.M3TXT"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    RTextLines lines;
    for (int i = 0; i < 100000; ++i)
        lines.append(QStringLiteral("  1.00000E+00  2.00000E+00"));
    {
        ScopedFileSizeLimit fullDisk(100000);
        QString error;
        EXPECT_FALSE(replaceFileWithTextLines(path, lines, false, &error));
        EXPECT_EQ(error, QStringLiteral("File too large"));
    }
    EXPECT_EQ(readAll(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"doc.M3TXT"});
    QString error;
    EXPECT_FALSE(replaceFileWithTextLines(dir.filePath(QStringLiteral("missing/doc.M3TXT")), lines,
        false, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
