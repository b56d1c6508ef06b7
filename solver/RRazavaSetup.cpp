// Preparation of a run: the result file's beginning, the start values from the restart file or
// the ASSUME section, the stencil listing, the parameter line of a run without time, and the
// INITIAL solve that makes the start level consistent.
#include "solver/RRazava.h"

#include "document/ByteCode.h"

#include <algorithm>
#include <string>

namespace {

// Solves the INITIAL section in place of EQUATION with the new level's weight 1.0, and puts
// both back however the solve ends.
class InitialSolveScope {
public:
    InitialSolveScope(int& section, double& weight)
        : section_(section), weight_(weight), savedSection_(section), savedWeight_(weight)
    {
        section_ = ByteCode::SectionInitial;
        weight_ = 1.0;
    }
    ~InitialSolveScope()
    {
        section_ = savedSection_;
        weight_ = savedWeight_;
    }
    InitialSolveScope(const InitialSolveScope&) = delete;
    InitialSolveScope& operator=(const InitialSolveScope&) = delete;

private:
    int& section_;
    double& weight_;
    int savedSection_;
    double savedWeight_;
};

} // namespace

REvalContext RRazava::assumeContext(int p, SPtTerm& record, double* subValues, double* values,
                                    double* residuals)
{
    const MORVGlobalData& g = *gd;
    REvalContext c;
    c.term = &record;
    c.subValues = subValues;
    c.t = g.TSTART;
    c.dt = g.DELT;
    c.x = g.pointX[p];
    c.y = g.pointY[p];
    c.nx = g.normalX[p];
    c.ny = g.normalY[p];
    c.point = p;
    c.values = values;
    c.residuals = residuals;
    c.section = &decoded[ByteCode::SectionAssume];
    c.label = g.sectionLabel[ByteCode::SectionAssume].c_str();
    return c;
}

int RRazava::Setup()
{
    startSparseSolver();
    StartResultFile();
    int code = 0;
    PrepareInitial(code);
    return code;
}

void RRazava::PrepareInitial(int& code)
{
    MORVGlobalData& g = *gd;
    const int n = g.variableCount, np = g.pointCount, m = g.subVariableCount;
    const bool continued = g.RESTART != 0 && g.PARMT != 0;
    code = 0;

    if (g.RESTART != 0) {
        // The start time is the file's as soon as its header was read, also when the file then
        // does not fit.
        const int read =
            rstin(g.newValues.data(), n, np, g.temporaries.data(), g.temporaryCount, g.TSTART);
        if (read != 0) {
            runFailureReason_ = restartUnfitReason(read);
            code = 3;
            return;
        }
        // A result cut short, or one that ends elsewhere than the restart file (a commit
        // stopped between its renames), would take this run's outputs as a continuation of
        // outputs that are missing or of another run.
        if (continued && !continuedResultFits()) {
            code = 3;
            return;
        }
        std::copy(g.newValues.begin(), g.newValues.end(), g.oldValues.begin());
    }

    // A plane run's operator is checked at its start values, before its stencils are listed
    // and written: those as the ASSUME section gives them are made aside, with the parameters
    // it reads, and the parameter line of a run without time is read before the check, which
    // evaluates the sections that read it.
    RLinearisation aside;
    std::vector<double> startState;
    const bool checked = checksOperator && operatorCheckApplies();
    if (checked) {
        aside.inputs = g.inputs;
        aside.temporaries = g.temporaries;
        aside.locals = g.locals;
        if (g.RESTART != 0) {
            startState = g.newValues;
        } else {
            bool quiet = false;
            bool* const saved = laneEvent;
            laneEvent = &quiet;
            startValuesAside(aside, startState);
            laneEvent = saved;
        }
    }
    const std::vector<double> parametersBefore = g.parameterValues;
    int parameterCode = 0;
    if (g.PARMT == 0 && g.parameterCount > 0) {
        std::fill(g.parameterValues.begin(), g.parameterValues.end(), 0.0);
        if (ReadParameterLine() != 0)
            parameterCode = 4;
    }
    if (checked && parameterCode == 0) {
        code = checkOperatorModes(aside, startState);
        if (code != 0)
            return;
    }

    // The stencils and weights were computed with the work arrays (the non-zero list is sized
    // from them); a plane run lists them and, with a fresh header, writes its neighbour lines.
    // The listing is formatted without printf into large blocks and flushed once: a string and
    // a printf call per number made it several percent of a whole run at 1e5 points.
    // A widened stencil (over more points, with a Laplacian that keeps its sign) is marked at the
    // end of its line, and so is one whose Laplacian could not be made positive, and an inner
    // point's stencil that has no second derivatives and could not be widened.
    if (g.dimension == 2 && g.IPRT % 10 >= 2 && g.IPRN > 0 && g.logFile.writer) {
        RLineBlock block(g.logFile);
        std::string& line = block.text();
        for (int p = 0; p < np; ++p) {
            appendInteger(line, p + 1, 5);
            line += '(';
            appendE(line, g.pointX[p], 12, 5);
            line += ',';
            appendE(line, g.pointY[p], 12, 5);
            line += ')';
            for (int j = 0; j < stencilCounts[p]; ++j)
                appendInteger(line, stencilPoints[stencilStart[p] + j] + 1, 6);
            if (!noPositiveStencil.empty() && noPositiveStencil[p] != 0)
                line += "  widened, no positive stencil";
            else if (stencilStart[p] >= static_cast<std::size_t>(np) * 6)
                line += "  widened";
            else if (!secondDerivativeMissing.empty() && secondDerivativeMissing[p] != 0)
                line += "  no second derivatives";
            block.endLine();
        }
        block.flush();
    }
    if (!continued)
        WriteNeighbourLines();

    if (g.RESTART == 0) {
        // ASSUME reads the parameters as they were before this run's line.
        std::vector<double> parametersRead = g.parameterValues;
        g.parameterValues = parametersBefore;
        for (int p = 0; p < np; ++p) {
            const std::size_t row = std::size_t(p) * n;
            std::fill_n(g.newValues.begin() + row, n, 0.0);
            // The record reads the point's fresh zero start, never another point's values.
            double tTheta = 0;
            prmval(p, n, &term, g.oldValues.data(), g.newValues.data(), g.TSTART, g.DELT, g.ALPHA,
                   tTheta);
            REvalContext c = assumeContext(p, term,
                                           m > 0 ? g.subValues.data() + std::size_t(p) * m
                                                 : pointSubValues.data(),
                                           g.newValues.data(), g.residuals.data() + row);
            EvalEqu(c);
            std::copy_n(g.newValues.begin() + row, n, g.oldValues.begin() + row);
        }
        g.parameterValues = std::move(parametersRead);
    }

    if (parameterCode != 0) {
        code = parameterCode;
        return;
    }

    if (!continued) {
        // One fully implicit level from TSTART - DELT that ends at TSTART.
        InitialSolveScope scope(newtonSection, g.ALPHA);
        code = solver(g.DELT, g.TSTART - g.DELT, g.TEND);
    }
}
