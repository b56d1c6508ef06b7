// The document commands of the main window: New, Open, Save, Save As, a dropped file and
// closing, with the save guard, the hold on the document file and the compile state.
#include "MainWindowFixture.h"
#include "document/RFileWriteQt.h"
#include "tests/common/WriteFaults.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

void typeInto(RExtraMemo* memo, const QString& text)
{
    memo->moveCursor(QTextCursor::End);
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, lines[i]);
    }
}

QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(DocumentCommands, SaveAsSaveNewOpenRoundTrip)
{
    MainWindowFixture f;
    ASSERT_TRUE(f.start());
    TMORVMain& w = *f.window;

    typeInto(f.initial(), "Y = 2");
    EXPECT_TRUE(w.document().modified);
    EXPECT_EQ(w.statusText(), "Changed");
    EXPECT_EQ(w.document().compileState, 2);

    // An unnamed document is saved through Save As.
    const QString file = f.path("round.MV3");
    f.ui.files.push_back(file);
    w.Save1Click();
    EXPECT_TRUE(w.saveSucceeded());
    EXPECT_EQ(w.windowTitle(), "round.MV3");
    EXPECT_TRUE(w.document().named);
    EXPECT_FALSE(w.document().modified);
    EXPECT_EQ(w.statusText(), "");
    EXPECT_FALSE(RExcrusiveAccess::CheckFile(file));
    EXPECT_TRUE(fileText(file).contains("Y = 2"));

    // Save in place keeps the compile state and the hold.
    w.document().compileState = 0;
    typeInto(f.initial(), "\nZ = 3");
    w.document().compileState = 1;
    w.Save1Click();
    EXPECT_TRUE(w.saveSucceeded());
    EXPECT_EQ(w.document().compileState, 1);
    EXPECT_TRUE(fileText(file).contains("Z = 3"));
    EXPECT_FALSE(RExcrusiveAccess::CheckFile(file));
    EXPECT_TRUE(f.ui.questions.isEmpty());

    // New gives up the held file and its solver data file.
    MainWindowFixture::writeText(f.path("round.MVAT$"), "data");
    w.New1Click();
    EXPECT_EQ(w.windowTitle(), "Untitled");
    EXPECT_FALSE(w.document().named);
    EXPECT_EQ(f.initial()->text(), "");
    EXPECT_TRUE(RExcrusiveAccess::CheckFile(file));
    EXPECT_FALSE(QFileInfo::exists(f.path("round.MVAT$")));

    f.ui.files.push_back(file);
    w.Open1Click();
    EXPECT_EQ(w.windowTitle(), "round.MV3");
    EXPECT_EQ(f.initial()->text(), "Y = 2\nZ = 3");
    EXPECT_FALSE(f.initial()->CanUndo());
    EXPECT_FALSE(f.initial()->modifiedMark());
    EXPECT_EQ(w.document().compileState, 2);
    EXPECT_FALSE(RExcrusiveAccess::CheckFile(file));
    EXPECT_TRUE(f.ui.messages.isEmpty()) << f.ui.messages.join('|').toStdString();
}

TEST(DocumentCommands, SecondHoldIsRefused)
{
    MainWindowFixture f;
    const QString file = f.writeDocument("open.MV3", {"A = 1"});
    ASSERT_TRUE(f.start({file}));
    TMORVMain& w = *f.window;

    f.ui.files.push_back(file);
    w.Open1Click();
    EXPECT_EQ(f.ui.messages, QStringList{"'" + file + "' has been already opened. (held by this program)"});

    f.ui.messages.clear();
    f.ui.files.push_back(file);
    w.SaveAs1Click();
    EXPECT_EQ(f.ui.messages, QStringList{"'" + file + "' has been already opened. (held by this program)"});
    EXPECT_FALSE(w.saveSucceeded());

    // Held by another holder: the same refusal.
    const QString other = f.writeDocument("other.MV3", {"B = 1"});
    RExcrusiveAccess holder;
    ASSERT_EQ(holder.CatchFile(other), 0);
    f.ui.messages.clear();
    w.WMDropFiles({other});
    EXPECT_EQ(f.ui.messages, QStringList{"'" + other + "' has been already opened. (held by this program)"});
    EXPECT_EQ(w.windowTitle(), "open.MV3");
    EXPECT_FALSE(RExcrusiveAccess::CheckFile(file));
}

