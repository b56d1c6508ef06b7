// morv_headless COMMAND ARGS...: the document, compile, run and table operations of the menus,
// without a window. Messages go to stderr.
#include "Commands.h"
#include "document/RMessages.h"
#include "document/RFileWrite.h"
#include "solver/RProcessMemory.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <new>

namespace {

int runCommand(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Vesko");
    QCoreApplication::setApplicationName("MORV3");

    const std::map<QString, std::function<int(const QStringList&)>> commands = {
        {"resave", cmdResave},
        {"compile", cmdCompile},
        {"table", cmdTable},
        {"mesh", cmdMesh},
        {"run", cmdRun},
    };

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || !commands.count(args.first())) {
        std::fprintf(stderr, "usage: morv_headless COMMAND ARGS...\ncommands:");
        for (const auto& c : commands)
            std::fprintf(stderr, " %s", qPrintable(c.first));
        std::fprintf(stderr, "\n");
        return 64;
    }
    RStderrMessageSink sink;
    setMessageSink(&sink);
    const QString name = args.takeFirst();
    return commands.at(name)(args);
}

} // namespace

int main(int argc, char** argv)
{
    ignoreFileSizeSignal();
    // Qt's own event dispatcher: GLib's aborts the program when it cannot allocate (at start-up
    // under an address space limit), and a command-line program needs none of what it offers.
    ::setenv("QT_NO_GLIB", "1", 0);
    // The commands handle their failures; memory that runs out where none is expected (also
    // while the program starts) still ends the program with a message and status 99, never an
    // abort. Files are written whole or not at all, so none is left half-written.
    try {
        tuneProcessMemory(argv);
        return runCommand(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "not enough memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unexpected error: %s\n", e.what());
    }
    return 99;
}
