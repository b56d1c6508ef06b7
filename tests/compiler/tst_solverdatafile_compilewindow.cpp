// The compile log window: the run in its thread, the log lines, progress, OK and the compile
// state it leaves.
#include "SolverDataDocuments.h"
#include "compiler/TForm10.h"
#include "tests/common/ForkedChild.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace SolverDataDocuments;

namespace {

struct Window {
    std::unique_ptr<RMORVDocument> doc;
    std::unique_ptr<TForm10> form;
};

// A document without a grid, named and placed in `dir`.
std::unique_ptr<RMORVDocument> namedDocument(const QTemporaryDir& dir, const QString& name)
{
    auto doc = document(NoGrid);
    doc->documentFolder = dir.path() + QLatin1Char('/');
    doc->documentFileName = name;
    doc->named = true;
    return doc;
}

Window runUntilOk(std::unique_ptr<RMORVDocument> doc, const SChemistryDataBases& chemistry = {})
{
    Window w;
    w.doc = std::move(doc);
    w.form = std::make_unique<TForm10>(*w.doc, w.doc->scripts, chemistry, nullptr);
    w.form->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->Button1->isEnabled(); }, 20000));
    return w;
}

TEST(CompileWindow, SuccessfulRunShowsTheLogAndLowersTheState)
{
    QTemporaryDir dir;
    auto doc = namedDocument(dir, QStringLiteral("nogrid.MV3"));
    Window w = runUntilOk(std::move(doc));
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Compile Log : nogrid.MV3"));
    const QStringList lines = w.form->Memo1->toPlainText().split('\n');
    EXPECT_EQ(lines.first(), QStringLiteral("> Compiling sub var.  ..."));
    EXPECT_TRUE(lines.contains(QStringLiteral("> 0 error(s), 0 warning(s)")));
    EXPECT_EQ(lines.last(), QStringLiteral("> Completed"));
    EXPECT_FALSE(w.form->StatusLine1->isVisibleTo(w.form.get()));
    EXPECT_EQ(w.form->ProgressBar1->value(), 100);
    EXPECT_EQ(w.doc->compileState, 0);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("nogrid.MVAT$"))));

    // Esc never closes the window; OK does.
    QTest::keyClick(w.form.get(), Qt::Key_Escape);
    EXPECT_TRUE(w.form->isVisible());
    QSignalSpy accepted(w.form.get(), &QDialog::accepted);
    QTest::mouseClick(w.form->Button1, Qt::LeftButton);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_FALSE(w.form->isVisible());
}

TEST(CompileWindow, RunWithAnErrorKeepsTheStateAndNamesAnUntitledDocument)
{
    QTemporaryDir dir;
    auto doc = document(Grid1D);
    doc->documentFolder = dir.path() + QLatin1Char('/');
    doc->scripts[RMORVDocument::Initial].append(QStringLiteral("%EQU: u"));
    Window w = runUntilOk(std::move(doc));
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Compile Log : Untitled"));
    const QStringList lines = w.form->Memo1->toPlainText().split('\n');
    EXPECT_EQ(lines.last(), QStringLiteral("> 1 error(s), 0 warning(s)"));
    EXPECT_EQ(w.form->ProgressBar1->value(), 100);
    EXPECT_EQ(w.doc->compileState, 2);
    w.form->Button1Click();
}

// Compiled without the chemistry data bases, the window opened on "10 error(s), 1 warning(s)"
// under ten refused CPROPERTY statements; the line naming the missing file was scrolled out of
// sight at the top. Its last line and its status line now say where to put the data bases.
TEST(CompileWindow, MissingChemistryDataBasesAreNamedInTheLastLineAndTheStatusLine)
{
    QTemporaryDir dir;
    auto doc = namedDocument(dir, QStringLiteral("air.MV3"));
    doc->compiler->symbols->speciesCount = 1;
    doc->compiler->symbols->speciesNames = {QStringLiteral("N2")};
    doc->scripts[RMORVDocument::Initial] = {QStringLiteral("%EQU: y - CPROPERTY(CM1, 1)")};
    const QString data = dir.filePath(QStringLiteral("MORV"));
    Window w = runUntilOk(std::move(doc), chemistryDataBasesAt(data + QStringLiteral("/THERMDAT"),
                                                               data + QStringLiteral("/TRANDAT")));
    const QString advice = QStringLiteral(
        "The chemistry data bases are missing: copy THERMDAT and TRANDAT into %1 (as files, not "
        "links) and compile again; until then every CPROPERTY is refused.").arg(data);
    const QStringList lines = w.form->Memo1->toPlainText().split('\n');
    EXPECT_EQ(lines.last(), QStringLiteral("> ") + advice);
    EXPECT_TRUE(w.form->StatusLine1->isVisibleTo(w.form.get()));
    EXPECT_EQ(w.form->StatusLine1->text(), advice);
    EXPECT_EQ(w.doc->compileState, 2);
    w.form->Button1Click();
}

// The window started the compile thread without asking whether it started: without memory
// for the thread's stack nothing was compiled, OK stayed grey and the window could not be
// closed. The log now says why, OK closes it, and the compile state stays as it was.
TEST(CompileWindow, ACompileWhoseThreadCannotStartSaysWhyAndCanBeClosed)
{
    QTemporaryDir dir;
    auto doc = namedDocument(dir, QStringLiteral("nogrid.MV3"));
    const std::string answer = inForkedChild(
        [] { return refuseNewThreads(); }, "not prepared",
        [&] {
            TForm10 form(*doc, doc->scripts, SChemistryDataBases(), nullptr);
            form.show();
            if (!QTest::qWaitFor([&] { return form.Button1->isEnabled(); }, 20000))
                return std::string("OK stays grey");
            const std::string log = form.Memo1->toPlainText().toStdString();
            form.close();
            return log + (form.isVisible() ? " | open" : " | closed") + " | state "
                   + std::to_string(doc->compileState);
        },
        60);
    EXPECT_EQ(answer, "> Unexpected error : the compile thread could not be started (not enough "
                      "memory, or too many threads) | closed | state 2");
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("nogrid.MVAT$"))));
}

} // namespace