TEST(DocumentCommands, DroppedFiles)
{
    MainWindowFixture f;
    ASSERT_TRUE(f.start());
    TMORVMain& w = *f.window;
    const QString first = f.writeDocument("first.mv3", {"F = 1"});
    const QString second = f.writeDocument("second.MV3", {"S = 1"});

    // Only the first file counts.
    w.WMDropFiles({first, second});
    EXPECT_EQ(w.windowTitle(), "first.mv3");
    EXPECT_EQ(f.initial()->text(), "F = 1");

    // Another extension: the save guard first, then the refusal.
    typeInto(f.initial(), "x");
    f.ui.answers.push_back(QMessageBox::No);
    w.WMDropFiles({f.path("notes.txt")});
    EXPECT_EQ(f.ui.questions, QStringList{"MORV: Save current document?"});
    EXPECT_EQ(f.ui.messages, QStringList{"This is not a MORV document file."});
    EXPECT_EQ(w.windowTitle(), "first.mv3");

    // A file dropped on a section editor reaches the window.
    f.ui.answers.push_back(QMessageBox::No);
    w.show();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(second)});
    QWidget* viewport = f.initial()->viewport();
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_EQ(w.windowTitle(), "second.MV3");
    EXPECT_EQ(f.initial()->text(), "S = 1");
    EXPECT_TRUE(RExcrusiveAccess::CheckFile(first));
}

// A document that fails to load must leave the open one exactly as it was.
TEST(DocumentCommands, FailedLoadChangesNothing)
{
    MainWindowFixture f;
    const QString file = f.writeDocument("keep.MV3", {"K = 1"});
    const QString bad = f.path("bad.MV3");
    MainWindowFixture::writeText(bad, "rubbish\n");
    ASSERT_TRUE(f.start({file}));
    TMORVMain& w = *f.window;
    typeInto(f.initial(), "2");

    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop);
        f.ui.messages.clear();
        f.ui.answers.push_back(QMessageBox::No);
        if (drop) {
            w.WMDropFiles({bad});
        } else {
            f.ui.files.push_back(bad);
            w.Open1Click();
        }
        ASSERT_EQ(f.ui.messages.size(), 1);
        EXPECT_TRUE(f.ui.messages[0].startsWith("can't read (code:"));
        EXPECT_EQ(w.windowTitle(), "keep.MV3");
        EXPECT_EQ(f.initial()->text(), "K = 12");
        EXPECT_TRUE(w.document().modified);
        EXPECT_FALSE(RExcrusiveAccess::CheckFile(file));
        EXPECT_TRUE(RExcrusiveAccess::CheckFile(bad));
    }

    // New with a damaged default document: the message, and nothing changes.
    QDir().mkpath(f.dataFolder());
    MainWindowFixture::writeText(f.dataFolder() + "default.mv3", "rubbish\n");
    f.ui.messages.clear();
    f.ui.answers.push_back(QMessageBox::No);
    w.New1Click();
    ASSERT_EQ(f.ui.messages.size(), 1);
    EXPECT_TRUE(f.ui.messages[0].startsWith("can't read (code:"));
    EXPECT_EQ(w.windowTitle(), "keep.MV3");
    EXPECT_FALSE(RExcrusiveAccess::CheckFile(file));
}

namespace {

// The lock file of the document file `path` in the first lock folder, where a hold takes it.
std::string lockFileOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    char name[64];
    std::snprintf(name, sizeof name, "/morv-doc-%llx-%llx.lock", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return RLockFile::folders().front() + name;
}

// Another program's shared flock on a lock file, taken now or, for `lateFlock`, at the moment
// the hold of the document opens its lock file: after the check before opening passed.
int sharedFlock = -1;
std::string lateFlock;

void flockShared(const std::string& path)
{
    sharedFlock = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (sharedFlock < 0 || ::flock(sharedFlock, LOCK_SH | LOCK_NB) != 0)
        ADD_FAILURE() << "no shared flock on " << path;
}

} // namespace

