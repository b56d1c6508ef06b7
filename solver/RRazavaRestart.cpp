// The restart file: written at the end of every run, read as start values of a restarted run and
// value by value by the RESTART function; a continued run checks that the result it appends to
// ends where its restart file begins.
#include "solver/RRazava.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

// Writes the restart file as text. It holds a header line with the tag, the time and the three
// counts, then a line with one attribute per variable. After these come the temporaries and all
// n*np values, six fields to a line, each passed through LimitedValue first.
void RRazava::rstout(const double* values, int n, int np, const double* temporaries,
                     int temporaryCount, double time)
{
    MORVGlobalData& g = *gd;
    RFile& f = g.restartOutFile;
    // The product is taken in long long so that a large grid, for example 50000 variables at 50000
    // points, does not overflow int.
    const long long total = static_cast<long long>(n) * np;
    const auto finite = [](const double* v, long long count) {
        return std::all_of(v, v + count, [](double x) { return std::isfinite(x); });
    };
    // Every value is checked before anything is written, so a bad value leaves no partly written
    // file behind.
    if (!std::isfinite(time) || !finite(temporaries, temporaryCount) || !finite(values, total)) {
        // Only a run that failed or was stopped inside a step can be left with a value that is
        // no number; its restart file is never committed, and one that could not be read back
        // is not written. A run that ended well must not lose its restart file silently.
        std::error_code ec;
        EndFile(f);
        std::filesystem::remove(f.name, ec);
        f.made.release();
        // Status 0 with no stop request means the run ended well, so a bad value there is
        // reported. A failed or stopped run just returns without a restart file.
        if (g.runStatus.load() == 0 && g.stopRequest.load() == 0)
            throw RFileError("a value of the last level is not a finite number; no restart file "
                             "is written to " + f.name);
        return;
    }
    StartFile(f, RFileEncoding::ansi, Eio::write, false);
    std::string text = "MORV_RESTART_FILE," + formatE(time, 22, 14) + "," + std::to_string(n) + ","
                       + std::to_string(np) + "," + std::to_string(temporaryCount) + "\r\n";
    for (int i = 0; i < n; ++i)
        text += " " + std::to_string(i < static_cast<int>(g.variableAttributes.size())
                                         ? g.variableAttributes[i]
                                         : 0);
    for (int k = 0; k < temporaryCount; ++k) {
        if (k % 6 == 0)
            text += "\r\n";
        text += formatField22(LimitedValue(temporaries[k]));
    }
    for (long long k = 0; k < total; ++k) {
        if (k % 6 == 0) {
            text += "\r\n";
            // The buffer is handed to WriteText only at a line start, once it passes 64 KiB. This
            // bounds memory while each write holds whole lines.
            if (text.size() > 65536) {
                WriteText(f, text);
                text.clear();
            }
        }
        appendField22(text, LimitedValue(values[k]));
    }
    text += "\r\n";
    WriteText(f, text);
    CloseFile(f);
}

// Reads the first two lines of the restart file. It returns 0 when they parse, 1 when no regular
// file exists (the file is then not opened) and 2 when the first field lacks the tag. It returns 3
// when the attribute count differs from the header's n, and 99 for an unparsable field or a read
// exception.
int RRazava::ReadRestartFileHeader(int& n, int& np, int& temporaryCount, double& time,
                                   std::vector<int>& classFlags)
{
    MORVGlobalData& g = *gd;
    RFile& f = g.restartInFile;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(f.name, ec))
        return 1;
    int result = 0;
    try {
        StartFile(f, RFileEncoding::ansi, Eio::read, false);
        std::string line;
        std::vector<std::string> items;
        if (ReadRawLine(f, line))
            items = splitCommaText(line);
        std::string first = items.empty() ? std::string() : items[0];
        // The tag is matched case-insensitively and anywhere in the first field, so
        // "morv_restart_file" is accepted too.
        std::transform(first.begin(), first.end(), first.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (first.find("MORV_RESTART_FILE") == std::string::npos) {
            result = 2;
        } else if (items.size() < 5 || !parseReal(items[1], time) || !parseInteger(items[2], n)
                   || !parseInteger(items[3], np) || !parseInteger(items[4], temporaryCount)) {
            result = 99;
        } else {
            line.clear();
            ReadRawLine(f, line);
            items = splitCommaText(line);
            // The comparison is signed, so a negative n read from the file gives 3 instead of
            // being converted to a huge unsigned size.
            if (static_cast<long long>(items.size()) != n) {
                result = 3;
            } else {
                classFlags.clear();
                for (const std::string& item : items) {
                    int v = 0;
                    if (!parseInteger(item, v)) {
                        result = 99;
                        break;
                    }
                    classFlags.push_back(v);
                }
            }
        }
    } catch (const std::exception&) {
        result = 99;
    }
    EndFile(f);
    return result;
}

