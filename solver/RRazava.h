#pragma once
// The solver engine of one run. Building it names the run files, reads the whole solver data
// file into the run state, opens the log and allocates the work arrays; it is then ready, or
// carries a start-up status in runStatus that says why not (startupReason() gives one line).
//
// The caller holds the run lock (RunEvent::acquire) before building the engine: the engine
// touches run files from its constructor on. The constructor lets an RFileError escape when the
// parameter file or the log exists but cannot be opened.
//
// Plain C++: no Qt anywhere in the engine.

#include "solver/MORVGlobalData.h"
#include "solver/RAssemblyLane.h"
#include "solver/RChemistryPort.h"
#include "solver/RResultScan.h"
#include "solver/RRunCommit.h"
#include "mesh/RCoarseSides.h"
#include "solver/RunReports.h"
#include "solver/SPtTerm.h"
#include "solver/linear/RSparseDirectSolver.h"
#include "solver/linear/SSolverMatrix.h"
#include "solver/stencils/RDifferenceOperators.h"
#include "solver/stencils/ROperatorModes.h"
#include "solver/stencils/RPlaneMesh.h"
#include "solver/stencils/RStencilArrays.h"
#include "solver/stencils/RStencilCheck.h"

#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Start-up statuses (runStatus after construction), among the run statuses of RunReports.h.
enum RStartupStatus : int {
    startupReady = runFinished,
    startupNoDataFile = runNoDataFile,
    startupBadDataFile = runBadDataFile,
    startupNoMemory = runNoMemory,
    startupBadParameterFile = runBadParameterFile,
};

// What a built-in function reads of the evaluation in progress besides the run state.
struct RBuiltinContext {
    const double* values = nullptr; // current values of all variables, point-major
    int point = 0;                  // current point p, 0-based
    double nx = 0, ny = 0;          // boundary normal of the point
    double dt = 0;                  // step in use
    const char* sectionLabel = "";  // for math-error messages
    int position = 0;               // byte offset after the call (id byte included)
};

// The difference operators (dcoef, caldif, upwind, ...) are the engine's own: RRazava::dcoef is
// RDifferenceOperators::dcoef.
class RRazava : public RDifferenceOperators {
public:
    RRazava(const std::string& productWord, const std::string& dataFilePath);
    ~RRazava();
    RRazava(const RRazava&) = delete;
    RRazava& operator=(const RRazava&) = delete;

    MORVGlobalData* globalData() { return gd.get(); }
    const MORVGlobalData* globalData() const { return gd.get(); }
    // One line saying why set-up failed; empty when runStatus is 0.
    const std::string& startupReason() const { return startupReason_; }
    // One line saying why the run failed, for the failures that know it: status 5 (which file
    // does not fit the run, and why), status 99 (the error that escaped the run, the commit
    // that could not finish, or not enough memory, with the figures). Empty otherwise. Read it once the run has ended.
    const std::string& runFailureReason() const { return runFailureReason_; }
    // What the status line adds after the counts of a failed run: runFailureReason(), else for
    // a run that failed in its linear solver (status 7 or 8) the failure of its last solve as
    // the log gives it ("linear solve failed: singular matrix, ..."), else for an error counted
    // at a point without a second derivative (status 11) the first such point's line. Empty
    // when the run knows no reason. Read it once the run has ended.
    std::string statusReason() const;

    // --- end of a run, outside its time loop (solver/RRazavaRunEnd.cpp) ----------------------
    // Commits the run's files (commitRunFiles, with the files this run made) when it ended
    // with status 0 and was not stopped; a commit that cannot finish - one of those files gone
    // or replaced, or a rename that fails - fails the run as failFinishedRun does, with status
    // 99 and the commit's message. True when the run's files are now the document's.
    bool commitRun();
    // The files this run made under the "$" names, for commitRunFiles.
    RRunFiles runFiles() const;
    // An error escaped SolveEquation: fails the run as failFinishedRun does, with status 99.
    void recordUnexpectedError(const std::string& what);
    // Fails a run whose files are closed: `status`, one more error, `reason`, and when the run
    // keeps a log, the status's log line with the reason and the error summary appended to the
    // log that stays (".MVL3$"). Never throws; a log that cannot be written is left as it is.
    void failFinishedRun(RRunStatus status, const std::string& reason);

