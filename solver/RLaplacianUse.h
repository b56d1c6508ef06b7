#pragma once
// How the code of a run reads the second derivatives u[x,2] and u[y,2]: the growing-mode repair
// of a plane mesh changes the Laplacian rows u[x,2] + u[y,2] of a few points, which leaves an
// equation that reads the two apart (u[x,2] + 0.2*u[y,2]) with rows nobody checked, so it is
// made only where every reading is of their sum.

#include "solver/SPtTerm.h"

enum class RLaplacianUse {
    none,    // no u[x,2] or u[y,2] is read
    sumOnly, // each is read only as u[x,2] + u[y,2] of the same variable (either order)
    apart,   // some reading weights them differently, or reads one alone
};

RLaplacianUse laplacianUse(const RDecodedSection& section);

// The use of several sections together: none when none reads them, apart when any does.
RLaplacianUse combined(RLaplacianUse a, RLaplacianUse b);
