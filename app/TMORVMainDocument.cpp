// The document commands of the main window: the start-up document, New, Open, Save,
// Save As and a dropped file, with the save guard and the hold on the open document file.
#include "app/TMORVMain.h"

#include "document/RFileWriteQt.h"
#include "document/RMessages.h"
#include "widgets/RExtraMemo.h"
#include "widgets/RUserInterface.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kDefaultDocument = QStringLiteral("default.mv3");

// The extension of a file name with its dot, upper-cased ("" when there is none).
QString upperExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot).toUpper();
}

// The refusal of a file the lock check did not pass, with the check's reason.
QString alreadyOpened(const QString& path, const QString& reason)
{
    QString text = QLatin1Char('\'') + path + QStringLiteral("' has been already opened.");
    if (!reason.isEmpty())
        text += QStringLiteral(" (") + reason + QLatin1Char(')');
    return text;
}

// A specified message followed by the reason of the failure, when one is known.
QString withReason(const QString& message, const QString& reason)
{
    return reason.isEmpty() ? message : message + QStringLiteral(": ") + reason;
}

QString cantRead(int code)
{
    return QStringLiteral("can't read (code:") + QString::number(code) + QLatin1Char(')');
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath() + QLatin1Char('/');
}

// The solver data file of a document file given up goes with it.
void removeSolverDataFile(const QString& documentFile)
{
    if (documentFile.isEmpty())
        return;
    const QFileInfo info(documentFile);
    QFile::remove(info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".MVAT$"));
}

} // namespace

QString TMORVMain::documentPath() const
{
    return m_doc.documentFolder + m_doc.documentFileName;
}

void TMORVMain::editorsFromDocument()
{
    for (int i = 0; i < 5; ++i)
        m_editors[i]->setText(m_doc.scripts[i].join(QLatin1Char('\n')));
}

void TMORVMain::editorsToDocument()
{
    for (int i = 0; i < 5; ++i) {
        const QString text = m_editors[i]->text();
        m_doc.scripts[i] = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
}

int TMORVMain::loadDocument(const QString& path)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int result = 0;
    QStringList told;
    {
        RMessageCollector collector;
        result = m_doc.loadfile(path);
        for (const auto& message : collector.messages)
            told << message.second;
    }
    QApplication::restoreOverrideCursor();
    if (result != 0)
        return result;
    // What the reader says of the file (a conversion, bytes replaced, a copy cut short) is
    // about the document it opened: the user reads it once that document is on screen under
    // its name, after the command that opened it (at start-up, once the window shows).
    if (!told.isEmpty())
        QMetaObject::invokeMethod(this, [this, told] {
            for (const QString& text : told)
                showMessage(this, text);
        }, Qt::QueuedConnection);
    editorsFromDocument();
    m_doc.compileState = 2;
    // The note depends on the document's time parameter.
    if (m_shownOnce)
        ComboBox1Click();
    return 0;
}

bool TMORVMain::startup(const QStringList& arguments)
{
    // The user's data folder is made once, with any missing parents.
    if (!m_userDocumentsPath.isEmpty())
        QDir().mkpath(m_userDocumentsPath + QStringLiteral("/MORV"));

    if (!arguments.isEmpty()) {
        const QString path = QFileInfo(arguments.first()).absoluteFilePath();
        const QString name = QFileInfo(path).fileName();
        if (upperExtension(name) != QStringLiteral(".MV3")) {
            showMessage(this, QStringLiteral("This is not a MORV3 document file."));
            return false;
        }
        QString reason;
        if (!RExcrusiveAccess::CheckFile(path, &reason)) {
            showMessage(this, alreadyOpened(arguments.first(), reason));
            return false;
        }
        const int result = loadDocument(path);
        if (result != 0) {
            showMessage(this, cantRead(result));
            return false;
        }
        m_doc.documentFolder = folderOf(path);
        m_doc.documentFileName = name;
        m_doc.named = true;
        m_doc.lock.CatchFile(path);
        removeStaleScratchFiles(nativePath(path));
    } else {
        QString folder;
        QString name = RMORVDocument::EmptyDocumentName;
        if (!m_userDocumentsPath.isEmpty()) {
            folder = m_userDocumentsPath + QStringLiteral("/MORV/");
            if (QFileInfo::exists(folder + kDefaultDocument))
                name = kDefaultDocument;
        }
        m_doc.named = false;
        int result = loadDocument(folder + name);
        if (result != 0) {
            // A damaged default document must not keep the program from starting.
            showMessage(this, cantRead(result));
            name = RMORVDocument::EmptyDocumentName;
            result = loadDocument(folder + name);
        }
        m_doc.documentFolder = folder;
        m_doc.documentFileName = name;
    }
    setCaption();
    setModified(false);
    return true;
}

bool TMORVMain::saveGuard()
{
    if (!m_doc.modified)
        return true;
    const auto answer = askQuestion(this, QStringLiteral("Save current document?"),
        QStringLiteral("MORV"), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::No)
        return true;
    if (answer != QMessageBox::Yes)
        return false;
    Save1Click();
    return m_saveSucceeded;
}

