/*
 * Widget tests for the variable selection dialog TSelVarForm and the text viewer TShowTextForm.
 * The dialog lists a document's variables and then its sub-variables in one list. Each way of
 * closing it overwrites the holder's two selections with 1-based numbers of each kind, or with
 * empty lists. The viewer shows lines read-only, and Button2 exports them to exportFileName with
 * CRLF line ends, in UTF-8 with a byte-order mark or in ANSI. The export tests script the question
 * and message boxes through ScriptedUserInterface, limit the file size to fake a full disk, and
 * plant a symbolic link at the target path.
 */
#include "ResultTestDocuments.h"
#include "results/RResultHolder.h"
#include "results/RTextLines.h"
#include "results/RTextLinesView.h"
#include "results/TSelVarForm.h"
#include "results/TShowTextForm.h"
#include "tests/common/WriteFaults.h"
#include "tests/widgets/ScriptedUserInterface.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Three variables A, B, C and two sub-variables S, T, as the first dialog test lists them.
const ResultDocumentShape ThreeAndTwo{1, 1, 0, {"A", "B", "C"}, {}, {"S", "T"}, {}};

// Texts of the list's items in their shown order.
QStringList itemTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

TEST(SelVarForm, ListsVariablesThenSubVariablesAndStoresNumbersOfEachKind)
{
    auto doc = makeResultDocument(ThreeAndTwo);
    RResultHolder holder;
    TSelVarForm form(nullptr, *doc, holder);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Select Variables"));
    // Sub-variables follow the variables in the same list, and nothing starts out selected.
    EXPECT_EQ(itemTexts(form.ListBox1), (QStringList{"A", "B", "C", "S", "T"}));
    EXPECT_TRUE(form.ListBox1->selectedItems().isEmpty());
    // Item 1 is variable B, number 2. Item 4 is the second sub-variable, T, because 4 − 3
    // variables = 1, which gives number 2.
    form.ListBox1->item(1)->setSelected(true);
    form.ListBox1->item(4)->setSelected(true);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(holder.selectedVariables, QList<int>{2});
    EXPECT_EQ(holder.selectedSubVariables, QList<int>{2});
}

// Every case starts from an earlier selection and ends with the dialog hidden and both lists as
// given.
TEST(SelVarForm, ButtonsAndEscape)
{
    struct Case {
        const char* what;
        ResultDocumentShape shape;
        std::function<void(TSelVarForm&)> act;
        QList<int> variables, subs;
    };
    // Cancel and Escape after Select All both leave both lists empty, as OK with nothing selected
    // does.
    const Case cases[] = {
        {"Select All then OK", ThreeAndTwo,
            [](TSelVarForm& f) {
                QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
                QTest::mouseClick(f.Button1, Qt::LeftButton);
            },
            {1, 2, 3}, {1, 2}},
        {"OK with nothing selected", ThreeAndTwo,
            [](TSelVarForm& f) { QTest::mouseClick(f.Button1, Qt::LeftButton); }, {}, {}},
        {"Clear then OK", ThreeAndTwo,
            [](TSelVarForm& f) {
                QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
                QTest::mouseClick(f.SpeedButton2, Qt::LeftButton);
                QTest::mouseClick(f.Button1, Qt::LeftButton);
            },
            {}, {}},
        {"Cancel", ThreeAndTwo,
            [](TSelVarForm& f) {
                QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
                QTest::mouseClick(f.Button2, Qt::LeftButton);
            },
            {}, {}},
        {"Escape", ThreeAndTwo,
            [](TSelVarForm& f) {
                QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
                QTest::keyClick(f.ListBox1, Qt::Key_Escape);
            },
            {}, {}},
        {"document without sub variables", {0, 0, 0, {"A", "B"}, {}, {}, {}},
            [](TSelVarForm& f) {
                // Without sub-variables the list holds only the two variables, and Select All
                // yields no sub-variable numbers.
                EXPECT_EQ(f.ListBox1->count(), 2);
                QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
                QTest::mouseClick(f.Button1, Qt::LeftButton);
            },
            {1, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = makeResultDocument(c.shape);
        RResultHolder holder;
        // An earlier choice is replaced, never kept.
        holder.selectedVariables = {3};
        holder.selectedSubVariables = {1};
        TSelVarForm form(nullptr, *doc, holder);
        form.show();
        c.act(form);
        // Each action, including Cancel and Escape, must close the dialog.
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(holder.selectedVariables, c.variables);
        EXPECT_EQ(holder.selectedSubVariables, c.subs);
    }
}

TEST(SelVarForm, ShowsAgainWithNothingSelected)
{
    auto doc = makeResultDocument(ThreeAndTwo);
    RResultHolder holder;
    TSelVarForm form(nullptr, *doc, holder);
    form.show();
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // Showing the dialog again lists every item anew, but none of them selected, although all were
    // chosen the last time.
    form.show();
    EXPECT_EQ(form.ListBox1->count(), 5);
    EXPECT_TRUE(form.ListBox1->selectedItems().isEmpty());
    // Closes the dialog that the second show opened.
    form.reject();
}

class ShowTextForm : public ::testing::Test {
protected:
    QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir;
    // Records the questions and messages the forms show and answers questions from its answers
    // queue.
    ScriptedUserInterface ui;
};

TEST_F(ShowTextForm, NewViewerIsReadOnlyAndExportsUtf8ByDefault)
{
    // The constructor takes a font family and a point size for the view.
    TShowTextForm form(nullptr, QStringLiteral("Monospace"), 10);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Form3"));
    EXPECT_EQ(form.Button1->text(), QStringLiteral("Close"));
    EXPECT_EQ(form.Button2->text(), QStringLiteral("Export"));
    EXPECT_TRUE(form.overwriteConfirmation);
    EXPECT_TRUE(form.exportFileName.isEmpty());
    EXPECT_EQ(form.exportEncoding, TShowTextForm::Encoding::Utf8);
    form.setLines({"one", "two"});
    form.show();
    // The window must be active before the check that the text view has the keyboard focus.
    QApplication::setActiveWindow(&form);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), form.view());
    // Typing into the view changes nothing, so the shown lines stay read-only.
    QTest::keyClicks(form.view(), "x");
    EXPECT_EQ(form.lines(), (QStringList{"one", "two"}));

    form.exportFileName = dir.filePath(QStringLiteral("log.txt"));
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    // The default UTF-8 export begins with the byte-order mark and ends each line, the last
    // included, with CRLF.
    EXPECT_EQ(read(form.exportFileName), QByteArray("\xEF\xBB\xBFone\r\ntwo\r\n"));
}

