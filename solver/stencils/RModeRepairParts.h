#pragma once
// What the repairs of a plane operator's modes share (solver/stencils/RModeRepair.cpp for the
// Laplacian, ROperatorModes.cpp for the operator of any equations): the disc bound of the
// slowest decay, the texts that name a mode and its points, the candidates of a new row and
// the replacement of a point's second-derivative rows.

#include "solver/stencils/RGrowingModes.h"
#include "solver/stencils/RModeRepair.h"
#include "solver/stencils/RPlaneMesh.h"
#include "solver/stencils/RStencilArrays.h"

#include <string>
#include <vector>

// The smallest eigenvalue of minus the Laplacian, boundary values fixed, of a disc of the
// mesh's area: j0^2 pi / area, j0 the first zero of the Bessel function J0. Every figure of
// that area has its smallest at least as large (Faber and Krahn). 0 for a mesh without area.
double smallestDiscEigenvalue(const RPlaneMesh& mesh);

// "a growing mode (eigenvalue 7.72972E+01)", or "a mode that does not decay (eigenvalue
// -1.23E-02)" for one whose real part is at most a millionth of `scale` (the decay rate the
// operator's smoothest mode has at least; a real part of 1E-15 is the rounding of 0).
std::string modeText(const RGrowingMode& mode, double scale);

// "3, 17, 18": 1-based point numbers.
std::string pointList(const std::vector<int>& points);

// The neighbours of a point within kWideLevels rings, nearest ring first and by distance, at
// most kMaxLaplacianCandidates of them: the points a new row of the point may use.
class RRowCandidates {
public:
    const std::vector<int>& gather(const RPlaneMesh& mesh, int p);

private:
    std::vector<int> level_, near_, candidates_;
};

// What a round of a repair does with a search that found no modes to follow: none (the outcome
// as it stands), memory that ran out, a matrix singular even with a shift (standIns, one entry
// per point, mark the points that stand for its mode), or a failed factorisation (a log line
// naming `subject`). True when the round ends the repair there; false for modes found.
bool searchEndsRepair(RModeSearchResult result, const RGrowingModeSearch& search,
                      const std::vector<unsigned char>& standIns, const std::string& subject,
                      RModeRepairOutcome& outcome);

// Replaces the second-derivative rows of p's stencil so that their sum is the row given
// (points other than p and their weights; the centre's weight is minus their sum), keeping
// the stencil's other weights and its xx - yy; the stencil is appended behind the others.
void replaceLaplacian(RStencilArrays& stencils, int p, int count, const int* points,
                      const double* weights);
