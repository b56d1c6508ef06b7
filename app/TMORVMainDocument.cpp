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

QString cantRead(int code, const QString& reason)
{
    return withReason(QStringLiteral("can't read (code:") + QString::number(code) + QLatin1Char(')'),
                      reason);
}

// A save that wrote the document whose folder could not be synced says so: the file is the
// new one, but a power loss may still bring the old one back.
void tellUnsynced(QWidget* parent, const QString& unsynced)
{
    if (!unsynced.isEmpty())
        showMessage(parent, QStringLiteral("The document was saved, but ") + unsynced + QLatin1Char('.'));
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

int TMORVMain::loadDocument(const QString& path, QString* reason)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int result = 0;
    QStringList told;
    {
        RMessageCollector collector;
        result = m_doc.loadfile(path, reason);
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
        if (!openDocumentFile(path, arguments.first()))
            return false;
    } else {
        QString folder;
        QString name = RMORVDocument::EmptyDocumentName;
        if (!m_userDocumentsPath.isEmpty()) {
            folder = m_userDocumentsPath + QStringLiteral("/MORV/");
            if (QFileInfo::exists(folder + kDefaultDocument))
                name = kDefaultDocument;
        }
        m_doc.named = false;
        QString readReason;
        int result = loadDocument(folder + name, &readReason);
        if (result != 0) {
            // A damaged default document must not keep the program from starting.
            showMessage(this, cantRead(result, readReason));
            name = RMORVDocument::EmptyDocumentName;
            result = loadDocument(folder + name, &readReason);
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

bool TMORVMain::openDocumentFile(const QString& path, const QString& shownPath)
{
    QString reason;
    if (!RExcrusiveAccess::CheckFile(path, &reason)) {
        showMessage(this, alreadyOpened(shownPath, reason));
        return false;
    }
    // A file that cannot be read at all says so as a failed read does.
    QFile readable(path);
    if (!readable.open(QIODevice::ReadOnly)) {
        showMessage(this, cantRead(1, readable.errorString()));
        return false;
    }
    readable.close();
    // Held before it is read: a hold that fails (another holder took it since the check, or
    // one the check cannot see) refuses the document like the check, and a document is never
    // open without its hold. The document open so far stays open and held until the new one
    // has been read.
    RExcrusiveAccess hold;
    if (hold.CatchFile(path, &reason) != 0) {
        showMessage(this, alreadyOpened(shownPath, reason));
        return false;
    }
    QString readReason;
    const int result = loadDocument(path, &readReason);
    if (result != 0) {
        showMessage(this, cantRead(result, readReason));
        return false;
    }
    giveUpHeldFile();
    m_doc.lock.HoldFrom(hold);
    // What a save or a run stopped by a crash left beside the document goes once it is open.
    removeStaleScratchFiles(nativePath(path));
    setIdentity(path);
    return true;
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
    QString readReason;
    const int result = loadDocument(folder + name, &readReason);
    if (result != 0) {
        showMessage(this, cantRead(result, readReason));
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
    openDocumentFile(path, path);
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
    openDocumentFile(path, path);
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
    tellUnsynced(this, reason);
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
    tellUnsynced(this, reason);
}

void TMORVMain::Exit1Click()
{
    close();
}
