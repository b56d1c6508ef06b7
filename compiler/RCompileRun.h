#pragma once
// The compile of a whole document without any window or thread: every script section in turn
// into the compiler object's code sections, literal pool and local variable table, with the
// progress lines, the compiler's messages and the summary line in the log; the document's
// compile list; and, without errors, the solver data file beside the document and compile
// state 0. The compile window's thread and morv_headless only call it.

#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class RMORVDocument;
struct SChemistryDataBases;

// Prepares the chemistry of the selected species against the given data bases, then compiles
// the five script texts (index 0 ASSUME to 4 TERMINATE; the caller passes copies
// taken from the editors) against the document's symbols. The compiler object's messages
// write into log for the whole run. progress, when set, receives bar positions 0..100.
// The document folder is created when it is missing. An unexpected error ends the run early
// with "> Unexpected error : " and its text in the log, counted as an error; memory that runs
// out, anywhere in the compile or while the solver data file is made, ends it with "(E) not
// enough memory: ..." (never "File I/O error"), and no solver data file is left. progress gets 100
// at the end in any case. Returns the error count of the run. When the selected species needed
// the data bases and one was missing, the log ends with what to do ("> " and the advice), and
// `advice`, when given, receives that text; otherwise it is emptied.
int runCompile(RMORVDocument& document, const std::array<QStringList, 5>& scripts, QStringList& log,
               const std::function<void(int)>& progress = {});
int runCompile(RMORVDocument& document, const std::array<QStringList, 5>& scripts, QStringList& log,
               const std::function<void(int)>& progress, const SChemistryDataBases& chemistry,
               QString* advice = nullptr);

// Whether the compile whose log this is ended for want of memory (its "(E) not enough memory"
// line).
bool compileRanOutOfMemory(const QStringList& log);
