// morv_headless COMMAND ARGS...: the document, compile, run and table operations of the menus,
// without a window. Messages go to stderr.
#include "Commands.h"
#include "document/RMessages.h"
#include "document/RFileWrite.h"
#include "solver/RProcessMemory.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <new>

int main(int argc, char** argv)
{
    ignoreFileSizeSignal();
    tuneProcessMemory(argv);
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
    // The commands handle their failures; memory that runs out where none is expected still
    // ends the program with a message and status 99, never an abort. Files are written whole
    // or not at all, so none is left half-written.
    try {
        return commands.at(name)(args);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "not enough memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unexpected error: %s\n", e.what());
    }
    return 99;
}
