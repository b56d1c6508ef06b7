#pragma once
// The modes of the operator of a plane run's equations, linearised at the start of the run, and
// their repair (solver/stencils/ROperatorModes.cpp says why and how).

#include "solver/stencils/RGrowingModes.h"
#include "solver/stencils/RModeRepair.h"
#include "solver/stencils/RPlaneMesh.h"
#include "solver/stencils/RStencilArrays.h"

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

// The equations of a plane run linearised at a state, point by point, as the engine evaluates
// them (solver/RRazavaLinearise.cpp). Unknown p * n + i is variable i at point p; row p * n + e
// is equation e at point p.
struct RLinearisedOperator {
    int np = 0, n = 0;
    // Point p's rows span the count[p] points stencil[first[p]] ... (p first): per equation e,
    // slot j and variable i the entry dF_e / du_i with every time derivative held, at
    // rows[rowFirst[p] + (e * count[p] + j) * n + i]. A point whose stencil changed gets its rows
    // again behind the others.
    std::vector<int> count;
    std::vector<std::size_t> first, rowFirst;
    std::vector<int> stencil;
    std::vector<double> rows;
    // dF_e / du_i[t] at (p * n + e) * n + i.
    std::vector<double> mass;
    // The coefficient equation e takes of a derivative of variable i, at (p * n + e) * n + i.
    enum Term : int { termDxx, termDyy, termDxy, termDx, termDy, termValue, termCount };
    std::array<std::vector<double>, termCount> coefficient;
    // Per point: 1 when an evaluation of the point moved to another point or stored into a
    // variable, so that its coefficients do not tell its operator.
    std::vector<unsigned char> irregular;
    // No equation reads a time derivative: the operator is that of a steady problem, and each
    // row's mass is minus the mean of the coefficients it takes of u[x,2] and u[y,2], which
    // turns it into the operator of the problem's own relaxation in time.
    bool steady = false;

    double massOf(int p, int e, int i) const;
    double coefficientOf(Term t, int p, int e, int i) const
    {
        return coefficient[t][(static_cast<std::size_t>(p) * n + e) * n + i];
    }
};

// The operator's matrices over every unknown: A = -dF/du and the mass M (dF/du[t], or the
// steady one), so that the linearised equations read M u' = A u.
void operatorMatrices(const RLinearisedOperator& op, RSparseRows& A, RSparseRows& M);

// What bounds the decay of the problem's own operator, from its coefficients.
struct ROperatorBound {
    // False where the check has nothing to say: no row has a mass, or a row's second
    // derivatives do not make a parabolic operator (their form is indefinite or of the wrong
    // sign), so that the equations themselves may grow at any rate.
    bool checked = false;
    // Every row without mass fixes the values of its own point only (boundary values given):
    // then no mode of the problem decays more slowly than the disc bound allows.
    bool boundaryFixed = true;
    // The smallest ellipticity over the rows with mass (the least eigenvalue of their
    // second-derivative form, per unit of mass), and the largest growth rate their reaction
    // terms give (the coefficient of the value with its couplings to the other variables).
    double ellipticity = 0;
    double reaction = 0;
    // Some row reads a first derivative.
    bool firstDerivatives = false;
    // The disc bound of the mesh's area (smallestDiscEigenvalue) and the real part above which
    // a mode is not one of the problem's own: a tenth of the slowest decay the problem allows,
    // shifted by what its reaction lets grow. Without fixed boundary values the problem's own
    // slowest mode may stand still, and only modes that grow count.
    double discEigenvalue = 0;
    double threshold = 0;
};
ROperatorBound operatorBound(const RLinearisedOperator& op, const RPlaneMesh& mesh);

// Whether every row with mass has its Gershgorin disc over the unknowns with mass in the left
// half-plane: such an operator has no mode that grows, and one of a sound mesh none that stands
// still either (every row keeps the sign of the operator, as the positive stencils do).
bool operatorRowsCannotGrow(const RLinearisedOperator& op);

// Searches the operator for modes whose real part lies above bound.threshold, replaces the
// second-derivative rows of the points that carry them by rows exact for every quadratic that
// cannot make the operator grow (a point whose equations read its second derivatives in one
// elliptic form, or in up to three independent ones), makes their rows again through
// `refresh` (the points whose stencils changed), and searches again; reports a mode that no
// such row removes. noPositiveStencil (one entry per point, or empty) marks the points whose
// widened stencils have no positive Laplacian: the first round replaces their rows too.
// `harmful` tells the modes the run cannot keep from those it may (a mode that the run's time
// steps damp): only the former are repaired, and where every mode found is of the latter, the
// worst is reported as tolerated and nothing is replaced. Each round searches at every one of
// `shifts` (RGrowingModeSearch::shift).
RModeRepairOutcome repairOperatorModes(const RPlaneMesh& mesh, RStencilArrays& stencils,
                                       RLinearisedOperator& op, const ROperatorBound& bound,
                                       const std::vector<unsigned char>& noPositiveStencil,
                                       const std::function<void(const std::vector<int>&)>& refresh,
                                       const std::function<bool(const RGrowingMode&)>& harmful,
                                       const std::vector<double>& shifts);
