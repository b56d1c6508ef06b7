// morv_headless resave IN OUT: load a document and save it as version 3.
#include "Commands.h"
#include "document/RMORVDocument.h"

#include <QFileInfo>
#include <cstdio>

// Returns 64 for a wrong call, the loader's own code when the input cannot be read, 100 plus the
// save code when saving fails, and 0 otherwise.
int cmdResave(const QStringList& args)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: morv_headless resave IN.MV3 OUT.MV3\n");
        return 64;
    }
    // Loading changes the current directory to the document's folder.
    const QString in = QFileInfo(args[0]).absoluteFilePath();
    const QString out = QFileInfo(args[1]).absoluteFilePath();
    RMORVDocument doc;
    QString readReason;
    const int read = doc.loadfile(in, &readReason);
    if (read != 0) {
        std::fprintf(stderr, "%s\n", cantReadText(read, readReason).c_str());
        return read;
    }
    QString reason;
    const int written = doc.savefile(out, RMORVDocument::SaveHold::Keep, &reason);
    if (written != 0) {
        if (reason.isEmpty())
            std::fprintf(stderr, "can't save (code:%d)\n", written);
        else
            std::fprintf(stderr, "can't save (code:%d): %s\n", written, reason.toLocal8Bit().constData());
        // Adding 100 keeps save failures apart from read failures, whose codes are returned
        // unchanged.
        return 100 + written;
    }
    // A successful save may still carry a reason; it is only printed as a warning and the status
    // stays 0.
    if (!reason.isEmpty())
        std::fprintf(stderr, "warning: the document was saved, but %s\n", reason.toLocal8Bit().constData());
    return 0;
}
