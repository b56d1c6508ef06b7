// The main window's menus: their items, the rules that enable them when a menu opens, and the
// commands of the Run, Result and Help menus.
#include "app/TMORVMain.h"

#include "widgets/RExtraMemo.h"
#include "dialogs/RSiteAddress.h"
#include "widgets/RUserInterface.h"
#include "dialogs/TCheckUpdateForm.h"
#include "dialogs/TForm16.h"
#include "dialogs/TForm2.h"
#include "dialogs/TForm7.h"
#include "dialogs/TForm8.h"
#include "dialogs/TForm9.h"
#include "dialogs/TVersionInfoForm.h"
#include "compiler/ChemistryPreparation.h"
#include "compiler/SolverDataFileWriter.h"
#include "compiler/TForm10.h"
#include "compiler/TForm12.h"
#include "domain_editor/TForm4.h"
#include "results/RPlotProgram.h"
#include "results/RResultCommands.h"
#include "results/ResultMenuState.h"
#include "solver/RRazava.h"
#include "solver/ui/TForm13.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QUrl>

namespace {

// Worked out once, when the program's statics are set up, from defaultSiteUrl(); only
// VisitWebsite1Click reads it.
const QString kHomePage = defaultSiteUrl().toString();

// Returns false for a folder as well as for a missing path, so a folder that has the solver data
// file's name counts as no file.
bool isFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

// The Result menu's rule at this moment; a command runs only when it allows it.
RResultMenuState resultMenuRule(const RMORVDocument& doc)
{
    // Run1Click (through Result1Click) and the three result commands all get the rule from this
    // one call, so a command refuses exactly when its menu item would be disabled. KurvoInstalled
    // is passed as a callable, not as its value, so resultMenuState decides whether to call it.
    return resultMenuState(*doc.compiler->control, doc.documentFolder, doc.documentFileName,
        [] { return KurvoInstalled(); });
}

} // namespace

// The object name is what menuItem matches on, so each name must be unique across the window. With
// a null handler the action is left unconnected, and the caller connects its own slot, as Save
// does. An empty key sequence leaves the action without a shortcut.
QAction* TMORVMain::addItem(QMenu* menu, const QString& caption, const char* name,
    void (TMORVMain::*handler)(), const QKeySequence& shortcut)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    if (handler)
        connect(action, &QAction::triggered, this, handler);
    return action;
}

// A menu's rules are applied when it opens; once it closes every item is enabled and shown
// again, so a shortcut reaches its command, which applies the same rule when it runs.
void TMORVMain::reenableAfterClose(QMenu* menu)
{
    // Separators are enabled here but their visibility is left as it was, so a separator hidden by
    // a rule stays hidden until the menu's rule method runs again on the next opening.
    connect(menu, &QMenu::aboutToHide, this, [menu] {
        for (QAction* action : menu->actions()) {
            action->setEnabled(true);
            if (!action->isSeparator())
                action->setVisible(true);
        }
    });
}