    int OpenPRM();
    int Datain();
    int OpenLOG();
    int AllocMem();

    // Stencils and weights of every point for the run's dimension; done once by the set-up,
    // before the start values are solved.
    void ComputeStencils();
    // The rows of a plane run's stencils that are meant to be exact for every quadratic and
    // miss their moments by more than kStencilRowTolerance (solver/stencils/RStencilCheck.h):
    // every weight set and the Laplacian of each inner point that has second derivatives.
    // Empty for a run without a plane grid.
    std::vector<RInexactRow> inexactStencilRows() const;
    // Marks the points of inexactStencilRows() in inexactRows; called once by ComputeStencils
    // after the stencils are built and widened, before the growing modes are repaired.
    void markInexactStencilRows();
    // Sizes the non-zero list from the stencils; 1 when it does not fit.
    int AllocNonZeroList();

    // --- special functions ----------------------------------------------------------------
    static double derf(double x);
    static double gammln(double a);
    static double gser(double a, double x, double& lnGamma);
    static double gcf(double a, double x, double& lnGamma);
    static double gammp(double a, double x);
    static double LimitedValue(double x);

    // --- built-in functions ---------------------------------------------------------------
    // Executes function `id` on the operand stack (arguments popped, result pushed).
    void callFunction(int id, double* stack, int& depth, const RBuiltinContext& ctx);
    // One math error: log line when IPRN is set, counters, value := substitute.
    void errtra(const char* sectionLabel, int position, const char* name, double& value,
                double substitute);
    // A value to be stored or to decide a branch that is not finite: one math error named
    // "INF" or "NAN"; gives its substitute (1e308 with the sign of an infinity, 0 for a NaN).
    // Out of line, so that the interpreter loop keeps its registers.
    [[gnu::noinline, gnu::cold]] double nonFiniteValue(const char* sectionLabel, int position,
                                                       double value);
    // A second derivative asked for at an inner point whose mesh neighbourhood cannot give one
    // (secondDerivativeMissing): the first time for that point, one run error and a log line
    // naming it. The run then fails instead of solving with 0 for that derivative.
    [[gnu::noinline, gnu::cold]] void missingSecondDerivative(int point);
    // A derivative asked for at a point whose row of that weight set is not exact for
    // quadratics (inexactRows): the first time for that point, one run error and a log line
    // naming it, as for a missing second derivative.
    [[gnu::noinline, gnu::cold]] void inexactDerivative(int point, RWeightSet set);
    // A built-in function's result that is not a number: one math error named after function id,
    // substitute 0.
    [[gnu::noinline, gnu::cold]] void nanFunctionResult(const char* sectionLabel, int position,
                                                        int id, double& result);
    double sigma(const double* values, int k, double a, double b, bool alongY) const;
    double sigma0(const double* values, int k, double a, double b, bool alongY) const;
    double sigmav(const double* values, int k, double a, double b, bool alongY) const;
    double sigmag(const double* values, int k, double a, double b, bool alongY) const;
    double sigma1(const double* values, int k, int region) const;
    double sigma2(const double* values, int k, int region) const;
    double getsys(int item, double dt, int p) const;
    // ATTRIBUTE(k) at p; `bad` is set for k > 7.
    double attrib(int k, int p, double nx, double ny, bool& bad) const;