TEST_F(ShowTextForm, ExportWritesTheShownLinesAndAsksBeforeReplacing)
{
    TShowTextForm form(nullptr, QStringLiteral("Monospace"), 10);
    const QStringList lines{"            U __________", "  1.00000E+00", ""};
    form.setLines(lines);
    form.exportEncoding = TShowTextForm::Encoding::Ansi;
    const QString path = dir.filePath(QStringLiteral("doc.M3TXT"));
    form.exportFileName = path;
    form.show();

    // A new file is written without a question; ANSI text has no byte-order mark.
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    // Each line ends in CRLF, so the table's trailing empty line becomes a lone CRLF.
    const QByteArray written("            U __________\r\n  1.00000E+00\r\n\r\n");
    EXPECT_EQ(read(path), written);
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_EQ(ui.messages, QStringList{path + " saved"});

    // No leaves the old file untouched and shows nothing.
    write(path, "old");
    ui.messages.clear();
    // The queued answer is taken by the overwrite question this click raises.
    ui.answers.push_back(QMessageBox::No);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_EQ(ui.questions, QStringList{"Warning: " + path + " already exists.\nOverwrite ?"});
    EXPECT_EQ(read(path), QByteArray("old"));
    EXPECT_TRUE(ui.messages.isEmpty());

    ui.answers.push_back(QMessageBox::Yes);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_EQ(read(path), written);
    EXPECT_EQ(ui.messages, QStringList{path + " saved"});

    // Without the confirmation an existing file is replaced without a question.
    write(path, "old");
    // With the confirmation off, even an existing file is written at once.
    form.overwriteConfirmation = false;
    ui.questions.clear();
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_EQ(read(path), written);
    // Exporting never closes the viewer.
    EXPECT_TRUE(form.isVisible());
}

// A text without lines shows one empty line and exports it, as the editor control did; a table
// of some megabytes exports whole.
TEST_F(ShowTextForm, ExportWritesEveryLineShown)
{
    TShowTextForm form(nullptr, QStringLiteral("Monospace"), 10);
    form.exportEncoding = TShowTextForm::Encoding::Ansi;
    form.overwriteConfirmation = false;
    form.exportFileName = dir.filePath(QStringLiteral("doc.M3TXT"));
    form.setLines(QStringList());
    form.show();
    // An empty list still shows as one empty line.
    EXPECT_EQ(form.lines(), QStringList{QString()});
    form.Button2Click();
    EXPECT_EQ(read(form.exportFileName), QByteArray("\r\n"));

    RTextLines table;
    QByteArray expected;
    // 50,000 lines, each also appended with CRLF to the bytes the file must hold.
    for (int i = 0; i < 50000; ++i) {
        const QByteArray line = "( 1.00000E+00," + QByteArray::number(i) + ")  2.00000E+00";
        table.append(QString::fromLatin1(line));
        expected += line + "\r\n";
    }
    // An RTextLines table is moved into the viewer instead of being passed as a QStringList.
    form.setLines(std::move(table));
    form.Button2Click();
    EXPECT_EQ(read(form.exportFileName), expected);
    EXPECT_EQ(ui.messages.last(), form.exportFileName + " saved");
}