// findChildren searches the whole tree under each menu, so items of the Export and Incomplete
// result submenus are found through File and Result. The window-wide search comes second and
// catches any other action with that name. The first match wins. Callers dereference the result
// without a check, so each name they pass has to be one set in buildMenus.
QAction* TMORVMain::menuItem(const QString& name) const
{
    for (QMenu* menu : {m_fileMenu, m_editMenu, m_runMenu, m_resultMenu, m_helpMenu})
        for (QAction* action : menu->findChildren<QAction*>())
            if (action->objectName() == name)
                return action;
    for (QAction* action : findChildren<QAction*>())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

// Builds the menu bar in the order File, Edit, Run, Result, Help. Each object name set here is the
// key that menuItem later finds an item by. Each menu's aboutToShow runs its rule method
// (File1Click, Edit1Click, Run1Click, Result1Click). The Result and Help menus are not passed to
// reenableAfterClose, so the Result items keep the state set when that menu last opened, and each
// result command works out the rule again when it runs.
void TMORVMain::buildMenus()
{
    m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    m_fileMenu->setObjectName(QStringLiteral("File1"));
    addItem(m_fileMenu, QStringLiteral("New"), "New1", &TMORVMain::New1Click, QKeySequence(Qt::CTRL | Qt::Key_N));
    addItem(m_fileMenu, QStringLiteral("Open ..."), "Open1", &TMORVMain::Open1Click, QKeySequence(Qt::CTRL | Qt::Key_O));
    m_fileMenu->addSeparator()->setObjectName(QStringLiteral("N3"));
    // Save is offered only while there are unsaved changes.
    connect(addItem(m_fileMenu, QStringLiteral("Save"), "Save1", nullptr, QKeySequence(Qt::CTRL | Qt::Key_S)),
        &QAction::triggered, this, [this] {
            // The shortcut can fire while the menu is closed and every item has been re-enabled,
            // so the handler applies the same test that File1Click uses for the menu item.
            if (m_doc.modified)
                Save1Click();
        });
    addItem(m_fileMenu, QStringLiteral("Save As ..."), "SaveAs1", &TMORVMain::SaveAs1Click);
    m_fileMenu->addSeparator()->setObjectName(QStringLiteral("N7"));
    QMenu* exportMenu = m_fileMenu->addMenu(QStringLiteral("Export"));
    exportMenu->menuAction()->setObjectName(QStringLiteral("N8"));
    addItem(exportMenu, QStringLiteral("Temporary file"), "Temporaryfile1", &TMORVMain::Temporaryfile1Click);
    m_fileMenu->addSeparator()->setObjectName(QStringLiteral("N4"));
    addItem(m_fileMenu, QStringLiteral("Preference ..."), "Preference1", &TMORVMain::Preference1Click);
    m_fileMenu->addSeparator()->setObjectName(QStringLiteral("N5"));
    addItem(m_fileMenu, QStringLiteral("Exit"), "Exit1", &TMORVMain::Exit1Click, QKeySequence(Qt::CTRL | Qt::Key_Q));
    // File1Click sets Save and Temporary file each time the menu opens. Temporary file lives in
    // the Export submenu, so that submenu is reset on close as well.
    connect(m_fileMenu, &QMenu::aboutToShow, this, &TMORVMain::File1Click);
    reenableAfterClose(m_fileMenu);
    reenableAfterClose(exportMenu);

    buildEditMenu();

    m_runMenu = menuBar()->addMenu(QStringLiteral("&Run"));
    m_runMenu->setObjectName(QStringLiteral("Run1"));
    addItem(m_runMenu, QStringLiteral("Define Symbol ..."), "DefineSymbol1", &TMORVMain::DefineSymbol1Click);
    addItem(m_runMenu, QStringLiteral("Define Grid ..."), "DefineGrid1", &TMORVMain::DefineGrid1Click);
    m_runMenu->addSeparator()->setObjectName(QStringLiteral("N1"));
    addItem(m_runMenu, QStringLiteral("Set Control data ..."), "SetControldata1", &TMORVMain::SetControldata1Click);
    addItem(m_runMenu, QStringLiteral("Set Input data ..."), "SetInputdata1", &TMORVMain::SetInputdata1Click);
    m_runMenu->addSeparator()->setObjectName(QStringLiteral("N11"));
    addItem(m_runMenu, QStringLiteral("Chemical Property ..."), "Gasproperty1", &TMORVMain::Gasproperty1Click);
    m_runMenu->addSeparator()->setObjectName(QStringLiteral("N2"));
    addItem(m_runMenu, QStringLiteral("Compile ..."), "Compile1", &TMORVMain::Compile1Click);
    addItem(m_runMenu, QStringLiteral("Execute"), "Execute1", &TMORVMain::Execute1Click);
    connect(m_runMenu, &QMenu::aboutToShow, this, &TMORVMain::Run1Click);
    reenableAfterClose(m_runMenu);

    m_resultMenu = menuBar()->addMenu(QStringLiteral("Re&sult"));
    m_resultMenu->setObjectName(QStringLiteral("Result1"));
    addItem(m_resultMenu, QStringLiteral("Show Log"), "ShowLog1", &TMORVMain::ShowLog1Click);
    addItem(m_resultMenu, QStringLiteral("Show Result ..."), "ShowResult1", &TMORVMain::ShowResult1Click);
    m_resultMenu->addSeparator()->setObjectName(QStringLiteral("N6"));
    addItem(m_resultMenu, QStringLiteral("Kurvo ..."), "Kurvo1", &TMORVMain::Kurvo1Click);
    m_resultMenu->addSeparator()->setObjectName(QStringLiteral("N10"));
    // The submenu is reached by its menuAction's name, Incompleteresult1, which is what
    // Result1Click shows or hides.
    m_incompleteMenu = m_resultMenu->addMenu(QStringLiteral("Incomplete result"));
    m_incompleteMenu->menuAction()->setObjectName(QStringLiteral("Incompleteresult1"));
    addItem(m_incompleteMenu, QStringLiteral("Show Log"), "ShowLog2", &TMORVMain::ShowLog2Click);
    addItem(m_incompleteMenu, QStringLiteral("Show Result ..."), "ShowResult2", &TMORVMain::ShowResult2Click);
    addItem(m_incompleteMenu, QStringLiteral("Kurvo ..."), "Kurvo2", &TMORVMain::Kurvo2Click);
    connect(m_resultMenu, &QMenu::aboutToShow, this, &TMORVMain::Result1Click);

    m_helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    m_helpMenu->setObjectName(QStringLiteral("Help1"));
    addItem(m_helpMenu, QStringLiteral("User's Manual"), "UsersManual1", &TMORVMain::UsersManual1Click);
    addItem(m_helpMenu, QStringLiteral("Version"), "Version1", &TMORVMain::Version1Click);
    addItem(m_helpMenu, QStringLiteral("Check Update ..."), "CheckUpdate1", &TMORVMain::CheckUpdate1Click);
    m_helpMenu->addSeparator()->setObjectName(QStringLiteral("N9"));
    addItem(m_helpMenu, QStringLiteral("Visit Website"), "VisitWebsite1", &TMORVMain::VisitWebsite1Click);
}

void TMORVMain::buildEditMenu()
{
    m_editMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
    m_editMenu->setObjectName(QStringLiteral("Edit1"));
    fillEditMenu(m_editMenu, m_editItems, Qt::WindowShortcut);
    // Entries are indexed by SMenuItem positions, so their order must match the items fillEditMenu
    // creates. The entries at Separator1 and Separator2 are never read, because the loop skips
    // those positions.
    const RExtraMemo::Command commands[SMenuItem::Count] = {RExtraMemo::Undo, RExtraMemo::Redo,
        RExtraMemo::Undo, RExtraMemo::Cut, RExtraMemo::Copy, RExtraMemo::Paste,
        RExtraMemo::SelectAll, RExtraMemo::Undo, RExtraMemo::RegEx, RExtraMemo::Find,
        RExtraMemo::FindSame, RExtraMemo::Replace, RExtraMemo::ReplaceSame};
    for (int i = 0; i < SMenuItem::Count; ++i) {
        if (i == SMenuItem::Separator1 || i == SMenuItem::Separator2)
            continue;
        const RExtraMemo::Command command = commands[i];
        // Each item forwards to the editor on show; the editor applies the item's rule.
        connect(m_editItems[i], &QAction::triggered, this, [this, command] {
            // activeEditor() is called when the item is triggered, not when the menu is built, so
            // the command goes to whichever editor is active at that moment.
            activeEditor()->runCommand(command);
        });
    }
    connect(m_editMenu, &QMenu::aboutToShow, this, &TMORVMain::Edit1Click);
    reenableAfterClose(m_editMenu);
}

void TMORVMain::File1Click()
{
    // Temporary file is allowed only while compileState is below 2, the same test that
    // Temporaryfile1Click applies before it asks for a path.
    menuItem(QStringLiteral("Save1"))->setEnabled(m_doc.modified);
    menuItem(QStringLiteral("Temporaryfile1"))->setEnabled(m_doc.compileState < 2);
}

void TMORVMain::Edit1Click()
{
    // The editor receives the whole item array and decides each item's enabled state itself.
    activeEditor()->EMEnabledSet(m_editItems);
}

SChemistryDataBases TMORVMain::findChemistryDataBases()
{
    // Besides returning the data bases, this caches their availability in m_chemistryDataFlag,
    // which Run1Click and Gasproperty1Click read.
    const SChemistryDataBases found = chemistryDataBasesAt(m_thermoDataPath, m_transportDataPath);
    m_chemistryDataFlag = found.available;
    return found;
}

void TMORVMain::Run1Click()
{
    // The species window is offered as soon as the data bases are there.
    findChemistryDataBases();
    const SControlData& control = *m_doc.compiler->control;
    // Grid definition needs a positive space dimension and input data needs a nonzero input count.
    // DefineGrid1Click and SetInputdata1Click repeat these tests, because shortcuts bypass the
    // menu.
    menuItem(QStringLiteral("DefineGrid1"))->setEnabled(control.spaceDimension > 0);
    menuItem(QStringLiteral("SetInputdata1"))->setEnabled(control.inputCount != 0);
    QAction* compile = menuItem(QStringLiteral("Compile1"));
    // The caption follows what Compile1Click will do. At state 0, if the .MVAT$ file exists, the
    // item reads "Show Compile List ..." and is enabled whether or not the document is compilable,
    // just as the viewer branch runs before the compilable() check. At state 0 with no such file,
    // or at state 1, it reads "Compile". At 2 or above it reads "Compile ...".
    switch (m_doc.compileState) {
    case 0:
        if (isFile(solverDataFileName())) {
            compile->setText(QStringLiteral("Show Compile List ..."));
            compile->setEnabled(true);
        } else {
            compile->setText(QStringLiteral("Compile"));
            compile->setEnabled(compilable());
        }
        break;
    case 1:
        compile->setText(QStringLiteral("Compile"));
        compile->setEnabled(compilable());
        break;
    default:
        compile->setText(QStringLiteral("Compile ..."));
        compile->setEnabled(compilable());
        break;
    }
    // The separator and the chemistry item share one flag, so both appear or both disappear.
    menuItem(QStringLiteral("N11"))->setVisible(m_chemistryDataFlag);
    menuItem(QStringLiteral("Gasproperty1"))->setVisible(m_chemistryDataFlag);
    // Matches Execute1Click, which refuses any state other than 0.
    menuItem(QStringLiteral("Execute1"))->setEnabled(m_doc.compileState == 0);
}

void TMORVMain::Result1Click()
{
    // All six items and the submenu are set from a single evaluation of the rule.
    const RResultMenuState state = resultMenuRule(m_doc);
    menuItem(QStringLiteral("ShowLog1"))->setEnabled(state.showLog1);
    menuItem(QStringLiteral("ShowResult1"))->setEnabled(state.showResult1);
    menuItem(QStringLiteral("Kurvo1"))->setEnabled(state.kurvo1);
    menuItem(QStringLiteral("ShowLog2"))->setEnabled(state.showLog2);
    menuItem(QStringLiteral("ShowResult2"))->setEnabled(state.showResult2);
    menuItem(QStringLiteral("Kurvo2"))->setEnabled(state.kurvo2);
    // The submenu and the separator above it share visibility.
    menuItem(QStringLiteral("Incompleteresult1"))->setVisible(state.incompleteResult);
    menuItem(QStringLiteral("N10"))->setVisible(state.incompleteResult);
}

RResultCommandContext TMORVMain::resultCommandContext()
{
    // The folder, the file name and the font settings are copied as they are now. document and
    // results point at members of this window.
    RResultCommandContext context;
    context.owner = this;
    context.document = m_doc.compiler.get();
    context.results = &m_results;
    context.documentFolder = m_doc.documentFolder;
    context.documentFileName = m_doc.documentFileName;
    context.fontName = m_settings.fontName;
    context.fontSize = m_settings.fontSize;
    context.significantDigits = m_settings.significantDigits;
    return context;
}

QString TMORVMain::derivedFile(const QString& extension) const
{
    // completeBaseName drops only the last suffix, and the folder is joined without adding a
    // separator. For example, folder "/data/runs/" and name "pipe.v2.MV3" with ".MVAT$" give
    // "/data/runs/pipe.v2.MVAT$". documentFolder therefore has to end with a separator.
    const QFileInfo info(m_doc.documentFileName);
    return m_doc.documentFolder + info.completeBaseName() + extension;
}

QString TMORVMain::solverDataFileName() const
{
    return derivedFile(QStringLiteral(".MVAT$"));
}

bool TMORVMain::gridReady() const
{
    // A problem with space dimension 0 needs no grid. Any other problem needs meshState equal to
    // 2.
    return m_doc.compiler->control->spaceDimension == 0 || m_doc.mesh->meshState == 2;
}

bool TMORVMain::compilable() const
{
    // suffix() is the text after the last dot, compared without case. "a.mv3" passes, but
    // "a.MV3.bak" fails because its suffix is "bak".
    return gridReady() && m_doc.named
        && QFileInfo(m_doc.documentFileName).suffix().compare(QStringLiteral("MV3"), Qt::CaseInsensitive) == 0;
}

void TMORVMain::Compile1Click()
{
    // Checked first, so showing the compile list needs neither a compilable document nor a write.
    const bool dataFileExists = isFile(solverDataFileName());
    if (m_doc.compileState == 0 && dataFileExists) {
        TForm12 viewer(this, m_doc, m_settings.fontName, m_settings.fontSize);
        viewer.compileList = &m_doc.compileList;
        viewer.exec();
        return;
    }
    if (!compilable())
        return;
    if (m_doc.compileState >= 2) {
        // The compile thread works on copies of the editors' texts taken here.
        editorsToDocument();
        // The compile reads the data bases afresh, so it takes them as they are now.
        TForm10 log(m_doc, m_doc.scripts, findChemistryDataBases(), this);
        log.exec();
        return;
    }
    // Only the control data, the input data or the grid changed: the solver data file is
    // written again from the last compile.
    setEnabled(false);
    editorsToDocument();
    QString reason, systemReason, unsynced;
    // Returns 0 on success, SolverDataNoMemory when memory ran out, and any other value for a
    // failed write. It fills reason, systemReason and unsynced.
    const int result = TempFileOut(m_doc, solverDataFileName(), &reason, &systemReason, &unsynced);
    setEnabled(true);
    if (result == SolverDataNoMemory) {
        // "not enough memory: ...", as everywhere memory runs out: no file was the trouble.
        showMessage(this, reason);
        return;
    }
    if (result != 0) {
        // The document's own reason (a value that is not finite, ...) or the system's.
        const QString why = systemReason.isEmpty() ? reason : systemReason;
        // The system's reason wins over the document's. For example, systemReason "disk full"
        // gives "File I/O error: disk full", and two empty reasons give just "File I/O error".
        showMessage(this, why.isEmpty() ? QStringLiteral("File I/O error")
                                        : QStringLiteral("File I/O error: ") + why);
        return;
    }
    // The state is lowered only after a successful write, which is what enables Execute. A failed
    // write leaves the state as it was.
    m_doc.compileState = 0;
    // A non-empty unsynced still counts as success, so the state has already been set to 0 and
    // only a warning follows.
    if (!unsynced.isEmpty())
        showMessage(this, QStringLiteral("File I/O warning: the solver data file was written, but ")
                              + unsynced + QLatin1Char('.'));
}

void TMORVMain::Execute1Click()
{
    // The same rule that Run1Click applies to the menu item, repeated because a shortcut bypasses
    // the menu.
    if (m_doc.compileState != 0)
        return;
    TForm13 monitor(this, m_doc, m_solverObject, m_settings.fontName, m_settings.fontSize);
    monitor.exec();
}

void TMORVMain::DefineSymbol1Click()
{
    TForm2 form(m_doc, m_settings.fontName, m_settings.fontSize, this);
    form.exec();
    // The dialog's OK has set the compile state to 2.
    if (form.dialogChanged())
        setModified(true);
}

void TMORVMain::DefineGrid1Click()
{
    if (m_doc.compiler->control->spaceDimension <= 0)
        return;
    {
        // The inner block destroys the editor before m_doc.modified and meshCheck1D are read.
        TForm4 editor(m_doc, this);
        editor.exec();
    }
    // The window is marked modified only when the grid editor has recorded a change on the
    // document.
    if (m_doc.modified)
        setModified(true);
    // Only one-dimensional problems are checked. A nonzero code, for example 3, is shown as
    // "Invalid 1D mesh (code:3)".
    if (m_doc.compiler->control->spaceDimension == 1 && m_doc.meshCheck1D != 0)
        showMessage(this, QStringLiteral("Invalid 1D mesh (code:%1)").arg(m_doc.meshCheck1D));
}

void TMORVMain::SetControldata1Click()
{
    TForm8 form(m_doc, this);
    // OK has stored the values and raised the compile state to at least 1.
    if (form.exec() == QDialog::Accepted)
        setModified(true);
}

void TMORVMain::SetInputdata1Click()
{
    // The same test Run1Click uses to enable the item.
    if (m_doc.compiler->control->inputCount == 0)
        return;
    TForm9 form(m_doc, this);
    if (form.exec() == QDialog::Accepted)
        setModified(true);
}

void TMORVMain::Gasproperty1Click()
{
    // The flag comes from the last findChemistryDataBases call, which runs each time the Run menu
    // opens and before each full compile.
    if (!m_chemistryDataFlag)
        return;
    TForm16 form(m_doc, m_thermoDataPath, m_transportDataPath, this);
    form.exec();
    if (form.dialogChanged())
        setModified(true);
}

void TMORVMain::Temporaryfile1Click()
{
    // The same rule File1Click applies to the menu item.
    if (m_doc.compileState >= 2)
        return;
    // The suggested name is the document's base name with ".DAT", in the document's folder. An
    // empty path ends the command without writing anything.
    const QString path = userInterface().saveFileName(this, QString(), derivedFile(QStringLiteral(".DAT")),
        QStringLiteral("MORV temporary file (*.DAT)"), QStringLiteral("DAT"));
    if (path.isEmpty())
        return;
    editorsToDocument();
    QString unsynced, reason;
    // Unlike Compile, the system's reason is not asked for, and compileState is left unchanged
    // whatever the result.
    const int result = TempFileOut(m_doc, path, &reason, nullptr, &unsynced);
    if (result == SolverDataNoMemory)
        showMessage(this, QStringLiteral("can't export: ") + reason);
    else if (result != 0)
        showMessage(this, QStringLiteral("can't export"));
    else if (!unsynced.isEmpty())
        showMessage(this, QStringLiteral("Completed, but ") + unsynced + QLatin1Char('.'));
    else
        showMessage(this, QStringLiteral("Completed"));
}

void TMORVMain::Preference1Click()
{
    // The dialog gets copies of the five settings. They are written back, and applyPreferences is
    // called, only when the dialog is accepted.
    SPreferences shown;
    shown.startupWindow = m_settings.startupWindow;
    shown.significantDigits = m_settings.significantDigits;
    shown.fontName = m_settings.fontName;
    shown.fontSize = m_settings.fontSize;
    shown.resultBufferSize = m_settings.resultBufferSize;
    TForm7 form(shown, this);
    if (form.exec() != QDialog::Accepted)
        return;
    const SPreferences& chosen = form.values();
    m_settings.startupWindow = chosen.startupWindow;
    m_settings.significantDigits = chosen.significantDigits;
    m_settings.fontName = chosen.fontName;
    m_settings.fontSize = chosen.fontSize;
    m_settings.resultBufferSize = chosen.resultBufferSize;
    applyPreferences();
}

// Each of these six handlers only passes on whether it belongs to the Incomplete result submenu.
void TMORVMain::ShowLog1Click()
{
    showLog(false);
}

void TMORVMain::ShowResult1Click()
{
    showResult(false);
}

void TMORVMain::Kurvo1Click()
{
    plot(false);
}

void TMORVMain::ShowLog2Click()
{
    showLog(true);
}

void TMORVMain::ShowResult2Click()
{
    showResult(true);
}

void TMORVMain::Kurvo2Click()
{
    plot(true);
}

// The complete-result commands and their twins under "Incomplete result" differ only in the
// files they read; each runs only while the Result menu's rule would offer it.
void TMORVMain::showLog(bool incomplete)
{
    // The rule is evaluated again here rather than taken from the menu, because the Result menu's
    // items keep whatever state they had at its last opening.
    const RResultMenuState rule = resultMenuRule(m_doc);
    if (!(incomplete ? rule.showLog2 : rule.showLog1))
        return;
    showRunLog(resultCommandContext(), incomplete);
}

void TMORVMain::showResult(bool incomplete)
{
    const RResultMenuState rule = resultMenuRule(m_doc);
    if (!(incomplete ? rule.showResult2 : rule.showResult1))
        return;
    showResultTables(resultCommandContext(), incomplete);
}

void TMORVMain::plot(bool incomplete)
{
    const RResultMenuState rule = resultMenuRule(m_doc);
    if (!(incomplete ? rule.kurvo2 : rule.kurvo1))
        return;
    // m_plotFileName is passed on to plotResult with the context.
    plotResult(resultCommandContext(), incomplete, m_plotFileName);
}

void TMORVMain::UsersManual1Click()
{
    // The manual is looked for beside the executable. A missing file and a failed open give the
    // same message.
    const QString manual = QCoreApplication::applicationDirPath() + QStringLiteral("/MORV_Manual.PDF");
    if (!isFile(manual) || !userInterface().openUrl(QUrl::fromLocalFile(manual)))
        showMessage(this, QStringLiteral("Manual.PDF open error"));
}

void TMORVMain::Version1Click()
{
    TVersionInfoForm form(this);
    form.exec();
}

void TMORVMain::CheckUpdate1Click()
{
    TCheckUpdateForm form(this);
    form.exec();
}

void TMORVMain::VisitWebsite1Click()
{
    // Opens kHomePage, and reports an error only when openUrl reports failure.
    if (!userInterface().openUrl(QUrl(kHomePage)))
        showMessage(this, QStringLiteral("Web Browser open error"));
}