    // --- byte-code interpreter ----------------------------------------------------------
    // Decodes one section; `literals` resolves the argument count of property calls for the
    // stack-depth analysis.
    static RDecodedSection decodeSection(const unsigned char* code, int size,
                                         const std::vector<double>& literals);
    // Operand records and the decoded sections of the run; 1 (with a reason) when a section
    // needs more operand stack than there is, or pops an empty stack.
    int prepareInterpreter(std::string& reason);
    // Fills the operand record of point p and sets tTheta = tOld + alpha*dt.
    void prmval(int p, int n, SPtTerm* term, const double* oldValues, const double* newValues,
                double tOld, double dt, double alpha, double& tTheta);
    // The entries of variable i (0-based) alone, exactly as prmval fills them.
    void prmvalVariable(int p, int n, int i, SPtTerm* term, const double* oldValues,
                        const double* newValues, double dt, double alpha);
    // prmval for the point of a Jacobian (tTheta aside), keeping in the record what
    // prmvalPerturbed starts from.
    void prmvalKept(int p, int n, SPtTerm* term, const double* oldValues,
                    const double* newValues, double dt, double alpha);
    // The entries of variable i of a perturbed column's record, exactly as prmvalVariable fills
    // them, where newValues differ from those that `base` was filled from by prmvalKept only in
    // the value of variable i at point q (0-based).
    void prmvalPerturbed(int p, int n, int i, int q, SPtTerm* term, const SPtTerm& base,
                         const double* oldValues, const double* newValues, double dt,
                         double alpha);
    // prmvalVariable's fill; with Keep, also each stencil slot's theta value and the sums
    // before it, six numbers a slot from `kept` on.
    template <bool Keep>
    void fillVariable(int p, int n, int i, SPtTerm* term, const double* oldValues,
                      const double* newValues, double dt, double alpha, double* kept);
    // Executes the context's section for its point.
    void EvalEqu(REvalContext& context);

    // --- Newton iteration -----------------------------------------------------------------
    // Solves the level from tOld to tOld + dt (newValues hold the start and receive the
    // solution). The rest of what the iteration needs is the run state. Returns 0 (converged,
    // not converged within LMAX, stopped, or the matrix listing written), 1 (linear solver
    // failed), 2 (math errors in the last iteration with FLOATINGERROR 0, or a non-finite
    // residual or correction), 11 (an error counted during assembly).
    int solver(double dt, double tOld, double tEnd);
    // Residuals of point p into the solver's right-hand side; on a rebuild also its Jacobian
    // columns. False when a residual or a Jacobian entry is not finite.
    bool jacobi(int p, double dt, double tOld, bool rebuild);
    // The same in the scratch of a lane.
    bool jacobi(int p, double dt, double tOld, bool rebuild, RAssemblyLane& lane);
    // Residuals (and on a rebuild the Jacobian) of every point, in lanes where the run allows
    // it (solver/RRazavaAssembly.cpp): 0, or 2 for a residual or entry that is not finite, 11
    // for an error counted during the assembly, as the point-by-point pass ends.
    int assemble(double dt, double tOld, bool rebuild);
    // Lanes of a rebuild: 0 chooses from the processors the process may use (at most eight,
    // and fewer on a grid so large that their copies of the values would take much memory), at
    // most one per pointsPerLane points; 1 assembles point by point.
    int assemblyLanes = 0;
    int pointsPerLane = 4096;
    // Assemblies that lanes made (none came back to the serial pass).
    int laneAssemblies = 0;
    // Whether the code and the run state let lanes assemble the Jacobian.
    bool lanesAllowed();
    // One rebuild in `lanes` lanes; false after an event (see RAssemblyLane.h), with the list
    // and the rows to be made again.
    bool assembleInLanes(double dt, double tOld, int lanes);
    // Analyses the positions of every stencil's Jacobian block for the sparse direct solver of
    // a two-dimensional run, so that its analysis is made once for the whole run. The analysis
    // reads its own copy of the positions and runs in another thread while the first Jacobian
    // is assembled; the returned future is waited for before the solver is used (its
    // destructor waits too). Without a thread it is made before returning.
    std::future<void> analyseStencilPattern();
    // Makes the sparse solver of a run whose linear method is the external sparse one, and for
    // a plane run starts the analysis of its stencil pattern; nothing when the solver exists.
    // Called at the start of the set-up, so that the analysis runs beside the set-up's output
    // and the first assembly.
    void startSparseSolver();
    // Largest relative difference of two value vectors, over the variables.
    static double getdif(int n, int np, const double* a, const double* b);
    // Pivot tolerance of the band factorisation.
    static constexpr double kBandPivotTolerance = 1e-15;

    // --- restart file ---------------------------------------------------------------------
    void rstout(const double* values, int n, int np, const double* temporaries,
                int temporaryCount, double time);
    int ReadRestartFileHeader(int& n, int& np, int& temporaryCount, double& time,
                              std::vector<int>& classFlags);
    int rstin(double* values, int n, int np, double* temporaries, int temporaryCount,
              double& time);
    // Why a restarted run cannot start from the restart file, for a non-zero rstin result.
    std::string restartUnfitReason(int rstinResult);
    double GetFromRestartFile(int k, int p, int n, int np, int temporaryCount, double alternate);