void TMORVMain::giveUpHeldFile()
{
    const QString held = m_doc.lock.GetOwnFileName();
    if (held.isEmpty())
        return;
    removeSolverDataFile(held);
    m_doc.lock.ReleaseOwnFile();
}

void TMORVMain::takeIdentity(const QString& path)
{
    giveUpHeldFile();
    m_doc.lock.CatchFile(path);
    // What a save or a run stopped by a crash left beside the document goes once it is open.
    removeStaleScratchFiles(nativePath(path));
    setIdentity(path);
}

void TMORVMain::setIdentity(const QString& path)
{
    m_doc.documentFolder = folderOf(path);
    m_doc.documentFileName = QFileInfo(path).fileName();
    m_doc.named = true;
    setCaption();
    setModified(false);
    m_doc.compileState = 2;
}

void TMORVMain::New1Click()
{
    if (!saveGuard())
        return;
    QString folder;
    QString name = RMORVDocument::EmptyDocumentName;
    if (!m_userDocumentsPath.isEmpty()) {
        folder = m_userDocumentsPath + QStringLiteral("/MORV/");
        if (QFileInfo::exists(folder + kDefaultDocument))
            name = kDefaultDocument;
    }
    // The held document is given up only once the new one is there.
    const int result = loadDocument(folder + name);
    if (result != 0) {
        showMessage(this, cantRead(result));
        return;
    }
    giveUpHeldFile();
    m_doc.documentFolder = folder;
    m_doc.documentFileName = name;
    m_doc.named = false;
    setCaption();
    setModified(false);
    m_doc.compileState = 2;
}

void TMORVMain::Open1Click()
{
    if (!saveGuard())
        return;
    const QString path = userInterface().openFileName(this, QStringLiteral("Open"),
        m_doc.documentFolder, QStringLiteral("MORV document file (*.MV3 *.MVS *.mv3 *.mvs)"));
    if (path.isEmpty())
        return;
    QString reason;
    if (!RExcrusiveAccess::CheckFile(path, &reason)) {
        showMessage(this, alreadyOpened(path, reason));
        return;
    }
    const int result = loadDocument(path);
    if (result != 0) {
        showMessage(this, cantRead(result));
        return;
    }
    takeIdentity(path);
}

void TMORVMain::WMDropFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    const QString path = paths.first();
    if (!saveGuard())
        return;
    if (upperExtension(QFileInfo(path).fileName()) != QStringLiteral(".MV3")) {
        showMessage(this, QStringLiteral("This is not a MORV document file."));
        return;
    }
    QString reason;
    if (!RExcrusiveAccess::CheckFile(path, &reason)) {
        showMessage(this, alreadyOpened(path, reason));
        return;
    }
    const int result = loadDocument(path);
    if (result != 0) {
        showMessage(this, cantRead(result));
        return;
    }
    takeIdentity(path);
}

void TMORVMain::Save1Click()
{
    if (!m_doc.named || upperExtension(m_doc.documentFileName) != QStringLiteral(".MV3")) {
        SaveAs1Click();
        return;
    }
    m_saveSucceeded = false;
    editorsToDocument();
    // The writer moves the hold to the new file before it takes the name, so the document is
    // held throughout; after a failure the old file is still there and still held. A document
    // that could not be held when it was opened is held from its first save on.
    QString reason;
    const int result = m_doc.savefile(documentPath(), RMORVDocument::SaveHold::Take, &reason);
    if (result != 0) {
        showMessage(this, withReason(QStringLiteral("error"), reason));
        return;
    }
    setModified(false);
    m_saveSucceeded = true;
}

void TMORVMain::SaveAs1Click()
{
    m_saveSucceeded = false;
    // A named document is proposed under its own name; a new one at the file of the last Save
    // As, or, the first time, in the folder a new document comes from (the data folder). Left
    // to itself the file dialog would open wherever the last file dialog was.
    QString proposed = m_lastSaveAsPath;
    if (m_doc.named)
        proposed = m_doc.documentFolder + QFileInfo(m_doc.documentFileName).completeBaseName()
            + QStringLiteral(".MV3");
    else if (proposed.isEmpty())
        proposed = m_doc.documentFolder;
    const QString path = userInterface().saveFileName(this, QStringLiteral("Save As"), proposed,
        QStringLiteral("MORV3 document file (*.MV3 *.mv3)"), QStringLiteral("MV3"));
    if (path.isEmpty())
        return;
    m_lastSaveAsPath = path;
    QString reason;
    if (!RExcrusiveAccess::CheckFile(path, &reason)) {
        showMessage(this, alreadyOpened(path, reason));
        return;
    }
    editorsToDocument();
    // The new file is held from the moment it has its name; the hold on the previous document
    // file ends only once the new one is in place.
    const QString previous = m_doc.lock.GetOwnFileName();
    if (m_doc.savefile(path, RMORVDocument::SaveHold::Take, &reason) != 0) {
        showMessage(this, withReason(QStringLiteral("can't save"), reason));
        return;
    }
    removeSolverDataFile(previous);
    setIdentity(path);
    m_saveSucceeded = true;
}

void TMORVMain::Exit1Click()
{
    close();
}