// Fills temporaries and values from the restart file. It returns 0 on success, 2 for any header
// failure, 3 when the counts differ from the caller's, 4 when a variable attribute differs, and 1
// when a number cannot be read. The header is read first, then the file is opened again from its
// start.
int RRazava::rstin(double* values, int n, int np, double* temporaries, int temporaryCount,
                   double& time)
{
    MORVGlobalData& g = *gd;
    int fn = 0, fnp = 0, ft = 0;
    double fileTime = 0;
    std::vector<int> flags;
    // A header that could not be read gives no time.
    if (ReadRestartFileHeader(fn, fnp, ft, fileTime, flags) != 0)
        return 2;
    // time is set before the count checks, so results 3 and 4 still hand back the file's time.
    time = fileTime;
    if (fn != n || fnp != np || ft != temporaryCount)
        return 3;
    for (int i = 0; i < n; ++i)
        if (i >= static_cast<int>(g.variableAttributes.size()) || flags[i] != g.variableAttributes[i])
            return 4;
    RFile& f = g.restartInFile;
    int result = 0;
    try {
        StartFile(f, RFileEncoding::ansi, Eio::read, false);
        std::string skip;
        // The two header lines are skipped, so the numbers start on the third line, temporaries
        // first. DoLineFeed then moves to the line where the values begin, since rstout starts the
        // values on a new line.
        ReadRawLine(f, skip);
        ReadRawLine(f, skip);
        for (int k = 0; k < temporaryCount && result == 0; ++k)
            if (ReadOneFloat(f, temporaries[k]) != 0)
                result = 1;
        DoLineFeed(f);
        const long long total = static_cast<long long>(n) * np;
        for (long long k = 0; k < total && result == 0; ++k)
            if (ReadOneFloat(f, values[k]) != 0)
                result = 1;
    } catch (const std::exception&) {
        result = 1;
    }
    EndFile(f);
    return result;
}

// Returns variable k (1-based) at point p (0-based) from the restart file, or alternate when there
// is none. rstin reads the file only on the first call. restartCacheState then records the
// outcome: 1 means no file, 2 loaded and -1 unreadable, and none of these is retried.
double RRazava::GetFromRestartFile(int k, int p, int n, int np, int temporaryCount,
                                   double alternate)
{
    if (restartCacheState == 0) {
        restartCacheState = 1;
        std::error_code ec;
        if (std::filesystem::is_regular_file(gd->restartInFile.name, ec)) {
            try {
                restartCache.assign(static_cast<std::size_t>(np) * n, 0.0);
                // The temporaries and the time are read only to pass rstin's checks and are then
                // dropped.
                std::vector<double> scratchTemporaries(std::max(temporaryCount, 0));
                double scratchTime = 0;
                if (rstin(restartCache.data(), n, np, scratchTemporaries.data(), temporaryCount,
                          scratchTime)
                    == 0) {
                    restartCacheState = 2;
                } else {
                    restartCache.clear();
                    restartCacheState = -1;
                }
            } catch (const std::bad_alloc&) {
                restartCache.clear();
                restartCacheState = -1;
            }
        }
    }
    if (restartCacheState == 2)
        return restartCache[static_cast<std::size_t>(k - 1) + static_cast<std::size_t>(p) * n];
    return alternate;
}

// Turns a nonzero rstin result into a sentence for the user. The missing-file check comes first,
// whatever the result.
std::string RRazava::restartUnfitReason(int rstinResult)
{
    MORVGlobalData& g = *gd;
    const std::string file =
        "the restart file " + std::filesystem::path(g.restartInFile.name).filename().string();
    std::error_code ec;
    // symlink_status makes a dangling link count as present, so it is reported as unreadable
    // rather than missing.
    if (!std::filesystem::exists(std::filesystem::symlink_status(g.restartInFile.name, ec)))
        return file + " is missing";
    int n = 0, np = 0, temporaryCount = 0;
    double time = 0;
    std::vector<int> flags;
    switch (rstinResult) {
    case 2:
        return file + " is not a restart file, or its first lines cannot be read";
    case 3:
        // The header is read again only to quote its counts; if the read fails, the counts stay 0.
        ReadRestartFileHeader(n, np, temporaryCount, time, flags);
        return file + " is of another problem: it holds " + std::to_string(n) + " variables at "
               + std::to_string(np) + " points with " + std::to_string(temporaryCount)
               + " temporaries, this run has " + std::to_string(g.variableCount) + " at "
               + std::to_string(g.pointCount) + " with " + std::to_string(g.temporaryCount);
    case 4:
        return file + " is of another problem: its variable attributes differ from this run's";
    default:
        return file + " is damaged: a temporary or value cannot be read";
    }
}