// A file that cannot be written is reported, and the viewer stays open.
TEST_F(ShowTextForm, ExportToAnUnwritablePlaceReportsAndStaysOpen)
{
    TShowTextForm form(nullptr, QStringLiteral("Monospace"), 10);
    form.setLines({"a"});
    // The "missing" directory does not exist, so the file cannot be created.
    form.exportFileName = dir.filePath(QStringLiteral("missing/doc.M3TXT"));
    form.show();
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].startsWith(QStringLiteral("Cannot create file")));
    EXPECT_FALSE(QFile::exists(form.exportFileName));
    EXPECT_TRUE(form.isVisible());
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // Close (Button1) hides the viewer.
    EXPECT_FALSE(form.isVisible());
}

// A full disk used to go unseen when the text fitted in the writer's buffer: the export said
// " saved" over an empty file. A link planted under the name was written through.
TEST_F(ShowTextForm, ExportOntoAFullDiskKeepsTheOldFileAndALinkIsNotFollowed)
{
    TShowTextForm form(nullptr, QStringLiteral("Monospace"), 10);
    // 100 lines of 26 characters plus CRLF make 2,800 bytes, above the 1,000-byte limit set below.
    form.setLines(QStringList(100, QStringLiteral("  1.00000E+00  2.00000E+00")));
    form.exportEncoding = TShowTextForm::Encoding::Ansi;
    form.overwriteConfirmation = false;
    const QString path = dir.filePath(QStringLiteral("doc.M3TXT"));
    form.exportFileName = path;
    write(path, "old");
    {
        // The limit holds only within this block, so the later export writes normally.
        ScopedFileSizeLimit fullDisk(1000);
        form.Button2Click();
    }
    ASSERT_EQ(ui.messages.size(), 1);
    // The failure is reported with the path and the system's reason, and no " saved" message
    // follows.
    EXPECT_EQ(ui.messages[0], QStringLiteral("Cannot create file \"%1\". File too large").arg(path));
    EXPECT_EQ(read(path), QByteArray("old"));
    // The failed export leaves no extra file in the directory, and the old content stays in place.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"doc.M3TXT"});

    // The export path is replaced by a symbolic link to victim.txt.
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    write(victim, "victim");
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(victim, path));
    ui.messages.clear();
    form.Button2Click();
    EXPECT_EQ(ui.messages, QStringList{path + " saved"});
    // The link's target keeps its content, and the export path becomes a regular file holding the
    // 2,800 bytes.
    EXPECT_EQ(read(victim), QByteArray("victim"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(read(path).size(), 100 * 28);
}

// The busy cursor of an export was left on when a write failed, or showed over the boxes that
// wait for the user; letters beyond ASCII and empty lines reach the file as they are shown.
TEST_F(ShowTextForm, ExportShowsItsBoxesWithoutTheBusyCursorAndKeepsEveryLetter)
{
    // Notes whether an override cursor is set each time a message or question box opens, then
    // behaves like the scripted interface.
    struct CursorAtBoxes : ScriptedUserInterface {
        void message(QWidget* w, const QString& text, const QString& title) override
        {
            busyAtBox << (QGuiApplication::overrideCursor() != nullptr);
            ScriptedUserInterface::message(w, text, title);
        }
        QMessageBox::StandardButton question(QWidget* w, const QString& text,
            const QString& title, QMessageBox::StandardButtons buttons) override
        {
            busyAtBox << (QGuiApplication::overrideCursor() != nullptr);
            return ScriptedUserInterface::question(w, text, title, buttons);
        }
        QList<bool> busyAtBox;
    } boxes;
    TShowTextForm form(nullptr, QStringLiteral("Monospace"), 10);
    // Letters beyond ASCII and empty lines, including a trailing one, must reach the file
    // unchanged.
    form.setLines({QStringLiteral("W\u00E4rme \u6E29\u5EA6"), "", "  2.5E+00", ""});
    const QString path = dir.filePath(QStringLiteral("doc.M3TXT"));
    form.show();
    struct Case {
        const char* what;
        QString file;
        std::deque<QMessageBox::StandardButton> answers;
        QByteArray written; // what the file holds afterwards
    } cases[] = {
        {"new file", path, {}, "\xEF\xBB\xBFW\xC3\xA4rme \xE6\xB8\xA9\xE5\xBA\xA6\r\n\r\n  2.5E+00\r\n\r\n"},
        {"kept file", path, {QMessageBox::No}, "old"},
        {"unwritable place", dir.filePath(QStringLiteral("missing/doc.M3TXT")), {}, "<none>"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the "kept file" case queues an answer, so only it needs an existing file to raise
        // the overwrite question.
        if (c.answers.size())
            write(path, "old");
        boxes.answers = c.answers;
        boxes.busyAtBox.clear();
        form.exportFileName = c.file;
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        EXPECT_EQ(read(c.file), c.written);
        // Each case shows at least one box, and none of them while the busy cursor is set.
        EXPECT_FALSE(boxes.busyAtBox.isEmpty());
        EXPECT_FALSE(boxes.busyAtBox.contains(true));
        // No override cursor is left once the export returns, whether the file was written, kept
        // or could not be created.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

} // namespace