// File > Open, a drop and the document named at start took no notice of a hold that failed
// (another program's shared flock on the lock file, which the check before opening did not
// see): the document opened without being held, and a second MORV could save over it. Whether
// the check sees the lock or only the hold meets it, the document is refused with the message
// of a held document naming the lock file and its owner, and the one open so far stays open
// and held.
TEST(DocumentCommands, ADocumentThatCannotBeHeldIsNotOpened)
{
    MainWindowFixture f;
    const QString file = f.writeDocument("keep.MV3", {"K = 1"});
    const QString other = f.writeDocument("other.MV3", {"O = 1"});
    ASSERT_TRUE(f.start({file}));
    TMORVMain& w = *f.window;
    const std::string lockFile = lockFileOf(other);
    const QString refusal = "'" + other + "' has been already opened. (held by another program; the document's lock "
                            + QString::fromStdString(lockFile) + " belongs to user "
                            + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name) + ")";
    for (const bool late : {false, true}) {
        for (const bool drop : {false, true}) {
            SCOPED_TRACE(std::string(late ? "met by the hold" : "seen by the check") + (drop ? ", dropped" : ""));
            f.ui.messages.clear();
            const int made = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            ASSERT_GE(made, 0);
            ::close(made);
            if (late) {
                lateFlock = lockFile;
                RLockFile::betweenOpenAndLock = [] {
                    RLockFile::betweenOpenAndLock = nullptr;
                    flockShared(lateFlock);
                };
            } else {
                flockShared(lockFile);
            }
            if (drop) {
                w.WMDropFiles({other});
            } else {
                f.ui.files.push_back(other);
                w.Open1Click();
            }
            RLockFile::betweenOpenAndLock = nullptr;
            EXPECT_EQ(f.ui.messages, QStringList{refusal});
            EXPECT_EQ(w.windowTitle(), "keep.MV3");
            EXPECT_EQ(f.initial()->text(), "K = 1");
            EXPECT_EQ(w.document().lock.GetOwnFileName(), file);
            EXPECT_FALSE(w.document().lock.HoldsFile(other));
            ::close(std::exchange(sharedFlock, -1));
            ::unlink(lockFile.c_str());
            EXPECT_TRUE(RExcrusiveAccess::CheckFile(other));
        }
    }
    // Named at start: the program ends after the message.
    f.window.reset();
    MainWindowFixture second;
    const int made = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(made, 0);
    ::close(made);
    lateFlock = lockFile;
    RLockFile::betweenOpenAndLock = [] {
        RLockFile::betweenOpenAndLock = nullptr;
        flockShared(lateFlock);
    };
    EXPECT_FALSE(second.start({other}));
    RLockFile::betweenOpenAndLock = nullptr;
    EXPECT_EQ(second.ui.messages, QStringList{refusal});
    EXPECT_TRUE(second.window->document().lock.GetOwnFileName().isEmpty());
    ::close(std::exchange(sharedFlock, -1));
    ::unlink(lockFile.c_str());
}

// A copy of a document cut short inside a block opened without a word. It opens with what it
// holds, and once it is on screen under its name (after the command, or once the window shows
// at start-up) a box says which block lost its end; a whole document says nothing.
TEST(DocumentCommands, DocumentCutShortOpensAndSaysSoOnce)
{
    MainWindowFixture f;
    const QString whole = f.writeDocument("whole.MV3", {"A = 1", "B = 2"});
    const QByteArray bytes = [&] {
        QFile file(whole);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QString cut = f.path("cut.MV3");
    MainWindowFixture::writeText(cut, bytes.left(bytes.indexOf("B = 2")));
    const QStringList notice{RMORVDocument::cutShortNotice(QStringLiteral("$INITIAL"))};

    ASSERT_TRUE(f.start({cut}));
    TMORVMain& w = *f.window;
    EXPECT_TRUE(f.ui.messages.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.ui.messages, notice);
    EXPECT_EQ(w.windowTitle(), "cut.MV3");
    EXPECT_EQ(f.initial()->text(), "A = 1");
    EXPECT_FALSE(RExcrusiveAccess::CheckFile(cut));

    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop);
        f.ui.files.push_back(whole);
        w.Open1Click();
        QCoreApplication::processEvents();
        f.ui.messages.clear();
        if (drop) {
            w.WMDropFiles({cut});
        } else {
            f.ui.files.push_back(cut);
            w.Open1Click();
        }
        EXPECT_TRUE(f.ui.messages.isEmpty());
        EXPECT_EQ(w.windowTitle(), "cut.MV3");
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(f.ui.messages, notice);
        EXPECT_EQ(f.initial()->text(), "A = 1");
        EXPECT_FALSE(w.document().modified);
    }
    f.ui.messages.clear();
    f.ui.files.push_back(whole);
    w.Open1Click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.ui.messages.isEmpty()) << f.ui.messages.join('|').toStdString();
    EXPECT_EQ(f.initial()->text(), "A = 1\nB = 2");
}