// Decides whether a continued transient run may append to the result copied and scanned in
// StartResultFile, and sets runFailureReason_ when it may not.
bool RRazava::continuedResultFits()
{
    namespace fs = std::filesystem;
    MORVGlobalData& g = *gd;
    // The .MVO3 extension gives the same committed path that StartResultFile copied from.
    const fs::path resultPath = fs::path(g.resultFile.name).replace_extension(".MVO3");
    const std::string result = "the result file " + resultPath.filename().string();
    const std::string restart =
        "the restart file " + fs::path(g.restartInFile.name).filename().string();
    const RResultScan& scan = continuedResult;
    if (!scan.problem.empty()) {
        runFailureReason_ = result + " " + scan.problem;
        return false;
    }
    // The file alone tells whether it ends where the restart file begins, whatever this run's
    // ALPHA and FILEOUTTYPE: the previous run's last output holds the level of the restart
    // file as it is (then its time is the restart time and its values are compared), or,
    // written interpolated, a level within the last step before it - after the output before
    // it, short of the restart time.
    const double restartTime = g.TSTART, last = scan.lastTime;
    // The slack is a relative tolerance of 1e-12 of the largest time involved; with times near 100
    // it is 1e-10.
    const double slack =
        1e-12 * std::max({std::fabs(restartTime), std::fabs(last), std::fabs(scan.previousTime)});
    const bool atRestartTime = last == restartTime;
    // An interpolated last output needs an earlier output to bound its step. A result with a
    // single output must therefore end exactly at the restart time.
    const bool withinLastStep = scan.outputs > 1 && last >= scan.previousTime - slack
                                && last <= restartTime + slack;
    if (!atRestartTime && !withinLastStep) {
        runFailureReason_ = result + " does not end where " + restart + " begins: its last output "
                            + "is at " + formatE(last, 0, 14) + ", the restart file's time is "
                            + formatE(restartTime, 0, 14);
        return false;
    }
    // An interpolated output holds no level equal to the restart values, so only its time is
    // checked.
    if (!atRestartTime)
        return true;

    const int n = g.variableCount, np = g.pointCount;
    std::vector<std::vector<double>> lines;
    if (!readBlockValues(resultPath.string(), scan.lastBlockOffset, np, lines)) {
        runFailureReason_ = result + " is damaged: its last output cannot be read";
        return false;
    }
    // The lines of a variable block, as filout and filoutFVM write them: each point with its
    // variables (1-based numbers).
    std::vector<int> all(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        all[std::size_t(i)] = i + 1;
    std::size_t row = 0;
    // Compares the next line of the block with point p's new values for the listed variables,
    // exactly and without tolerance. row is shared, so the calls must follow the order in which
    // the lines were written.
    auto compare = [&](int p, const std::vector<int>& numbers) {
        const std::vector<double>& values = lines[row++];
        if (values.size() != numbers.size()) {
            runFailureReason_ = result + " is damaged: its last output cannot be read";
            return false;
        }
        for (std::size_t j = 0; j < numbers.size(); ++j) {
            if (values[j] != g.newValues[std::size_t(p) * n + std::size_t(numbers[j] - 1)]) {
                runFailureReason_ = result + " does not end with the values of " + restart
                                    + ": its last output, at the restart time "
                                    + formatE(restartTime, 0, 14) + ", differs at variable "
                                    + std::to_string(numbers[j]) + " of point "
                                    + std::to_string(p + 1);
                return false;
            }
        }
        return true;
    };
    // A single grid writes every point in order with all its variables.
    if (g.twoGrid == 0) {
        for (int p = 0; p < np; ++p)
            if (!compare(p, all))
                return false;
        return true;
    }
    // Two grids write the even points with their point variables first, then the odd points with
    // their cell variables, as filoutFVM does. The two loops must keep this order.
    for (int p = 0; p < np; p += 2)
        if (!compare(p, g.pointVariableNumbers))
            return false;
    for (int p = 1; p < np; p += 2)
        if (!compare(p, g.cellVariableNumbers))
            return false;
    return true;
}