    // --- result file ----------------------------------------------------------------------
    // Opens the result file: a continued transient run (RESTART and PARMT set) appends to a copy
    // of the document's previous result, scanned into continuedResult as it is copied; any
    // other run starts it afresh with its header. Throws RFileError when the file cannot be
    // opened or written.
    void StartResultFile();
    // Header of the result file (counts, class lines, points, and for a plane run the
    // triangles); the file is open for writing.
    void WriteResultHeader();
    // Stencil of every point of a plane run, after the header; nothing for other runs.
    void WriteNeighbourLines();
    // The header and record layout this run's result file has, as WriteResultHeader, the
    // neighbour lines and filout / filoutFVM write it.
    RResultLayout resultLayout() const;
    // A continued transient run, once its restart file is read (TSTART is its time and
    // newValues its values): whether the copied result is whole and readable, of this problem,
    // and ends where the restart file begins - its last output at the restart file's time with
    // its values, or an interpolated one within the last step before it, whatever this run's
    // ALPHA and FILEOUTTYPE. False with runFailureReason() set otherwise.
    bool continuedResultFits();
    // One output record of a one-grid run (filout) or a two-grid run (filoutFVM) and, when
    // IPRT >= 10 and IPRN > 0, the value listing of the level in the log.
    void filout(double tOld, double tNew, const double* oldValues, const double* newValues,
                const double* subValues, int n, int np, int m, const double* pointX,
                const double* pointY, double weight, int IPRT, int IPRN);
    void filoutFVM(double tOld, double tNew, const double* oldValues, const double* newValues,
                   const double* subValues, int n, int np, int m, const double* pointX,
                   const double* pointY, double weight, int IPRT, int IPRN);

    // --- run ------------------------------------------------------------------------------
    // The whole run, once per engine whose start-up status is 0: preparation, initial output,
    // the time steps, the end messages, the restart file, and the run files closed. The outcome
    // is runStatus, the counts and the files. An exception outside the Newton solve of a step
    // (preparation, TERMINATE, a write) leaves to the caller, which gives the run status 99.
    // Status 19 ends a run whose time stops advancing: a step would leave t unchanged, or a
    // step-size check would take the nominal step below 1e-9 of the data file's DELT.
    void SolveEquation();
    // Opens the result file (a copy of the previous result for a continued transient run, else a
    // fresh header) and prepares the start values; returns the preparation code: 0 prepared,
    // 1 / 2 / 11 the INITIAL solve failed in the linear solver / with math errors / with an
    // assembly error, 3 the restart file is missing or does not fit (for a continued transient
    // run also: the previous result is not whole or does not end at the restart file's time;
    // runFailureReason() says which), 4 a run without time found no usable parameter line.
    int Setup();
    // Start values (restart file or ASSUME), the stencil listing and the neighbour lines, the
    // parameter line of a run without time, and the INITIAL solve at TSTART.
    void PrepareInitial(int& code);
    // The evaluation of the ASSUME section for point p on `record` (filled by the caller).
    REvalContext assumeContext(int p, SPtTerm& record, double* subValues, double* values,
                               double* residuals);

    // --- time loop ------------------------------------------------------------------------
    // Step choice of one step: sets dt, the output index (1-based, next output time to reach)
    // and the step mode (-1 ends on an output time, 0 ordinary, 1 a reduced step that starts a
    // step-size check, 2 its second step); the nominal step and the check counter change with
    // a check. False when no output time after t remains (nothing is changed then).
    static bool deltat(const double* outputTimes, int outputTimeCount, double& dt,
                       double& nominalStep, double t, int& checkCounter, int AUTODELT,
                       int& outputIndex, int& stepMode);
    // Reads the next line of the parameter file into parameterValues: 0 done; 1 at the end of
    // the file or with an item missing or not a number (the values read before it are kept).
    // parameterValues grows to the most values a line has supplied, never past parameterCount.
    int ReadParameterLine();

    // --- run log --------------------------------------------------------------------------
    // Writes one line when IPRN is set and the log is open.
    void logLine(const std::string& line);

