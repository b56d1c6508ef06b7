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
    // A run with time whose mode no replacement removes: the points that carry it, for a run
    // that asks for a second derivative at one of them to fail there.
    bool modePointsMarked = false;
    std::vector<int> modePoints;
    // The search's factorisation does not fit: what it needs at least, by its analysis.
    bool noMemory = false;
    std::uint64_t memoryNeeded = 0;
};

// On a mesh with points that have no positive Laplacian (noPositiveStencil, one entry per point
// or empty), searches the Laplacian on the inner points for eigenvalues with a positive real
// part and replaces the rows that carry them. A run with time (transient) may take rows exact
// for linear functions only and marks the points of a mode that no replacement removes; a run
// without time takes exact rows only and keeps such a mode.
RModeRepairOutcome repairGrowingModes(const RPlaneMesh& mesh, RStencilArrays& stencils,
                                      const std::vector<unsigned char>& noPositiveStencil,
                                      bool transient);