TEST(DocumentCommands, SaveGuardAnswers)
{
    const struct {
        const char* name;
        QMessageBox::StandardButton answer;
        bool unnamed;  // Save runs Save As, whose dialog is cancelled
        bool replaced;
        bool saved;
    } cases[] = {
        {"Cancel keeps everything", QMessageBox::Cancel, false, false, false},
        {"No drops the changes", QMessageBox::No, false, true, false},
        {"Yes saves first", QMessageBox::Yes, false, true, true},
        {"Yes with a cancelled Save As keeps everything", QMessageBox::Yes, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindowFixture f;
        const QString named = f.writeDocument("guard.MV3", {"G = 1"});
        const QString next = f.writeDocument("next.MV3", {"N = 1"});
        ASSERT_TRUE(c.unnamed ? f.start() : f.start({named}));
        TMORVMain& w = *f.window;
        const QString title = w.windowTitle();
        const QString before = f.initial()->text();
        typeInto(f.initial(), "0");
        f.ui.answers.push_back(c.answer);
        if (c.unnamed)
            f.ui.files.push_back(QString());
        if (c.answer != QMessageBox::Cancel && !c.unnamed)
            f.ui.files.push_back(next);
        w.Open1Click();
        EXPECT_EQ(f.ui.questions, QStringList{"MORV: Save current document?"});
        EXPECT_TRUE(f.ui.files.empty());
        EXPECT_EQ(w.windowTitle(), c.replaced ? QString("next.MV3") : title);
        if (c.replaced) {
            EXPECT_EQ(f.initial()->text(), "N = 1");
            EXPECT_FALSE(w.document().modified);
        } else {
            EXPECT_EQ(f.initial()->text(), before + "0");
            EXPECT_TRUE(w.document().modified);
        }
        EXPECT_EQ(fileText(named).contains("G = 10"), c.saved);
    }
}

TEST(DocumentCommands, CloseAsksAndCleansUp)
{
    const struct {
        const char* name;
        bool modified;
        QMessageBox::StandardButton answer;
        bool closes;
    } cases[] = {
        {"unmodified closes without asking", false, QMessageBox::NoButton, true},
        {"Cancel keeps the window", true, QMessageBox::Cancel, false},
        {"No closes", true, QMessageBox::No, true},
        {"Yes saves and closes", true, QMessageBox::Yes, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindowFixture f;
        const QString file = f.writeDocument("close.MV3", {"C = 1"});
        ASSERT_TRUE(f.start({file}));
        TMORVMain& w = *f.window;
        w.show();
        MainWindowFixture::writeText(f.path("close.MVAT$"), "data");
        if (c.modified) {
            typeInto(f.initial(), "9");
            f.ui.answers.push_back(c.answer);
        }
        EXPECT_EQ(w.close(), c.closes);
        EXPECT_EQ(w.isVisible(), !c.closes);
        // Closing a named document deletes its solver data file and releases it.
        EXPECT_EQ(QFileInfo::exists(f.path("close.MVAT$")), !c.closes);
        EXPECT_EQ(RExcrusiveAccess::CheckFile(file), c.closes);
        EXPECT_EQ(fileText(file).contains("C = 19"), c.answer == QMessageBox::Yes);
    }

    // Yes, then Cancel in the Save As dialog: the window stays and nothing is lost.
    MainWindowFixture f;
    ASSERT_TRUE(f.start());
    f.window->show();
    typeInto(f.initial(), "U = 1");
    f.ui.answers.push_back(QMessageBox::Yes);
    f.ui.files.push_back(QString());
    EXPECT_FALSE(f.window->close());
    EXPECT_EQ(f.initial()->text(), "U = 1");
}

// A shortcut must follow the menu's rule when pressed, not the state the menu last showed.
TEST(DocumentCommands, ShortcutsApplyTheRuleWhenPressed)
{
    MainWindowFixture f;
    const QString file = f.writeDocument("keys.MV3", {"K = 1"});
    ASSERT_TRUE(f.start({file}));
    TMORVMain& w = *f.window;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    // The File menu opened while nothing was modified: Save was disabled there.
    emit w.fileMenu()->aboutToShow();
    EXPECT_FALSE(w.menuItem("Save1")->isEnabled());
    emit w.fileMenu()->aboutToHide();

    f.initial()->setFocus();
    typeInto(f.initial(), "7");
    QTest::keyClick(f.initial(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(w.document().modified);
    EXPECT_TRUE(fileText(file).contains("K = 17"));

    // Not modified: Ctrl+S does nothing (no dialog, no write).
    QFile::remove(f.path("keys.MVAT$"));
    const QDateTime before = QFileInfo(file).lastModified();
    w.sectionSelector()->setFocus();
    QTest::keyClick(w.sectionSelector(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(f.ui.files.empty());
    EXPECT_EQ(QFileInfo(file).lastModified(), before);

    // An Edit shortcut pressed outside the editor reaches the editor on show, by its rule.
    QTest::keyClick(w.sectionSelector(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.initial()->text(), "K = 1");  // the typed 7 is undone
}

// A failed save must keep the file as it was, keep it held and keep the changes unsaved.
TEST(DocumentCommands, FailedSaveKeepsFileHoldAndChanges)
{
    MainWindowFixture f;
    const QString file = f.writeDocument("fail.MV3", {"A = 1"});
    ASSERT_TRUE(f.start({file}));
    TMORVMain& w = *f.window;
    const QString before = fileText(file);
    // A line that would end its block cannot be written.
    typeInto(f.initial(), "\n$END");

    w.Save1Click();
    EXPECT_TRUE(f.ui.messages.contains("error"));
    EXPECT_FALSE(w.saveSucceeded());
    EXPECT_TRUE(w.document().modified);
    EXPECT_EQ(fileText(file), before);
    EXPECT_FALSE(RExcrusiveAccess::CheckFile(file));

    f.ui.messages.clear();
    const QString other = f.path("other.MV3");
    f.ui.files.push_back(other);
    w.SaveAs1Click();
    EXPECT_TRUE(f.ui.messages.contains("can't save"));
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_EQ(w.windowTitle(), "fail.MV3");
    EXPECT_FALSE(RExcrusiveAccess::CheckFile(file));
}

// With another program reading the document, Save used to say "error" and leave the document
// unheld, so that a second instance could open it; on a full disk Save cleared the changed flag
// over an empty or cut file. A reader never stands in the way of a save now, and a save that
// cannot be written whole keeps the file, the hold and the changes.
TEST(DocumentCommands, SaveKeepsTheHoldWithAReaderAndOnAFullDisk)
{
    MainWindowFixture f;
    const QString file = f.writeDocument("held.MV3", {"A = 1"});
    ASSERT_TRUE(f.start({file}));
    TMORVMain& w = *f.window;
    QProcess reader;
    reader.start("/bin/sh", {"-c", "exec 3<\"$1\"; echo open; read line", "sh", file});
    ASSERT_TRUE(reader.waitForReadyRead(10000));
    RExcrusiveAccess second;
    for (const QString line : {"B = 2", "C = 3"}) {
        typeInto(f.initial(), "\n" + line);
        w.Save1Click();
        EXPECT_TRUE(w.saveSucceeded()) << line.toStdString();
        EXPECT_FALSE(w.document().modified);
        EXPECT_TRUE(fileText(file).contains(line));
        EXPECT_EQ(second.CatchFile(file), 2);
    }
    EXPECT_TRUE(f.ui.messages.isEmpty()) << f.ui.messages.join('|').toStdString();
    reader.closeWriteChannel();
    reader.waitForFinished(10000);

    const QString before = fileText(file);
    typeInto(f.initial(), "\nD = 4");
    {
        ScopedFileSizeLimit fullDisk(64);
        w.Save1Click();
    }
    EXPECT_EQ(f.ui.messages, QStringList{"error: File too large"});
    EXPECT_FALSE(w.saveSucceeded());
    EXPECT_TRUE(w.document().modified);
    EXPECT_EQ(w.statusText(), "Changed");
    EXPECT_EQ(fileText(file), before);
    EXPECT_EQ(w.document().lock.GetOwnFileName(), file);
    EXPECT_EQ(second.CatchFile(file), 2);

    f.ui.messages.clear();
    f.ui.files.push_back(f.path("copy.MV3"));
    {
        ScopedFileSizeLimit fullDisk(64);
        w.SaveAs1Click();
    }
    EXPECT_EQ(f.ui.messages, QStringList{"can't save: File too large"});
    EXPECT_FALSE(QFileInfo::exists(f.path("copy.MV3")));
    EXPECT_EQ(w.windowTitle(), "held.MV3");
    EXPECT_EQ(second.CatchFile(file), 2);
    EXPECT_EQ(QDir(f.tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"held.MV3"});

    f.ui.messages.clear();
    w.Save1Click();
    EXPECT_TRUE(w.saveSucceeded());
    EXPECT_TRUE(fileText(file).contains("D = 4"));
    EXPECT_EQ(second.CatchFile(file), 2);
}

// The folder could not be synced after the rename: Save said "error" and kept the document
// changed although the new file was in place. It is saved now, held and no longer changed, and
// the user is told that it may not survive a power loss.
TEST(DocumentCommands, SaveIntoAFolderThatCannotBeSyncedSaysItMayNotSurviveAPowerLoss)
{
    MainWindowFixture f;
    const QString file = f.writeDocument("unsynced.MV3", {"A = 1"});
    ASSERT_TRUE(f.start({file}));
    TMORVMain& w = *f.window;
    typeInto(f.initial(), "\nB = 2");
    const std::string answer = inForkedChild([] { return failFolderSyncs(); }, "not prepared", [&] {
        w.Save1Click();
        RExcrusiveAccess second;
        const bool held = second.CatchFile(file) == 2;
        return f.ui.messages.join('|').toStdString() + (w.saveSucceeded() ? " | saved" : " | not saved")
               + (w.document().modified ? " | changed" : " | unchanged") + (held ? " | held" : " | free")
               + (fileText(file).contains("B = 2") ? " | new file" : " | old file");
    });
    EXPECT_EQ(answer, "The document was saved, but its folder could not be synced to the disk "
                      "(Input/output error), so it may not survive a power loss. | saved | unchanged "
                      "| held | new file");
}

// Open said "can't read (code:1)" alone, whatever kept the file from being read.
TEST(DocumentCommands, OpenOfAFileThatCannotBeReadSaysWhy)
{
    MainWindowFixture f;
    ASSERT_TRUE(f.start());
    f.ui.files.push_back(f.path("gone.MV3"));
    f.window->Open1Click();
    EXPECT_EQ(f.ui.messages, QStringList{"can't read (code:1): No such file or directory"});
}

// Save of a held document whose file the user made read-only after opening it overwrote the file.
// It now says "error" with the reason, keeps the file, the hold and the unsaved changes; once the
// file is writable again, Save writes it.
TEST(DocumentCommands, SaveOfADocumentMadeReadOnlyKeepsFileHoldAndChanges)
{
    MainWindowFixture f;
    const QString file = f.writeDocument("readonly.MV3", {"A = 1"});
    ASSERT_TRUE(f.start({file}));
    TMORVMain& w = *f.window;
    const QString before = fileText(file);
    typeInto(f.initial(), "\nB = 2");
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup));
    w.Save1Click();
    EXPECT_EQ(f.ui.messages, QStringList{"error: the file is read-only"});
    EXPECT_FALSE(w.saveSucceeded());
    EXPECT_TRUE(w.document().modified);
    EXPECT_EQ(w.statusText(), "Changed");
    EXPECT_EQ(fileText(file), before);
    EXPECT_EQ(w.document().lock.GetOwnFileName(), file);

    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    f.ui.messages.clear();
    w.Save1Click();
    EXPECT_TRUE(w.saveSucceeded());
    EXPECT_TRUE(fileText(file).contains("B = 2"));
    EXPECT_TRUE(f.ui.messages.isEmpty()) << f.ui.messages.join('|').toStdString();
}

// A program that only read the document but held a shared flock on it made Open refuse it as
// "already opened". It opens, and saves, now.
TEST(DocumentCommands, AReaderWithASharedLockDoesNotKeepTheDocumentFromOpening)
{
    MainWindowFixture f;
    const QString file = f.writeDocument("read.MV3", {"A = 1"});
    ASSERT_TRUE(f.start());
    TMORVMain& w = *f.window;
    QProcess reader;
    reader.start("/bin/sh", {"-c", "exec 3<\"$1\"; flock -s 3; echo open; read line", "sh", file});
    ASSERT_TRUE(reader.waitForReadyRead(10000));
    f.ui.files.push_back(file);
    w.Open1Click();
    EXPECT_TRUE(f.ui.messages.isEmpty()) << f.ui.messages.join('|').toStdString();
    EXPECT_EQ(w.windowTitle(), "read.MV3");
    typeInto(f.initial(), "\nB = 2");
    w.Save1Click();
    EXPECT_TRUE(w.saveSucceeded());
    EXPECT_TRUE(fileText(file).contains("B = 2"));
    reader.closeWriteChannel();
    reader.waitForFinished(10000);
}

// A save or a run stopped by a crash left its new file beside the document for ever. Opening the
// document removes what the program left there, and nothing of the user's.
TEST(DocumentCommands, OpenRemovesWhatACrashLeftBesideTheDocument)
{
    MainWindowFixture f;
    const QString file = f.writeDocument("crashed.MV3", {"A = 1"});
    const QString stale = QString::fromStdString(scratchPathBeside(nativePath(file)));
    const QString staleOfRun = QString::fromStdString(scratchPathBeside(nativePath(f.path("crashed.MVO3$"))));
    const QString users = f.path("crashed.MV3.abc123");
    for (const QString& name : {stale, staleOfRun, users})
        MainWindowFixture::writeText(name, "left\n");
    ASSERT_TRUE(f.start());
    f.ui.files.push_back(file);
    f.window->Open1Click();
    EXPECT_EQ(f.window->windowTitle(), "crashed.MV3");
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(staleOfRun));
    EXPECT_TRUE(QFileInfo::exists(users));
}

TEST(DocumentCommands, SaveAsStartsANewCompile)
{
    MainWindowFixture f;
    const QString file = f.writeDocument("state.MV3", {"A = 1"});
    ASSERT_TRUE(f.start({file}));
    TMORVMain& w = *f.window;
    w.document().compileState = 0;
    f.ui.files.push_back(f.path("copy.MV3"));
    w.SaveAs1Click();
    EXPECT_TRUE(w.saveSucceeded());
    EXPECT_EQ(w.document().compileState, 2);
    EXPECT_EQ(w.windowTitle(), "copy.MV3");
    // The first file is given up, the new one held.
    EXPECT_TRUE(RExcrusiveAccess::CheckFile(file));
    EXPECT_FALSE(RExcrusiveAccess::CheckFile(f.path("copy.MV3")));
    EXPECT_EQ(f.ui.saveDirs, QStringList{f.path("state.MV3")});
}

// Save As of a new document opened wherever the last file dialog had been (the folder of the
// last opened document) while the manual says the data folder; once used it keeps its file.
TEST(DocumentCommands, SaveAsOfANewDocumentStartsInTheDataFolder)
{
    MainWindowFixture f;
    const QString opened = f.writeDocument("elsewhere/open.MV3", {"A = 1"});
    ASSERT_TRUE(f.start());
    TMORVMain& w = *f.window;
    f.ui.files.push_back(opened);
    w.Open1Click();
    ASSERT_EQ(w.windowTitle(), "open.MV3");
    w.New1Click();
    ASSERT_FALSE(w.document().named);

    f.ui.files.push_back(QString()); // Cancel
    w.SaveAs1Click();
    EXPECT_EQ(f.ui.saveDirs.last(), f.dataFolder());
    EXPECT_FALSE(w.saveSucceeded());

    const QString saved = f.path("mine/new.MV3");
    QDir().mkpath(f.path("mine"));
    f.ui.files.push_back(saved);
    w.SaveAs1Click();
    ASSERT_TRUE(w.saveSucceeded());
    w.New1Click();
    f.ui.files.push_back(QString());
    w.SaveAs1Click();
    EXPECT_EQ(f.ui.saveDirs.last(), saved);
    EXPECT_TRUE(f.ui.messages.isEmpty()) << f.ui.messages.join('|').toStdString();
}