    // Engine fields.
    std::string productWord;
    std::unique_ptr<RChemistryPort> chemistry;
    std::vector<double> chemInput;   // property input vector, one per species
    std::vector<double> chemOutput;  // property output vector, one per species
    int triangleCount = 0;
    std::vector<int> triangleVertices[3];
    std::vector<int> triangleNeighbours[3];
    // Stencils: per point a count and six 0-based point slots; five weight sets parallel to them.
    // A widened stencil lies behind the np * 6 slots; stencilStart[p] is the index of point p's
    // first slot (6 p for every stencil that was not widened).
    std::vector<int> stencilCounts;
    std::vector<std::size_t> stencilStart;
    std::vector<int> stencilPoints;
    std::vector<double> weightDx, weightDy, weightDxx, weightDyy, weightDxy;
    // Per point of a plane grid: 1 for an inner point whose stencil has no second derivatives
    // and that no fit could widen (too few points around it for a quadratic), 2 once the run
    // has reported it; empty when every inner point has second derivatives.
    std::vector<unsigned char> secondDerivativeMissing;
    // Per point of a plane grid: bit d (d a weight set below weightSetLaplacian) set when that
    // row of the point's stencil is not exact for quadratics (an inexact Laplacian sets both
    // second-derivative bits), and kInexactRowReported once the run has reported the point;
    // empty when every row is exact.
    std::vector<unsigned char> inexactRows;
    static constexpr unsigned char kInexactRowReported = 0x80;
    // Inner points whose widened stencil has no positive Laplacian within the rings searched
    // (1 at such a point; empty when there is none).
    std::vector<unsigned char> noPositiveStencil;
    std::vector<double> restartCache;
    int restartCacheState = 0;
    // What the scan of the previous result found while a continued transient run copied it.
    RResultScan continuedResult;
    std::unique_ptr<SSolverMatrix> matrix; // linear system of the Newton iteration
    std::vector<double> pointSubValues;
    std::vector<double> checkValues;
    std::vector<double> checkSubValues;
    std::vector<double> checkTemporaries;
    // Jacobian non-zero list (1-based rows and columns), sized to what the stencils can produce:
    // the sum over the points of stencil size * n^2, plus one. Built only where it is read: for
    // the external sparse solver and for the matrix listing (IPRT mod 10 >= 3); else empty.
    std::vector<double> nonZeroValues;
    std::vector<SolverIndex> nonZeroRows;
    std::vector<SolverIndex> nonZeroColumns;
    std::int64_t nonZeroCapacity = 0;
    std::int64_t nonZeroCount = 0;
    // Code section the Newton iteration solves: EQUATION in a time step, INITIAL for the start
    // values (index as in MORVGlobalData::code).
    int newtonSection = 3;
    // Interpreter and Newton state of the run.
    SPtTerm term;
    SPtTerm perturbedTerm;
    // A perturbed Jacobian column normally refreshes only the operand entries of the variables
    // perturbed now and before; set, every column refills the whole record (for comparison).
    bool fullColumnRefill = false;
    // Jacobian scratch of one point: which residual rows took an entry, and the columns that
    // moved no residual; whether the run has logged a column taken with a larger step.
    std::vector<unsigned char> rowHasEntry;
    std::vector<std::size_t> unchangedColumns;
    bool largerStepLogged = false;
    std::vector<double> scratchSubValues;
    // The scratch of the assembly's worker lanes, kept for the run; and what the lanes write
    // that a point-by-point pass after an event must find as it was.
    std::vector<RAssemblyLaneScratch> laneScratch;
    std::vector<double> laneSavedRightHandSide, laneSavedSubValues;
    // Whether the code of newtonSection (laneCheckedSection, -1 before the first check) lets
    // lanes run, and the inputs, temporaries and locals it stores into.
    int laneCheckedSection = -1;
    bool laneCodeAllowed = false;
    std::vector<RStoredSlot> laneStoredSlots;
    // Set in a worker lane's thread, and while the set-up evaluates the equations aside: errtra
    // and the interpreter's other reports mark the event there instead of logging or counting.
    static thread_local bool* laneEvent;
    std::array<RDecodedSection, 5> decoded;
    std::unique_ptr<RSparseDirectSolver> sparseSolver;
    // The sparse solver's analysis of a plane run's stencil pattern while it is made in another
    // thread; waited for before the first solve. Declared after the solver it works on, so
    // that it is waited for before the solver is destroyed.
    std::future<void> patternAnalysis;

