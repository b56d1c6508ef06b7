// Entry point of the desktop program: the main window with its start-up document.
#include "widgets/RUserInterface.h"
#include "app/RApplicationSetup.h"
#include "app/RStartMemory.h"
#include "app/TMORVMain.h"
#include "document/RFileWrite.h"
#include "solver/RProcessMemory.h"

#include <QApplication>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

namespace {

// The program's own line when its windows cannot be had: on standard error, as no window can
// show it, and the status of a run without memory.
int refuseForMemory(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    return 99;
}

int runWindows(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!keepPaintingThreads())
        return refuseForMemory("not enough memory: the toolkit's painting threads could not be "
                               "started");
    setUpApplication();
    try {
        TMORVMain window;
        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        if (!window.startup(arguments))
            return 0;
        window.showAtStartup();
        app.exec();
    } catch (const std::bad_alloc&) {
        throw; // no box can be shown for it
    } catch (const std::exception& e) {
        showMessage(nullptr, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showMessage(nullptr, QString());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    ignoreFileSizeSignal();
    tuneProcessMemory(argv);
    // Under an address space limit too small for the toolkit's threads and windows the program
    // waited for ever (the toolkit's threads could not start) or aborted inside the toolkit: it
    // ends before the toolkit starts, with its own line and status 99.
    if (const RStartNeed need = desktopStartNeed(); !need.fits())
        return refuseForMemory(desktopStartRefusal(need));
    try {
        return runWindows(argc, argv);
    } catch (const std::bad_alloc&) {
        return refuseForMemory("not enough memory");
    }
}
