#pragma once
// What a run tells its user: the status it ends with, the log line that goes with a status set
// while the run steps, and the names under which the interpreter logs math errors of its own
// (those of the built-in functions are the functions' names, ByteCode::functions). The engine
// sets statuses and names math errors only through these constants, and the user's manual is
// checked against these tables, so a status or a name added here is one the manual must
// explain.
//
// Plain C++: the engine and the tests include it.

#include <exception>
#include <string>

// Every status a run can end with (runStatus). 1 to 4 are start-up statuses: the engine could
// not be built and the monitor shows "Error on startup [n]".
enum RRunStatus : int {
    runFinished = 0,              // normal end, or a stop by the user
    runNoDataFile = 1,            // the solver data file does not exist
    runBadDataFile = 2,           // the solver data file cannot be read or is unfit to run
    runNoMemory = 3,              // the work arrays do not fit in memory
    runBadParameterFile = 4,      // the parameter file does not start with its count
    runRestartUnfit = 5,          // RESTART set: no restart file, or one of another run; for a
                                  // continued run also a result that is missing, cut short, or
                                  // does not end where the restart file begins
    runInitialLinearSolve = 7,    // the INITIAL solve failed in the linear solver
    runStepLinearSolve = 8,       // a time step failed in the linear solver
    runNoParameterLine = 9,       // a run without time found no line in its parameter file
    runErrorCounted = 11,         // an error counted while the equations were evaluated
    runInitialMathErrors = 17,    // the INITIAL solve converged with math errors
    runStepMathErrors = 18,       // a time step converged with math errors
    runTimeStalled = 19,          // the time step became too small for the time to advance
    runUnexpectedError = 99,      // an error the run could not handle (a file that cannot be
                                  // written, memory, ...), or a commit of its files that could
                                  // not finish
};

struct RRunStatusInfo {
    RRunStatus status;
    // The line the log gets when the run ends with this status while it steps or after it
    // (for 0: at its normal end), followed by the reason where the run knows one; nullptr when
    // the status never comes with a line of its own.
    const char* logLine;
};

inline constexpr RRunStatusInfo runStatuses[] = {
    {runFinished, "Job finished normally."},
    {runNoDataFile, nullptr},
    {runBadDataFile, nullptr},
    {runNoMemory, nullptr},
    {runBadParameterFile, nullptr},
    {runRestartUnfit, " ! E0005 !"},
    {runInitialLinearSolve, nullptr},
    {runStepLinearSolve, " ! E0008 !"},
    {runNoParameterLine, nullptr},
    {runErrorCounted, " ! E0011 !"},
    {runInitialMathErrors, nullptr},
    {runStepMathErrors, " ! E0018 !"},
    {runTimeStalled, " ! E0019 !"},
    {runUnexpectedError, " ! E0099 !"},
};

inline constexpr const char* runStatusLogLine(RRunStatus status)
{
    for (const RRunStatusInfo& info : runStatuses)
        if (info.status == status)
            return info.logLine;
    return nullptr;
}

// Math errors the interpreter names itself, in the log line " ?  W0013  ? group:... function:"
// followed by the name. Every other math error is named after the built-in function that met it.
inline constexpr const char* mathErrorDivision = "/0";     // a division by zero
inline constexpr const char* mathErrorPower = "**";        // a negative base of "**"
inline constexpr const char* mathErrorGrid = "%GRID";      // %GRID names no grid point
inline constexpr const char* mathErrorInfinite = "INF";    // an infinite value stored or tested
inline constexpr const char* mathErrorNotANumber = "NAN";  // a NaN stored or tested
inline constexpr const char* interpreterMathErrors[] = {
    mathErrorDivision, mathErrorPower, mathErrorGrid, mathErrorInfinite, mathErrorNotANumber};

// The text of the exception being handled, which a run reports as its unexpected error; call
// only inside a catch block.
inline std::string currentErrorText()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}