    // Wall-clock seconds, for the benchmarks' figures per phase: the Newton iterations of this
    // engine assembling (residuals and Jacobian) and in the linear solver (with the sparse
    // solver's analysis); the run's preparation (Setup) whole, the start values' solve
    // included (beforeSteps), and without its Newton iterations (setup: data file, work
    // arrays, stencils).
    struct SPhaseTimes {
        double assembly = 0.0;
        double linearSolve = 0.0;
        double setup = 0.0;
        double beforeSteps = 0.0;
    } phaseTimes;

private:
    // The run's plane mesh and its stencil arrays, as the stencil construction reads them
    // (solver/RRazavaStencilSetup.cpp).
    RPlaneMesh planeMesh() const;
    RStencilArrays stencilArrays();

    // Checks of a Newton iteration's linear solve (solver/RRazavaSolveCheck.cpp). Each returns
    // true when the solution stands; otherwise it writes one log line saying what failed and
    // at which point, and the iteration ends with result 1.
    bool sparseSolveStands(int status);
    bool iterativeSolveStands(int result, SolverIndex iterations);
    void reportBandFailure();
    bool residualStands();
    struct SResidual {
        double residual = 0, rightHandSide = 0, rowScales = 0; // 1-norms, sum of row maxima
        SolverIndex worstRow = 0;
    };
    void solveResidual(SResidual& out);
    SolverIndex emptyRowOrColumn();
    // Whether every unknown of a plane run is read by its equations with a weight above the
    // Jacobian's accuracy (each entry against its row's largest, each unknown against its
    // variable elsewhere); otherwise a log line names the first that is not.
    bool everyUnknownRead();
    // Largest uncertainty of the last sparse direct solve's correction, per variable relative
    // to its largest correction, that the Jacobian's accuracy allows; `worst` receives the
    // unknown where it is largest.
    double correctionErrorBound(SolverIndex& worst);
    // Logs "linear solve failed: <what>, worst at point ..." and the side to divide when a
    // coarse side lies near the point, else `otherwise` when given.
    void logSolveFailure(const std::string& what, SolverIndex unknown,
                         const std::string& otherwise = {});
    double jacobianAccuracy() const;
    std::vector<double> residualWork, rowScaleWork, boundWork;

    int readDataFile(std::string& reason);
    // Pieces of SolveEquation (solver/RRazavaTimeLoop.cpp).
    bool integrate(double& t);
    bool solveCheckStep(double t, double dt);
    void evaluateTerminate(double t, double dt);
    void writeLevel(double tOld, double tNew, double weight);
    // Ends the run with a failure status, with the status's log line unless withLogLine is
    // false (a failed preparation has none).
    void endRun(RRunStatus status, bool withLogLine = true);
    void finishRun(bool normalEnd, double t);
    // Closes all six run files; never throws.
    void closeRunFiles();
    // Ends the run with status 99 and a log line saying that memory ran short, and how much.
    void endForMemory(const std::bad_alloc& e);
    void fail(int status, const std::string& reason);

    std::unique_ptr<MORVGlobalData> gd;
    std::string startupReason_;
    std::string runFailureReason_;
    // The last linear solve's failure and the first point without a second derivative, as
    // their log lines say them (without the leading " ! "), for statusReason.
    std::string solveFailureText_;
    std::string stencilFailureText_;
    // Why the work arrays could not be made (AllocMem), with the figures.
    std::string memoryReason_;

