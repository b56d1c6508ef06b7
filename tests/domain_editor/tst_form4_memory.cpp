// The grid window's mesh command on a figure whose mesh cannot fit in the memory: refused at
// once with its message box, nothing of the document changed.
#include "tests/mesh/MeshFixtures.h"
#include "tests/widgets/ScriptedUserInterface.h"
#include "tests/common/ForkedChild.h"

#include "document/RMORVCompile.h"
#include "document/RMORVDocument.h"
#include "domain_editor/TForm4.h"
#include "domain_editor/TForm5.h"
#include "mesh/RDelaunay.h"

#include <QElapsedTimer>
#include <QTest>
#include <QToolButton>

// Regression: a division count typed two digits too long was meshed until the memory ran out,
// and the system's out-of-memory killer then took the program with the user's unsaved edits.
TEST(Form4Memory, MeshFarBeyondTheMemoryIsRefusedWithItsMessage)
{
    ScriptedUserInterface ui;
    installMessageBoxSink();
    RMORVDocument doc;
    doc.compiler->control->PARMX = 1;
    doc.compiler->control->PARMY = 1;
    doc.compiler->control->spaceDimension = 2;
    addPolygon(*doc.mesh, {0, 0, 1, 0, 1, 1, 0, 1}, 2000000);
    doc.modified = false;
    doc.compileState = 0;
    {
        TForm4 form(doc, nullptr);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(form.ToolButton8, Qt::LeftButton);
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_FALSE(form.ToolButton8->isChecked());
        EXPECT_FALSE(form.core().meshView);
    }
    ASSERT_EQ(ui.messages.size(), 2) << ui.messages.join('|').toStdString();
    EXPECT_TRUE(ui.messages[0].startsWith(
        "The mesh cannot be generated: not enough memory: the mesh of at least "
        "2,310,000,000,000 points needs at least 630 TB, and "))
        << ui.messages[0].toStdString();
    EXPECT_EQ(ui.messages[1], "Mesh generation failed.");
    EXPECT_EQ(doc.mesh->meshState, 1);
    EXPECT_FALSE(doc.modified);
    EXPECT_EQ(doc.compileState, 0);
    setMessageSink(nullptr);
}

// The mesh window started its thread without asking whether it started: without memory for the
// thread's stack the window waited for ever. It now closes as after a failed generation, with
// the reason, and no mesh is made.
TEST(Form4Memory, AMeshWhoseThreadCannotStartFailsWithTheReason)
{
    RMORVDocument doc;
    addPolygon(*doc.mesh, {0, 0, 1, 0, 1, 1, 0, 1}, 4);
    RDelaunay generator(doc.mesh.get());
    // The window alone: the grid window's painting would want threads of its own.
    const std::string answer = inForkedChild(
        [] { return refuseNewThreads(); }, "not prepared",
        [&] {
            TForm5 window(generator, doc, nullptr);
            window.exec();
            return window.collectedMessages().join('|').toStdString()
                   + (window.failed() ? " | failed" : " | not failed") + " | "
                   + std::to_string(doc.mesh->gridPoints.size()) + " grid points";
        },
        60);
    EXPECT_EQ(answer, "The mesh cannot be generated: the mesh thread could not be started (not enough "
                      "memory, or too many threads) | failed | 0 grid points");
}
