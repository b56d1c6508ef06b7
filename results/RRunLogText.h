#pragma once
#include "results/RTextLines.h"

#include <QString>
#include <cstdint>

struct RWorkControl;

// A run log as the viewer shows it. A log may grow to hundreds of megabytes (an output level of
// 2 writes every Newton iteration of a long run), while what a reader looks for, how the run
// ended, stands at its end: a log larger than the bytes asked for is read from the first line
// that begins within that many bytes of its end, after a first line that says how much was
// left out and where the whole log is.
struct RRunLogText {
    RTextLines lines;
    std::int64_t fileBytes = 0;
    std::int64_t leftOutBytes = 0; // at the start of the file; 0 when the log is shown whole
};

enum RunLogReadStatus : int { RunLogRead = 0, RunLogCannotOpen = 1, RunLogCancelled = 2 };

// Reads the log at `path` into `log` (which is replaced). The text is UTF-8, UTF-16 or UTF-32
// as its byte-order mark says, UTF-8 without one; a line ends at LF, CR, CR LF or a Unicode
// line or paragraph separator, and a last line break ends the last line without starting
// another. `shownBytes` bounds the bytes read. With `work`, the cancel request is polled and
// the bytes read are reported. RunLogCannotOpen leaves the system's reason in `errorText`.
int readRunLog(const QString& path, std::int64_t shownBytes, RRunLogText& log, QString& errorText,
    RWorkControl* work = nullptr);

// The first line of a log shown from its end.
QString runLogCutNotice(const QString& path, std::int64_t leftOutBytes, std::int64_t fileBytes);
