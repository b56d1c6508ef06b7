#pragma once
// Commits the files of a run that ended well: its result file, restart file and log become the
// document's current ones, all three or none. Shared by the run monitor and the headless runner.

#include "solver/RFile.h"

#include <string>

// What a commit did: success, or the file it could not commit and why.
struct RRunCommitResult {
    std::string file;   // the name (without its folder) that failed; empty on success
    std::string reason; // the system's text ("Operation not permitted"), or what is wrong
    bool committed() const { return file.empty(); }
    // "the run's files could not be committed: DOC.MVO3: Operation not permitted"
    std::string message() const;
};

// The files a run made under its "$" names, as it opened them (RFile::made, which holds them
// while the engine lives, so that the identities stay theirs); unknown for a file it did not
// make (the log of a run with IPRN 0).
struct RRunFiles {
    RFileIdentity result;  // ".MVO3$"
    RFileIdentity restart; // ".MVR3$"
    RFileIdentity log;     // ".MVL3$"
};

// Called after each rename or removal of a committed name with the number done so far (1 to 3);
// the tests stop the process there, as a kill or a power loss would.
using RRunCommitStep = void (*)(int done);

// `documentPath` is any file of the document (the extension is replaced). In the order ".MVO3",
// ".MVR3", ".MVL3": the "$" file that the run made replaces the committed name. A run that made
// no log has the committed log removed, so that it leaves no log behind (whatever else stands
// under the "$" name is left alone); a run that made no result or restart file commits nothing.
//
// Only the run's own files are committed: one that is gone, or whose "$" name holds anything
// but the file the run made (a folder, a link, a FIFO, another file - the folder renamed and
// another made under its name), fails the commit, naming the file and what was found. All or
// nothing while the process lives: that check and a committed name that holds neither a
// regular file nor a link (a folder) fail the commit before anything changes; the current
// committed files are kept under scratch names beside them (a second hard link, or, where the
// file system makes none, the file itself renamed, so that no space is needed) until the new
// ones are in place and the folder is synced; the first rename, removal or sync that fails puts
// the kept files back and the new ones back under their "$" names, so that the earlier set
// stays whole and the new run's files stay as the incomplete result. The folder is opened once,
// so every step acts in the folder the run's files were found in.
//
// A kill between two renames can leave a mix: then the result is the newer one, which a
// continued run refuses when it ends after the restart file's time. Scratch files that an
// earlier commit or save of the document left behind are removed first.
RRunCommitResult commitRunFiles(const std::string& documentPath, const RRunFiles& made,
                                RRunCommitStep afterStep = nullptr);
