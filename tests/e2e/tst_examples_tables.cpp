// The Show Result tables of the examples' committed results, as `morv_headless table` prints
// them, compared with golden text in tests/e2e/data/. The runs are reproducible to the bit, so
// any difference is a change of the engine, the result file or the table layout. Set
// MORV_UPDATE_GOLDEN to rewrite the files after a deliberate change (and read the new text).
#include "ExampleRun.h"

#include <QFile>

#include <algorithm>
#include <functional>
#include <string>

namespace {

void expectGoldenTable(const QString& example)
{
    SCOPED_TRACE(example.toStdString());
    ExampleRun run(example);
    ASSERT_EQ(run.run(), 0) << run.output.toStdString();
    ASSERT_EQ(run.table(), 0) << run.output.toStdString();
    const QString golden =
        QStringLiteral(MORV_TEST_DATA "/e2e/data/") + example + QStringLiteral("_table.txt");
    QFile file(golden);
    if (qEnvironmentVariableIsSet("MORV_UPDATE_GOLDEN")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(run.standardOutput);
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << golden.toStdString();
    const QByteArray expected = file.readAll();
    // Line by line first, so that a difference names its line.
    const QList<QByteArray> want = expected.split('\n'), got = run.standardOutput.split('\n');
    for (qsizetype i = 0; i < std::min(want.size(), got.size()); ++i)
        EXPECT_EQ(got[i].toStdString(), want[i].toStdString()) << "line " << i + 1;
    EXPECT_EQ(got.size(), want.size());
}

// One table of three variables and a sub variable written at the same times: a time line per
// output level.
TEST(ExampleTables, StiffKinetics)
{
    expectGoldenTable(QStringLiteral("stiff_kinetics"));
}

// A two-dimensional result without a time parameter, on the grid the example was saved with:
// one line per grid point with its x and y.
TEST(ExampleTables, LaplaceOnTheUnitSquare)
{
    expectGoldenTable(QStringLiteral("laplace_2d"));
}

// Show Result took the first items of a value line and ignored the rest: "8.2036483517,468E-01"
// showed as 8.20365E+00, followed by a made-up 4.68000E+01 in place of the next value, and a
// NUL in the same place did the same; a number shortened by a lost byte ("...E-0" of "...E-01",
// a line cut short) was shown as another number, and a RESTART run continued from it. A line
// that is not exactly its values as the run writes them is refused naming it, by Show Result
// and by a RESTART run alike, in the same words, whatever the damage.
TEST(ExampleTables, ADamagedValueOrTimeIsRefusedNamingItsLine)
{
    ExampleRun run(QStringLiteral("stiff_kinetics"));
    ASSERT_EQ(run.run(), 0) << run.output.toStdString();
    QFile file(run.path(QStringLiteral(".MVO3")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> good = file.readAll().split('\n');
    file.close();
    // Line 16 holds the three values of output 3, line 15 its time.
    ASSERT_EQ(good[15], "  1.48643628024144E-21  8.20364835172468E-01  1.79635164827532E-01\r");
    ASSERT_EQ(good[14], "  2.00000000000000E-01\r");
    struct Case {
        const char* what;
        int line; // 1-based
        std::function<void(QByteArray&)> damage;
        const char* reason;
    };
    const char* const value = "is damaged: line 16, a value line of output 3, cannot be read";
    const Case cases[] = {
        {"a comma in a number", 16, [](QByteArray& l) { l[36] = ','; }, value},
        {"a NUL in a number", 16, [](QByteArray& l) { l[36] = '\0'; }, value},
        {"a blank in a number", 16, [](QByteArray& l) { l[36] = ' '; }, value},
        {"a NUL for the exponent's last digit", 16, [](QByteArray& l) { l[l.size() - 2] = '\0'; },
         value},
        {"a value more", 16, [](QByteArray& l) { l.insert(l.size() - 1, "  1.0E+00"); }, value},
        {"a comma at the end", 16, [](QByteArray& l) { l.insert(l.size() - 1, ","); }, value},
        {"the exponent short of its last digit", 16, [](QByteArray& l) { l.remove(l.size() - 2, 1); },
         value},
        {"the line cut short", 16, [](QByteArray& l) { l.remove(l.size() - 10, 9); }, value},
        {"a comma in the time", 15, [](QByteArray& l) { l[14] = ','; },
         "is damaged: line 15, the time of output 3, cannot be read"},
        {"the time cut short", 15, [](QByteArray& l) { l = "  2.0\r"; },
         "is damaged: line 15, the time of output 3, cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<QByteArray> lines = good;
        c.damage(lines[c.line - 1]);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.join('\n'));
        file.close();
        EXPECT_EQ(run.table(), 2) << run.output.toStdString();
        EXPECT_EQ(run.output.trimmed().toStdString(),
                  std::string("error: the result file stiff_kinetics.MVO3 ") + c.reason);
        RMORVDocument doc;
        ASSERT_EQ(doc.loadfile(run.path(QStringLiteral(".MV3"))), 0);
        doc.compiler->control->RESTART = 1;
        ASSERT_EQ(doc.savefile(run.path(QStringLiteral(".MV3"))), 0);
        EXPECT_EQ(run.run(), 5) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(
            QStringLiteral("the result file stiff_kinetics.MVO3 ") + c.reason))
            << run.output.toStdString();
    }
}

} // namespace
