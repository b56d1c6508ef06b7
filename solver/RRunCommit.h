#pragma once
// Commits the files of a run that ended well: its restart file, result file and log become the
// document's current ones, all three or none. Shared by the run monitor and the headless runner.

#include <string>

// What a commit did: success, or the file it could not commit and why.
struct RRunCommitResult {
    std::string file;   // the name (without its folder) that failed; empty on success
    std::string reason; // the system's text ("Operation not permitted")
    bool committed() const { return file.empty(); }
    // "the run's files could not be committed: DOC.MVO3: Operation not permitted"
    std::string message() const;
};

// Called after each rename or removal of a committed name with the number done so far (1 to 3);
// the tests stop the process there, as a kill or a power loss would.
using RRunCommitStep = void (*)(int done);

// `documentPath` is any file of the document (the extension is replaced). For each of ".MVR3",
// ".MVO3", ".MVL3": the "$" file replaces the committed name; when the "$" file is absent, the
// committed file is removed, so a run without a log leaves no log behind; a "$" name that holds
// anything but a regular file (a link planted under it) commits nothing for that extension.
//
// All or nothing while the process lives: a committed name that holds neither a regular file
// nor a link (a folder) fails the commit before anything changes; the current committed files
// are kept under scratch names beside them (hard links, or copies where the file system has no
// hard links) until the new ones are in place and the folder is synced; the first rename,
// removal or sync that fails puts the kept files back and the new ones back under their "$"
// names, so that the earlier set stays whole and the new run's files stay as the incomplete
// result. A kill between two renames can leave a mix; a continued run refuses a restart file
// and a result that do not belong together. Scratch files that an earlier commit or save of the
// document left behind are removed first.
RRunCommitResult commitRunFiles(const std::string& documentPath, RRunCommitStep afterStep = nullptr);
