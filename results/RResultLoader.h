#pragma once
#include "document/RMessages.h"

#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>

class RMORVCompile;
class RResultHolder;
struct RResultData;
struct RWorkControl;

// Outcomes of LoadResultFile.
enum ResultLoadStatus : int {
    ResultLoaded = 0,
    ResultWrongDocument = 1,   // "Result file is wrong with this document."
    ResultUnexpectedError = 2, // cannot be opened or read, damaged or cut short
    ResultBufferOverflow = 3,  // "Result data buffer overflow."
    ResultLoadCancelled = 4,   // the user cancelled it; no message
};

// What a load has to tell the user, in order.
using RResultLoadNotices = QList<QPair<MessageKind, QString>>;

// Reads a run's result file back against the open document: the file's parameters, quantity
// counts, two-grid flag and cell attributes must be the document's. On success the holder's
// result is replaced by the file's; on failure the message is posted, the holder is left as it
// was and the status tells why. The selection lists are never touched.
// An incomplete result (".MVO3$") is the file of a run that is going on or did not end well,
// so it may end inside an output, even inside a line: it loads with every output before that
// point and a notice that the file ends early (or, cut in its points or mesh, that it holds no
// output yet); an output cut after its sub-variable block keeps that block. A finished run
// writes every output whole, so its file is damaged (ResultUnexpectedError) when it ends inside
// an output or its grid wherever the cut falls: inside a line (a last line without its line
// end), or at a line end after a time line, among the value lines or between an output's
// sub-variable block and its variable block. The message of ResultUnexpectedError names the file
// and what was found, in the words of the scan of a continued run ("the result file pipe.MVO3
// ends inside output 3", counting the file's outputs from 1; "... is damaged: line 12, a value
// line of output 2, cannot be read"); only a failure that the load cannot name would read
// "unexpected error".
// Every line is read as the scan of a continued run reads it (document/RResultNumbers.h): a
// header line holds exactly its whole numbers, a point, time or value line exactly its reals,
// each in the form the run writes, so that a number split by a comma, a blank or a NUL, or
// shortened by a lost byte, refuses its line instead of showing another value. Lines end with
// CR LF or LF; blanks at the end of a line, blank lines where a time line is due and a
// byte-order mark before the first line are passed over.
int LoadResultFile(RResultHolder& holder, const RMORVCompile& document, const QString& path,
                   bool incomplete = false);

// The load of LoadResultFile for a worker thread: `data` is replaced by the file's result on
// success (and left in an unspecified state otherwise); the messages are kept in `notices` for
// the caller to post, rowLimit is the holder's resultBufferRows(). With `work`, the cancel
// request is polled (ResultLoadCancelled) and the bytes read are reported.
int readResultFile(RResultData& data, const RMORVCompile& document, const QString& path,
                   std::int64_t rowLimit, bool incomplete, RResultLoadNotices& notices,
                   RWorkControl* work = nullptr);
// Posts the notices of a load in order.
void postResultLoadNotices(const RResultLoadNotices& notices);
