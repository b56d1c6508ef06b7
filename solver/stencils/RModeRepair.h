#pragma once
// The check of a plane mesh's Laplacian for growing modes, and their repair, at set-up
// (solver/stencils/RModeRepair.cpp says why and how).

#include "solver/stencils/RPlaneMesh.h"
#include "solver/stencils/RStencilArrays.h"

#include <cstdint>
#include <string>
#include <vector>

// What repairGrowingModes did besides the stencils it replaced.
struct RModeRepairOutcome {
    // The largest stencil made, 0 when none changed.
    int widest = 0;
    // The run log's lines: each round's mode and the points whose rows changed, a mode kept.
    std::vector<std::string> logLines;
    // A mode that no replacement removes: the points that carry it, its eigenvalue's real part
    // and how the log names it ("a growing mode (eigenvalue ...)").
    bool modeKept = false;
    std::vector<int> modePoints;
    double eigenvalue = 0;
    std::string modeText;
    // The points whose stencils were replaced, in the order of the replacements.
    std::vector<int> changedPoints;
    // A mode found that the run may keep (the search's caller judged it harmless): its points
    // and how the log names it; none when modeKept.
    bool modeTolerated = false;
    std::vector<int> toleratedPoints;
    double toleratedEigenvalue = 0, toleratedImaginary = 0;
    std::string toleratedText;
    // The search's factorisation does not fit: what it needs at least, by its analysis.
    bool noMemory = false;
    std::uint64_t memoryNeeded = 0;
};

// On a mesh with points that have no positive Laplacian (noPositiveStencil, one entry per point
// or empty), searches the Laplacian on the inner points for modes that grow or do not decay,
// and replaces the rows that carry them by rows exact for every quadratic that cannot grow;
// reports a mode that no such row removes.
RModeRepairOutcome repairGrowingModes(const RPlaneMesh& mesh, RStencilArrays& stencils,
                                      const std::vector<unsigned char>& noPositiveStencil);
