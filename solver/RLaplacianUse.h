#pragma once
// How the code of a run reads the second derivatives u[x,2] and u[y,2]. The growing-mode repair
// of a plane mesh changes the Laplacian rows u[x,2] + u[y,2] of a few points, which would give
// an equation that reads the two apart (u[x,2] + 0.2*u[y,2], or one of them alone) rows nobody
// checked; so it is made only where every equation reads them through their sum.
//
// The code is followed value by value, as the interpreter's stack would hold it: a value known
// to be a sum a*u[x,2] + b*u[y,2] + (terms without them) with known numbers a and b per
// variable; one that depends on them through u[x,2] + u[y,2] only, in any way (s2*(u[x,2] +
// u[y,2]), u[t] - u[x,2] - u[y,2], a function of the sum); one that depends on them otherwise;
// or one free of them. What is stored into a temporary, a local, an input or a sub variable is
// what any later read of it gives, over every path of every section.

#include "solver/SPtTerm.h"

#include <array>
#include <vector>

struct RLaplacianUse {
    // Some equation of the EQUATION section depends on u[x,2] and u[y,2], through their sum.
    bool equationReadsSum = false;
    // Some equation of any section, or a condition, depends on them otherwise.
    bool readApart = false;
};

RLaplacianUse laplacianUse(const std::array<RDecodedSection, 5>& sections,
                           const std::vector<double>& literals);