    // --- sides too coarse for the mesh beside them (solver/RRazavaCoarseSides.cpp) ----------
public:
    // The plane mesh's sides too coarse for the mesh beside them, found when the run was set
    // up; empty for other runs.
    const std::vector<RCoarseSide>& coarseSides() const { return coarseSides_; }
    // "; divide the side from (0, 0) to (3, 0) into at least 40 pieces" for the coarse side
    // nearest to point p, or "" when the mesh has none within the side's length of p.
    std::string coarseSideHint(int p) const;
    // The first coarse side as a warning says it, and how many more there are; "" without.
    std::string coarseSidesText() const;

private:
    // Whether the set-up searches the Laplacian for modes that do not decay and repairs them: in
    // a run with time on a mesh with points that have no positive Laplacian, whose EQUATION
    // section reads u[x,2] + u[y,2] and no section reads the two apart (solver/RLaplacianUse.h).
    bool laplacianIsSearched() const;
    // The refusal of a run whose Laplacian keeps a mode no repair removes: the mode, its points
    // and the side to divide.
    std::string keptModeText(const struct RModeRepairOutcome& repaired) const;
    // Why the set-up refuses the run (status 11), or "".
    std::string setupRefusal_;
    // Finds the coarse sides of a plane run and counts each as a warning, with a log line.
    void findCoarseSidesOfRun();
    std::vector<RCoarseSide> coarseSides_;
    // Whether the Laplacian's own search has been made (ComputeStencils, or the check of an
    // operator that is the Laplacian times a constant): once for the run.
    bool laplacianSearched_ = false;

    // --- the set-up's check of the operator of the equations (solver/RRazavaOperatorCheck.cpp,
    // solver/RRazavaLinearise.cpp) ------------------------------------------------------------
public:
    // Whether the preparation checks the operator (checkOperatorModes); the tests of the
    // linear solve's own checks turn it off to reach them.
    bool checksOperator = true;

private:
    // One linearisation of a section's equations at a state (the evaluation's scratch).
    struct RLinearisation {
        int section = 0;
        double* state = nullptr;
        std::vector<double> pristine;
        double alpha = 1, dt = 0, t = 0;
        SPtTerm base, record, flat;
        std::vector<double> subValues, r0, r1, rFlat;
        std::vector<double> inputs, temporaries, locals;
        std::vector<std::pair<int, int>> unmoved;
        RLinearisedOperator op;
    };
    // Whether the check applies: a plane run one of whose sections reads a point's neighbours;
    // the sections it checks: INITIAL unless the run continues, EQUATION when the run steps.
    bool operatorCheckApplies() const;
    std::vector<int> operatorCheckSections() const;
    // The equations of those sections, linearised at the start values `state` (w holds the
    // inputs, temporaries and locals as the start values left them), searched for modes that
    // their problem cannot have (solver/stencils/ROperatorModes.h); the rows that carry one are
    // replaced, and a mode that no replacement removes refuses the run (1: a steady solve,
    // status 7; 11: status 11), or where it would grow less than tenfold by the run's end
    // time, warns. Called by the preparation before the stencils are listed; 0 when the run
    // goes on.
    int checkOperatorModes(RLinearisation& w, std::vector<double>& state);
    void prepareLinearisation(RLinearisation& w, int section, double* state);
    // Runs SUB VARIABLE and the section for point p on `record` into `residuals` without a
    // trace in the run (the caller has set laneEvent); true when it moved to another point or
    // stored into a variable.
    bool evaluateAside(RLinearisation& w, int p, SPtTerm& record, double* residuals);
    void linearisePoint(RLinearisation& w, int p);
    // The start values of a fresh run as the ASSUME section gives them, evaluated aside.
    void startValuesAside(RLinearisation& w, std::vector<double>& state);
    // The check of one section's operator; what the run does with a mode that stays.
    int checkSectionModes(RLinearisation& w, bool& stencilsChanged, int& widest);
    // The stencils changed after the set-up sized what depends on them: the non-zero list, the
    // iterative method's rows and the sparse solver's analysis follow.
    void stencilsChangedAtSetup(int widest);
    std::string modeRemedy(int point, bool firstDerivatives) const;
    // The natural logarithm of a mode's growth over the run, at the worst of the steps it may
    // take; the shifts at which the check searches a section's operator.
    double modeGrowth(const RGrowingMode& mode) const;
    std::vector<double> searchShifts(bool steady) const;
    // ", at points 3, 17, 18" (at most ten named), or "".
    std::string pointsText(const std::vector<int>& points) const;
    // Set while the check evaluates aside when a point asked for a second derivative it has
    // not, or for a row that is not exact: the run reports that itself when it evaluates.
    bool asideDerivativeMissing_ = false;
};
