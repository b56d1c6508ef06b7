#pragma once
// Writing a file whole or not at all, never through a symbolic link: the one way every writer of
// the program puts bytes on the disk. Plain C++ over POSIX, so that the engine uses it as well as
// the Qt side.
//
// Every step is checked to its end: a short write is continued, and an error (a full disk, a
// quota, a file size limit, an error the file system reports only when the data is synced or
// the file closed) marks the file as failed, keeps the errno of that first failure, and makes
// every later step fail too, so a caller may check once, at the end.

#include <string>
#include <string_view>

// A file created anew under its name and written in place, so that another program can read it
// while it grows (the files of a run). Whatever is at the name, a symbolic link included, is
// removed (never its target) and the new file is created exclusively: a link planted again in
// between makes the creation fail instead of being followed.
class RNewFile {
public:
    RNewFile() = default;
    // Closes a file still open, without a check: call close() to know the outcome.
    ~RNewFile();
    RNewFile(const RNewFile&) = delete;
    RNewFile& operator=(const RNewFile&) = delete;

    // Removes whatever is at `path` and creates an empty file there. With `append`, an existing
    // regular file is kept and written at its end instead (a link is still not followed, and a
    // missing file is created as above).
    bool create(const std::string& path, bool append = false);
    // Writes every byte of `bytes`; false when the file is not open or has failed.
    bool write(std::string_view bytes);
    // Syncs the file to the disk and closes it: false when this or any earlier step failed.
    bool close();
    bool isOpen() const { return fd_ >= 0; }
    // The file's size when it was opened (0 for a file created anew).
    long long startSize() const { return startSize_; }
    // The descriptor of the open file; -1 while none is open.
    int handle() const { return fd_; }
    // errno of the first failure; 0 when nothing failed.
    int error() const { return error_; }
    // The first failure as text ("No space left on device"); empty when nothing failed.
    std::string errorText() const;

private:
    int fd_ = -1;
    int error_ = 0;
    long long startSize_ = 0;
};

// A new version of a file, written to a new file beside it and renamed over its name only once
// it is written whole and synced to the disk: any failure leaves the file at the name as it was
// (and removes the new one). The rename replaces whatever is at the name, a symbolic link
// itself included; a caller that means to replace a link's target passes the target's path.
// The new file takes the permission bits of the regular file it replaces.
//
// The new file has no name while it is written (O_TMPFILE), so a crash or a kill in that time
// leaves nothing behind; once whole it gets a short scratch name of the program's own
// (scratchPathBeside) and is renamed from there. Where the file system has no unnamed files the
// scratch name is made at once. The new file is held with an exclusive flock for as long as the
// scratch name exists, so removeStaleScratchFiles of another process never takes it. After the
// rename the folder is synced before the work counts as done.
class RReplacementFile {
public:
    explicit RReplacementFile(std::string path);
    // Removes the new file unless it was put in place.
    ~RReplacementFile();
    RReplacementFile(const RReplacementFile&) = delete;
    RReplacementFile& operator=(const RReplacementFile&) = delete;

    // Creates the new file in the folder of the path. A path whose name the file system refuses
    // (ENAMETOOLONG) fails here, before anything is written.
    bool open();
    bool write(std::string_view bytes);
    // Syncs the new file, gives it its scratch name and closes it for writing. With
    // `keptHandle`, a read-only descriptor of the new file is handed to the caller, still open
    // after the file is put in place (the caller closes it).
    bool finish(int* keptHandle = nullptr);
    // Renames the finished new file over the path, then syncs the folder. False when either
    // failed; installed() tells whether the new file took the name all the same.
    bool install();
    // finish() and install(). A kept handle is closed again unless the file was installed.
    bool commit(int* keptHandle = nullptr);
    // The new file's descriptor while it is being written; -1 otherwise.
    int handle() const { return fd_; }
    // True once the rename put the new file in place (even when the folder sync then failed).
    bool installed() const { return installed_; }
    const std::string& path() const { return path_; }
    int error() const { return error_; }
    std::string errorText() const;

private:
    void fail(int error);
    void discard();
    bool openNamed();
    std::string path_;
    std::string scratchPath_; // the new file's name while it has one that is not the path
    int fd_ = -1;             // written through
    int lockFd_ = -1;         // read-only, holds the flock on the new file
    bool unnamed_ = false;    // made with O_TMPFILE and not linked yet
    int error_ = 0;
    bool finished_ = false;
    bool installed_ = false;
};

// A path of the program's own for a scratch file beside `path`, in the same folder: ".~", eight
// hexadecimal digits of a hash of the path's file name up to its last dot, "." and four random
// letters. It is 15 bytes long whatever the name, so it fits wherever the names of a document
// and its run files fit, and the files of one document (DOC.MV3, DOC.MVAT$, DOC.MVO3, ...)
// share its first eleven bytes.
std::string scratchPathBeside(const std::string& path);

// True when `name` (a file name without its folder) has the form of a scratch name that
// scratchPathBeside makes for `path` or for any file of the same name up to its last dot.
bool isScratchNameOf(const std::string& name, const std::string& path);

// Removes the scratch files that the program left beside `path` and the other files of its
// name (a save or a commit stopped by a crash or a power loss): regular files of this user with
// a name isScratchNameOf accepts, that no process holds with a lock (a writer holds its scratch
// file locked for as long as the name exists). A file of any other name is never touched.
// Returns how many were removed.
int removeStaleScratchFiles(const std::string& path);

// Syncs the folder that holds `path`, so that a rename or removal of a name in it survives a
// power loss: 0, or the errno of the failure. A file system that cannot sync a folder (EINVAL)
// has nothing more to report.
int syncFolderOf(const std::string& path);

// Makes a file size limit (ulimit -f) fail the write that passes it with EFBIG, reported like a
// full disk, instead of ending the process with SIGXFSZ. Every program calls it at start-up.
void ignoreFileSizeSignal();

// Writes `bytes` to `path` as an RReplacementFile does. errno of the failure in `error` (when
// given); true when the file at the path now holds the bytes.
bool replaceFileWith(const std::string& path, std::string_view bytes, int* error = nullptr);
